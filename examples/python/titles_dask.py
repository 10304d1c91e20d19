#!/usr/bin/python3
"""The same scan as titles_csv.py, spread over a Dask cluster for archives larger than one
machine: the paths are split into partitions and every worker probes its own.

    titles_dask.py FOLDER [--scheduler ADDRESS] [--partitions N]

Without --scheduler a LocalCluster on this machine does the work.
"""
import argparse
import csv
import sys

import dask.bag
from distributed import Client, LocalCluster

from titles_csv import HEADER, row, tarn_files


def scan(client, paths, partitions, language=None):
    """The rows of every path, in the order of `paths`."""
    bag = dask.bag.from_sequence(paths, npartitions=max(1, min(partitions, len(paths) or 1)))
    return bag.map(row, language=language).compute(scheduler=client.get)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--partitions", type=int, default=64)
    parser.add_argument("--language")
    args = parser.parse_args()
    cluster = None if args.scheduler else LocalCluster(processes=True)
    with Client(args.scheduler or cluster) as client:
        rows = scan(client, list(tarn_files(args.folder)), args.partitions, args.language)
    if cluster is not None:
        cluster.close()
    sys.stdout.reconfigure(errors="surrogateescape")  # names that are not UTF-8, as titles_csv.py
    writer = csv.writer(sys.stdout)
    writer.writerow(HEADER)
    writer.writerows(rows)


if __name__ == "__main__":
    main()
