// The preset source, the factory set and the .vstpreset reader and writer; the host test loads the
// built files through JUCE's VST3 hosting.
#include "PresetSource.h"
#include "ProcessorHarness.h"
#include "VstPresetFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
// The lookup result is dereferenced without a check, so only names known to exist can be passed.
const hlr::ControlText& control (const char* name) { return *hlr::findControlText (name); }

// Returns either the error message or "(accepted)", so each case compares a single string whether
// or not parsing succeeds.
juce::String parseError (const juce::String& text)
{
    std::vector<hlr::PresetDefinition> presets;
    const auto result = hlr::parsePresetSource (text, "test.txt", presets);
    return result.failed() ? result.getErrorMessage() : juce::String ("(accepted)");
}

// Turns the parameter's 0..1 value into the control's plain units, such as dB or a menu index.
float plainValue (HLRAudioProcessor& p, const juce::String& id)
{
    auto* param = paramByID (p, id);
    return param->convertFrom0to1 (param->getValue());
}
} // namespace

TEST (PresetSource, ReadsNamesUnitsMenuEntriesAndSwitchesAndLeavesTheRestAtDefaults)
{
    std::vector<hlr::PresetDefinition> presets;
    // The source format is # comments, blank lines, [Name] headers, category and description
    // lines, and "control = value" lines. In a setting line the control may be spelled in any way
    // that lookup accepts, the value may be written as people write it, and spaces around either
    // are ignored.
    const auto result = hlr::parsePresetSource ("# a comment\n"
                                                "\n"
                                                "[Dusty Break]\n"
                                                "category = Sampler\n"
                                                "description = One line for the browser.\n"
                                                "Device = S950 Lo-Fi\n"
                                                "input_gain = -6 dB\n"
                                                "/HollowmereLoopReviver/Grain_Size = 60ms\n"
                                                "  Stretch Latch = on  \n"
                                                "Tape Machine = cassette deck\n"
                                                "Stretch = 1.5\n"
                                                "[Second]\n"
                                                "category=Tape\n"
                                                "description=Another.\n",
                                                "test.txt", presets);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (presets.size(), 2u);

    const auto& p = presets[0];
    EXPECT_EQ (p.name, "Dusty Break");
    EXPECT_EQ (p.category, "Sampler");
    EXPECT_EQ (p.description, "One line for the browser.");
    EXPECT_EQ (p.line, 3);
    // Only the six control lines count as settings; category and description are stored apart.
    EXPECT_EQ (p.settings.size(), 6u);
    // The last three controls are never set in the source, so valueOf must give their defaults,
    // for example 0.85 for Volume.
    const struct { const char* control; float value; } expected[] = {
        { "Device", 4.0f }, { "Input Gain", -6.0f }, { "Grain Size", 60.0f }, { "Stretch Latch", 1.0f },
        { "Tape Machine", 11.0f }, { "Stretch", 1.5f }, { "Volume", 0.85f }, { "Tape Variant", 0.0f }, { "Mode", 0.0f },
    };
    for (const auto& e : expected)
        EXPECT_EQ (p.valueOf (control (e.control)), e.value) << e.control;

    EXPECT_TRUE (presets[1].settings.empty());
    // findPreset ignores case and spaces around the name, and returns null when no preset matches.
    EXPECT_EQ (hlr::findPreset (presets, " second "), &presets[1]);
    EXPECT_EQ (hlr::findPreset (presets, "Third"), nullptr);
}

TEST (PresetSource, RefusesWhatItCannotWriteNamingFileAndLine)
{
    const juce::String head = "[A]\ncategory = Tape\ndescription = d\n";
    const struct { juce::String text; const char* message; } cases[] = {
        { head + "Flux Capacitor = 3", "test.txt:4: unknown control \"Flux Capacitor\"" },
        { head + "Input Gain = 30 dB", "test.txt:4: Input Gain: 30 dB is outside -24.0..24.0 dB" },
        { head + "Device = S2000", "test.txt:4: Device: \"S2000\" is not one of" },
        { head + "Repitch = 1.5", "test.txt:4: Repitch: 1.5 is not a whole number" },
        { head + "Loop = sometimes", "test.txt:4: Loop: \"sometimes\" is not on or off" },
        { head + "Volume = 0.5\nvolume = 0.6", "test.txt:5: Volume is already set on line 4" },
        { head + "BPM = 90", "test.txt:4: BPM follows the host tempo" },
        { head + "Tape Stop = on", "test.txt:4: Tape Stop is released whenever a state is loaded" },
        { head + "Stretch_On = on", "test.txt:4: Stretch On is released whenever a state is loaded" },
        { head + "Volume 0.5", "test.txt:4: expected \"name = value\" or [Preset Name]" },
        { head + "category = Stop", "test.txt:4: a second category for \"A\"" },
        { "Volume = 0.5\n" + head, "test.txt:1: a setting before the first [Preset Name]" },
        { head + "[a]\ncategory = Tape\ndescription = d", "test.txt:4: a second preset named \"a\"" },
        { "[Thirty-Three Characters Long Name]", "test.txt:1: \"Thirty-Three Characters Long Name\" is longer than 32" },
        { "[Half/Time]", "test.txt:1: \"Half/Time\" holds a character file systems refuse" },
        { "[What?]", "test.txt:1: \"What?\" holds a character file systems refuse" },
        { "[Tape.]", "test.txt:1: \"Tape.\" starts or ends with a space or ends with a dot" },
        { "[Open", "test.txt:1: a preset header is written [Name]" },
        { "[A]\ncategory = Tape\n\n[B]\ncategory = Tape\ndescription = d", "test.txt:1: preset \"A\" needs a category and a description" },
        { head + "[B]\ndescription = d", "test.txt:4: preset \"B\" needs a category and a description" },
        { "# nothing here\n", "test.txt: no presets" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (parseError (c.text).startsWith (c.message)) << c.text << "\n  gave: " << parseError (c.text);
}

TEST (FactoryPresets, InitAndSixteenToTwentyFourSoundsSpreadAcrossTheStages)
{
    const auto& presets = hlr::factoryPresets();
    // Between 17 and 25 presets: Init plus 16 to 24 sounds.
    ASSERT_GE (presets.size(), 17u);
    ASSERT_LE (presets.size(), 25u);
    EXPECT_EQ (presets[0].name, "Init");
    EXPECT_TRUE (presets[0].settings.empty());

    std::set<juce::String> categories;
    std::set<float> devices, machines;
    bool repitch = false, stretch = false, stop = false;
    // Starts at 1 because Init, with no settings, would add only defaults.
    for (size_t i = 1; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        EXPECT_FALSE (p.settings.empty()) << p.name;
        categories.insert (p.category);
        devices.insert (p.valueOf (control ("Device")));
        machines.insert (p.valueOf (control ("Tape Machine")));
        repitch = repitch || p.valueOf (control ("Repitch")) != 0.0f;
        stretch = stretch || p.valueOf (control ("Stretch Latch")) > 0.5f;
        // Loop stands in for tape-stop use, because a Tape Stop line in a preset is refused.
        stop = stop || p.valueOf (control ("Loop")) > 0.5f;
    }
    // Each of the five categories must appear at least once.
    for (const char* wanted : { "Sampler", "Tape", "Stretch", "Stop", "Combined" })
        EXPECT_EQ (categories.count (wanted), 1u) << wanted;
    EXPECT_GE (devices.size(), 6u);
    EXPECT_GE (machines.size(), 6u);
    EXPECT_TRUE (repitch && stretch && stop);
}

TEST (FactoryPresets, TheReadmeListsEachWithItsCategoryAndDescription)
{
    // Each preset must have a README table row of the form "| name | category | description |".
    const auto readme = juce::File (HLR_TEST_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    for (const auto& p : hlr::factoryPresets())
        EXPECT_TRUE (readme.contains ("| " + p.name + " | " + p.category + " | " + p.description + " |")) << p.name;
}

TEST (FactoryPresets, EachFileCarriesTheProcessorsOwnStateAndReadsBackToItsValues)
{
    HLRAudioProcessor writer, reader;
    for (const auto& p : hlr::factoryPresets())
    {
        // The writer processor turns the definition into its own state block. That block is then
        // wrapped in a preset file and read back.
        const auto state = hlr::presetState (writer, p);
        const auto file = VstPresetFile::write (state, p.name, p.category);
        juce::String error;
        const auto read = VstPresetFile::read (file.getData(), file.getSize(), error);
        ASSERT_TRUE (read.has_value()) << p.name << ": " << error;
        EXPECT_EQ (read->name, p.name);
        EXPECT_EQ (read->category, p.category);
        EXPECT_EQ (read->processorState, state) << p.name;
        // The component state must be exactly the wrapped form of the processor state.
        EXPECT_EQ (read->componentState, VstPresetFile::wrapProcessorState (state)) << p.name;

        // Loading into a second processor proves that every control, defaults included, lands
        // within 1e-4 of the preset's value.
        reader.setStateInformation (read->processorState.getData(), (int) read->processorState.getSize());
        for (const auto& c : hlr::allControlTexts())
            EXPECT_NEAR (plainValue (reader, c.path), p.valueOf (c), 1e-4f) << p.name << ": " << c.label;
    }
}

TEST (VstPresetFile, RefusesDamagedAndForeignFilesSayingWhy)
{
    HLRAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto good = VstPresetFile::write (state, "Good", "Tape");
    // Reads the chunk list's offset at byte 40 and, from that, the offset of the component chunk.
    // The damage cases below then edit fields at fixed distances from these offsets.
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (good.begin() + 40);
    const auto componentOffset = (size_t) juce::ByteOrder::littleEndianInt64 (good.begin() + listOffset + 12);

    // Copies the eight bytes of v into the block, starting at `at`.
    auto put64 = [] (juce::MemoryBlock& m, size_t at, juce::int64 v) { m.copyFrom (&v, (int) at, 8); };
    const struct { const char* what; std::function<void (juce::MemoryBlock&)> damage; const char* message; } cases[] = {
        { "empty", [] (juce::MemoryBlock& m) { m.setSize (0); }, "not a VST3 preset file" },
        { "another format", [] (juce::MemoryBlock& m) { m[0] = 'R'; }, "not a VST3 preset file" },
        { "another plug-in", [] (juce::MemoryBlock& m) { m[9] = 'C'; }, "a preset for another plug-in" },
        { "cut short", [] (juce::MemoryBlock& m) { m.setSize (m.getSize() - 30); }, "the chunk list is damaged" },
        { "list offset beyond the end", [&] (juce::MemoryBlock& m) { put64 (m, 40, 1 << 20); }, "the chunk list is missing" },
        { "list offset negative", [&] (juce::MemoryBlock& m) { put64 (m, 40, -8); }, "the chunk list is missing" },
        { "no entries", [&] (juce::MemoryBlock& m) { m[listOffset + 4] = 0; }, "the chunk list is damaged" },
        { "a chunk outside the data", [&] (juce::MemoryBlock& m) { put64 (m, listOffset + 20, 1 << 20); }, "chunk 0 lies outside" },
        { "no component state", [&] (juce::MemoryBlock& m) { m[listOffset + 8] = 'X'; }, "no component state" },
        { "a foreign state block", [&] (juce::MemoryBlock& m) { m[componentOffset] = 'X'; }, "the component state is not a Hollowmere Loop Reviver state" },
    };
    for (const auto& c : cases)
    {
        // Each case damages its own copy, so every case starts from the undamaged file.
        auto damaged = good;
        c.damage (damaged);
        juce::String error;
        EXPECT_FALSE (VstPresetFile::read (damaged.getData(), damaged.getSize(), error).has_value()) << c.what;
        EXPECT_TRUE (error.startsWith (c.message)) << c.what << ": " << error;
    }
}
