#!/usr/bin/env bash
# Fresh machine to installed plug-in: dependencies, JUCE, build, ~/.vst3, ~/.lv2 and ~/.local/bin.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh" --target HollowmereLoopReviver_VST3 HollowmereLoopReviver_LV2 hlr_factory_presets hollowmere-render
"$here/install-plugin.sh"
"$here/install-cli.sh"
