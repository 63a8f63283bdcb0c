// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host scanning ~/.vst3 would.
#include "BuildInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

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

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
