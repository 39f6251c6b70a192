# SPDX-License-Identifier: MIT
# Sourced by bench/startup.sh and bench/startup-instructions.sh, with $root
# set: builds the bare window, the form alone, the program and the list maker in build-bench,
# and makes $work/empty, a folder with no data file, and $work/full, one with
# a full list (101 players with 101 aliases each) beside it. $work and the
# X server in $xvfb_pid, once started, go when the script ends.
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DKELVORNE_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target startup_baseline startup_form startup_program makefulldata >/dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/full" "$work/empty"
(cd "$work/full" && "$build/bench/makefulldata" >/dev/null)
