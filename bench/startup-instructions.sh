#!/usr/bin/env bash
# Start-up against a bare Qt window in instructions (callgrind), side by side
# in one run: up to the first painted frame (the quit that the paint queues)
# and for the whole run, teardown included. The program runs with no data
# file and with a full one, as in bench/startup.sh. Unlike times, the counts
# hold still on a busy machine, so a change of a few per cent shows.
#   bench/startup-instructions.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DKELVORNE_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target startup_baseline startup_program makefulldata >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/full" "$work/empty"
(cd "$work/full" && "$build/bench/makefulldata" >/dev/null)
export QT_QPA_PLATFORM=offscreen

# Prints the instructions up to the first frame and in all. Valgrind does not
# follow env -C into the program, so the folder is entered first.
count() {
    local name=$1 folder=$2 program=$3 out="$work/callgrind.$1"
    (cd "$folder" && valgrind --tool=callgrind --dump-before='QCoreApplication::quit*' \
        --callgrind-out-file="$out" "$program" >/dev/null 2>&1)
    local first rest
    first=$(sed -n 's/^summary: //p' "$out.1")
    rest=$(sed -n 's/^summary: //p' "$out")
    echo "$name $first $((first + rest))"
}

{
    count baseline "$work/empty" "$build/bench/startup_baseline"
    count "program, no list" "$work/empty" "$build/bench/startup_program"
    count "program, full list" "$work/full" "$build/bench/startup_program"
} | awk '{
    total = $NF; first = $(NF - 1); $NF = ""; $(NF - 1) = ""; sub(/ +$/, ""); name[NR] = $0
    f[NR] = first; t[NR] = total
} END {
    printf "%-20s %26s %26s\n", "", "to the first frame", "whole run"
    for (i = 1; i <= NR; i++)
        printf "%-20s %16.2f M %6.3fx %16.2f M %6.3fx\n", name[i], f[i] / 1e6, f[i] / f[1], t[i] / 1e6, t[i] / t[1]
}'
