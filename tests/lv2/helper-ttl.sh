#!/usr/bin/env bash
# helper-ttl.sh HELPER BUNDLE: JUCE's LV2 helper loads the plug-in and makes its editor to write
# the .ttl files. With no display, with a display name but no X server (as on a build machine) and
# with a live display it must finish promptly, leave no processes behind and write what the build
# wrote.
set -euo pipefail
helper="${1:?usage: $0 HELPER BUNDLE}"
bundle="${2:?usage: $0 HELPER BUNDLE}"
work="$(mktemp -d)"
xvfb=""
cleanup() { [[ -z "$xvfb" ]] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cp "$bundle/HollowmereLoopReviver.so" "$work/"

displays=(unset ":97531")
if command -v Xvfb >/dev/null; then
    exec 3> "$work/display"
    Xvfb -displayfd 3 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
    [[ -s "$work/display" ]] && displays+=(":$(cat "$work/display")")
fi

for display in "${displays[@]}"; do
    for run in 1 2 3; do
        rm -f "$work"/*.ttl
        if [[ "$display" == unset ]]; then env=(env -u DISPLAY); else env=(env DISPLAY="$display"); fi
        "${env[@]}" TMPDIR="$work" timeout 60 "$helper" "$work/HollowmereLoopReviver.so" \
            || { echo "helper-ttl: the helper failed (DISPLAY $display, run $run)" >&2; exit 1; }
        cmp -s "$work/ui.ttl" "$bundle/ui.ttl" || { echo "helper-ttl: ui.ttl differs from the build's (DISPLAY $display)" >&2; exit 1; }
        # The build adds the menus after JUCE's part of dsp.ttl and the factory presets after its manifest.
        for f in dsp.ttl manifest.ttl; do
            cmp -s "$work/$f" <(head -c "$(stat -c %s "$work/$f")" "$bundle/$f") \
                || { echo "helper-ttl: $f is not the start of the build's (DISPLAY $display)" >&2; exit 1; }
        done
        left="$(pgrep -f "$work/" || true)"
        [[ -z "$left" ]] || { echo "helper-ttl: processes left: $left" >&2; exit 1; }
    done
    echo "helper-ttl: DISPLAY $display: .ttl files written 3 times"
done
