#pragma once

// The processor the VST3 wraps, run directly through the plug-in's shared code, as the reference
// the LV2 plug-in must match. Plain types only, so the lilv side needs no JUCE headers.

#include <string>
#include <utility>
#include <vector>

namespace lv2test::reference
{
// JUCE's message manager and singletons for the reference processors, while it lives (ended
// before the program's static objects go, the LV2 world among them).
struct JuceSession
{
    JuceSession();
    ~JuceSession();
    JuceSession (const JuceSession&) = delete;
    JuceSession& operator= (const JuceSession&) = delete;
};

using Settings = std::vector<std::pair<std::string, float>>; // parameter path, plain value

// A control of the table, as the shared code reads it.
struct Control
{
    std::string path;
    float init, min, max, step;
    bool isSwitch;
    std::vector<std::pair<std::string, float>> menu; // entry label, value
};
std::vector<Control> controls();

// Both inputs carry `input`; returns output channel 0, run in host blocks of `block`.
std::vector<float> render (const Settings& settings, double rate, int block, const std::vector<float>& input);
// The processor's state block with these settings.
std::vector<char> stateBlock (const Settings& settings);
// The bytes behind JUCE's text form of a block ("<count>.<characters>"); false if it is not one.
bool decodeBlockText (const std::string& text, std::vector<char>& bytes);
std::string encodeBlockText (const std::vector<char>& bytes);
// The factory presets: name, category, description and every control's plain value.
struct Preset
{
    std::string name, category, description;
    Settings settings;
};
std::vector<Preset> factoryPresets();
// Lines of a log in the plug-in's log folder.
std::vector<std::string> logLines (const char* name);
} // namespace lv2test::reference
