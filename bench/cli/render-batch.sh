#!/usr/bin/env bash
# Wall time of hollowmere-render over a batch of 32 ten-second stereo 48 kHz files (16-bit WAV),
# with -j 1 and -j 2 (or the job counts given), default settings and default tail. Each count
# runs REPEAT times (default 3); the fastest run is reported, with the audio rendered per second
# of it and the processor time it took (user and system, all threads).
#   bench/cli/render-batch.sh [BUILD_DIR [JOBS...]]       (defaults: build, 1 2)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
(( $# )) && shift
jobs=("$@")
(( ${#jobs[@]} )) || jobs=(1 2)
render="$build/cli/hollowmere-render"
tool="$build/tests/cli/hlr_soundtool"
for f in "$render" "$tool"; do [[ -x $f ]] || { echo "render-batch: build $f first" >&2; exit 1; }; done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files=32 seconds=10
mkdir -p "$work/in"
for i in $(seq -w 1 $files); do "$tool" make "$work/in/break$i.wav" wav 16 48000 2 $seconds; done

echo "hollowmere-render: $files files x $seconds s, stereo 48 kHz 16-bit, default settings, $(nproc) cores"
TIMEFORMAT='%R %U %S'
for j in "${jobs[@]}"; do
    best="" cpu=""
    for _ in $(seq 1 "${REPEAT:-3}"); do
        rm -rf "$work/out"
        read -r wall user sys < <({ time "$render" "$work/in" -o "$work/out" -j "$j" 2> /dev/null; } 2>&1)
        if [[ -z $best ]] || awk -v t="$wall" -v b="$best" 'BEGIN { exit !(t < b) }'; then
            best=$wall cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
        fi
    done
    awk -v j="$j" -v t="$best" -v c="$cpu" -v a=$((files * seconds)) \
        'BEGIN { printf "-j %-3s wall %6.2f s (%4.0fx real time), CPU %6.2f s\n", j, t, a / t, c }'
done
