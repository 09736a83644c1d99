"""The release archives: their bytes depend on the staged files' names and
contents only, never on the modes, owners or times the files had, the umask,
the time zone or the locale."""
import gzip
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release-archive.py")
EPOCH = "1700000000"
MEMBERS = ["vask-ci-1-linux/", "vask-ci-1-linux/LICENSES/", "vask-ci-1-linux/LICENSES/curl/",
           "vask-ci-1-linux/LICENSES/curl/COPYING", "vask-ci-1-linux/README.md",
           "vask-ci-1-linux/sbom.spdx.json", "vask-ci-1-linux/vask-ci"]


def stage(base, file_mode, mtime):
    top = os.path.join(base, "vask-ci-1-linux")
    os.makedirs(os.path.join(top, "LICENSES", "curl"))
    for name, content in [("vask-ci", b"\x7fELF program"), ("README.md", b"# vask ci\n"),
                          ("sbom.spdx.json", b"{}\n"), ("LICENSES/curl/COPYING", b"license text\n" * 100)]:
        path = os.path.join(top, name)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, file_mode)
        os.utime(path, (mtime, mtime))
    return top


def pack(output, top, env_changes):
    env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, **env_changes)
    return subprocess.run([sys.executable, SCRIPT, output, top, "vask-ci"], capture_output=True, text=True,
                          env=env, preexec_fn=lambda: os.umask(int(env_changes.get("UMASK", "022"), 8)))


class Archives(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.first = stage(os.path.join(self.tmp.name, "a"), 0o600, 1000)
        self.second = stage(os.path.join(self.tmp.name, "b", "elsewhere"), 0o775, 2000000000)

    def made_twice(self, suffix):
        out1, out2 = (os.path.join(self.tmp.name, "one" + suffix), os.path.join(self.tmp.name, "two" + suffix))
        r1 = pack(out1, self.first, {"TZ": "UTC", "LC_ALL": "C", "UMASK": "077"})
        r2 = pack(out2, self.second, {"TZ": "Asia/Tokyo", "LC_ALL": "C.UTF-8", "UMASK": "002"})
        self.assertEqual((r1.returncode, r1.stderr, r2.returncode, r2.stderr), (0, "", 0, ""))
        with open(out1, "rb") as f1, open(out2, "rb") as f2:
            self.assertEqual(f1.read(), f2.read())
        return out1

    def test_tar_gz_has_fixed_members_and_header(self):
        out = self.made_twice(".tar.gz")
        with open(out, "rb") as f:
            head = f.read(10)
        # No file name flag, modification time 0.
        self.assertEqual((head[3], head[4:8]), (0, b"\0\0\0\0"))
        with tarfile.open(out) as tar:
            got = [(m.name + ("/" if m.isdir() else ""), oct(m.mode), m.uid, m.gid, m.uname, m.gname, m.mtime)
                   for m in tar.getmembers()]
        self.assertEqual(got, [(name, oct(0o755 if name.endswith(("/", "vask-ci")) else 0o644),
                                0, 0, "root", "root", int(EPOCH)) for name in MEMBERS])
        with gzip.open(out) as gz:
            self.assertIn(b"license text\n" * 100, gz.read())

    def test_zip_has_fixed_members_dates_and_modes(self):
        out = self.made_twice(".zip")
        with zipfile.ZipFile(out) as z:
            got = [(i.filename, i.date_time, i.create_system, oct(i.external_attr >> 16)) for i in z.infolist()]
            self.assertEqual(z.read("vask-ci-1-linux/LICENSES/curl/COPYING"), b"license text\n" * 100)
        self.assertEqual(got, [(name, (2023, 11, 14, 22, 13, 20), 3,
                                oct((0o40755 if name.endswith("/") else 0o100755 if name.endswith("vask-ci")
                                     else 0o100644))) for name in MEMBERS])

    def test_what_cannot_be_packed_is_refused_and_leaves_no_archive(self):
        os.symlink("README.md", os.path.join(self.first, "link"))
        out = os.path.join(self.tmp.name, "x.tar.gz")
        for args, status, message in [
                ([out, self.first, "vask-ci"], 1, self.first + "/link: neither a regular file nor a directory\n"),
                ([out, self.second, "vask-ci.exe"], 1, self.second + "/vask-ci.exe: no such file in the directory\n"),
                ([out[:-3], self.second, "vask-ci"], 2, out[:-3] + ": the name ends neither in .tar.gz nor in .zip\n")]:
            with self.subTest(args=args[1:]):
                result = subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True,
                                        env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH))
                self.assertEqual((result.returncode, result.stderr), (status, "release-archive.py: " + message))
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
