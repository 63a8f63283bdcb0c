#!/usr/bin/env bash
# Writes the WebP copy of every picture that the page inlines: photos (JPEG) at quality 90 with sharp chroma edges, drawn
# art (PNG) lossless with exact pixels. Run after generate.mjs. Needs Debian's `webp` (cwebp).
# Deterministic: a second run gives identical files.
set -euo pipefail
cd "$(dirname "$0")"
for src in *.jpg *.png; do
    out="${src%.*}.webp"
    case "$src" in
        *.jpg) cwebp -quiet -metadata none -q 90 -sharp_yuv -m 6 "$src" -o "$out" ;;
        *.png) cwebp -quiet -metadata none -lossless -z 9 -exact "$src" -o "$out" ;;
    esac
done
