#pragma once

#include "Controls.h"
#include "PluginEditor.h"

#include <cstdio>

// What the editor's parts (lifetime, resources, bridge, sizing) share.
namespace hlr::editor
{
inline constexpr int pageLoadCap = 3;
inline constexpr int uiReadyCap = 3;
// Page process crashes answered with a reload; each allows one more load and uiReady.
inline constexpr int pageRecoveryCap = 3;
inline constexpr int tickPeriodMs = 33;
inline constexpr double aspect = (double) HLRAudioProcessorEditor::faceplateWidth / (double) HLRAudioProcessorEditor::faceplateHeight;
inline constexpr juce::uint32 stormWindowMs = 2000;
inline constexpr int stormResizeLimit = 50;
inline constexpr float echoTolerance = 0.000001f;
inline constexpr float meterDecayPerTick = 0.85f;
inline constexpr float meterThreshold = 0.002f;

inline const char* const probeScript =
    "(function(){var e=document.querySelectorAll('[data-param]'),s=new Set();"
    "e.forEach(function(x){s.add(x.getAttribute('data-param'));});"
    "return s.size+' unique / '+e.length+' elements';})()";

// Fixed-point text with exactly `decimals` decimals, as the page and the trace expect.
inline juce::String fixed (double value, int decimals)
{
    value += 0.0; // turns -0.0 into 0.0: no "-0.0000" for a zero
    char buffer[400];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
    return buffer;
}

// ASCII only, non-ASCII as \u escapes: JUCE 8.0.6's Linux backend frames its messages to the web
// helper by character count instead of byte count, so a script holding the build text's middle
// dots as UTF-8 would arrive cut short and be dropped.
inline juce::String jsonString (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text), juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
}
} // namespace hlr::editor
