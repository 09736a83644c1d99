#!/usr/bin/env python3
"""Writes the documents and files the benchmark server serves.

usage: make_data.py WWW_DIR API_BASE_URL

WWW_DIR/main/     status.json (finished run, two artifacts), logs.json (20 jobs
                  x 10,000 lines, ~20 MiB, some Japanese, ANSI colours, tabs)
WWW_DIR/pending/  status.json and logs.json of a run that never finishes
WWW_DIR/environments.json
WWW_DIR/files/    art-64m.bin, art-1g.bin (random), log-512m.txt (exactly
                  512 MiB of text), and a .sha256 beside each random file

Large files are kept when they already have the right size; the documents are
rewritten every time (they carry the server's URL).
"""
import hashlib
import json
import os
import random
import sys

MIB = 1 << 20


def write_json(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        # Spaces and insertion order as a real service might send them: the
        # tool has to sort the members itself.
        json.dump(doc, f, ensure_ascii=False, indent=None)


def random_file(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size and os.path.exists(path + ".sha256"):
        return
    digest = hashlib.sha256()
    with open(path + ".part", "wb") as f:
        left = size
        while left:
            chunk = os.urandom(min(left, 4 * MIB))
            f.write(chunk)
            digest.update(chunk)
            left -= len(chunk)
    os.replace(path + ".part", path)
    with open(path + ".sha256", "w") as f:
        f.write(digest.hexdigest() + "\n")


JAPANESE = [
    "ビルド中: モジュール {n:04d} をコンパイルしています（警告 {w} 件）",
    "テスト {n} 件中 {w} 件が失敗しました。詳細はログを確認してください",
    "成果物をアップロードしています… {n} / 4096 バイト",
    "キャッシュを復元しました: 依存関係 {n} 件",
]


def log_line(rng, job, i):
    kind = rng.random()
    stamp = "2026-12-16T09:{:02d}:{:02d}.{:03d}Z".format(i // 3600 % 60, i // 60 % 60, i % 1000)
    if kind < 0.15:
        text = rng.choice(JAPANESE).format(n=rng.randrange(10000), w=rng.randrange(20))
        return "{} {}".format(stamp, text)
    if kind < 0.30:
        return "{} \u001b[32mINFO\u001b[0m [job-{:02d}]\tstep {}/12 done in {}.{:03d}s".format(
            stamp, job, rng.randrange(1, 13), rng.randrange(60), rng.randrange(1000))
    return "{} [job-{:02d}] g++ -O2 -g -c src/module_{:04d}/file_{:04d}.cc -o build/obj/file_{:04d}.o".format(
        stamp, job, rng.randrange(10000), rng.randrange(10000), i)


def logs_document(jobs, lines, complete):
    rng = random.Random(7)
    out = []
    for job in range(1, jobs + 1):
        tail = [log_line(rng, job, i) for i in range(lines)]
        out.append({
            "name": "build ({})".format(["linux", "windows", "macOS", "テスト"][job % 4]) + " #{}".format(job),
            "job_id": 1000 + job,
            "tail_lines": tail,
            "total_lines": lines,
            "truncated": False,
            "complete": complete,
        })
    return {"schema_version": 1, "run_id": 4242, "repository": "bench/main", "jobs": out}


def text_log(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    rng = random.Random(11)
    block = bytearray()
    i = 0
    while len(block) < MIB:
        block += (log_line(rng, 1, i) + "\n").encode("utf-8")
        i += 1
    block = block[:MIB - 1] + b"\n"
    with open(path + ".part", "wb") as f:
        for _ in range(size // MIB):
            f.write(block)
    os.replace(path + ".part", path)


def main():
    www, base = sys.argv[1], sys.argv[2]
    files = os.path.join(www, "files")
    os.makedirs(files, exist_ok=True)
    random_file(os.path.join(files, "art-64m.bin"), 64 * MIB)
    random_file(os.path.join(files, "art-1g.bin"), 1024 * MIB)
    text_log(os.path.join(files, "log-512m.txt"), 512 * MIB)

    def artifact(name, path, ids, size):
        return {"name": name, "path": path, "size_bytes": size,
                "download_url": base + "download/" + ids}

    finished = {
        "schema_version": 1, "status": "success", "phase": "success",
        "reference": "main", "run_id": 4242, "run_number": 17, "repository": "bench/main",
        "html_url": "https://forge.example.invalid/bench/main/actions/runs/17",
        "jobs": [{"name": "build", "phase": "success"}, {"name": "テスト", "phase": "success"}],
        "artifacts": [artifact("mid", "art-64m.bin", "1/1/1", 64 * MIB),
                      artifact("big", "art-1g.bin", "1/1/2", 1024 * MIB)],
    }
    write_json(os.path.join(www, "main", "status.json"), finished)
    write_json(os.path.join(www, "main", "logs.json"), logs_document(20, 10000, True))

    pending = dict(finished, status="running", phase="building", artifacts=[])
    write_json(os.path.join(www, "pending", "status.json"), pending)
    write_json(os.path.join(www, "pending", "logs.json"), logs_document(2, 3, False))

    envs = {"schema_version": 1, "environments": [
        {"label": "linux-x64", "ready": True, "busy": False, "reason": "待機中",
         "inventory_current": True,
         "inventory": {"cpu_cores": 8, "memory_mib": 32768,
                       "tools": {"gcc": "12.2.0", "cmake": "3.25.1", "node": "18.19.0"}}},
        {"label": "windows-x64", "ready": False, "busy": True, "reason": "更新中",
         "inventory_current": False},
    ]}
    write_json(os.path.join(www, "environments.json"), envs)


if __name__ == "__main__":
    main()
