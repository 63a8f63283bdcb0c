#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Keep the logs of this run in a folder of its own.
    auto tmp = juce::File::createTempFile ("hlr-plugin-tests");
    tmp.createDirectory();
    setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    tmp.deleteRecursively();
    return result;
}
