#pragma once

#include <juce_core/juce_core.h>

// The script the web view injects into every page load, before the page's own script: it gives
// the page window.onParamChange and window.uiReady, and reports script errors to the editor.
// One text for the whole process, built on first use.
const juce::String& bridgeScript();
