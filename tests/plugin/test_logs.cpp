/*
 * Checks where the processor writes its host log and what it writes there. Each test points TMPDIR
 * at a fresh folder through ScopedTmpDir, creates and destroys processors, and then reads the log
 * file back. The tests require each processor to append a header block and a load line. A log that
 * is too large is trimmed to its last 128 KiB.
 */
#include "BuildInfo.h"
#include "LogReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Points the temporary directory at a fresh folder for one test.
struct ScopedTmpDir
{
    // Keeps the old TMPDIR value so the destructor can put it back for the tests that follow.
    juce::String previous;
    juce::File dir;

    ScopedTmpDir()
    {
        previous = std::getenv ("TMPDIR");
        // The name comes back for a file that does not exist yet, and createDirectory turns that
        // name into the test's folder.
        dir = juce::File::createTempFile ("hlr-logs");
        dir.createDirectory();
        // The last argument, 1, overwrites any value already set, so getLogDirectory sees this
        // folder from now on.
        setenv ("TMPDIR", dir.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedTmpDir()
    {
        setenv ("TMPDIR", previous.toRawUTF8(), 1);
        // Removes the log folder and everything the test wrote into it.
        dir.deleteRecursively();
    }
};

// With a 48 kHz rate, round(48000/32) = 1500 and 51 + 1500 = 1551, which is the figure this exact
// line expects.
const juce::String loadLine = juce::String ("[LOAD] Hollowmere Loop Reviver ") + hlr::build::version
                             + ": 30 APVTS params, latency 51 + round(SR/32) (1551 at 48 kHz)";
} // namespace

TEST (Logs, HostLogLivesInTheTemporaryDirectoryWithHeaderAndLoadLine)
{
    ScopedTmpDir tmp;
    EXPECT_EQ (HLRAudioProcessor::getLogDirectory(), tmp.dir.getChildFile ("OrchardSignalWorks_HollowmereLoopReviver"));
    {
        // The inner block ends the processor before the file is read.
        HLRAudioProcessor p;
    }
    const auto text = tmp.dir.getChildFile ("OrchardSignalWorks_HollowmereLoopReviver/host.log").loadFileAsString();
    juce::StringArray lines;
    lines.addLines (text);
    // The header is a blank line, 58 stars, the title, the start time and a blank line, followed
    // by the load line.
    ASSERT_GE (lines.size(), 6);
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58));
    EXPECT_EQ (lines[2], "Hollowmere Loop Reviver host log");
    EXPECT_TRUE (lines[3].startsWith ("Log started: "));
    EXPECT_EQ (lines[4], "");
    EXPECT_EQ (lines[5], loadLine);
    EXPECT_TRUE (text.contains ("\r\n"));
}

TEST (Logs, WithoutTmpdirTheFolderIsUnderSlashTmp)
{
    ScopedTmpDir tmp;
    // TMPDIR is unset after ScopedTmpDir has saved it, so the destructor still restores the value.
    unsetenv ("TMPDIR");
    EXPECT_EQ (HLRAudioProcessor::getLogDirectory().getFullPathName(), "/tmp/OrchardSignalWorks_HollowmereLoopReviver");
}

TEST (Logs, TwoInstancesAppendTwoHeadersAndTwoLoadLines)
{
    ScopedTmpDir tmp;
    {
        HLRAudioProcessor a;
        HLRAudioProcessor b;
    }
    const auto lines = logLines ("host.log");
    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("Hollowmere Loop Reviver host log")), 2);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), loadLine), 2);
}

TEST (Logs, AnOversizedLogIsCutToItsLast128KiBAtALineBreak)
{
    ScopedTmpDir tmp;
    auto file = HLRAudioProcessor::getLogDirectory().getChildFile ("host.log");
    file.create();
    juce::String big;
    // Builds more than 300 KiB of old lines, well over the 128 KiB that is kept.
    for (int i = 0; big.length() < 300 * 1024; ++i)
        big << "old line " << i << " with some padding text to make it longer\r\n";
    file.replaceWithText (big);
    {
        HLRAudioProcessor p;
    }
    const auto text = file.loadFileAsString();
    const auto header = text.indexOf ("**********");
    ASSERT_GT (header, 0);
    // The kept tail is at most 128 KiB, plus up to one CRLF, before the new header starts.
    EXPECT_LE (header, 131072 + 2);
    // The cut falls at a line break, so the file starts with that break or with a whole old line.
    EXPECT_TRUE (text.startsWith ("\n") || text.startsWith ("\r\n") || text.startsWith ("old line"));
    EXPECT_TRUE (text.endsWith (loadLine + "\r\n"));
    EXPECT_FALSE (text.contains ("old line 0 "));
}
