#pragma once

#include "Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Controls as people name them and values as people write them, for everything outside a host's
// own parameter list that sets the plug-in by text: preset sources, the command line.
namespace hlr
{
struct MenuEntry
{
    juce::String label;
    float value;
};

struct ControlText
{
    const ControlSpec* spec;
    juce::String label;           // "Input Gain"
    juce::String path;            // "/HollowmereLoopReviver/Input_Gain": the host parameter's ID and name
    juce::String unit;            // "dB", "ms", "st" or empty
    std::vector<MenuEntry> menu;  // the entries of a menu control, in order; empty otherwise
    bool isSwitch;
};

// Every control of the table, in table order.
const std::vector<ControlText>& allControlTexts();

// The control named by its path, its path's last part or its label, ignoring case.
const ControlText* findControlText (const juce::String& name);

// The entries of a "menu{'label':value;...}" style annotation; empty when it is not one.
std::vector<MenuEntry> parseMenu (const char* style);

// Reads a value: a number with or without the control's unit ("-6 dB", "40ms"), a menu entry by
// its label or the label's part before " (" ("S1000"), on/off (true/false, yes/no) for a switch.
// Unknown entries, non-finite numbers, fractions of whole-number controls and values outside the
// range are refused with a message that names the control.
juce::Result parseControlValue (const ControlText& control, const juce::String& text, float& plainValue);

// A value as parseControlValue reads it back: the menu label, on/off, or the number and unit.
juce::String formatControlValue (const ControlText& control, float plainValue);

// The processor's parameter for a control (nullptr when it has none).
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const ControlText& control);

// Sets the named parameter from text, as a host gesture would. The tempo follows the host and is
// refused here.
juce::Result setParameterFromText (juce::AudioProcessor& processor, const juce::String& name, const juce::String& valueText);
} // namespace hlr
