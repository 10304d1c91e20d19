#!/usr/bin/env bash
# allocator_share.sh BENCH_BUILD RANGES_DIR FILE...: the share of a parse's instructions that
# goes to allocation, counted by callgrind inside parse_cost's parse only (20 parses): the
# system allocator (glibc's malloc and free), the benchmark's counting operator new
# (AllocationCounter.cpp) and the tree's pool (base/TreePool.cpp), each function's own
# instructions. Prints "name allocator% pool%": the pool is part of the allocator figure.
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: $0 BENCH_BUILD RANGES_DIR FILE..." >&2
    exit 2
fi
build=$1
ranges=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
    name=$(basename "$file")
    name=${name%.*}
    valgrind --tool=callgrind --callgrind-out-file="$work/out" \
        --toggle-collect='(anonymous namespace)::Parse(char const*)' \
        "$build/bench/parse_cost" "$file" "$ranges/$name.ranges" --merge 4096 --runs 20 \
        >/dev/null 2>&1
    callgrind_annotate --auto=no --threshold=100 "$work/out" | awk -v name="$name" '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1; next }
        /^ *[0-9,]+ \(/ {
            n = $1; gsub(",", "", n)
            if ($0 ~ /malloc\/malloc\.c|AllocationCounter\.cpp|TreePool\.cpp/) all += n
            if ($0 ~ /TreePool\.cpp/) pool += n
        }
        END { printf "%s %.1f %.1f\n", name, 100 * all / total, 100 * pool / total }'
done
