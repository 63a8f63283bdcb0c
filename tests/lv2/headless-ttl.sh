#!/usr/bin/env bash
# headless-ttl.sh HELPER BUNDLE: JUCE's LV2 helper loads the plug-in and makes its editor to write
# the .ttl files; with no display and no X server (as on a build machine) it must still finish,
# promptly and without leaving processes, and write what the build wrote.
set -euo pipefail
helper="${1:?usage: $0 HELPER BUNDLE}"
bundle="${2:?usage: $0 HELPER BUNDLE}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$bundle/HollowmereLoopReviver.so" "$work/"

for display in unset ":97531"; do
    rm -f "$work"/*.ttl
    if [[ "$display" == unset ]]; then env=(env -u DISPLAY); else env=(env DISPLAY="$display"); fi
    start=$SECONDS
    "${env[@]}" TMPDIR="$work" setsid timeout 60 "$helper" "$work/HollowmereLoopReviver.so" \
        || { echo "headless-ttl: the helper failed (DISPLAY $display)" >&2; exit 1; }
    for f in manifest.ttl ui.ttl; do
        cmp -s "$work/$f" "$bundle/$f" || { echo "headless-ttl: $f differs from the build's (DISPLAY $display)" >&2; exit 1; }
    done
    # The build adds the menus after JUCE's part of dsp.ttl.
    cmp -s "$work/dsp.ttl" <(head -c "$(stat -c %s "$work/dsp.ttl")" "$bundle/dsp.ttl") \
        || { echo "headless-ttl: dsp.ttl is not the start of the build's (DISPLAY $display)" >&2; exit 1; }
    left="$(pgrep -f "$work" || true)"
    [[ -z "$left" ]] || { echo "headless-ttl: processes left: $left" >&2; exit 1; }
    echo "headless-ttl: DISPLAY $display: .ttl files written in $((SECONDS - start)) s"
done
