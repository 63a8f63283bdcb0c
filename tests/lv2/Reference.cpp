/*
 * Runs the plug-in's processor class directly, through its shared parameter and preset code, and
 * returns what it gives as plain standard types for the tests. JuceSession's constructor creates a
 * file-scope JUCE initialiser and its destructor resets it, so JUCE is up only while a session
 * object lives. render and stateBlock each build a fresh processor and push Settings into it by
 * path before using it. controls and factoryPresets copy the control table and the preset list
 * out, and the two block-text helpers convert between raw bytes and JUCE's base64 text.
 */
#include "Reference.h"

#include "ParameterText.h"
#include "PluginProcessor.h"
#include "PresetSource.h"

namespace lv2test::reference
{
namespace
{
// Looks each path up in the processor's value tree state and silently skips any path with no
// matching ranged parameter. Plain values are mapped to 0..1 before they are set; e.g. 6.5 on a
// -12..12 range becomes about 0.77.
void apply (HLRAudioProcessor& p, const Settings& settings)
{
    for (const auto& [path, value] : settings)
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (path)))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Held at file scope so the header's session type needs no JUCE members; it is empty outside a
// session.
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceSession;
} // namespace

JuceSession::JuceSession()
{
    juceSession = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

JuceSession::~JuceSession()
{
    juceSession.reset();
}

std::vector<Control> controls()
{
    std::vector<Control> result;
    for (const auto& c : hlr::allControlTexts())
    {
        // The menu starts empty and is filled from the control's menu entries below.
        Control control { c.path.toStdString(), c.spec->init, c.spec->min, c.spec->max, c.spec->step, c.isSwitch, {} };
        for (const auto& entry : c.menu)
            control.menu.emplace_back (entry.label.toStdString(), entry.value);
        result.push_back (control);
    }
    return result;
}

// The mono input goes into both channels, and only channel 0 is kept. The MIDI buffer stays empty
// throughout.
std::vector<float> render (const Settings& settings, double rate, int block, const std::vector<float>& input)
{
    HLRAudioProcessor p;
    apply (p, settings);
    p.prepareToPlay (rate, block);
    std::vector<float> out (input.size());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    // The last pass is shorter when the input is not a multiple of the block; e.g. 1000 samples at
    // block 512 give passes of 512 and 488.
    for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
    {
        const int k = (int) std::min<size_t> ((size_t) block, input.size() - pos);
        // The last flag avoids reallocating, since k never exceeds the size the buffer was created
        // with.
        buffer.setSize (2, k, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + pos, k);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + k, out.begin() + (long) pos);
    }
    return out;
}

std::vector<char> stateBlock (const Settings& settings)
{
    HLRAudioProcessor p;
    apply (p, settings);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    return std::vector<char> (bytes, bytes + block.getSize());
}

// Returns false and leaves bytes untouched when JUCE rejects the text.
bool decodeBlockText (const std::string& text, std::vector<char>& bytes)
{
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text.c_str())))
        return false;
    const auto* data = static_cast<const char*> (block.getData());
    bytes.assign (data, data + block.getSize());
    return true;
}

std::string encodeBlockText (const std::vector<char>& bytes)
{
    // The inverse of decodeBlockText: the bytes are copied into a block and written in JUCE's
    // base64 text form.
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

std::vector<Preset> factoryPresets()
{
    std::vector<Preset> result;
    for (const auto& p : hlr::factoryPresets())
    {
        Preset preset { p.name.toStdString(), p.category.toStdString(), p.description.toStdString(), {} };
        for (const auto& c : hlr::allControlTexts())
            preset.settings.emplace_back (c.path.toStdString(), p.valueOf (c));
        result.push_back (std::move (preset));
    }
    return result;
}

std::vector<std::string> logLines (const char* name)
{
    juce::StringArray lines;
    // A missing file loads as an empty string, so it gives no lines; blank lines are dropped.
    lines.addLines (HLRAudioProcessor::getLogDirectory().getChildFile (name).loadFileAsString());
    std::vector<std::string> result;
    for (const auto& l : lines)
        if (l.isNotEmpty())
            result.push_back (l.toStdString());
    return result;
}
} // namespace lv2test::reference
