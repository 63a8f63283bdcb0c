#pragma once

// Support for the tests that open the editor in the real web view (suites named EditorWebView*):
// a private Xvfb started once for them before JUCE opens the display, a non-fatal X error handler,
// JUCE's web helper pointed at the built plug-in module, and a look at every process this test
// process has started.

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <vector>

namespace editortest
{
struct DisplayState
{
    bool ready = false;       // DISPLAY points at a server the tests may use
    juce::String display;     // ":N"
    pid_t xvfbPid = 0;        // 0 when the server was not started here
    juce::String problem;     // why there is no display
};

const DisplayState& displayState();

struct ProcessInfo
{
    pid_t pid = 0;
    pid_t ppid = 0;
    char state = '?';
    juce::String comm;
    juce::String cmdline;
};

// Every live process below this one, the Xvfb of these tests excluded. Orphans come back to this
// process (it is made a child subreaper), so a helper left behind by a closed editor shows up here.
std::vector<ProcessInfo> descendants();
// Reaps zombies among this process's own children (never the Xvfb).
void reapZombieChildren();
juce::String describe (const std::vector<ProcessInfo>& processes);

// Saves the whole screen of the test display as a PNG; returns false when that failed.
bool screenshot (const juce::File& png);

// Runs a program with extra environment variables and returns its exit code, or -1 when it had to
// be killed after the timeout. Its output goes to `output` when given, else to /dev/null.
int runProcess (const juce::StringArray& args, const juce::StringPairArray& extraEnv, int timeoutMs,
                const juce::File& output = {});
// The same in two steps: start it (0 when that failed), then wait for it. The wait gives the exit
// code, or -1 when the program ended by a signal or had to be killed after the timeout; the raw
// wait status goes to `rawStatus` when given.
pid_t startProcess (const juce::StringArray& args, const juce::StringPairArray& extraEnv, const juce::File& output = {});
int waitProcess (pid_t pid, int timeoutMs, int* rawStatus = nullptr);
} // namespace editortest
