#!/usr/bin/env bash
# Copies the built bundles where hosts look for them: the VST3 into ~/.vst3, the LV2 (its manifest
# holding the LV2 presets) into ~/.lv2, and the factory VST3 presets into the folder where Linux
# hosts look for a plug-in's .vstpreset files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
artefacts="$root/build/plugin/HollowmereLoopReviver_artefacts/Release"
presets="$root/build/presets/vst3"

install_bundle() {
    local bundle="$1" dest="$2"
    [[ -d "$bundle" ]] || { echo "install-plugin: $bundle not built" >&2; exit 1; }
    mkdir -p "$dest"
    rm -rf "$dest/$(basename "$bundle")"
    cp -r "$bundle" "$dest/"
    echo "install-plugin: installed $dest/$(basename "$bundle")" >&2
}

install_bundle "$artefacts/VST3/Hollowmere Loop Reviver.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/HollowmereLoopReviver.lv2" "$HOME/.lv2"

# The user's own presets share the folder: only the factory files are replaced.
if compgen -G "$presets/*.vstpreset" >/dev/null; then
    dest="$HOME/.vst3/presets/Orchard Signal Works/Hollowmere Loop Reviver"
    mkdir -p "$dest"
    cp "$presets"/*.vstpreset "$dest/"
    echo "install-plugin: installed $(ls "$presets"/*.vstpreset | wc -l) factory presets into $dest" >&2
else
    echo "install-plugin: no factory presets in $presets (build the hlr_factory_presets target)" >&2
fi
