// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host scanning ~/.vst3 would.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
juce::File bundlePath()
{
    // The bundle is two levels above the folder that holds its shared library.
    const char* env = std::getenv ("HLR_BUNDLE_BINARY_DIR");
    return env != nullptr ? juce::File (env).getParentDirectory().getParentDirectory() : juce::File();
}

struct Hosted
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    Hosted()
    {
        formats.addFormat (new juce::VST3PluginFormat());
        auto* vst3 = formats.getFormat (0);
        vst3->findAllTypesForFile (types, bundlePath().getFullPathName());
        if (types.size() == 1)
        {
            juce::String error;
            instance = formats.createPluginInstance (*types[0], 48000.0, 512, error);
        }
    }
};
} // namespace

TEST (Host, FindsOneEffectWithItsIdentity)
{
    ASSERT_TRUE (bundlePath().isDirectory()) << bundlePath().getFullPathName();
    Hosted h;
    ASSERT_EQ (h.types.size(), 1);
    const auto& d = *h.types[0];
    EXPECT_EQ (d.name, "Hollowmere Loop Reviver");
    EXPECT_EQ (d.manufacturerName, "Orchard Signal Works");
    EXPECT_EQ (d.version, "2.7.9");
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
    ASSERT_GE (params.size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (params[i]->getName (200), juce::String ("/HollowmereLoopReviver/") + leaves[i]) << i;
    EXPECT_EQ (params.size(), 31);
    if (params.size() == 31)
        EXPECT_EQ (params[30]->getName (200), "Bypass");
}

TEST (Host, LatencyAfterPreparing)
{
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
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
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR (params[i]->getValue(), i == 25 ? 0.0f : expected[(size_t) i], 1e-6f) << params[i]->getName (100);
}

namespace
{
// A tempo, and nothing else, from the host's transport.
struct TempoPlayHead : juce::AudioPlayHead
{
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
    const bool ok = sf_writef_float (f, sound.samples.data(), sound.frames()) == sound.frames();
    return sf_close (f) == 0 && ok;
}

std::optional<Sound> readFile (const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    Sound s { info.samplerate, info.channels, std::vector<float> ((size_t) (info.frames * info.channels)) };
    sf_readf_float (f, s.samples.data(), info.frames);
    sf_close (f);
    return s;
}

// A drum-like loop: decaying tone bursts on every eighth note and a little noise.
Sound loop (int rate, int channels, double seconds)
{
    Sound s { rate, channels, {} };
    const int64_t n = (int64_t) (seconds * rate);
    juce::Random random (3);
    for (int64_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate, sinceHit = std::fmod (t, 0.25);
        const float v = (float) (0.6 * std::exp (-18.0 * sinceHit) * std::sin (2.0 * juce::MathConstants<double>::pi * 90.0 * t))
                        + 0.02f * (random.nextFloat() - 0.5f);
        for (int c = 0; c < channels; ++c)
            s.samples.push_back (c == 0 ? v : 0.8f * v);
    }
    return s;
}

struct Press
{
    double seconds;
    bool down;
};

// The input through the hosted plug-in as the renderer drives it: blocks of the given size, a
// block split where Tape Stop moves, and the latency cut off the front.
Sound renderHosted (const Sound& in, int block, std::optional<double> bpm, double tail,
                    const std::vector<std::pair<juce::String, juce::String>>& settings, const std::vector<Press>& presses)
{
    Hosted h;
    auto& plugin = *h.instance;
    const auto param = [&] (const juce::String& leaf) -> juce::AudioProcessorParameter& {
        for (auto* p : plugin.getParameters())
            if (p->getName (200) == "/HollowmereLoopReviver/" + leaf)
                return *p;
        throw std::runtime_error ("no parameter " + leaf.toStdString());
    };
    for (const auto& [leaf, text] : settings)
    {
        auto& p = param (leaf);
        p.setValueNotifyingHost (p.getValueForText (text));
    }
    TempoPlayHead head;
    head.bpm = bpm;
    plugin.setPlayHead (&head);
    plugin.prepareToPlay (in.rate, block);

    const int64_t latency = plugin.getLatencySamples();
    const int64_t total = in.frames() + (int64_t) std::llround (tail * in.rate) + latency;
    std::vector<std::pair<int64_t, bool>> events;
    for (const auto& p : presses)
        events.emplace_back (std::llround (p.seconds * in.rate) + latency, p.down);

    Sound out { in.rate, in.channels, {} };
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int64_t pos = 0; pos < total;)
    {
        for (; next < events.size() && events[next].first <= pos; ++next)
            param ("Tape_Stop").setValueNotifyingHost (events[next].second ? 1.0f : 0.0f);
        int64_t n = std::min<int64_t> (block, total - pos);
        if (next < events.size())
            n = std::min (n, events[next].first - pos);
        juce::AudioBuffer<float> buffer (2, (int) n);
        for (int c = 0; c < 2; ++c)
            for (int64_t i = 0; i < n; ++i)
                buffer.setSample (c, (int) i, pos + i < in.frames() ? in.samples[(size_t) ((pos + i) * in.channels + (in.channels == 1 ? 0 : c))] : 0.0f);
        plugin.processBlock (buffer, midi);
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
    // Each row: the renderer's arguments, and the same settings as a host sets them (parameter
    // leaf, value text the plug-in reads) with the tape stop presses in seconds.
    struct Row
    {
        const char* what;
        int rate, channels, block;
        std::optional<double> bpm;
        std::vector<juce::String> arguments;
        std::vector<std::pair<juce::String, juce::String>> hostSettings;
        std::vector<Press> presses;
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
    };

    const auto folder = juce::File::createTempFile ("hlr-render");
    ASSERT_TRUE (folder.createDirectory());
    constexpr double tail = 0.4;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto input = loop (row.rate, row.channels, 2.0);
        const auto inFile = folder.getChildFile ("loop.wav");
        ASSERT_TRUE (writeFloatFile (inFile, input));

        juce::StringArray command { HLR_TEST_RENDER, inFile.getFullPathName(), "-o", folder.getChildFile ("out").getFullPathName(),
                                    "--force", "--format", "float", "--tail", juce::String (tail), "--block", juce::String (row.block) };
        for (const auto& a : row.arguments)
            command.add (a);
        juce::ChildProcess renderer;
        ASSERT_TRUE (renderer.start (command));
        const auto log = renderer.readAllProcessOutput();
        ASSERT_EQ (renderer.getExitCode(), 0u) << log;

        const auto rendered = readFile (folder.getChildFile ("out/loop.wav"));
        ASSERT_TRUE (rendered.has_value());
        const auto hosted = renderHosted (input, row.block, row.bpm, tail, row.hostSettings, row.presses);
        EXPECT_EQ (rendered->rate, row.rate);
        ASSERT_EQ (rendered->channels, row.channels);
        ASSERT_EQ (rendered->samples.size(), hosted.samples.size());
        size_t differing = 0;
        for (size_t i = 0; i < hosted.samples.size(); ++i)
            differing += std::memcmp (&rendered->samples[i], &hosted.samples[i], sizeof (float)) != 0;
        EXPECT_EQ (differing, 0u);

        // The settings were heard: every row but the first changes the sound.
        double difference = 0;
        const auto plain = renderHosted (input, row.block, row.bpm, tail, {}, {});
        for (size_t i = 0; i < plain.samples.size(); ++i)
            difference += std::abs (plain.samples[i] - hosted.samples[i]);
        EXPECT_EQ (difference > 1.0, row.hostSettings.size() > 0);
    }
    folder.deleteRecursively();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
