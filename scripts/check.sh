#!/usr/bin/env bash
# The quick loop after a change: builds what changed (scripts/build.sh, incremental) and runs the
# engine tests, the processor and editor tests and the page tests. Installs nothing and builds no
# sanitizer folder; scripts/test.sh is the full suite CI runs.
#   scripts/check.sh            everything above
#   scripts/check.sh dsp        the engine tests alone (no JUCE build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
what="${1:-all}"
start=$SECONDS

status=0
run() { echo "== $*" >&2; "$@" || { echo "FAILED: $*" >&2; status=1; }; }

if [[ "$what" == dsp ]]; then
    "$here/build.sh" --target hlr_dsp_tests
    run ctest --test-dir "$root/build" --output-on-failure -R '^dsp$'
else
    "$here/build.sh" --target hlr_dsp_tests hlr_plugin_tests
    if [[ ! -d "$root/tests/page/node_modules/playwright-core" ]]; then
        echo "FAILED: page tests: playwright-core is not installed here (tests/page/run.sh fetches it once)" >&2
        exit 1
    fi
    # The suites mostly wait on their browsers and web views, so they run side by side; the page
    # tests' report follows the others'.
    page_log="$(mktemp)"
    "$root/tests/page/run.sh" > "$page_log" 2>&1 &
    page=$!
    run ctest --test-dir "$root/build" --output-on-failure -j 2 -R '^(dsp|plugin)$'
    echo "== tests/page/run.sh" >&2
    if wait "$page"; then grep -E '^# (tests|pass|fail)' "$page_log" >&2
    else cat "$page_log" >&2; echo "FAILED: tests/page/run.sh" >&2; status=1; fi
    rm -f "$page_log"
fi
echo "check: $([[ $status == 0 ]] && echo passed || echo FAILED) in $((SECONDS - start)) s" >&2
exit $status
