#!/usr/bin/env bash
# patch-juce.sh JUCE_TREE
#
# JUCE 8.0.6 opens WebKitGTK, JavaScriptCore, libsoup, GTK and GLib by their
# unversioned names (libgtk-3.so ...), which exist only when the -dev packages
# are installed; on a user's machine with the runtime libraries alone the
# editor stays blank. This rewrites those names to the runtime sonames, keeping
# JUCE's 4.0 fallback. Idempotent: a patched tree is left as it is.
#
# Once every change is in, the tree records which: the hashes of this script and its patches
# (.hlr-patches). The build refuses a tree whose record differs from the checkout's, and
# install-deps.sh unpacks such a tree again. `patch-juce.sh --check JUCE_TREE` compares them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
record() { (cd "$here" && LC_ALL=C && sha256sum patch-juce.sh juce-*.patch); }
if [[ "${1:-}" == --check ]]; then
    [[ "$(cat "${2:?usage: $0 --check JUCE_TREE}/.hlr-patches" 2>/dev/null)" == "$(record)" ]]
    exit
fi
TREE="${1:?usage: $0 JUCE_TREE}"
SRC="$TREE/modules/juce_gui_extra/native/juce_WebBrowserComponent_linux.cpp"
[[ -f "$SRC" ]] || { echo "patch-juce: $SRC missing" >&2; exit 1; }

# unversioned name -> soname of the runtime package
PAIRS=(
    libwebkit2gtk-4.1.so:libwebkit2gtk-4.1.so.0
    libjavascriptcoregtk-4.1.so:libjavascriptcoregtk-4.1.so.0
    libsoup-3.0.so:libsoup-3.0.so.0
    libwebkit2gtk-4.0.so:libwebkit2gtk-4.0.so.37
    libjavascriptcoregtk-4.0.so:libjavascriptcoregtk-4.0.so.18
    libsoup-2.4.so:libsoup-2.4.so.1
    libgtk-3.so:libgtk-3.so.0
    libglib-2.0.so:libglib-2.0.so.0
)

expr=()
for pair in "${PAIRS[@]}"; do
    from="${pair%%:*}" to="${pair#*:}"
    # Only the quoted, unversioned literal matches, so a second run changes nothing.
    expr+=(-e "s/\"${from//./\\.}\"/\"$to\"/g")
done

tmp="$(mktemp "$SRC.XXXXXX")"
sed "${expr[@]}" "$SRC" > "$tmp"
if cmp -s "$tmp" "$SRC"; then
    rm -f "$tmp"
    state="already patched"
else
    # Keep the file's mode and replace it in one step.
    chmod --reference="$SRC" "$tmp"
    mv "$tmp" "$SRC"
    state="patched"
fi

for pair in "${PAIRS[@]}"; do
    from="${pair%%:*}" to="${pair#*:}"
    grep -q "\"$to\"" "$SRC" || { echo "patch-juce: \"$to\" not found in $SRC after patching" >&2; exit 1; }
    if grep -q "\"$from\"" "$SRC"; then echo "patch-juce: \"$from\" still in $SRC" >&2; exit 1; fi
done
echo "patch-juce: versioned sonames in $SRC ($state)" >&2

# The VST3 factory of JUCE 8.0.6 always publishes a third, "Plugin Compatibility Class", even
# when the plug-in replaces nothing; ours publishes exactly its component and controller. The
# entry stays available behind JUCE_VST3_EMIT_COMPATIBILITY_CLASS.
VST3="$TREE/modules/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
[[ -f "$VST3" ]] || { echo "patch-juce: $VST3 missing" >&2; exit 1; }
if grep -q "JUCE_VST3_EMIT_COMPATIBILITY_CLASS" "$VST3"; then
    state="already patched"
else
    perl -0pi -e 's/(\n[ \t]*ClassEntry \{ compatibilityClass,.*?return new JucePluginCompatibility;\s*\} \},)/\n           #if JUCE_VST3_EMIT_COMPATIBILITY_CLASS$1\n           #endif/s' "$VST3"
    grep -q "JUCE_VST3_EMIT_COMPATIBILITY_CLASS" "$VST3" || { echo "patch-juce: compatibility class entry not found in $VST3" >&2; exit 1; }
    state="patched"
fi
echo "patch-juce: no VST3 compatibility class in $VST3 ($state)" >&2

# JUCE 8.0.6's LV2 client reads through a port the host left unconnected, restores a state it
# cannot use without a word and writes .ttl files LV2's schemas reject. With this change an
# unconnected input is silence, an unconnected event output gets nothing, a parameter value that
# is no number changes nothing, a missing, mistyped or
# damaged state reaches the processor's own refusal (and its log line), a parameter's range says
# whether it is a switch, whole-numbered or continuous (and its values are sent as that type), and
# the .ttl files validate. The file has CRLF line ends; the patch is kept with LF ones.
LV2="$TREE/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
LV2_PATCH="$here/juce-lv2-client.patch"
[[ -f "$LV2" ]] || { echo "patch-juce: $LV2 missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/modules/juce_audio_plugin_client"
tr -d '\r' < "$LV2" > "$work/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
if patch -d "$work" -p1 -R --dry-run -s -f < "$LV2_PATCH" >/dev/null 2>&1; then
    state="already patched"
else
    patch -d "$work" -p1 -s -f --no-backup-if-mismatch < "$LV2_PATCH" \
        || { echo "patch-juce: $LV2_PATCH does not apply to $LV2" >&2; exit 1; }
    sed 's/$/\r/' "$work/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp" > "$work/crlf"
    chmod --reference="$LV2" "$work/crlf"
    mv "$work/crlf" "$LV2"
    state="patched"
fi
grep -q "decodeStateText" "$LV2" || { echo "patch-juce: the LV2 client change is missing in $LV2" >&2; exit 1; }
echo "patch-juce: LV2 client safe with unconnected ports and unusable states in $LV2 ($state)" >&2

# JUCE 8.0.6's Linux web view (our change, in juce-linux-web-view.patch): the helper ends
# when the host closes the pipe or dies (8.0.6 spins a core on end-of-file), no write to it can
# raise SIGPIPE, the helper program is reused and run from the first folder that can execute it,
# WebKit keeps no data on disk, resources cross the pipe as raw bytes instead of JSON numbers,
# a crashed page process or a dead helper is reported to the browser component, and WebKit, which
# starts threads in the host as it loads, is never unloaded from under them. The patch keeps
# the files' CRLF line ends (it is stored as binary-safe text, see .gitattributes).
WEBVIEW_PATCH="$here/juce-linux-web-view.patch"
[[ -f "$WEBVIEW_PATCH" ]] || { echo "patch-juce: $WEBVIEW_PATCH missing" >&2; exit 1; }
if patch -d "$TREE" -p1 -R --dry-run -s -f < "$WEBVIEW_PATCH" > /dev/null 2>&1; then
    state="already patched"
else
    patch -d "$TREE" -p1 -N -s -f --no-backup-if-mismatch < "$WEBVIEW_PATCH" \
        || { echo "patch-juce: $WEBVIEW_PATCH does not apply to $TREE" >&2; exit 1; }
    state="patched"
fi
HEADER="$TREE/modules/juce_gui_extra/misc/juce_WebBrowserComponent.h"
for marker in "$SRC:G_IO_HUP" "$SRC:webkit_web_context_new_ephemeral" "$SRC:pipe2 (inPipe, O_CLOEXEC)" \
              "$SRC:sigtimedwait" "$SRC:web-process-terminated" "$SRC:RTLD_NODELETE" "$HEADER:webEngineUnavailable"; do
    grep -qF "${marker#*:}" "${marker%%:*}" || { echo "patch-juce: \"${marker#*:}\" not in ${marker%%:*} after patching" >&2; exit 1; }
done
echo "patch-juce: Linux web view lifetime in $SRC ($state)" >&2

record > "$TREE/.hlr-patches"
