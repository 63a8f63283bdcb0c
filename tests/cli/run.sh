#!/usr/bin/env bash
# hollowmere-render from the outside: the message and exit status each kind of bad input gets, the
# rest of the batch still written, no input ever changed and nothing partial left behind; then
# formats, names and lengths of good results, a full disk, an interruption and no display.
#   run.sh RENDERER SOUNDTOOL
set -uo pipefail
render="$1"
tool="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

in="$work/in"
mkdir -p "$in/sub" "$in/empty"
"$tool" make "$in/good.wav" wav 16 48000 2 0.5
"$tool" make "$in/sub/good.wav" wav 16 48000 2 0.2
"$tool" make "$in/mono.aiff" aiff 24 44100 1 0.5
"$tool" make "$in/loop.flac" flac 16 48000 2 0.5
"$tool" make "$in/three.wav" wav 16 48000 3 0.2
"$tool" make "$in/fast.wav" wav 16 384000 2 0.1
echo "not audio" > "$in/notes.wav"
sums() { (cd "$in" && find . -type f -exec md5sum {} + | sort); }
before="$(sums)"

# check NAME STATUS MESSAGE "FILES LEFT IN THE OUTPUT FOLDER" -- ARGUMENTS (@OUT is the output folder)
check() {
    local name="$1" status="$2" message="$3" expected="$4"
    shift 5
    local out="$work/out-$name" args=() a
    for a in "$@"; do args+=("${a//@OUT/$out}"); done
    "$render" "${args[@]}" > "$work/stdout" 2> "$work/stderr"
    local got=$?
    [[ $got == "$status" ]] || fail "$name: exit status $got, expected $status: $(cat "$work/stderr")"
    grep -qF -- "$message" "$work/stderr" || fail "$name: no \"$message\" in: $(cat "$work/stderr")"
    local left=""
    [[ -d $out ]] && left="$(cd "$out" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')"
    [[ "${left% }" == "$expected" ]] || fail "$name: output folder holds [${left% }], expected [$expected]"
    [[ "$(sums)" == "$before" ]] || fail "$name: an input changed"
}

# Refused before any file is touched: exit status 2 and no output folder made.
check unknown-parameter 2 'unknown parameter "Tape Speed"' "" -- "$in/good.wav" -o @OUT --set "Tape Speed=3"
check out-of-range 2 "Input Gain" "" -- "$in/good.wav" -o @OUT --set "Input Gain=30 dB"
check unknown-menu-entry 2 "Device" "" -- "$in/good.wav" -o @OUT --set "Device=S2000"
check tempo-follows-bpm 2 "BPM" "" -- "$in/good.wav" -o @OUT --set "BPM=100"
check bpm-out-of-range 2 "--bpm takes 30" "" -- "$in/good.wav" -o @OUT --bpm 500
check stop-without-unit 2 "is not a time" "" -- "$in/good.wav" -o @OUT --stop 4
check stop-release-first 2 "release must come after" "" -- "$in/good.wav" -o @OUT --stop 4b:2b
check stops-overlap 2 "released before the next" "" -- "$in/good.wav" -o @OUT --stop 1s --stop 2s
check release-on-next-press 2 "released before the next" "" -- "$in/good.wav" -o @OUT --stop 1s:2s --stop 2s
check stop-while-held 2 "already hold" "" -- "$in/good.wav" -o @OUT --stop 1s --set "Tape Stop=on"
check unknown-option 2 "unknown option --colour" "" -- "$in/good.wav" -o @OUT --colour
check unknown-preset 2 "no factory preset has this name and no file either" "" -- "$in/good.wav" -o @OUT --preset "Nope Sheen"
check foreign-preset 2 "neither a preset file nor a saved state" "" -- "$in/good.wav" -o @OUT --preset "$in/good.wav"
printf 'VST3 and then nothing a preset holds' > "$work/damaged.vstpreset"
check damaged-preset-file 2 "damaged.vstpreset: not a VST3 preset file" "" -- "$in/good.wav" -o @OUT --preset "$work/damaged.vstpreset"
check bad-jobs 2 "-j takes a whole number" "" -- "$in/good.wav" -o @OUT -j 0
check no-inputs 2 "no input files" "" -- -o @OUT

# One bad file in a batch: its message, exit status 1, and the good file written all the same.
check not-audio 1 "notes.wav: not a sound file" "good.wav" -- "$in/good.wav" "$in/notes.wav" -o @OUT
check three-channels 1 "three.wav: 3 channels" "good.wav" -- "$in/good.wav" "$in/three.wav" -o @OUT
check refused-rate 1 "fast.wav: 384000 Hz" "good.wav" -- "$in/good.wav" "$in/fast.wav" -o @OUT
# Inputs are read twice (planned, then rendered): a pipe is refused with the reason.
check piped-input 1 "not a file that can be read again" "good.wav" -- "$in/good.wav" <(cat "$in/good.wav") -o @OUT
check missing-file 1 "missing.wav: cannot read it" "good.wav" -- "$in/good.wav" "$in/missing.wav" -o @OUT
check empty-folder 1 "holds no WAV, AIFF or FLAC" "good.wav" -- "$in/good.wav" "$in/empty" -o @OUT
check flac-as-float 1 "FLAC holds no float" "good.wav" -- "$in/good.wav" "$in/loop.flac" -o @OUT --format float
check same-output-twice 1 "is also the output of" "good.wav" -- "$in/good.wav" "$in/sub/good.wav" -o @OUT
check output-is-input 1 "would replace it" "" -- "$in/good.wav" --suffix ""
check output-is-another-input 1 "good.wav: its output would replace another input" "" -- "$in/sub/good.wav" "$in/good.wav" -o "$in/sub"
mkdir -p "$work/out-existing-output" && echo keep > "$work/out-existing-output/good.wav"
check existing-output 1 "exists (give --force" "good.wav mono.aiff" -- "$in/good.wav" "$in/mono.aiff" -o @OUT
[[ "$(cat "$work/out-existing-output/good.wav")" == keep ]] || fail "existing-output: the existing file was replaced"
mkdir -p "$work/out-forced" && echo replace > "$work/out-forced/good.wav"
check forced 0 "1 of 1 file written" "good.wav" -- "$in/good.wav" -o @OUT --force
"$tool" info "$work/out-forced/good.wav" > /dev/null || fail "forced: the existing file was not replaced"

# Good results: the input's container, sample format, rate and channels; names kept with the
# suffix; the input's length plus the tail.
check formats 0 "3 of 3 files written" "good-x.wav loop-x.flac mono-x.aiff" -- "$in/good.wav" "$in/mono.aiff" "$in/loop.flac" -o @OUT --suffix -x --tail 0
for expected in "good-x.wav:wav 16 48000 2 24000" "mono-x.aiff:aiff 24 44100 1 22050" "loop-x.flac:flac 16 48000 2 24000"; do
    got="$("$tool" info "$work/out-formats/${expected%%:*}")"
    [[ "$got" == "${expected#*:}" ]] || fail "formats: ${expected%%:*} is \"$got\", expected \"${expected#*:}\""
done
check format-24 0 "1 of 1 file written" "good.wav" -- "$in/good.wav" -o @OUT --format 24 --tail 1.5
[[ "$("$tool" info "$work/out-format-24/good.wav")" == "wav 24 48000 2 96000" ]] || fail "format-24: $("$tool" info "$work/out-format-24/good.wav")"
check default-tail-and-suffix 0 "1 of 1 file written" "good-revived.wav" -- "$in/sub/good.wav" -o @OUT --suffix -revived
[[ "$("$tool" info "$work/out-default-tail-and-suffix/good-revived.wav")" == "wav 16 48000 2 33600" ]] \
    || fail "default tail: $("$tool" info "$work/out-default-tail-and-suffix/good-revived.wav")"
# A stop held from 0.1 s in a 0.2 s file, 1/1 at 30 BPM (8 s): the tail runs to standstill.
check tail-follows-the-stop 0 "1 of 1 file written" "good.wav" -- "$in/sub/good.wav" -o @OUT --bpm 30 --stop 0.1s --set "Stop Time=1/1 (Whole)"
[[ "$("$tool" info "$work/out-tail-follows-the-stop/good.wav")" == "wav 16 48000 2 393600" ]] \
    || fail "tail after a stop: $("$tool" info "$work/out-tail-follows-the-stop/good.wav")"
# Loop on, 1/8 at 120 BPM: a whole stop-and-resume cycle after the end (0.25 s each, and 0.1 s to settle).
check tail-follows-the-loop 0 "1 of 1 file written" "good.wav" -- "$in/sub/good.wav" -o @OUT --set "Loop=on"
[[ "$("$tool" info "$work/out-tail-follows-the-loop/good.wav")" == "wav 16 48000 2 38400" ]] \
    || fail "tail with Loop: $("$tool" info "$work/out-tail-follows-the-loop/good.wav")"
# Stretched 4 times over 0.2 s: 0.6 s still to play, then a grain (40 ms) and the release (7 x 5 ms).
check tail-follows-the-stretch 0 "1 of 1 file written" "good.wav" -- "$in/sub/good.wav" -o @OUT --set "Stretch On=on" --set "Stretch=4"
[[ "$("$tool" info "$work/out-tail-follows-the-stretch/good.wav")" == "wav 16 48000 2 42000" ]] \
    || fail "tail with the stretch: $("$tool" info "$work/out-tail-follows-the-stretch/good.wav")"

# A full disk: the file that fits is written, the other fails with the system's reason, and no
# temporary file is left. The disk is a small tmpfs in a mount namespace of its own.
mkdir -p "$work/disk-in" "$work/disk"
"$tool" make "$work/disk-in/a-small.wav" wav 16 48000 2 0.05
"$tool" make "$work/disk-in/b-large.wav" wav 16 48000 2 2
wrap=()
if unshare -m true 2> /dev/null; then wrap=(unshare -m); elif unshare -rm true 2> /dev/null; then wrap=(unshare -rm); fi
if (( ${#wrap[@]} )); then
    "${wrap[@]}" bash -c 'mount -t tmpfs -o size=128k tmpfs "$1" || exit 99
        "$2" "$3" -o "$1" --tail 0 -j 1 2> "$4"; echo "status $?"; ls -A "$1"' _ \
        "$work/disk" "$render" "$work/disk-in" "$work/stderr" > "$work/disk.txt"
    [[ "$(tr '\n' ' ' < "$work/disk.txt")" == "status 1 a-small.wav " ]] || fail "full disk: $(cat "$work/disk.txt")"
    grep -q "b-large.wav: writing failed (No space left on device)" "$work/stderr" || fail "full disk: $(cat "$work/stderr")"
else
    echo "SKIP: full disk (no mount namespace here)" >&2
fi

# Interrupted while writing: exit status 130 and nothing left in the output folder.
"$render" "$in/good.wav" -o "$work/out-interrupted" --tail 600 -j 1 2> "$work/stderr" &
pid=$!
for _ in $(seq 300); do compgen -G "$work/out-interrupted/.*.part" > /dev/null && break; sleep 0.1; done
compgen -G "$work/out-interrupted/.*.part" > /dev/null || fail "interrupted: no file being written was seen"
kill -INT "$pid"
wait "$pid"
status=$?
[[ $status == 130 ]] || fail "interrupted: exit status $status: $(cat "$work/stderr")"
[[ -z "$(ls -A "$work/out-interrupted")" ]] || fail "interrupted: left $(ls -A "$work/out-interrupted")"

# No display: no X11, GTK or WebKit library is ever loaded (the editor is never made).
env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files "$render" "$in/good.wav" -o "$work/out-no-display" 2> "$work/stderr"
status=$?
[[ $status == 0 ]] || fail "no display: exit status $status"
if grep -E "file=lib(X11|xcb|gtk|gdk|webkit)" "$work/stderr"; then fail "no display: a display library was loaded"; fi

"$render" --list-params | grep -q "^Input Gain .*-24.0 dB to 24.0 dB" || fail "--list-params lists no Input Gain range"
"$render" --list-presets | grep -q "^Init " || fail "--list-presets lists no Init"
# --help and the manual page describe the same options.
options() { grep -oE -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' '; }
page="$(dirname "$0")/../../cli/hollowmere-render.1"
[[ "$("$render" --help | options)" == "$(sed 's/\\-/-/g' "$page" | options)" ]] \
    || fail "--help gives [$("$render" --help | options)], the manual page [$(sed 's/\\-/-/g' "$page" | options)]"

[[ "$(sums)" == "$before" ]] || fail "an input changed"
(( failures == 0 )) && echo "cli: all cases passed" >&2
exit $(( failures > 0 ))
