#!/usr/bin/env python3
"""Sorts the same 100,000 folder records by each of the eight sort codes with the
client's SortOrder::reSort (a sorted copy of the records) and SortOrder::order (the order
alone, as Python's sorted() of references gives it) from SortBench, and with Python's
sorted() and an equivalent key,
checks that both give the same order, and prints one table.

    python3 bench/sort_compare.py [--build BUILD_DIR] [--rounds N]

SortBench leaves its records, the first-letter table and the order of each code in a
temporary folder (KELVO_BENCH_DIR); the Python side reads them, so both sort the same
data by the same table. The folder is removed at the end.

The equivalent key: the first UTF-16 unit of the text, A-Z lower-cased, U+4E00..U+9FA5
through the first-letter table, anything else its low byte as a signed value; the time
key is "modifyTime" without "-", " " and ":" read as a number; with the extension and
size keys folders come first. A descending code sorts the reversed list by the negated
key, which leaves equal keys in reverse service order, as reSort does.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CODES = [10, 11, 20, 21, 30, 31, 40, 41]


def run_bench(build, folder, repetitions):
    binary = os.path.join(build, "bench", "SortBench")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} is missing: build the target SortBench first")
    env = dict(os.environ, KELVO_BENCH_DIR=folder)
    out = subprocess.run([binary, "--benchmark_format=json",
                          f"--benchmark_repetitions={repetitions}"],
                         env=env, check=True, capture_output=True, text=True).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("run_type", "iteration") != "iteration":
            continue
        parts = bench["name"].split("/")
        if parts[0] == "BM_ReSort":
            code = int(parts[1])
        elif parts[0] == "BM_Order":
            code = ("order", int(parts[1]))
        elif parts[0] == "BM_OrderByKeys":
            code = ("keys", int(parts[1]))
        else:
            code = parts[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
        times.setdefault(code, []).append(bench["real_time"] * scale)
    return times


def make_keys(table):
    def letter(text):
        if not text:
            return 0
        c = ord(text[0])
        if c > 0xFFFF:
            c = 0xD800 + ((c - 0x10000) >> 10)
        if 0x41 <= c <= 0x5A:
            c += 0x20
        if 0x4E00 <= c <= 0x9FA5:
            return ord(table[c - 0x4E00])
        low = c & 0xFF
        return low - 256 if low >= 128 else low

    def time_value(record):
        text = record.get("modifyTime", "")
        digits = text.replace("-", "").replace(" ", "").replace(":", "")
        try:
            return float(digits)
        except ValueError:
            return 0.0

    def is_folder(record):
        return record.get("type") == "Directory"

    def extension_letter(record):
        name = record.get("name", "")
        if is_folder(record):
            return letter(name)
        dot = name.rfind(".")
        return letter(name if dot < 0 else name[dot + 1:])

    def key_of(code):
        sign = -1 if code % 10 == 1 else 1
        kind = code // 10
        if kind == 1:
            return lambda r: sign * letter(r.get("name", ""))
        if kind == 2:
            return lambda r: sign * time_value(r)
        if kind == 3:
            return lambda r: (0 if is_folder(r) else 1, sign * extension_letter(r))
        return lambda r: ((0, sign * letter(r.get("name", "")), 0) if is_folder(r)
                          else (1, 0, sign * int(r.get("size", 0))))

    return key_of


def python_sort(records, code, key_of):
    key = key_of(code)
    if code % 10 == 1:
        return sorted(reversed(records), key=key)
    return sorted(records, key=key)


def precomputed(records, code, key_of):
    """Each record's key computed once, outside the timing (as the pinyin first letters are
    when a folder is kept with its keys): what sorted() then costs is the sort."""
    key = key_of(code)
    keys = [key(r) for r in records]
    positions = list(range(len(records)))
    if code % 10 == 1:
        positions.reverse()
    return keys, positions


def python_sort_precomputed(keys, positions):
    return sorted(positions, key=keys.__getitem__)


def timed(rounds, work):
    """The milliseconds of each of `rounds` runs of work()."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        times.append((time.perf_counter() - start) * 1e3)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="kelvo-sort-")
    try:
        kelvo = run_bench(args.build, folder, args.rounds)
        with open(os.path.join(folder, "sort-records.json"), encoding="utf-8") as f:
            records = json.load(f)
        with open(os.path.join(folder, "first-letters.txt"), encoding="ascii") as f:
            table = f.read()
        key_of = make_keys(table)

        rows = []
        for code in CODES:
            with open(os.path.join(folder, f"sort-order-{code}.json")) as f:
                expected = json.load(f)
            result = python_sort(records, code, key_of)
            same = [r["n"] for r in result] == expected
            times = timed(args.rounds, lambda: python_sort(records, code, key_of))
            keys, positions = precomputed(records, code, key_of)
            same = same and [records[i]["n"] for i in
                             python_sort_precomputed(keys, positions)] == expected
            keyed = timed(args.rounds, lambda: python_sort_precomputed(keys, positions))
            rows.append((code, kelvo[code], times, same, keyed))
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print("keys read while sorting:")
    print(f"{'code':>4} {'reSort best':>12} {'median':>8} {'order best':>11} {'median':>8}"
          f" {'sorted best':>12} {'median':>8} {'python/order':>12}  same order")
    for code, k, p, same, _ in rows:
        o = kelvo.get(("order", code), [float("nan")])
        print(f"{code:>4} {min(k):>12.1f} {statistics.median(k):>8.1f} {min(o):>11.1f}"
              f" {statistics.median(o):>8.1f} {min(p):>12.1f} {statistics.median(p):>8.1f}"
              f" {min(p) / min(o):>11.2f}x  {'yes' if same else 'NO'}")
    print("\nkeys read once before (SortKeys; Python: a list of keys, sorted() of positions):")
    print(f"{'code':>4} {'order best':>11} {'median':>8} {'sorted best':>12} {'median':>8}"
          f" {'python/kelvo':>12}")
    for code, _, _, _, p in rows:
        o = kelvo.get(("keys", code), [float("nan")])
        print(f"{code:>4} {min(o):>11.2f} {statistics.median(o):>8.2f} {min(p):>12.1f}"
              f" {statistics.median(p):>8.1f} {min(p) / min(o):>11.1f}x")
    keys_time = kelvo.get("BM_SortKeys")
    if keys_time:
        print(f"reading every key of every record once (SortKeys): best {min(keys_time):.1f},"
              f" median {statistics.median(keys_time):.1f}")
    copy = kelvo.get("BM_CopyRecords")
    if copy:
        print(f"copy of the records alone (part of every reSort): best {min(copy):.1f},"
              f" median {statistics.median(copy):.1f}")
    print(f"\n{len(records):,} records; times in ms, best and median of {args.rounds}")
    if not all(row[3] for row in rows):
        sys.exit("the orders differ")


if __name__ == "__main__":
    main()
