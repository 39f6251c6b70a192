#!/usr/bin/env bash
# Start-up against a bare Qt window, side by side in one run: the time to a
# painted window (hyperfine) under the offscreen platform and under Xvfb, and
# the peak resident memory (/usr/bin/time). The program loads a full data
# file: 101 players with 101 aliases each.
#   bench/startup.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-60}
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DKELVORNE_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target startup_baseline startup_program makefulldata >/dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The data file lies beside the folder the program starts from.
mkdir "$work/list"
cd "$work/list"
"$build/bench/makefulldata" >/dev/null
baseline="$build/bench/startup_baseline"
program="$build/bench/startup_program"

time_both() {
    hyperfine -N --warmup 5 --runs "$runs" -n baseline "$baseline" -n program "$program"
}

peak_rss() { # median peak RSS in KiB over 15 runs
    for _ in $(seq 15); do
        /usr/bin/time -f %M "$1" 2>&1 >/dev/null | tail -1
    done | sort -n | sed -n 8p
}

report_rss() {
    local b p
    b=$(peak_rss "$baseline")
    p=$(peak_rss "$program")
    echo "peak RSS (median of 15): baseline $b KiB, program $p KiB, difference $((p - b)) KiB"
}

echo "== QT_QPA_PLATFORM=offscreen"
export QT_QPA_PLATFORM=offscreen
time_both
report_rss

echo "== Xvfb (xcb)"
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
time_both
report_rss
