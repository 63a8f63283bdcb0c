#!/usr/bin/env bash
# Copies the built bundle into ~/.vst3, where hosts look for it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="$root/build/plugin/HollowmereLoopReviver_artefacts/Release/VST3/Hollowmere Loop Reviver.vst3"
[[ -d "$bundle" ]] || { echo "install-plugin: $bundle not built" >&2; exit 1; }
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Hollowmere Loop Reviver.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "install-plugin: installed $HOME/.vst3/Hollowmere Loop Reviver.vst3" >&2
