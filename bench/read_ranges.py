#!/usr/bin/env python3
"""Counts what a process read from one file, from an strace log.

  strace -f -e trace=openat,dup,close,read,pread64,lseek -o LOG tarnprobe --key 9 FILE
  bench/read_ranges.py LOG FILE [--ranges | --range-list]

Prints the read and lseek system calls on the file's descriptors, the bytes they returned, and
the distinct byte ranges: the union of every byte read, touching ranges merged. A reader that
reads each field with its own call reads exactly the bytes the parse needs, so its ranges are
the minimum that any reader of the same parse must read. --range-list prints only those
ranges, one "start end" line each (the input of parse_cost).
"""
import json
import re
import sys

CALL = re.compile(r'^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)')


def analyse(log_path, file_path):
    fds = {}  # descriptor -> shared offset cell
    reads = lseeks = preads = 0
    read_bytes = 0
    spans = []
    for line in open(log_path, encoding='utf-8', errors='replace'):
        m = CALL.match(line.strip())
        if not m:
            continue
        name, args, result = m.group(1), m.group(2), int(m.group(3))
        first = args.split(',')[0].strip()
        if name == 'openat':
            if '"%s"' % file_path in args and result >= 0:
                fds[result] = [0]
            continue
        if not first.isdigit() or int(first) not in fds:
            if name == 'close' and first.isdigit():
                fds.pop(int(first), None)
            continue
        fd = int(first)
        cell = fds[fd]
        if name == 'dup' and result >= 0:
            fds[result] = cell  # a duplicate shares the offset
        elif name == 'close':
            del fds[fd]
        elif name == 'lseek':
            lseeks += 1
            if result >= 0:
                cell[0] = result
        elif name == 'read':
            reads += 1
            if result > 0:
                spans.append((cell[0], cell[0] + result))
                cell[0] += result
                read_bytes += result
        elif name == 'pread64':
            preads += 1
            offset = int(args.rsplit(',', 1)[1])
            if result > 0:
                spans.append((offset, offset + result))
                read_bytes += result
    spans.sort()
    merged = []
    for start, end in spans:
        if merged and start <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([start, end])
    return {
        'read_calls': reads + preads,
        'lseek_calls': lseeks,
        'bytes_read': read_bytes,
        'distinct_ranges': len(merged),
        'bytes_in_ranges': sum(end - start for start, end in merged),
        'ranges': merged,
    }


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    result = analyse(sys.argv[1], sys.argv[2])
    if '--range-list' in sys.argv:
        for start, end in result['ranges']:
            print(start, end)
        return 0
    if '--ranges' not in sys.argv:
        del result['ranges']
    print(json.dumps(result))
    return 0


if __name__ == '__main__':
    sys.exit(main())
