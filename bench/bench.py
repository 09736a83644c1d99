#!/usr/bin/env python3
"""Measures the figures against the running benchmark server; prints the table.

Called by bench/run.sh, which builds the programs, writes the data and starts
nginx. Every figure is a median over several runs and is shown as a ratio to
its reference measured in the same invocation, so the machine's noise mostly
cancels. The long transfers run in interleaved rounds (one run of each
contender per round, the order rotating), each run after `sync` so no
contender pays for another one's dirty pages. Benchmarks never fail on a time:
the exit status is non-zero only when a program under measurement misbehaves
(wrong exit status or wrong bytes).
"""
import argparse
import datetime
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
TOKEN = "bench-token"


class Failure(Exception):
    pass


def run_once(argv, stdin_path=None, stdout_path=None, expect=0):
    """Runs argv to its end; returns (seconds, peak RSS in KiB)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    # GNU time reports the peak RSS: wait4 from this process would count the
    # interpreter's own pages, which the child holds between fork and exec.
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile("r") as rss:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", rss.name] + argv,
                                stdin=stdin, stdout=stdout, stderr=err)
        proc.wait()
        elapsed = time.perf_counter() - start
        if stdin_path:
            stdin.close()
        if stdout_path:
            stdout.close()
        if proc.returncode != expect:
            err.seek(0)
            raise Failure("{} exited {} (expected {}): {}".format(
                shlex.join(argv), proc.returncode, expect, err.read().decode(errors="replace").strip()))
        peak_kib = int(rss.read().split()[-1])
    return elapsed, peak_kib


def cpu_seconds(argv):
    """Runs argv with output to the null device; returns the CPU time (user
    and system) the child used. posix_spawn starts it without copying this
    interpreter, so the count is the program's own."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
    finally:
        os.close(null)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise Failure("{} exited {}".format(shlex.join(argv), os.waitstatus_to_exitcode(status)))
    return usage.ru_utime + usage.ru_stime


def pairwise_cpu(program, reference, pairs):
    """Runs the two one after the other, the order alternating, pairs times
    (after a few warm-up runs); returns (median ratio of each pair's CPU
    times, median CPU time of each)."""
    for _ in range(5):
        cpu_seconds(program)
        cpu_seconds(reference)
    ratios, mine, theirs = [], [], []
    for i in range(pairs):
        if i % 2:
            b = cpu_seconds(reference)
            a = cpu_seconds(program)
        else:
            a = cpu_seconds(program)
            b = cpu_seconds(reference)
        mine.append(a)
        theirs.append(b)
        ratios.append(a / max(b, 1e-6))
    return statistics.median(ratios), statistics.median(mine), statistics.median(theirs)


def interleave(rounds, variants, prepare, check=None):
    """variants: name -> dict(argv, stdin, stdout). Returns name -> [(s, KiB)]."""
    names = list(variants)
    results = {name: [] for name in names}
    for r in range(rounds):
        shift = r % len(names)
        for name in names[shift:] + names[:shift]:
            prepare()
            v = variants[name]
            results[name].append(run_once(v["argv"], v.get("stdin"), v.get("stdout"), v.get("expect", 0)))
            if check:
                check(name)
        print("  round {}/{} done".format(r + 1, rounds), file=sys.stderr)
    return results


def median_time(samples):
    return statistics.median(s for s, _ in samples)


def median_rss_mib(samples):
    return statistics.median(k for _, k in samples) / 1024


def clear_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    os.sync()


def hyperfine(commands, runs, workdir, name, ignore_failure=False):
    """Returns command -> median seconds, using hyperfine's own shell correction."""
    out = os.path.join(workdir, name + ".json")
    argv = ["hyperfine", "--style", "basic", "--warmup", "3", "--runs", str(runs),
            "--export-json", out]
    if ignore_failure:
        argv.append("-i")
    subprocess.run(argv + commands, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


class Bench:
    def __init__(self, args):
        self.a = args
        self.vask = os.path.join(args.build, "vask-ci-bench")
        # Other builds of the program (--also LABEL=PATH), run as extra
        # contenders in the same rounds as this one, so the comparison
        # between builds sees the same machine minute by minute.
        self.also = {}
        for spec in args.also:
            label, sep, path = spec.partition("=")
            if not sep or not label or not os.access(path, os.X_OK):
                raise SystemExit("bench: --also takes LABEL=PROGRAM, an executable; got " + spec)
            self.also[label] = os.path.abspath(path)
        self.bare = os.path.join(args.build, "bare_download")
        self.base = "https://127.0.0.1:{}{}".format(args.port, args.api_path)
        self.token = os.path.join(args.data, "token.json")
        self.roots = os.path.join(args.data, "pki", "roots.pem")
        self.ca = os.path.join(args.data, "pki", "ca.pem")
        self.www = os.path.join(args.data, "www")
        self.out = os.path.join(args.data, "out")
        self.work = os.path.join(args.data, "results")
        os.makedirs(self.work, exist_ok=True)
        with open(self.token, "w") as f:
            f.write(json.dumps({"token": TOKEN}))
        self.rows = []
        self.raw = {}

    def row(self, fig, what, tool, reference, ratio, target):
        self.rows.append((fig, what, tool, reference, ratio, target))

    def programs(self):
        """(row suffix, contender name, program): this checkout's build first,
        then those of --also."""
        return [("", "vask", self.vask)] + [(" [{}]".format(l), "vask " + l, p) for l, p in self.also.items()]

    def curl(self, url, out):
        return "curl -sS --fail --cacert {} -H 'Authorization: Bearer {}' -o {} '{}'".format(
            shlex.quote(self.roots), TOKEN, shlex.quote(out), url)

    def expected_sha(self, name):
        with open(os.path.join(self.www, "files", name + ".sha256")) as f:
            return f.read().strip()

    # 1 and 2: artifact download.
    def download(self, artifact, file_name, size, rounds, with_refs):
        url = self.base + {"mid": "download/1/1/1", "big": "download/1/1/2"}[artifact]
        sha = self.expected_sha(file_name)
        variants = {}
        reports = {}
        for i, (_, name, program) in enumerate(self.programs()):
            reports[name] = os.path.join(self.work, "download-{}.json".format(i))
            variants[name] = {
                "argv": [program, "download", "--repo", "bench/main", "--artifact", artifact,
                         "--dir", os.path.join(self.out, "vask-{}".format(i)), "--json"],
                "stdin": self.token, "stdout": reports[name]}
        if with_refs:
            bare = [self.bare, "--cacert", self.roots, "--token", TOKEN]
            variants["curl+sha256sum"] = {"argv": ["sh", "-c", self.curl(url, self.out + "/curl.bin")
                                                   + " && sha256sum " + self.out + "/curl.bin"]}
            # The same two passes with OpenSSL's SHA-256, the one the tool
            # uses: what one thread can reach when the digest dominates.
            variants["curl+openssl"] = {"argv": ["sh", "-c", self.curl(url, self.out + "/curl-ossl.bin")
                                                 + " && openssl dgst -sha256 " + self.out + "/curl-ossl.bin"]}
            variants["bare"] = {"argv": bare + [url, self.out + "/bare.bin"]}
            variants["bare+sync_file_range"] = {"argv": bare + ["--sync-range", "8", url, self.out + "/bare-sfr.bin"]}

        def check(name):
            if name not in reports:
                return
            with open(reports[name]) as f:
                files = json.load(f)["files"]
            if [(f["sha256"], f["size_bytes"]) for f in files] != [(sha, size)]:
                raise Failure("download reported {} instead of {} {}".format(files, sha, size))

        return interleave(rounds, variants, lambda: clear_dir(self.out), check)

    def figure_1_2(self):
        print("1/2: artifact download (1 GiB, {} interleaved rounds)".format(self.a.rounds), file=sys.stderr)
        big = self.download("big", "art-1g.bin", 1024 * MIB, self.a.rounds, True)
        self.raw["download_1g"] = big
        t = {k: median_time(v) for k, v in big.items()}
        speed = {k: 1024 / s for k, s in t.items()}
        for suffix, name, _ in self.programs():
            self.row(1, "1 GiB download, MiB/s" + suffix, "{:.0f}".format(speed[name]),
                     "curl -o && sha256sum: {:.0f}".format(speed["curl+sha256sum"]),
                     t["curl+sha256sum"] / t[name], "≥ 1.5")
            self.row(1, "1 GiB download vs the floor, MiB/s" + suffix, "{:.0f}".format(speed[name]),
                     "bare loop: {:.0f}".format(speed["bare"]), t["bare"] / t[name], "≥ 0.9")
        self.row(1, "(scale) bare loop + sync_file_range, MiB/s", "{:.0f}".format(speed["bare+sync_file_range"]),
                 "bare loop: {:.0f}".format(speed["bare"]), t["bare"] / t["bare+sync_file_range"], "")
        self.row(1, "(scale) bare loop, MiB/s", "{:.0f}".format(speed["bare"]),
                 "curl -o && sha256sum: {:.0f}".format(speed["curl+sha256sum"]),
                 t["curl+sha256sum"] / t["bare"], "")
        self.row(1, "(scale) curl -o && openssl dgst -sha256, MiB/s", "{:.0f}".format(speed["curl+openssl"]),
                 "curl -o && sha256sum: {:.0f}".format(speed["curl+sha256sum"]),
                 t["curl+sha256sum"] / t["curl+openssl"], "")
        self.row(1, "(scale) 1 GiB download vs curl -o && openssl dgst, MiB/s", "{:.0f}".format(speed["vask"]),
                 "curl -o && openssl dgst: {:.0f}".format(speed["curl+openssl"]),
                 t["curl+openssl"] / t["vask"], "")

        print("2: artifact download (64 MiB)", file=sys.stderr)
        mid = self.download("mid", "art-64m.bin", 64 * MIB, self.a.rounds, False)
        self.raw["download_64m"] = mid
        for suffix, name, _ in self.programs():
            for label, samples in (("64 MiB", mid[name]), ("1 GiB", big[name])):
                rss = median_rss_mib(samples)
                self.row(2, "peak RSS, download {}, MiB{}".format(label, suffix), "{:.1f}".format(rss),
                         "limit 16", rss / 16, "≤ 1")
        curl_rss = median_rss_mib(big["curl+sha256sum"])
        self.row(2, "(scale) peak RSS, curl + sha256sum 1 GiB, MiB", "{:.1f}".format(curl_rss), "", None, "")

    # 2 and 3: whole log save.
    def figure_3(self):
        print("3: log save (512 MiB, {} interleaved rounds)".format(self.a.rounds), file=sys.stderr)
        url = self.base + "logs?repo=bench%2Fmain&tail=1000&job_id=1&format=text"
        bare = [self.bare, "--no-digest", "--cacert", self.roots, "--token", TOKEN]
        variants = {}
        saved = {}
        for i, (_, name, program) in enumerate(self.programs()):
            saved[name] = "{}/vask-{}.log".format(self.out, i)
            variants[name] = {"argv": [program, "logs", "--repo", "bench/main", "--job", "1",
                                       "--output", saved[name]],
                              "stdin": self.token, "stdout": os.path.join(self.work, "save-{}.txt".format(i))}
        variants.update({
            "curl+sync": {"argv": ["sh", "-c", self.curl(url, self.out + "/curl.log")
                                   + " && sync " + self.out + "/curl.log"]},
            "bare": {"argv": bare + [url, self.out + "/bare.log"]},
            "bare+sync_file_range": {"argv": bare + ["--sync-range", "8", url, self.out + "/bare-sfr.log"]},
        })

        def check(name):
            if name not in saved:
                return
            with open(variants[name]["stdout"], "rb") as f:
                line = f.read()
            want = "{} ({} bytes)\n".format(saved[name], 512 * MIB).encode()
            if line != want:
                raise Failure("log save printed {!r}".format(line))

        res = interleave(self.a.rounds, variants, lambda: clear_dir(self.out), check)
        self.raw["log_save_512m"] = res
        t = {k: median_time(v) for k, v in res.items()}
        speed = {k: 512 / s for k, s in t.items()}
        for suffix, name, _ in self.programs():
            self.row(3, "512 MiB log save, MiB/s" + suffix, "{:.0f}".format(speed[name]),
                     "curl -o && sync: {:.0f}".format(speed["curl+sync"]), t["curl+sync"] / t[name], "≥ 1.2")
        self.row(3, "(scale) bare loop, MiB/s", "{:.0f}".format(speed["bare"]),
                 "curl -o && sync: {:.0f}".format(speed["curl+sync"]), t["curl+sync"] / t["bare"], "")
        self.row(3, "(scale) bare loop + sync_file_range, MiB/s", "{:.0f}".format(speed["bare+sync_file_range"]),
                 "curl -o && sync: {:.0f}".format(speed["curl+sync"]), t["curl+sync"] / t["bare+sync_file_range"], "")
        for suffix, name, _ in self.programs():
            rss = median_rss_mib(res[name])
            self.row(2, "peak RSS, log save 512 MiB, MiB" + suffix, "{:.1f}".format(rss), "limit 16", rss / 16, "≤ 1")

    # 4: start-up and one small request.
    def figure_4(self):
        print("4: start-up (hyperfine)", file=sys.stderr)
        v = shlex.quote(self.vask)
        help_cmd = v + " --help"
        usage_cmd = v + " status --no-such-option"
        version_cmd = "curl --version"
        envs_cmd = "{} environments < {}".format(v, shlex.quote(self.token))
        curl_bundle = "curl -sS --fail --cacert {} -H 'Authorization: Bearer {}' -o /dev/null '{}environments?'".format(
            shlex.quote(self.roots), TOKEN, self.base)
        curl_one = curl_bundle.replace(shlex.quote(self.roots), shlex.quote(self.ca))
        runs = self.a.runs
        quick = hyperfine([help_cmd, version_cmd], runs, self.work, "startup_help")
        usage = hyperfine([usage_cmd], runs, self.work, "startup_usage", ignore_failure=True)
        net = hyperfine([envs_cmd, curl_bundle, curl_one], runs, self.work, "startup_environments")
        self.raw["startup"] = dict(quick, **usage, **net)
        ms = lambda s: "{:.1f} ms".format(s * 1000)
        self.row(4, "--help", ms(quick[help_cmd]), "curl --version: " + ms(quick[version_cmd]),
                 quick[help_cmd] / quick[version_cmd], "≤ 1")
        self.row(4, "usage error", ms(usage[usage_cmd]), "curl --version: " + ms(quick[version_cmd]),
                 usage[usage_cmd] / quick[version_cmd], "≤ 1")
        self.row(4, "environments, one request", ms(net[envs_cmd]),
                 "curl --cacert bundle: " + ms(net[curl_bundle]), net[envs_cmd] / net[curl_bundle], "≤ 0.7")
        self.row(4, "(scale) curl --cacert one CA", ms(net[curl_one]),
                 "curl --cacert bundle: " + ms(net[curl_bundle]), net[curl_one] / net[curl_bundle], "")

    # 7: start-up of the self-contained program against the cheapest
    # program there is, in CPU time, so a busy machine's waiting is left out.
    def figure_7(self):
        pairs = self.a.pairs
        print("7: --help against /bin/true ({} pairs, CPU time)".format(pairs), file=sys.stderr)
        ms = lambda s: "{:.2f} ms".format(s * 1000)
        for suffix, name, program in self.programs():
            ratio, mine, theirs = pairwise_cpu([program, "--help"], ["/bin/true"], pairs)
            self.raw["startup_cpu" + suffix] = {"ratio": ratio, "vask": mine, "true": theirs}
            self.row(7, "--help, CPU time, median of pairs" + suffix, ms(mine), "/bin/true: " + ms(theirs),
                     ratio, "≤ 2")

    # 5: JSON parse and render.
    def figure_5(self):
        print("5: logs --json and text ({} interleaved rounds)".format(self.a.rounds), file=sys.stderr)
        doc = os.path.join(self.www, "main", "logs.json")
        jq_json = os.path.join(self.work, "logs-jq.json")
        variants = {}
        for i, (_, name, program) in enumerate(self.programs()):
            variants[name + " --json"] = {"argv": [program, "logs", "--repo", "bench/main", "--json"],
                                          "stdin": self.token,
                                          "stdout": os.path.join(self.work, "logs-vask-{}.json".format(i))}
            variants[name + " text"] = {"argv": [program, "logs", "--repo", "bench/main"],
                                        "stdin": self.token,
                                        "stdout": os.path.join(self.work, "logs-vask-{}.txt".format(i))}
        variants["jq"] = {"argv": ["jq", "-S", "-c", ".", doc], "stdout": jq_json}
        res = interleave(self.a.rounds, variants, lambda: None)
        self.raw["logs_json"] = res
        t = {k: median_time(v) for k, v in res.items()}
        size = os.path.getsize(doc) / MIB
        s = lambda x: "{:.3f} s".format(x)
        with open(jq_json, "rb") as f:
            jq_bytes = f.read()
        for suffix, name, _ in self.programs():
            with open(variants[name + " --json"]["stdout"], "rb") as f:
                same = f.read() == jq_bytes
            self.row(5, "logs --json, {:.0f} MiB document{}".format(size, suffix), s(t[name + " --json"]),
                     "jq -S -c .: " + s(t["jq"]), t[name + " --json"] / t["jq"], "≤ 0.5")
            self.row(5, "logs text rendering" + suffix, s(t[name + " text"]), "jq -S -c .: " + s(t["jq"]),
                     t[name + " text"] / t["jq"], "≤ 0.5")
            for kind in ("--json", "text"):
                rss = median_rss_mib(res[name + " " + kind])
                self.row(5, "peak RSS, logs {}, MiB{}".format(kind, suffix), "{:.1f}".format(rss), "limit 100",
                         rss / 100, "≤ 1")
            self.row(5, "(check) logs --json bytes equal to jq -S -c ." + suffix, "yes" if same else "NO", "",
                     None, "")

    # 6: connections of the polling loops, counted by the server.
    def figure_6(self):
        print("6: connections of watch and follow", file=sys.stderr)
        log = os.path.join(self.a.run_dir, "access.log")
        cases = [
            ("status --watch, 3 polls", [self.vask, "status", "--repo", "bench/pending", "--watch",
                                         "--interval", "2", "--timeout", "3"]),
            ("logs --follow, 2 polls", [self.vask, "logs", "--repo", "bench/pending", "--follow",
                                        "--timeout", "1"]),
        ]
        for label, argv in cases:
            start = os.path.getsize(log)
            run_once(argv, self.token, expect=1)
            time.sleep(0.2)  # nginx writes its log line after the response
            with open(log) as f:
                f.seek(start)
                lines = [l.split() for l in f.read().splitlines() if l.strip()]
            connections = {l[0] for l in lines}
            self.raw["connections " + label] = [" ".join(l) for l in lines]
            self.row(6, label, "{} connection(s)".format(len(connections)),
                     "{} requests".format(len(lines)), float(len(connections)), "= 1")

    def machine_line(self):
        cpu = "unknown CPU"
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        with open("/proc/meminfo") as f:
            mem = int(f.readline().split()[1]) // (1024 * 1024)
        curl = subprocess.run(["curl", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
        nginx = subprocess.run(["nginx", "-v"], capture_output=True, text=True).stderr.strip()
        return "{}, {} cores, {} GiB, {} {}; {}; {}".format(
            cpu, os.cpu_count(), mem, platform.system(), platform.release(), " ".join(curl.split()[:4]), nginx)

    def table(self):
        lines = ["{} — {}".format(datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), self.machine_line()), "",
                 "| # | figure | vask-ci | reference | ratio | target |",
                 "|---|---|---|---|---|---|"]
        for fig, what, tool, ref, ratio, target in sorted(self.rows, key=lambda r: r[0]):
            lines.append("| {} | {} | {} | {} | {} | {} |".format(
                fig, what, tool, ref, "" if ratio is None else "{:.2f}×".format(ratio), target))
        return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--run-dir", required=True)
    p.add_argument("--port", required=True)
    p.add_argument("--api-path", required=True)
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--runs", type=int, default=30, help="hyperfine runs for the start-up figures")
    p.add_argument("--pairs", type=int, default=300, help="pairs of runs for the start-up CPU figure")
    p.add_argument("--figures", default="1,3,4,5,6,7", help="subset to run, e.g. 4,5 (2 comes with 1 and 3)")
    p.add_argument("--also", action="append", default=[], metavar="LABEL=PROGRAM",
                   help="another build of vask-ci-bench, measured beside this one in figures 1, 2, 3, 5 and 7")
    args = p.parse_args()
    bench = Bench(args)
    figures = {int(x) for x in args.figures.split(",")}
    try:
        for n, fn in ((1, bench.figure_1_2), (3, bench.figure_3), (4, bench.figure_4),
                      (5, bench.figure_5), (6, bench.figure_6), (7, bench.figure_7)):
            if n in figures:
                fn()
    except Failure as e:
        print("bench: " + str(e), file=sys.stderr)
        return 1
    text = bench.table()
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    with open(os.path.join(bench.work, "table-" + stamp + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(bench.work, "raw-" + stamp + ".json"), "w") as f:
        json.dump(bench.raw, f, indent=1)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
