#!/usr/bin/env bash
# bench-editor.sh [OPENINGS]   (default 10)
#
# Opens the editor OPENINGS times in a real window on a private Xvfb and prints the time from
# the window being shown to the page's "[UI READY]" (median, worst, first), where that time goes,
# the CPU used by the host and every process under it while idle and while the meter moves, the
# proportional set size of each, and the same for a blank page opened through the same web view
# path. Build first: scripts/build.sh --target hlr_plugin_tests
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="$root/build/tests/plugin/hlr_plugin_tests"
[[ -x "$exe" ]] || { echo "bench-editor: $exe is not built" >&2; exit 1; }
HLR_EDITOR_BENCH="${1:-10}" "$exe" --gtest_filter=EditorWebViewBench.OpensTheEditorAndMeasures --gtest_brief=1 \
    | grep -v '^\[\|^Note: Google Test filter'
