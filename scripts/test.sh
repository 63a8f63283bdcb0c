#!/usr/bin/env bash
# Fresh machine to every test: dependencies, JUCE, build, ~/.vst3, then all test suites, the
# sanitizer builds and the fuzz targets.
# Works without a display: tests that need one start their own Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

"$here/install-deps.sh" --with-tests
"$here/build.sh"
"$here/install-plugin.sh"
"$here/install-cli.sh"

status=0
run() { echo "== $*" >&2; "$@" || { echo "FAILED: $*" >&2; status=1; }; }

run ctest --test-dir "$root/build" --output-on-failure
run "$root/tests/page/run.sh"
# Sanitizer builds and the bounded fuzz runs, in build folders of their own. Nothing compiles
# beside the plain suites: their editor tests time processes ending within a second.
run "$here/sanitize.sh" all

exit $status
