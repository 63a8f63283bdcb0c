#pragma once

#include "PresetSource.h"

// LV2 presets for the LV2 bundle's manifest: one pset:Preset per preset, holding the processor's
// state block in the text form JUCE's LV2 wrapper stores and restores (its "StateString"
// property), with the category as a pset:Bank.
namespace Lv2Presets
{
// The Turtle to append to the bundle's manifest.ttl; its first line is manifestMarker.
juce::String turtle (juce::AudioProcessor& processor, const std::vector<hlr::PresetDefinition>& presets,
                     const juce::String& pluginUri);

// The manifest text with the presets after JUCE's part, replacing any a previous build appended.
juce::String withPresets (const juce::String& manifest, const juce::String& presetTurtle);

inline constexpr const char* manifestMarker = "# ---- Factory presets";
} // namespace Lv2Presets
