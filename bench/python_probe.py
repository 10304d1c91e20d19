#!/usr/bin/env python3
"""The Python module's probe(): microseconds per file on one thread, and how much faster
THREADS threads get the same probes done than one thread.

  PYTHONPATH=build/bench/python bench/python_probe.py FILE [--count 2000] [--threads 4]

Prints one JSON object: per_file_us (the median of --rounds loops of --count probes) and
speedup (one thread making THREADS x --count probes, against THREADS threads making --count
each: the median of the rounds' ratios, the two orders alternating), each with the lowest and
highest of its rounds, and the machine's load average over the last minute when it ended (a
figure for threads needs that many idle processors).
"""
import argparse
import json
import os
import statistics
import threading
import time

import tarnmetadata


def loop(path, count):
    for _ in range(count):
        tarnmetadata.probe(path, language="en")


def one_thread(path, count, threads):
    start = time.perf_counter()
    loop(path, count * threads)
    return time.perf_counter() - start


def many_threads(path, count, threads):
    workers = [threading.Thread(target=loop, args=(path, count)) for _ in range(threads)]
    start = time.perf_counter()
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    loop(args.file, 200)  # warm: the page cache, the allocator, the converters
    per_file = []
    for _ in range(args.rounds):
        start = time.perf_counter()
        loop(args.file, args.count)
        per_file.append((time.perf_counter() - start) / args.count * 1e6)
    speedups = []
    for i in range(args.rounds):
        if i % 2 == 0:
            one = one_thread(args.file, args.count, args.threads)
            many = many_threads(args.file, args.count, args.threads)
        else:
            many = many_threads(args.file, args.count, args.threads)
            one = one_thread(args.file, args.count, args.threads)
        speedups.append(one / many)
    print(json.dumps({"per_file_us": statistics.median(per_file),
                      "per_file_us_range": [min(per_file), max(per_file)],
                      "threads": args.threads, "speedup": statistics.median(speedups),
                      "speedup_range": [min(speedups), max(speedups)],
                      "load": os.getloadavg()[0], "cpus": os.cpu_count()}))


if __name__ == "__main__":
    main()
