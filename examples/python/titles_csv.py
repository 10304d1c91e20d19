#!/usr/bin/python3
"""Lists the title and duration of every Tarn file under a folder as CSV on standard output.

    titles_csv.py FOLDER [--language CODE]

Paths are written as the system gives them, also those that are not UTF-8.
"""
import argparse
import csv
import os
import sys

import tarnmetadata

TARN_EXTENSIONS = (".tarn", ".mp4", ".m4v", ".mov")


def tarn_files(folder):
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(TARN_EXTENSIONS):
                yield os.path.join(root, name)


def row(path, language=None):
    """One CSV row: path, accepted, title, duration in milliseconds."""
    report = tarnmetadata.probe(path, language=language)
    keys = report.get("keys") or {}
    return [path, "yes" if report.get("accepted") else "no", keys.get("title") or "",
            keys.get("duration") or ""]


HEADER = ["path", "accepted", "title", "duration_ms"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--language")
    args = parser.parse_args()
    # A name that is not UTF-8 comes from os.walk with surrogate escapes: write its own bytes.
    sys.stdout.reconfigure(errors="surrogateescape")
    writer = csv.writer(sys.stdout)
    writer.writerow(HEADER)
    for path in tarn_files(args.folder):
        writer.writerow(row(path, args.language))


if __name__ == "__main__":
    main()
