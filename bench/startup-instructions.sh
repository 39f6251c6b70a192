#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up in instructions (callgrind), side by side in one run: up to the
# first painted frame, where each program ends. The program, with no data
# file and with a full one as in bench/startup.sh, stands beside a bare Qt
# window and beside its floor, the window's form alone.
# Unlike times, the counts hold still on a busy machine, so a change of a few
# per cent shows. They are taken under the offscreen platform and again under
# Xvfb, where the window also hands its icon to the X server.
#   bench/startup-instructions.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/startup-common.sh"

# Prints the instructions up to the first frame. Valgrind does not follow
# env -C into the program, so the folder is entered first.
count() {
    local name=$1 folder=$2 program=$3 out="$work/callgrind.$1"
    (cd "$folder" && valgrind --tool=callgrind --callgrind-out-file="$out" "$program" >/dev/null 2>&1)
    echo "$name $(sed -n 's/^summary: //p' "$out")"
}

count_all() {
    count "bare window" "$work/empty" "$build/bench/startup_baseline"
    count "form floor" "$work/empty" "$build/bench/startup_form"
    count "program, no list" "$work/empty" "$build/bench/startup_program"
    count "program, full list" "$work/full" "$build/bench/startup_program"
}

# Each count beside the bare window's (the first) and the form floor's (the
# second).
table() {
    awk '{
        first = $NF; $NF = ""; sub(/ +$/, ""); name[NR] = $0; f[NR] = first
    } END {
        printf "%-20s %12s %10s %10s\n", "", "to 1st frame", "x bare", "x floor"
        for (i = 1; i <= NR; i++)
            printf "%-20s %10.2f M %9.3fx %9.3fx\n", name[i], f[i] / 1e6, f[i] / f[1], f[i] / f[2]
    }'
}

echo "== QT_QPA_PLATFORM=offscreen"
export QT_QPA_PLATFORM=offscreen
count_all | table

echo "== Xvfb (xcb)"
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY QT_QPA_PLATFORM=xcb
count_all | table
