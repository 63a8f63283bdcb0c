#!/usr/bin/env bash
# Copies the built bundles where hosts look for them: the VST3 into ~/.vst3, the LV2 into ~/.lv2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
artefacts="$root/build/plugin/HollowmereLoopReviver_artefacts/Release"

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
