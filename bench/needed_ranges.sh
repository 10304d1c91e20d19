#!/usr/bin/env bash
# needed_ranges.sh OUT_DIR FILE...: the byte ranges a parse of each FILE needs, as
# OUT_DIR/<name>.ranges ("start end" lines, the input of parse_cost).
#
# Builds tarnprobe from this tree with a reader whose read-ahead holds one byte (in a span
# too), so that every field is its own pread, runs `tarnprobe --key 9 FILE` under strace and merges what it read:
# exactly the bytes the parse asks for, touching ranges joined.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 OUT_DIR FILE..." >&2
    exit 2
fi
out=$1
shift
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -
sed -i 's/kBufferCapacity = [0-9]*;/kBufferCapacity = 1;/; s/kSpanCapacity = [0-9]*;/kSpanCapacity = 1;/' \
    "$work/base/TarnFile.h"
grep -q 'kBufferCapacity = 1;' "$work/base/TarnFile.h"
grep -q 'kSpanCapacity = 1;' "$work/base/TarnFile.h"
cmake -S "$work" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" --target tarnprobe -j "$(nproc)" >/dev/null
for file in "$@"; do
    name=$(basename "$file")
    strace -f -e trace=openat,dup,close,read,pread64,lseek -o "$work/strace.log" \
        "$work/build/tools/tarnprobe" --key 9 "$file" >/dev/null
    /usr/bin/python3 "$src/bench/read_ranges.py" "$work/strace.log" "$file" --range-list \
        >"$out/${name%.*}.ranges"
    echo "$out/${name%.*}.ranges: $(wc -l <"$out/${name%.*}.ranges") ranges"
done
