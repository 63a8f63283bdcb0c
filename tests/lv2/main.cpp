#include "Reference.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The plug-in's logs of this run in a folder of its own.
    char folder[] = "/tmp/hlr-lv2-tests-XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return 1;
    setenv ("TMPDIR", folder, 1);

    // The display exists before the plug-in's first instance, in case that is the one that opens it.
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
        if (unit.GetTestSuite (i)->test_to_run_count() > 0 && std::string (unit.GetTestSuite (i)->name()) == "Lv2Editor")
            lv2test::testDisplay();

    int result = 0;
    {
        lv2test::reference::JuceSession juce;
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all (folder);
    return result;
}
