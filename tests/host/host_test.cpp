// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host scanning ~/.vst3 would.
#include "BuildInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "DrumLoop.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
// Gives an empty File when HLR_BUNDLE_BINARY_DIR is unset, so the scan finds nothing and the tests
// fail on their first check.
juce::File bundlePath()
{
    // The bundle is two levels above the folder that holds its shared library.
    const char* env = std::getenv ("HLR_BUNDLE_BINARY_DIR");
    return env != nullptr ? juce::File (env).getParentDirectory().getParentDirectory() : juce::File();
}

// Each Hosted scans the bundle afresh and makes its own instance at 48 kHz with 512-sample blocks.
// The instance stays null unless the scan found exactly one type, so every test checks it before
// use. It is declared last, so it is destroyed before the format manager that made it.
struct Hosted
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    Hosted()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        // Index 0 is the VST3 format added on the line above, the only one in the manager.
        auto* vst3 = formats.getFormat (0);
        vst3->findAllTypesForFile (types, bundlePath().getFullPathName());
        if (types.size() == 1)
        {
            juce::String error;
            // A failed creation leaves instance null; the error text is dropped.
            instance = formats.createPluginInstance (*types[0], 48000.0, 512, error);
        }
    }
};
} // namespace

TEST (Host, FindsOneEffectWithItsIdentity)
{
    // Checked first so that a missing bundle reports its path instead of failing later on an empty
    // scan.
    ASSERT_TRUE (bundlePath().isDirectory()) << bundlePath().getFullPathName();
    Hosted h;
    ASSERT_EQ (h.types.size(), 1);
    const auto& d = *h.types[0];
    EXPECT_EQ (d.name, "Hollowmere Loop Reviver");
    EXPECT_EQ (d.manufacturerName, "Orchard Signal Works");
    EXPECT_EQ (d.version, hlr::build::version);
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);

    // Scanning reads the module's class info; the buses come from the instance.
    ASSERT_NE (h.instance, nullptr);
    EXPECT_EQ (h.instance->getBusCount (true), 1);
    EXPECT_EQ (h.instance->getBusCount (false), 1);
    EXPECT_EQ (h.instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (h.instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (h.instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (h.instance->getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (h.instance->getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (h.instance->acceptsMidi());
}

TEST (Host, TheFactoryPublishesTheComponentAndTheControllerOnly)
{
    // The bundle's class list, as written from the module's own factory at build time.
    const auto info = bundlePath().getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString();
    ASSERT_TRUE (info.isNotEmpty());
    int classes = 0;
    // Counts each occurrence of the quoted "CID" key, so every class the factory publishes adds
    // exactly one.
    for (int i = info.indexOf ("\"CID\""); i >= 0; i = info.indexOf (i + 1, "\"CID\""))
        ++classes;
    EXPECT_EQ (classes, 2);
    EXPECT_TRUE (info.contains ("\"CID\": \"ABCDEF019182FAEB4F73776B526C7672\""));  // 'Oswk' 'Rlvr'
    EXPECT_TRUE (info.contains ("\"CID\": \"ABCDEF011234ABCD4F73776B526C7672\""));
    EXPECT_TRUE (info.contains ("\"Category\": \"Audio Module Class\""));
    EXPECT_TRUE (info.contains ("\"Category\": \"Component Controller Class\""));
    EXPECT_FALSE (info.contains ("Plugin Compatibility Class"));
    EXPECT_TRUE (info.contains ("\"URL\": \"\""));
    EXPECT_TRUE (info.contains ("\"E-Mail\": \"\""));
}

// The first thirty parameters follow the order of the leaf list, each prefixed with the plug-in's
// path; the hosting wrapper adds its own Bypass as the thirty-first.
TEST (Host, ThirtyParametersNamedByTheirPathsThenTheWrappersBypass)
{
    const char* leaves[] = { "Amiga_Clock", "Amiga_Model", "Amiga_Rate", "BPM", "Device", "Fade", "Grain_Size",
                             "Input_Gain", "Latch", "Loop", "Mode", "Mute", "Output_Gain", "Repitch", "S1000_Rate",
                             "Stop_Curve", "Stop_Time", "Stretch", "Stretch_Latch", "Stretch_On", "Sync_Stretch",
                             "Tape_Bias", "Tape_Drive", "Tape_Machine", "Tape_Mix", "Tape_Stop", "Tape_Variant",
                             "Tape_Wear", "Volume", "Wow_Flutter" };
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    const auto& params = h.instance->getParameters();
    // Asserted before the loop so indexing the first thirty parameters stays in range.
    ASSERT_GE (params.size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (params[i]->getName (200), juce::String ("/HollowmereLoopReviver/") + leaves[i]) << i;
    EXPECT_EQ (params.size(), 31);
    // Guarded so a wrong count is reported once instead of indexing past the end.
    if (params.size() == 31)
        EXPECT_EQ (params[30]->getName (200), "Bypass");
}

TEST (Host, LatencyAfterPreparing)
{
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    // Each rate is prepared and then released, so every prepare starts from a released instance.
    struct Case { double rate; int latency; } cases[] = { { 44100, 1429 }, { 48000, 1551 }, { 96000, 3051 } };
    for (const auto& c : cases)
    {
        h.instance->prepareToPlay (c.rate, 512);
        EXPECT_EQ (h.instance->getLatencySamples(), c.latency) << c.rate;
        h.instance->releaseResources();
    }
}

TEST (Host, AudioGoesThroughAndBothOutputsAgree)
{
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    h.instance->prepareToPlay (48000, 512);
    juce::MidiBuffer midi;
    juce::Random r (7);
    double energy = 0;
    // 40 blocks of 512 samples, 20480 samples or about 0.43 s at 48 kHz, of a sine plus a little
    // noise from a fixed seed, so every run sees the same input.
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * std::sin (0.05f * float (block * 512 + i)) + 0.01f * r.nextFloat());
        h.instance->processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
        {
            const float l = buffer.getSample (0, i), rr = buffer.getSample (1, i);
            ASSERT_TRUE (std::isfinite (l));
            ASSERT_EQ (l, rr);
            ASSERT_LE (std::abs (l), 4.0f);
            energy += double (l) * l;
        }
    }
    // The sum of squares over all 20480 output samples; above 1.0 shows sound came through rather
    // than silence.
    EXPECT_GT (energy, 1.0);
    h.instance->releaseResources();
}

TEST (Host, SettingsComeBackThroughTheHostsOwnStateCalls)
{
    juce::MemoryBlock saved;
    std::vector<float> expected;
    {
        Hosted h;
        ASSERT_NE (h.instance, nullptr);
        auto& params = h.instance->getParameters();
        params[28]->setValueNotifyingHost (0.37f);  // Volume
        params[4]->setValueNotifyingHost (6.0f / 8.0f); // Device: Amiga
        params[7]->setValueNotifyingHost (0.25f);  // Input Gain -12 dB
        params[25]->setValueNotifyingHost (1.0f);  // Tape Stop held while saving
        for (auto* p : params)
            expected.push_back (p->getValue());
        h.instance->getStateInformation (saved);
    }
    ASSERT_GT (saved.getSize(), 9u);
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    h.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    auto& params = h.instance->getParameters();
    // Only the thirty plug-in parameters are compared; the wrapper's Bypass at index 30 is left
    // out. Index 25, Tape_Stop, must come back at 0 even though it was held while saving.
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR (params[i]->getValue(), i == 25 ? 0.0f : expected[(size_t) i], 1e-6f) << params[i]->getName (100);
}

namespace
{
// The factory presets as the build wrote them, with the value each gives every parameter
// (normalised, as the host sees it, and as the preset source writes it).
struct PresetRow
{
    juce::String file, name, category;
    struct Value { juce::String path; float normalised; juce::String text; };
    std::vector<Value> values;
};

juce::File presetFolder()
{
    const char* env = std::getenv ("HLR_PRESET_DIR");
    return env != nullptr ? juce::File (env) : juce::File();
}

// Reads factory-presets.tsv as tab-separated lines: a four-cell "preset" line starts a row with
// its file, name and category, and each following four-cell "value" line adds a path, normalised
// value and text to the latest row. Value lines before any preset, other kinds of line and lines
// with another cell count are skipped; a missing file gives an empty table.
std::vector<PresetRow> factoryPresetTable()
{
    std::vector<PresetRow> rows;
    for (const auto& line : juce::StringArray::fromLines (presetFolder().getChildFile ("factory-presets.tsv").loadFileAsString()))
    {
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");
        if (cells[0] == "preset" && cells.size() == 4)
            rows.push_back ({ cells[1], cells[2], cells[3], {} });
        else if (cells[0] == "value" && cells.size() == 4 && ! rows.empty())
            rows.back().values.push_back ({ cells[1], cells[2].getFloatValue(), cells[3] });
    }
    return rows;
}

// Linear search on the full name up to 200 characters, returning the first match or null; the
// empty name finds nothing unless some parameter has an empty name.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (200) == name)
            return p;
    return nullptr;
}

// Left empty when the file cannot be read.
juce::MemoryBlock presetFile (const PresetRow& row)
{
    juce::MemoryBlock data;
    presetFolder().getChildFile (row.file).loadFileAsData (data);
    return data;
}

// A chunk of a .vstpreset by its four-letter ID, found through the file's chunk list.
juce::MemoryBlock presetChunk (const juce::MemoryBlock& file, const char* id)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    // At least 48 bytes are needed to read the 64-bit little-endian chunk-list offset at byte 40.
    if (file.getSize() < 48)
        return {};
    const auto list = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + 40);
    // The list's first 8 bytes, an ID and then the 4-byte entry count at offset 4, must lie inside
    // the file.
    if (list + 8 > file.getSize())
        return {};
    const auto count = (size_t) juce::ByteOrder::littleEndianInt (bytes + list + 4);
    // Entries are 20 bytes each: a 4-byte ID, a 64-bit offset and a 64-bit size. With a count of 3
    // the entries sit at list + 8, list + 28 and list + 48, and the scan stops early at the first
    // entry that would end past the file.
    for (size_t i = 0; i < count && list + 8 + (i + 1) * 20 <= file.getSize(); ++i)
    {
        const char* entry = bytes + list + 8 + i * 20;
        const auto offset = (size_t) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto size = (size_t) juce::ByteOrder::littleEndianInt64 (entry + 12);
        // A matching chunk whose range runs past the end is skipped, so a damaged file gives an
        // empty block instead of a read out of bounds.
        if (std::memcmp (entry, id, 4) == 0 && offset + size <= file.getSize())
            return { bytes + offset, size };
    }
    return {};
}

// The preset file the host itself writes for the instance's current state.
juce::MemoryBlock presetAsTheHostSavesIt (juce::AudioPluginInstance& instance)
{
    // The host's VST3 client is reached through the extensions visitor; preset stays empty if the
    // instance is not a VST3 plug-in.
    struct Saver : juce::ExtensionsVisitor
    {
        juce::MemoryBlock preset;
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
    } saver;
    instance.getExtensions (saver);
    return saver.preset;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Channel 0 of the drum loop through the instance from a cleared engine, in 512-sample blocks;
// the given button (if any) is held for 0.1 s from 2.5 s, once the engine has heard half the loop.
std::vector<float> renderLoop (juce::AudioPluginInstance& instance, const std::vector<float>& loop,
                               juce::AudioProcessorParameter* button = nullptr)
{
    constexpr int block = 512;
    // Released and prepared again so each render starts from a cleared engine.
    instance.releaseResources();
    instance.prepareToPlay (48000, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (size_t pos = 0; pos < loop.size(); pos += block)
    {
        if (button != nullptr)
            button->setValue (pos >= 120000 && pos < 124800 ? 1.0f : 0.0f);
        // The last block is shorter when the loop's length is not a multiple of 512.
        const int n = (int) std::min ((size_t) block, loop.size() - pos);
        juce::AudioBuffer<float> buffer (2, n);
        // Both input channels get the same mono loop; only channel 0 of the output is kept.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, loop.data() + pos, n);
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

double meanSquare (const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += double (x) * x;
    // Divides by at least 1, so an empty vector gives 0 rather than NaN.
    return sum / double (std::max<size_t> (v.size(), 1));
}

// Power is floored at 1e-20, so silence reads -200 dB instead of minus infinity.
double decibels (double power) { return 10.0 * std::log10 (std::max (power, 1e-20)); }

// Level of the first difference against the level: how much of the energy sits high up.
double brightness (const std::vector<float>& v)
{
    // d[0] stays 0, so the difference has as many samples as v. A full-scale signal alternating +1
    // and -1 has steps of 2 and reads about +6 dB; a slow sine reads far below 0.
    std::vector<float> d (v.size());
    for (size_t i = 1; i < v.size(); ++i)
        d[i] = v[i] - v[i - 1];
    return decibels (meanSquare (d)) - decibels (meanSquare (v));
}

// The share of 20 ms windows more than 30 dB below the whole render's level.
double quietShare (const std::vector<float>& v)
{
    // 960 samples is 20 ms at 48 kHz, and a mean square times 1e-3 is 30 dB down. A partial window
    // at the end is not counted.
    const size_t window = 960;
    const double floor = meanSquare (v) * 1e-3;
    int quiet = 0, windows = 0;
    for (size_t pos = 0; pos + window <= v.size(); pos += window, ++windows)
        quiet += meanSquare ({ v.begin() + (long) pos, v.begin() + (long) (pos + window) }) < floor;
    return windows > 0 ? double (quiet) / windows : 0.0;
}
} // namespace

TEST (HostPresets, EveryPresetFileSetsEveryParameterToItsSourceValue)
{
    const auto table = factoryPresetTable();
    // The folder is printed so that a short or empty table shows where it looked.
    ASSERT_GE (table.size(), 17u) << presetFolder().getFullPathName();
    ASSERT_LE (table.size(), 25u);
    EXPECT_EQ (table.front().name, "Init");

    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    auto* bypass = parameterNamed (*h.instance, "Bypass");
    ASSERT_NE (bypass, nullptr);
    for (const auto& row : table)
    {
        ASSERT_EQ (row.values.size(), 30u) << row.name;
        // Loaded through JUCE's own VST3 preset-file call; each of the thirty values must then
        // match its table value within 1e-6.
        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (h.instance.get(), presetFile (row))) << row.file;
        for (const auto& v : row.values)
        {
            auto* p = parameterNamed (*h.instance, v.path);
            ASSERT_NE (p, nullptr) << v.path;
            EXPECT_NEAR (p->getValue(), v.normalised, 1e-6f) << row.name << ": " << v.path << " = " << v.text;
        }
        // No preset may switch on the wrapper's Bypass.
        EXPECT_EQ (bypass->getValue(), 0.0f) << row.name;

        // What a host saves after loading the file holds the very same component and controller state.
        const auto saved = presetAsTheHostSavesIt (*h.instance);
        // Compared as text: JUCE's own comparison hands memcmp a null pointer for empty blocks.
        for (const char* chunk : { "Comp", "Cont" })
            EXPECT_EQ (presetChunk (saved, chunk).toBase64Encoding(), presetChunk (presetFile (row), chunk).toBase64Encoding())
                << row.name << " " << chunk;
        // The component chunk must also hold more than 1000 bytes, so two empty chunks cannot pass
        // the comparison above.
        EXPECT_GT (presetChunk (saved, "Comp").getSize(), 1000u);
    }
}

TEST (HostPresets, ADamagedPresetFileIsRefusedAndChangesNothing)
{
    const auto table = factoryPresetTable();
    ASSERT_GE (table.size(), 2u);
    const auto good = presetFile (table.back());
    ASSERT_GT (good.getSize(), 100u);

    auto put64 = [] (juce::MemoryBlock& m, size_t at, juce::int64 v) { m.copyFrom (&v, (int) at, 8); };
    // Read once from the intact file, so each damage that patches the chunk list knows where the
    // list is.
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (good.getData()) + 40);
    struct Damage { const char* what; std::function<void (juce::MemoryBlock&)> apply; } damages[] = {
        { "cut short", [] (juce::MemoryBlock& m) { m.setSize (m.getSize() / 2); } },
        { "another plug-in's class", [] (juce::MemoryBlock& m) { static_cast<char*> (m.getData())[8] ^= 0x01; } },
        { "chunk list moved", [&] (juce::MemoryBlock& m) { put64 (m, 40, (juce::int64) listOffset + 3); } },
        { "list offset beyond the end", [&] (juce::MemoryBlock& m) { put64 (m, 40, (juce::int64) m.getSize() + 100); } },
        { "component chunk beyond the end", [&] (juce::MemoryBlock& m) { put64 (m, listOffset + 8 + 4, 1 << 30); } },
        { "not a preset at all", [] (juce::MemoryBlock& m) { m.fillWith (0x5a); } },
    };

    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    // The instance first takes table[1], not the last preset that gets damaged, so its values are
    // what every refused load must leave in place.
    ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (h.instance.get(), presetFile (table[1])));
    const auto before = parameterValues (*h.instance);
    for (const auto& d : damages)
    {
        auto damaged = good;
        d.apply (damaged);
        EXPECT_FALSE (juce::VST3PluginFormat::setStateFromVSTPresetFile (h.instance.get(), damaged)) << d.what;
        EXPECT_EQ (parameterValues (*h.instance), before) << d.what;
    }

    // A well-formed file whose state block is damaged reaches the plug-in, which keeps its state.
    auto foreignState = good;
    // The first entry's offset in the intact file; the XOR flips bits of that chunk's first byte
    // and leaves the file's structure as it was.
    const auto componentOffset = (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (good.getData()) + listOffset + 8 + 4);
    static_cast<char*> (foreignState.getData())[componentOffset] ^= 0x7f;
    // The return value is not checked: only the unchanged parameters matter here.
    juce::VST3PluginFormat::setStateFromVSTPresetFile (h.instance.get(), foreignState);
    EXPECT_EQ (parameterValues (*h.instance), before);
}

TEST (HostPresets, TheDrumLoopThroughEveryPresetIsFiniteBoundedAndNotInit)
{
    const auto table = factoryPresetTable();
    ASSERT_FALSE (table.empty());
    ASSERT_EQ (table.front().name, "Init");
    // 5 s at 48 kHz is 240000 samples, so renderLoop's press at 2.5 s falls halfway through.
    const auto loop = drumLoop (48000.0, 5.0);
    const double inputLevel = decibels (meanSquare (loop));

    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    std::vector<float> init;
    for (const auto& row : table)
    {
        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (h.instance.get(), presetFile (row))) << row.file;
        // Stretch and Stop presets are also heard with their button pressed once.
        auto* button = parameterNamed (*h.instance, row.category == "Stretch" ? "/HollowmereLoopReviver/Stretch_On"
                                                    : row.category == "Stop"  ? "/HollowmereLoopReviver/Tape_Stop"
                                                                              : "");
        for (bool press : { false, true })
        {
            if (press && button == nullptr)
                continue;
            const auto out = renderLoop (*h.instance, loop, press ? button : nullptr);
            float peak = 0.0f;
            for (float x : out)
            {
                ASSERT_TRUE (std::isfinite (x)) << row.name;
                peak = std::max (peak, std::abs (x));
            }
            EXPECT_LE (peak, 4.0f) << row.name;

            std::vector<float> diff (out.size());
            // The first render, Init unpressed, becomes the reference; every later render uses the
            // same loop and so has the same length.
            if (init.empty())
                init = out;
            for (size_t i = 0; i < out.size(); ++i)
                diff[i] = out[i] - init[i];
            if (row.name != "Init")
                EXPECT_GT (decibels (meanSquare (diff)) - decibels (meanSquare (init)), -20.0) << row.name << " sounds like Init";

            const double level = decibels (meanSquare (out)), peakLevel = 20.0 * std::log10 (std::max (peak, 1e-9f));
            // The printed table is for reading; nothing in it is asserted.
            std::printf ("%-28s %-9s%s level %+5.1f dB  crest %4.1f dB  brightness %+5.1f dB  quiet %3.0f%%  from Init %+6.1f dB\n",
                         row.name.toRawUTF8(), row.category.toRawUTF8(), press ? " pressed" : "        ",
                         level - inputLevel, peakLevel - level,
                         brightness (out) - brightness (loop), 100.0 * quietShare (out),
                         decibels (meanSquare (diff)) - decibels (meanSquare (init)));
        }
    }
}

namespace
{
// A tempo, and nothing else, from the host's transport.
struct TempoPlayHead : juce::AudioPlayHead
{
    // Left empty, the position carries no tempo at all.
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

struct Sound
{
    int rate = 48000, channels = 2;
    std::vector<float> samples; // interleaved
    // Whole frames only: a trailing partial frame is dropped.
    int64_t frames() const { return (int64_t) samples.size() / channels; }
};

bool writeFloatFile (const juce::File& file, const Sound& sound)
{
    SF_INFO info {};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    // Fails when fewer frames are written, and also when closing fails after a full write.
    const bool ok = sf_writef_float (f, sound.samples.data(), sound.frames()) == sound.frames();
    return sf_close (f) == 0 && ok;
}

std::optional<Sound> readFile (const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    // Sized from the header's frame count; the vector starts at zero, so a short read leaves zeros
    // at the end.
    Sound s { info.samplerate, info.channels, std::vector<float> ((size_t) (info.frames * info.channels)) };
    sf_readf_float (f, s.samples.data(), info.frames);
    sf_close (f);
    return s;
}

// The drum loop in one channel or two (the second a little quieter).
Sound drumLoopSound (int rate, int channels, double seconds)
{
    // Interleaved: in stereo each sample v is followed by 0.8 v.
    Sound s { rate, channels, {} };
    for (float v : drumLoop (rate, seconds))
        for (int c = 0; c < channels; ++c)
            s.samples.push_back (c == 0 ? v : 0.8f * v);
    return s;
}

// A Tape Stop change at a time in seconds on the input's clock: down presses the button, otherwise
// it is released.
struct Press
{
    double seconds;
    bool down;
};

// The input through the hosted plug-in as the renderer drives it: blocks of the given size, a
// block split where Tape Stop moves, and the latency cut off the front.
Sound renderHosted (const Sound& in, int block, std::optional<double> bpm, double tail, const juce::MemoryBlock& presetFile,
                    const std::vector<std::pair<juce::String, juce::String>>& settings, const std::vector<Press>& presses)
{
    // A fresh Hosted for each call, so renders share no engine state.
    Hosted h;
    auto& plugin = *h.instance;
    // An empty block means no preset. Otherwise the file goes through the host's own VST3 client
    // as a user's load would, and a refused file throws.
    if (! presetFile.isEmpty())
    {
        struct Loader : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock& file;
            bool loaded = false;
            explicit Loader (const juce::MemoryBlock& f) : file (f) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        } loader (presetFile);
        plugin.getExtensions (loader);
        if (! loader.loaded)
            throw std::runtime_error ("the host refused the preset file");
    }
    const auto param = [&] (const juce::String& leaf) -> juce::AudioProcessorParameter& {
        if (auto* p = parameterNamed (plugin, "/HollowmereLoopReviver/" + leaf))
            return *p;
        throw std::runtime_error ("no parameter " + leaf.toStdString());
    };
    // Applied after the preset and in order, each text turned into a value by the parameter's own
    // parser, so these override what the preset set.
    for (const auto& [leaf, text] : settings)
    {
        auto& p = param (leaf);
        p.setValueNotifyingHost (p.getValueForText (text));
    }
    TempoPlayHead head;
    head.bpm = bpm;
    plugin.setPlayHead (&head);
    plugin.prepareToPlay (in.rate, block);

    // Read after prepareToPlay. The render runs latency samples longer and drops that many from
    // the front, so the output lines up with the input.
    const int64_t latency = plugin.getLatencySamples();
    // For a 2 s input at 48 kHz, a 0.4 s tail and a latency of 1551: 96000 + 19200 + 1551 = 116751
    // frames.
    const int64_t total = in.frames() + (int64_t) std::llround (tail * in.rate) + latency;
    std::vector<std::pair<int64_t, bool>> events;
    for (const auto& p : presses)
        events.emplace_back (std::llround (p.seconds * in.rate) + latency, p.down);

    Sound out { in.rate, in.channels, {} };
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int64_t pos = 0; pos < total;)
    {
        // Every event due at or before pos is applied before the block, so of two events at one
        // sample the later one's value holds.
        for (; next < events.size() && events[next].first <= pos; ++next)
            param ("Tape_Stop").setValueNotifyingHost (events[next].second ? 1.0f : 0.0f);
        int64_t n = std::min<int64_t> (block, total - pos);
        // Blocks are cut at the next event: if pos is 59040 and the next event is at 59151, this
        // block holds only 111 samples and the event is applied at the start of the next.
        if (next < events.size())
            n = std::min (n, events[next].first - pos);
        juce::AudioBuffer<float> buffer (2, (int) n);
        for (int c = 0; c < 2; ++c)
            for (int64_t i = 0; i < n; ++i)
                buffer.setSample (c, (int) i, pos + i < in.frames() ? in.samples[(size_t) ((pos + i) * in.channels + (in.channels == 1 ? 0 : c))] : 0.0f);
        plugin.processBlock (buffer, midi);
        // Skips samples while the block still covers the delayed front: with a latency of 1551 and
        // 512-sample blocks the first three blocks are dropped whole and the fourth from its 15th
        // sample. Only the input's channel count is kept.
        for (int64_t i = std::max<int64_t> (0, latency - pos); i < n; ++i)
            for (int c = 0; c < in.channels; ++c)
                out.samples.push_back (buffer.getSample (c, (int) i));
        pos += n;
    }
    plugin.releaseResources();
    return out;
}
} // namespace

TEST (Host, TheCommandLineRendererGivesTheHostedPluginsOutputBitForBit)
{
    // Each row: the renderer's arguments, and the same settings as a host sets them (a factory
    // preset's file, then parameter leaves with value texts the plug-in reads) with the tape stop
    // presses in seconds. The renderer takes the preset by name, or by its file when asked.
    struct Row
    {
        const char* what;
        int rate, channels, block;
        std::optional<double> bpm;
        std::vector<juce::String> arguments;
        std::vector<std::pair<juce::String, juce::String>> hostSettings;
        std::vector<Press> presses;
        juce::String preset = {};
        bool presetByFile = false;
    };
    const std::vector<Row> rows = {
        { "defaults", 48000, 2, 512, {}, {}, {}, {} },
        { "converter and tape", 48000, 2, 256, {},
          { "--set", "Device=S1000", "--set", "Input Gain=-6.5 dB", "--set", "tape machine=Cassette Deck",
            "--set", "/HollowmereLoopReviver/Wow_Flutter=0.7" },
          { { "Device", "1" }, { "Input_Gain", "-6.5" }, { "Tape_Machine", "11" }, { "Wow_Flutter", "0.7" } }, {} },
        { "tape stop at beat 2, released at beat 3, at 100 BPM", 48000, 2, 480, 100.0,
          { "--bpm", "100", "--stop", "2b:3b", "--set", "Stop Time=1/4", "--set", "Stop Curve=0.2" },
          { { "Stop_Time", "7" }, { "Stop_Curve", "0.2" } }, { { 1.2, true }, { 1.8, false } } },
        { "tape stop held from 0.7 s at 44.1 kHz, mono", 44100, 1, 1024, 140.0,
          { "--bpm", "140", "--stop", "700ms", "--set", "Stop Time=1/8 Dotted" },
          { { "Stop_Time", "6" } }, { { 0.7, true } } },
        { "stretch, repitch and a looping stop in small blocks", 96000, 2, 64, 90.0,
          { "--bpm", "90", "--set", "Stretch On=on", "--set", "Stretch=1.5", "--set", "Mode=Melodic",
            "--set", "Repitch=5 st", "--set", "Loop=on" },
          { { "Stretch_On", "1" }, { "Stretch", "1.5" }, { "Mode", "1" }, { "Repitch", "5" }, { "Loop", "1" } }, {} },
        { "a factory preset by name, then a setting", 48000, 2, 512, {}, { "--set", "Volume=0.5" },
          { { "Volume", "0.5" } }, {}, "S1000 Sheen" },
        { "a preset file, its stop pressed on beat 3", 44100, 2, 512, 96.0, { "--bpm", "96", "--stop", "3b" },
          {}, { { 1.875, true } }, "Quarter Brake Loop", true },
    };
    const auto presets = factoryPresetTable();

    const auto folder = juce::File::createTempFile ("hlr-render");
    ASSERT_TRUE (folder.createDirectory());
    constexpr double tail = 0.4;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A 2 s loop for each row, written as a float WAV for the renderer and kept in memory for
        // the hosted render.
        const auto input = drumLoopSound (row.rate, row.channels, 2.0);
        const auto inFile = folder.getChildFile ("loop.wav");
        ASSERT_TRUE (writeFloatFile (inFile, input));

        juce::StringArray command { HLR_TEST_RENDER, inFile.getFullPathName(), "-o", folder.getChildFile ("out").getFullPathName(),
                                    "--force", "--format", "float", "--tail", juce::String (tail), "--block", juce::String (row.block) };
        juce::MemoryBlock presetData;
        if (row.preset.isNotEmpty())
        {
            const auto found = std::find_if (presets.begin(), presets.end(), [&] (const PresetRow& p) { return p.name == row.preset; });
            ASSERT_NE (found, presets.end());
            presetData = presetFile (*found);
            // The renderer gets the file's full path when presetByFile is set, or else the
            // preset's name; the hosted side loads the same file either way.
            command.addArray ({ "--preset", row.presetByFile ? presetFolder().getChildFile (found->file).getFullPathName() : row.preset });
        }
        for (const auto& a : row.arguments)
            command.add (a);
        juce::ChildProcess renderer;
        ASSERT_TRUE (renderer.start (command));
        // readAllProcessOutput waits for the renderer to finish, so the exit code read after it is
        // final and the log can be printed on failure.
        const auto log = renderer.readAllProcessOutput();
        ASSERT_EQ (renderer.getExitCode(), 0u) << log;

        const auto rendered = readFile (folder.getChildFile ("out/loop.wav"));
        ASSERT_TRUE (rendered.has_value());
        const auto hosted = renderHosted (input, row.block, row.bpm, tail, presetData, row.hostSettings, row.presses);
        EXPECT_EQ (rendered->rate, row.rate);
        ASSERT_EQ (rendered->channels, row.channels);
        ASSERT_EQ (rendered->samples.size(), hosted.samples.size());
        size_t differing = 0;
        for (size_t i = 0; i < hosted.samples.size(); ++i)
            differing += std::memcmp (&rendered->samples[i], &hosted.samples[i], sizeof (float)) != 0;
        EXPECT_EQ (differing, 0u);

        // The settings were heard: every row but the first changes the sound.
        double difference = 0;
        // A hosted render with no preset, settings or presses gives the plain sound. Summing
        // absolute differences, the defaults row must stay at or under 1.0 and every other row
        // must go above it.
        const auto plain = renderHosted (input, row.block, row.bpm, tail, {}, {}, {});
        for (size_t i = 0; i < plain.samples.size(); ++i)
            difference += std::abs (plain.samples[i] - hosted.samples[i]);
        EXPECT_EQ (difference > 1.0, &row != &rows.front());
    }
    folder.deleteRecursively();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Set up after gtest has taken its own flags, and kept for the whole run until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
