#!/usr/bin/env python3
"""Packs a staged release directory into a .tar.gz or .zip whose bytes depend
only on the files' names and contents.

    release-archive.py OUTPUT DIRECTORY EXECUTABLE

OUTPUT ends in .tar.gz or .zip. DIRECTORY becomes the one top directory of
the archive, under its own name. EXECUTABLE (a path relative to DIRECTORY)
gets mode 0755, as every directory does; every other file gets 0644.
Members are sorted by name, directories before what they hold; owner and
group are 0 (root), and every time is SOURCE_DATE_EPOCH, which must be set.
The gzip header carries no time and no file name; zip members carry the
same date and Unix attributes. Nothing from the staged files' own modes,
owners or times, nor the umask, time zone or locale, reaches the archive.
Symbolic links and other special files are refused. File contents are
copied in blocks, never held whole.
"""
import gzip
import os
import shutil
import stat
import sys
import tarfile
import time
import zipfile

EXECUTABLE_MODE = 0o755
FILE_MODE = 0o644


class ArchiveError(Exception):
    pass


def members(directory):
    """(archive name, path on disk, is a directory) for the top directory and
    everything below it, sorted, each directory before its contents."""
    top = os.path.basename(os.path.normpath(directory))
    found = [(top + "/", directory, True)]

    def walk(path, name):
        for entry in sorted(os.listdir(path)):
            full = os.path.join(path, entry)
            st = os.lstat(full)
            if stat.S_ISDIR(st.st_mode):
                found.append((name + entry + "/", full, True))
                walk(full, name + entry + "/")
            elif stat.S_ISREG(st.st_mode):
                found.append((name + entry, full, False))
            else:
                raise ArchiveError(full + ": neither a regular file nor a directory")

    walk(directory, top + "/")
    return found


def mode_of(name, is_dir, executable):
    return EXECUTABLE_MODE if is_dir or name == executable else FILE_MODE


def write_tar_gz(output, entries, executable, epoch):
    with open(output, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as gz, \
            tarfile.open(fileobj=gz, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, path, is_dir in entries:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.type = tarfile.DIRTYPE if is_dir else tarfile.REGTYPE
            info.mode = mode_of(name, is_dir, executable)
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            info.mtime = epoch
            if is_dir:
                tar.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    tar.addfile(info, f)


def write_zip(output, entries, executable, epoch):
    # DOS times cannot go before 1980.
    date_time = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(output, "w") as z:
        for name, path, is_dir in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the mode bits below are read
            mode = mode_of(name, is_dir, executable)
            if is_dir:
                info.external_attr = ((stat.S_IFDIR | mode) << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = (stat.S_IFREG | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                info.file_size = os.path.getsize(path)
                with open(path, "rb") as src, z.open(info, "w") as dst:
                    shutil.copyfileobj(src, dst, 1 << 20)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    output, directory, executable = argv
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        print("release-archive.py: SOURCE_DATE_EPOCH must be set to a number of seconds", file=sys.stderr)
        return 2
    if output.endswith(".tar.gz"):
        write = write_tar_gz
    elif output.endswith(".zip"):
        write = write_zip
    else:
        print("release-archive.py: " + output + ": the name ends neither in .tar.gz nor in .zip", file=sys.stderr)
        return 2
    try:
        entries = members(directory)
        executable = entries[0][0] + executable
        if not any(name == executable for name, _, is_dir in entries if not is_dir):
            raise ArchiveError(os.path.join(directory, argv[2]) + ": no such file in the directory")
    except (ArchiveError, OSError) as e:
        print("release-archive.py: " + str(e), file=sys.stderr)
        return 1
    try:
        write(output, entries, executable, int(epoch))
    except OSError as e:
        print("release-archive.py: " + str(e), file=sys.stderr)
        if os.path.isfile(output):
            os.remove(output)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
