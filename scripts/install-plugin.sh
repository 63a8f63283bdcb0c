#!/usr/bin/env bash
# Copies the built bundle into ~/.vst3 and the factory presets into the folder where Linux hosts
# look for a plug-in's VST3 presets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="$root/build/plugin/HollowmereLoopReviver_artefacts/Release/VST3/Hollowmere Loop Reviver.vst3"
presets="$root/build/presets/vst3"
[[ -d "$bundle" ]] || { echo "install-plugin: $bundle not built" >&2; exit 1; }
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Hollowmere Loop Reviver.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "install-plugin: installed $HOME/.vst3/Hollowmere Loop Reviver.vst3" >&2

# The user's own presets share the folder: only the factory files are replaced.
if compgen -G "$presets/*.vstpreset" >/dev/null; then
    dest="$HOME/.vst3/presets/Orchard Signal Works/Hollowmere Loop Reviver"
    mkdir -p "$dest"
    cp "$presets"/*.vstpreset "$dest/"
    echo "install-plugin: installed $(ls "$presets"/*.vstpreset | wc -l) factory presets into $dest" >&2
else
    echo "install-plugin: no factory presets in $presets (build the hlr_factory_presets target)" >&2
fi
