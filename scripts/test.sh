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

# The address-sanitizer build compiles (at low priority) while the plain suites run: they wait on
# windows and pages much of the time.
log="$(mktemp)"
"$here/sanitize.sh" asan-build >"$log" 2>&1 &
asan_pid=$!
run ctest --test-dir "$root/build" --output-on-failure
run "$root/tests/page/run.sh"
wait "$asan_pid" || status=1
cat "$log" >&2
rm -f "$log"
# Sanitizer builds and the bounded fuzz runs, in build folders of their own.
run "$here/sanitize.sh" all

exit $status
