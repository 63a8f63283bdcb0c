#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, then fetches JUCE.
# Idempotent: packages already present are skipped, JUCE is fetched once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

# Build and run-time packages for the plug-in itself.
BUILD_PKGS=(g++ cmake ninja-build pkgconf dpkg-dev ccache
    libwebkit2gtk-4.1-dev libgtk-3-dev libasound2-dev libxcursor-dev libxinerama-dev
    libxrandr-dev libxcomposite-dev libxrender-dev libxext-dev libx11-dev
    libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev libsndfile1-dev)
# Extra packages for the test command.
TEST_PKGS=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth chromium
    clang libclang-rt-14-dev imagemagick webp valgrind
    lv2-dev liblilv-dev sordi libxtst-dev)

want=("${BUILD_PKGS[@]}")
if [[ "${1:-}" == "--with-tests" ]]; then want+=("${TEST_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=()
[[ "$(id -u)" == 0 ]] || SUDO=(sudo)
if (( ${#missing[@]} )); then
    echo "install-deps: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -q >&2 || true
    "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# JUCE lives in a git-ignored folder of the checkout, with our changes to it (scripts/patch-juce.sh).
juce_tree="$("${SUDO[@]}" "$here/get-juce.sh" "$root/third_party" | tail -n 1)"
# A tree patched by other versions of our changes is unpacked again before they are applied.
if [[ -f "$juce_tree/.hlr-patches" ]] && ! "$here/patch-juce.sh" --check "$juce_tree"; then
    echo "install-deps: $juce_tree carries other changes to JUCE than this checkout's; unpacking it again" >&2
    "${SUDO[@]}" rm -f "$juce_tree/.get-juce-done"
    juce_tree="$("${SUDO[@]}" "$here/get-juce.sh" "$root/third_party" | tail -n 1)"
fi
"${SUDO[@]}" "$here/patch-juce.sh" "$juce_tree"
if [[ "$(id -u)" != 0 ]]; then "${SUDO[@]}" chown -R "$(id -u):$(id -g)" "$root/third_party"; fi
echo "install-deps: done" >&2
