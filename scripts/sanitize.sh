#!/usr/bin/env bash
# The reliability suites, each in a clang build folder of its own:
#   build-asan  AddressSanitizer with UndefinedBehaviorSanitizer: the engine, processor, editor and
#               host tests, then every fuzz target for a bounded time from its kept corpus;
#   build-tsan  ThreadSanitizer: the concurrency test.
# Usage: scripts/sanitize.sh [asan|tsan|all]   (HLR_FUZZ_SECONDS: seconds per fuzz target, 12).
# With all, the thread build compiles while the address suites run, which leave a core idle most of
# the time and leave out the editor tests that time how fast processes end.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
# shellcheck source=ccache-env.sh
. "$here/ccache-env.sh"
jobs="$(nproc)"
(( jobs > 2 )) && jobs=2
what="${1:-all}"
export HLR_FUZZ_SECONDS="${HLR_FUZZ_SECONDS:-12}"

# Reports fail the run at once, with a stack; third-party leaks and reports are listed in tests/fuzz.
supp="$root/tests/fuzz/suppressions"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:print_summary=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

configure() {
    local dir="$1"; shift
    if [[ ! -f "$dir/build.ninja" ]]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
            -DHLR_BUILD_BENCH=OFF "$@"
    fi
}

# Build steps run instrumented programs too (the VST3 module-info helper); their exit leaks are
# not what is tested here.
build() { ASAN_OPTIONS=detect_leaks=0 nice cmake --build "$@" -j "$jobs"; }

status=0
timed() {
    local name="$1"; shift
    local start=$SECONDS
    if "$@"; then echo "sanitize: $name passed in $((SECONDS - start)) s" >&2
    else echo "sanitize: $name FAILED after $((SECONDS - start)) s" >&2; status=1; fi
}

asan_build() { configure "$root/build-asan" -DHLR_SANITIZE=address -DHLR_FUZZ=ON && build "$root/build-asan"; }
tsan_build() { configure "$root/build-tsan" -DHLR_SANITIZE=thread && build "$root/build-tsan" --target hlr_concurrency_tests; }

asan_tests() {
    # The web view tests spend their time in WebKit's own (uninstrumented) processes, many times
    # slower here; GTK and WebKit also keep allocations past exit, so leaks are looked for in the
    # engine and host tests and the fuzz targets, not in the plug-in and LV2 test programs.
    timed "asan tests" env GTEST_FILTER='-EditorWebView*:Lv2Editor*' ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
        ctest --test-dir "$root/build-asan" --output-on-failure -LE fuzz -R 'plugin|lv2'
    timed "asan tests" ctest --test-dir "$root/build-asan" --output-on-failure -LE fuzz -E 'plugin|lv2'
    timed "fuzz targets (${HLR_FUZZ_SECONDS} s each)" ctest --test-dir "$root/build-asan" --output-on-failure -L fuzz
}
tsan_test() { timed "tsan concurrency test" "$root/build-tsan/hlr_concurrency_tests" --gtest_brief=1; }

case "$what" in
    asan) timed "asan build" asan_build && asan_tests ;;
    tsan) timed "tsan build" tsan_build && tsan_test ;;
    all)
        timed "asan build" asan_build
        log="$(mktemp)"
        ( timed "tsan build" tsan_build; exit $status ) >"$log" 2>&1 &
        tsan_pid=$!
        [[ $status == 0 ]] && asan_tests
        if wait "$tsan_pid"; then cat "$log" >&2; tsan_test
        else cat "$log" >&2; status=1; fi
        rm -f "$log"
        ;;
    *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

exit $status
