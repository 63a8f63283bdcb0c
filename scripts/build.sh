#!/usr/bin/env bash
# Configures and builds into build/ (Release). Extra arguments are passed to the build
# (for example --target HollowmereLoopReviver_VST3); HLR_CMAKE_ARGS holds configure arguments
# (for example -DHLR_BUILD_BENCH=OFF). The folder is configured again whenever they differ from the
# ones it was last configured with; a -DNAME=value left out since then goes back to its default.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
# shellcheck source=ccache-env.sh
. "$root/scripts/ccache-env.sh"
jobs="$(nproc)"

args="${HLR_CMAKE_ARGS:-}"
stamp="$build/.hlr-cmake-args"
if [[ ! -f "$build/build.ninja" || ! -f "$stamp" || "$(cat "$stamp")" != "$args" ]]; then
    # Names set by the previous arguments and not by these are removed from the cache.
    unset_args=()
    if [[ -f "$stamp" ]]; then
        for old in $(cat "$stamp"); do
            [[ "$old" == -D* ]] || continue
            name="${old#-D}"; name="${name%%=*}"; name="${name%%:*}"
            [[ " $args " == *" -D$name="* || " $args " == *" -D$name:"* ]] || unset_args+=("-U$name")
        done
    fi
    # shellcheck disable=SC2086 # the arguments are words on purpose
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${unset_args[@]}" $args
    printf '%s' "$args" > "$stamp"
fi
cmake --build "$build" -j "$jobs" "$@"
