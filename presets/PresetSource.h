#pragma once

#include "ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Presets as people write them: a plain-text source where each preset starts from the defaults
// and names the controls it changes, by the names hosts show and in plain units.
//
//     [Name]
//     category = Sampler
//     description = One line a browser can show.
//     Device = S950 Lo-Fi
//     Input Gain = 4 dB
//
// Blank lines and lines starting with "#" are skipped. Names are at most 32 characters and use
// none of the characters file systems refuse, because each preset becomes a file of that name.
namespace hlr
{
struct PresetSetting
{
    const ControlText* control;
    float value; // plain units, as the host parameter holds it
    int line;
};

struct PresetDefinition
{
    juce::String name, description, category;
    std::vector<PresetSetting> settings; // in source order; every other control keeps its default
    int line = 0;

    // The plain value the preset gives a control: its setting, or the control's default.
    float valueOf (const ControlText& control) const;
};

// Reads a whole source; on failure the message starts with "sourceName:line: ".
juce::Result parsePresetSource (const juce::String& text, const juce::String& sourceName,
                                std::vector<PresetDefinition>& presets);
juce::Result loadPresetSource (const juce::File& file, std::vector<PresetDefinition>& presets);

// The factory presets, compiled in from the repository's source, and that source's text.
const std::vector<PresetDefinition>& factoryPresets();
juce::String factoryPresetSource();

// Looks a preset up by name, ignoring case; nullptr when there is none.
const PresetDefinition* findPreset (const std::vector<PresetDefinition>& presets, const juce::String& name);

juce::Result checkPresetName (const juce::String& name);

// Moves every parameter to the preset's value (defaults for the controls it does not name), as
// host gestures, then returns the processor's own state block.
void applyPreset (juce::AudioProcessor& processor, const PresetDefinition& preset);
juce::MemoryBlock presetState (juce::AudioProcessor& processor, const PresetDefinition& preset);
} // namespace hlr
