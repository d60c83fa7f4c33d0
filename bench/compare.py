#!/usr/bin/env python3
"""Runs the core's benchmarks and the same work done by Python's json and plistlib
modules and by md5sum, on the same data, and prints one table.

    python3 bench/compare.py [--build BUILD_DIR] [--rounds N]

The benchmarks write their data (listing.json, chahe.data, md5-256MiB.bin) into a
temporary folder under /tmp named by KELVO_BENCH_DIR; the Python side reads the same
files; the folder is removed at the end.
"""

import argparse
import json
import os
import plistlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def run_bench(build, name, folder, repetitions):
    """Times in ms of each repetition of each benchmark, by name ("BM_X/real_time" is
    filed as "BM_X"), and the benchmarks' labels."""
    binary = os.path.join(build, "bench", name)
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} is missing: build the target {name} first")
    env = dict(os.environ, KELVO_BENCH_DIR=folder)
    out = subprocess.run([binary, "--benchmark_format=json",
                          f"--benchmark_repetitions={repetitions}"],
                         env=env, check=True, capture_output=True, text=True).stdout
    times, labels = {}, {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("run_type", "iteration") != "iteration":
            continue
        key = bench["name"].split("/")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
        times.setdefault(key, []).append(bench["real_time"] * scale)
        labels[key] = bench.get("label", "")
    return times, labels


def timed(work):
    start = time.perf_counter()
    work()
    return (time.perf_counter() - start) * 1e3


def rounds_of(rounds, work):
    return [timed(work) for _ in range(rounds)]


def is_safe_name(name):
    return name not in ("", ".", "..") and not any(c in name for c in "/\\\0")


def python_listing(text):
    answer = json.loads(text)
    records = []
    for entry in answer["childList"]:
        if isinstance(entry, dict) and isinstance(entry.get("name"), str) \
                and is_safe_name(entry["name"]):
            record = dict(entry)
            record["parent"] = "/Netdisk/"
            records.append(record)
    return records


def python_chahe_save(cache, path):
    # written aside, synced and moved over, as the client saves it
    temp = path + ".tmp"
    with open(temp, "wb") as out:
        plistlib.dump(cache, out, sort_keys=False)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temp, path)


def python_chahe_load(path):
    with open(path, "rb") as src:
        return plistlib.load(src)


def md5sum(path):
    return subprocess.run(["md5sum", path], check=True, capture_output=True,
                          text=True).stdout.split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="kelvo-compare-", dir="/tmp")
    try:
        listing, _ = run_bench(args.build, "ListingBench", folder, args.rounds)
        chahe, _ = run_bench(args.build, "ChaheBench", folder, args.rounds)

        with open(os.path.join(folder, "listing.json"), "rb") as src:
            text = src.read()
        assert len(python_listing(text)) == 100000
        py_listing = rounds_of(args.rounds, lambda: python_listing(text))

        chahe_path = os.path.join(folder, "chahe.data")
        cache = python_chahe_load(chahe_path)
        assert len(cache) == 1000
        py_save = rounds_of(args.rounds,
                          lambda: python_chahe_save(cache, os.path.join(folder, "py.data")))
        py_load = rounds_of(args.rounds, lambda: python_chahe_load(chahe_path))

        # md5sum and fileMD5 take turns, so a busy moment of the machine hits both alike
        ours_md5, theirs_md5 = [], []
        big = os.path.join(folder, "md5-256MiB.bin")
        for _ in range(args.rounds):
            times, labels = run_bench(args.build, "Md5Bench", folder, 1)
            ours_md5 += times["BM_FileMD5"]
            digest = md5sum(big)
            if digest != labels["BM_FileMD5"]:
                sys.exit(f"digests differ: md5sum {digest}, fileMD5 {labels['BM_FileMD5']}")
            theirs_md5.append(timed(lambda: md5sum(big)))
        size = os.path.getsize(big)

        rows = [
            ("listing 100,000 entries -> records", listing["BM_ListingParse"],
             "python json", py_listing),
            # the way the client reads it: the call's answer, then the records taken out
            ("  the same, as a service answer", listing["BM_ListingAnswerToRecords"],
             "python json", py_listing),
            ("chahe.data save 1,000 x 100", chahe["BM_ChaheSave"], "python plistlib", py_save),
            ("chahe.data load 1,000 x 100", chahe["BM_ChaheLoad"], "python plistlib", py_load),
            ("MD5 of 256 MiB file", ours_md5, "md5sum", theirs_md5),
        ]
        print(f"{'work':36} {'kelvo best':>10} {'median':>8} {'other':>16} {'best':>8}"
              f" {'median':>8} {'other/kelvo':>11}")
        for work, ours, other, theirs in rows:
            print(f"{work:36} {min(ours):10.1f} {statistics.median(ours):8.1f} {other:>16}"
                  f" {min(theirs):8.1f} {statistics.median(theirs):8.1f}"
                  f" {min(theirs) / min(ours):10.2f}x")
        ours_mibs = size / MIB / (min(ours_md5) / 1e3)
        theirs_mibs = size / MIB / (min(theirs_md5) / 1e3)
        print(f"\ntimes in ms, best and median of {args.rounds}")
        print(f"fileMD5 {ours_mibs:.0f} MiB/s, md5sum {theirs_mibs:.0f} MiB/s,"
              f" fileMD5/md5sum = {ours_mibs / theirs_mibs:.2f}")
        print(f"chahe.data is {os.path.getsize(chahe_path) / MIB:.1f} MiB,"
              f" listing.json {len(text) / MIB:.1f} MiB")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
