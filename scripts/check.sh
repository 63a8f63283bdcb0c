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
    run ctest --test-dir "$root/build" --output-on-failure -R '^(dsp|plugin)$'
    if [[ -d "$root/tests/page/node_modules/playwright-core" ]]; then
        run "$root/tests/page/run.sh"
    else
        echo "FAILED: page tests: playwright-core is not installed here (tests/page/run.sh fetches it once)" >&2
        status=1
    fi
fi
echo "check: $([[ $status == 0 ]] && echo passed || echo FAILED) in $((SECONDS - start)) s" >&2
exit $status
