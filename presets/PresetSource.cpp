/*
 * Parses the plain-text preset source into PresetDefinitions, checks names and settings, and turns
 * a definition into parameter moves. parsePresetSource walks the text line by line: each [Name]
 * header opens a preset, and category, description and control settings attach to the most recent
 * one. finish checks each preset once it is complete. applyPreset and presetState move every
 * parameter to a definition's values and capture the resulting state block. factoryPresets parses
 * the compiled-in source once and keeps the result.
 */
#include "PresetSource.h"

namespace hlr
{
namespace
{
constexpr int maxNameLength = 32;

// The state a host restores always has these released; a preset holding them would not load
// as written.
bool isMomentary (const ControlText& c)
{
    // Linear scan of momentaryControls, matched by slot pointer rather than by name.
    for (auto slot : momentaryControls)
        if (c.spec->slot == slot)
            return true;
    return false;
}

bool isHostTempo (const ControlText& c) { return c.spec->slot == &Controls::bpm; }
} // namespace

float PresetDefinition::valueOf (const ControlText& control) const
{
    // The parser refuses a second setting for a control, so the first match is the only one. A
    // control the preset does not name gets spec->init.
    for (const auto& s : settings)
        if (s.control == &control)
            return s.value;
    return control.spec->init;
}

juce::Result checkPresetName (const juce::String& name)
{
    if (name.isEmpty())
        return juce::Result::fail ("a preset needs a name");
    // Counted in characters: a 33-character name fails, a 32-character one passes.
    if (name.length() > maxNameLength)
        return juce::Result::fail ("\"" + name + "\" is longer than " + juce::String (maxNameLength) + " characters");
    // Examples that fail: " Pad", "Pad " and "Pad.".
    if (name != name.trim() || name.endsWithChar ('.'))
        return juce::Result::fail ("\"" + name + "\" starts or ends with a space or ends with a dot");
    for (auto ch : name)
        if (ch < 0x20 || ch == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (ch))
            return juce::Result::fail ("\"" + name + "\" holds a character file systems refuse");
    return juce::Result::ok();
}

juce::Result parsePresetSource (const juce::String& text, const juce::String& sourceName, std::vector<PresetDefinition>& presets)
{
    // Presets collect in a local vector, and the caller's vector is assigned only after everything
    // passes. It is untouched on any failure.
    std::vector<PresetDefinition> parsed;
    int lineNumber = 0;
    auto fail = [&] (const juce::String& why, int at)
    {
        return juce::Result::fail (sourceName + ":" + juce::String (at) + ": " + why);
    };
    // Checks only the most recent preset. It runs before each new header and once after the loop,
    // so every preset is checked exactly once.
    auto finish = [&]() -> juce::Result
    {
        if (parsed.empty())
            return juce::Result::ok();
        const auto& p = parsed.back();
        if (p.category.isEmpty() || p.description.isEmpty())
            return fail ("preset \"" + p.name + "\" needs a category and a description", p.line);
        return juce::Result::ok();
    };

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        ++lineNumber;
        const auto line = rawLine.trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        if (line.startsWithChar ('['))
        {
            if (! line.endsWithChar (']'))
                return fail ("a preset header is written [Name]", lineNumber);
            if (auto done = finish(); done.failed())
                return done;
            // The text between the brackets is not trimmed. "[ Pad ]" gives " Pad ", which
            // checkPresetName refuses, and "[]" gives an empty name.
            const auto name = line.substring (1, line.length() - 1);
            if (auto ok = checkPresetName (name); ok.failed())
                return fail (ok.getErrorMessage(), lineNumber);
            // findPreset ignores case, so [Pad] followed by [pad] is a duplicate.
            if (findPreset (parsed, name) != nullptr)
                return fail ("a second preset named \"" + name + "\"", lineNumber);
            parsed.push_back ({ name, {}, {}, {}, lineNumber });
            continue;
        }

        // The split is at the first '=', so a value may itself contain '='.
        const auto equals = line.indexOfChar ('=');
        if (equals < 0)
            return fail ("expected \"name = value\" or [Preset Name], not \"" + line + "\"", lineNumber);
        if (parsed.empty())
            return fail ("a setting before the first [Preset Name]", lineNumber);

        auto& preset = parsed.back();
        const auto key = line.substring (0, equals).trim();
        const auto value = line.substring (equals + 1).trim();

        // These keys match in any case. Each may appear once per preset, with a non-empty value.
        if (key.equalsIgnoreCase ("category") || key.equalsIgnoreCase ("description"))
        {
            auto& field = key.equalsIgnoreCase ("category") ? preset.category : preset.description;
            if (field.isNotEmpty())
                return fail ("a second " + key.toLowerCase() + " for \"" + preset.name + "\"", lineNumber);
            if (value.isEmpty())
                return fail ("an empty " + key.toLowerCase(), lineNumber);
            field = value;
            continue;
        }

        const auto* control = findControlText (key);
        if (control == nullptr)
            return fail ("unknown control \"" + key + "\"", lineNumber);
        // The host tempo and momentary controls are refused here, so no parsed preset ever holds
        // them.
        if (isHostTempo (*control))
            return fail (control->label + " follows the host tempo; a preset cannot set it", lineNumber);
        if (isMomentary (*control))
            return fail (control->label + " is released whenever a state is loaded; a preset cannot hold it", lineNumber);
        for (const auto& s : preset.settings)
            if (s.control == control)
                return fail (control->label + " is already set on line " + juce::String (s.line), lineNumber);

        float plain = 0.0f;
        if (auto ok = parseControlValue (*control, value, plain); ok.failed())
            return fail (ok.getErrorMessage(), lineNumber);
        // Stored in plain units; applyPreset normalises them later.
        preset.settings.push_back ({ control, plain, lineNumber });
    }

    if (auto done = finish(); done.failed())
        return done;
    // A source with only blank or comment lines fails here, even though finish passed.
    if (parsed.empty())
        return juce::Result::fail (sourceName + ": no presets");
    presets = std::move (parsed);
    return juce::Result::ok();
}

juce::Result loadPresetSource (const juce::File& file, std::vector<PresetDefinition>& presets)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + file.getFullPathName());
    return parsePresetSource (file.loadFileAsString(), file.getFullPathName(), presets);
}

const std::vector<PresetDefinition>& factoryPresets()
{
    // Built once, on the first call, as a function-local static. If parsing failed in a build
    // without assertions, the vector stays empty, because parsePresetSource assigns only on
    // success.
    static const std::vector<PresetDefinition> presets = []
    {
        std::vector<PresetDefinition> result;
        // The build has already refused a source that does not parse.
        [[maybe_unused]] const auto ok = parsePresetSource (factoryPresetSource(), "factory presets", result);
        jassert (ok.wasOk());
        return result;
    }();
    return presets;
}

const PresetDefinition* findPreset (const std::vector<PresetDefinition>& presets, const juce::String& name)
{
    for (const auto& p : presets)
        if (p.name.equalsIgnoreCase (name.trim()))
            return &p;
    return nullptr;
}

void applyPreset (juce::AudioProcessor& processor, const PresetDefinition& preset)
{
    // Walks every control, not just the preset's settings, so unnamed controls return to their
    // defaults. Controls with no parameter in this processor are skipped.
    for (const auto& control : allControlTexts())
        if (auto* parameter = findParameter (processor, control))
        {
            parameter->beginChangeGesture();
            // convertTo0to1 maps the plain value to the host's normalised range. The gesture pair
            // marks the change as a host edit.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.valueOf (control)));
            parameter->endChangeGesture();
        }
}

juce::MemoryBlock presetState (juce::AudioProcessor& processor, const PresetDefinition& preset)
{
    // Side effect: the processor keeps the preset's values after this returns.
    applyPreset (processor, preset);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace hlr
