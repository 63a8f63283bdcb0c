// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host scanning ~/.vst3 would.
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
    EXPECT_EQ (d.version, "2.7.9");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
