#!/usr/bin/env bash
# Wall time of hollowmere-render over a batch of 32 ten-second stereo 48 kHz files (16-bit WAV),
# with -j 1 and -j 2 (or the job counts given), default settings and default tail. Each count
# runs REPEAT times (default 3); the fastest run is reported, with the audio rendered per second.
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

now() { date +%s.%N; }
echo "hollowmere-render: $files files x $seconds s, stereo 48 kHz 16-bit, default settings, $(nproc) cores"
for j in "${jobs[@]}"; do
    best=""
    for _ in $(seq 1 "${REPEAT:-3}"); do
        rm -rf "$work/out"
        start=$(now)
        "$render" "$work/in" -o "$work/out" -j "$j" 2> /dev/null
        best=$(awk -v s="$start" -v e="$(now)" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
    awk -v j="$j" -v t="$best" -v a=$((files * seconds)) 'BEGIN { printf "-j %-3s wall %6.2f s   %5.0fx real time\n", j, t, a / t }'
done
