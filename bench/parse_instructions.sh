#!/usr/bin/env bash
# parse_instructions.sh BENCH_BUILD RANGES_DIR FILE...: the instructions of one parse of each
# FILE in steady state, counted by callgrind inside parse_cost's parse only: (the count over 20
# parses - the count over 10) / 10. Unlike wall time, the count does not move with the machine's
# load. RANGES_DIR holds the <name>.ranges files of needed_ranges.sh.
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
count() {  # FILE RANGES RUNS
    valgrind --tool=callgrind --callgrind-out-file="$work/out" \
        --toggle-collect='(anonymous namespace)::Parse(char const*)' \
        "$build/bench/parse_cost" "$1" "$2" --merge 4096 --runs "$3" >/dev/null 2>&1
    callgrind_annotate "$work/out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
for file in "$@"; do
    name=$(basename "$file")
    name=${name%.*}
    ten=$(count "$file" "$ranges/$name.ranges" 10)
    twenty=$(count "$file" "$ranges/$name.ranges" 20)
    echo "$name $(((twenty - ten) / 10))"
done
