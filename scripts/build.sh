#!/usr/bin/env bash
# Configures and builds into build/ (Release). Extra arguments are passed to the build
# (for example --target HollowmereLoopReviver_VST3).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"
jobs="$(nproc)"
if [[ ! -f "$root/build/build.ninja" ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${HLR_CMAKE_ARGS:-}
fi
cmake --build "$root/build" -j "$jobs" "$@"
