/*
 * Gives the EditorWebView test suites an X display and a view of the processes they leave behind.
 * A global gtest environment runs only when such a suite is selected. It makes this process a
 * child subreaper and installs a non-fatal Xlib error handler. It then either reuses a display
 * named in the environment or starts Xvfb, sets DISPLAY, and marks the shared state ready. An
 * execv override points JUCE's web helper at the plug-in module, and the editortest functions scan
 * /proc, spawn and time-limit programs, and take screenshots. Teardown kills leftover descendants
 * and leaves stopping Xvfb to process exit.
 */
#include "EditorDisplay.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace
{
// Written only by the environment's SetUp and stopXvfb, and read by execv, descendants and
// screenshot; other code sees it through displayState().
editortest::DisplayState state;

// The module JUCE's web helper loads. JUCE names the running executable, which for a test is a
// position-independent executable that dlopen refuses; the plug-in module has the same code.
char webHelperModule[4096] = {};
// A test host run as a child (see EditorWebViewHostProcess) leaves the helper to the product's own
// clean-up, which is what those tests check.
bool tieHelperToTest = true;

bool anyDisplayTestSelected()
{
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
    {
        const auto& suite = *unit.GetTestSuite (i);
        // A suite counts only when it has at least one test selected to run, so a filtered run of
        // other suites starts no server.
        if (suite.test_to_run_count() > 0 && juce::String (suite.name()).startsWith ("EditorWebView"))
            return true;
    }
    return false;
}

int ignoreXError (void*, void*)
{
    // Returning 0 lets Xlib carry on instead of exiting. The parameters are untyped pointers, so
    // no X headers are needed.
    return 0;
}

// Xlib's default handler exits the process on errors a window-manager-less server produces
// (BadAtom from property changes); JUCE installs its own only in stand-alone apps.
bool installXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    // If JUCE already loaded libX11, dlopen returns that same instance, so the handler applies to
    // JUCE's connection too.
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;
    auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler"));
    if (setHandler == nullptr)
        return false;
    setHandler (&ignoreXError);
    return true;
}

// On success it fills display and pid. On failure it sets problem; after a failed fork pid is left
// negative, which TearDown's `> 0` check ignores.
bool startXvfb (juce::String& display, pid_t& pid, juce::String& problem)
{
    int fds[2];
    if (pipe (fds) != 0)
    {
        problem = "pipe failed";
        return false;
    }

    pid = fork();
    if (pid < 0)
    {
        problem = "fork failed";
        return false;
    }
    if (pid == 0)
    {
        // Xvfb gets SIGTERM if this test process dies.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, 0);
        dup2 (devNull, 1);
        dup2 (devNull, 2);
        // With -displayfd 3, Xvfb writes its display number to fd 3, so the pipe's write end must
        // sit exactly there; if it cannot be moved there, the child exits 127.
        const int out = fds[1] == 3 ? 3 : dup2 (fds[1], 3);
        if (out != 3)
            _exit (127);
        const char* argv[] = { "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1600x900x24", "-noreset", nullptr };
        execvp ("Xvfb", const_cast<char* const*> (argv));
        _exit (127);
    }

    close (fds[1]);
    std::string number;
    // Reads one byte at a time for up to 20 s. The 200 ms poll keeps the deadline checked, and EOF
    // (Xvfb gone) ends the loop early.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd pfd { fds[0], POLLIN, 0 };
        if (poll (&pfd, 1, 200) <= 0)
            continue;
        char c = 0;
        const auto got = read (fds[0], &c, 1);
        if (got <= 0)
            break;
        // For example, "99\n" leaves number as "99", giving display ":99".
        if (c == '\n')
            break;
        number += c;
    }
    close (fds[0]);

    // An empty number means nothing arrived before the deadline or Xvfb exited, so any process
    // still running is killed and reaped.
    if (number.empty())
    {
        problem = "Xvfb did not report a display (is it installed?)";
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = 0;
        return false;
    }
    display = ":" + juce::String (number);
    return true;
}

std::map<pid_t, editortest::ProcessInfo> allProcesses()
{
    std::map<pid_t, editortest::ProcessInfo> result;
    // Processes that vanish mid-scan read as an empty stat and are skipped by the parenthesis
    // check.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (! name.containsOnly ("0123456789"))
            continue;
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const int open = stat.indexOfChar ('(');
        // comm may contain spaces or parentheses, so the last ')' ends it. In "1234 (Web Helper) S
        // 1000 …", comm is "Web Helper", rest[0] is "S" and rest[1] is the ppid 1000.
        const int close = stat.lastIndexOfChar (')');
        if (open < 0 || close < open)
            continue;
        editortest::ProcessInfo info;
        info.pid = (pid_t) name.getIntValue();
        info.comm = stat.substring (open + 1, close);
        const auto rest = juce::StringArray::fromTokens (stat.substring (close + 2), " ", "");
        if (rest.size() < 2)
            continue;
        info.state = rest[0].isNotEmpty() ? (char) rest[0][0] : '?';
        info.ppid = (pid_t) rest[1].getIntValue();
        juce::MemoryBlock cmd;
        entry.getFile().getChildFile ("cmdline").loadFileAsData (cmd);
        // cmdline holds NUL-separated arguments; they are joined with spaces for display.
        info.cmdline = juce::String::fromUTF8 ((const char*) cmd.getData(), (int) cmd.getSize()).replaceCharacter ('\0', ' ').trim();
        result[info.pid] = info;
    }
    return result;
}

void killDescendants()
{
    // Killing a process orphans its children to this subreaper, so up to three rounds are made.
    // Each round sleeps and then reaps so dead children stop counting.
    for (int round = 0; round < 3; ++round)
    {
        const auto left = editortest::descendants();
        if (left.empty())
            break;
        for (const auto& p : left)
            kill (p.pid, SIGKILL);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        editortest::reapZombieChildren();
    }
}

class DisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Returning early leaves ready false; when no display suite runs, problem also stays
        // empty.
        if (! anyDisplayTestSelected())
            return;

        // Orphaned web processes come back here, where the leak checks can see and end them.
        prctl (PR_SET_CHILD_SUBREAPER, 1);
        // A run that has HLR_EDITOR_CHILD_HOST set leaves the helper untied.
        tieHelperToTest = std::getenv ("HLR_EDITOR_CHILD_HOST") == nullptr;

       #ifdef HLR_TEST_PLUGIN_MODULE
        // Copies at most 4095 bytes into the zero-initialised array, so the string stays
        // terminated.
        std::strncpy (webHelperModule, HLR_TEST_PLUGIN_MODULE, sizeof (webHelperModule) - 1);
        if (! juce::File (HLR_TEST_PLUGIN_MODULE).existsAsFile())
        {
            state.problem = "the plug-in module " + juce::String (HLR_TEST_PLUGIN_MODULE) + " is not built";
            return;
        }
       #else
        state.problem = "built without the plug-in module's path";
        return;
       #endif

        if (! installXErrorHandler())
        {
            state.problem = "libX11.so.6 not loadable";
            return;
        }

        // A child run of this executable (see the soname test) shares its parent's server.
        if (const char* shared = std::getenv ("HLR_EDITOR_TEST_DISPLAY"); shared != nullptr && *shared != 0)
            state.display = shared;
        else if (! startXvfb (state.display, state.xvfbPid, state.problem))
            return;

        // Set before JUCE opens the display; every program started afterwards inherits it.
        setenv ("DISPLAY", state.display.toRawUTF8(), 1);
        state.ready = true;
    }

    void TearDown() override
    {
        killDescendants();
        // JUCE closes its display connection only when it shuts down after the tests; a server
        // gone before that is a fatal Xlib error, so the server is ended at exit.
        if (state.xvfbPid > 0)
            std::atexit (stopXvfb);
    }

    // Sends SIGTERM and polls up to 50 × 100 ms (5 s). If Xvfb is still alive after that, it gets
    // SIGKILL and a blocking reap.
    static void stopXvfb()
    {
        if (state.xvfbPid <= 0)
            return;
        kill (state.xvfbPid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && waitpid (state.xvfbPid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (waitpid (state.xvfbPid, &status, WNOHANG) == 0)
        {
            kill (state.xvfbPid, SIGKILL);
            waitpid (state.xvfbPid, &status, 0);
        }
        state.xvfbPid = 0;
    }
};

// Registered during static initialisation, so gtest runs SetUp before any test; gtest owns the
// object.
[[maybe_unused]] auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment (new DisplayEnvironment);
} // namespace

// JUCE forks and then execs its web helper with the path of the running executable as the module
// to load. For this test executable that path is swapped for the plug-in module, and the helper is
// tied to this process so a crashed test run does not leave it spinning.
extern "C" int execv (const char* path, char* const argv[]) noexcept
{
    // Because this definition is in the executable, calls to execv resolve here rather than in
    // libc. Only a call whose third argument is "juce_gtkWebkitMain" is rewritten.
    if (webHelperModule[0] != 0 && argv[0] != nullptr && argv[1] != nullptr && argv[2] != nullptr
        && std::strcmp (argv[2], "juce_gtkWebkitMain") == 0)
    {
        // This runs in the forked child just before exec, so the death signal applies to the
        // helper itself.
        if (tieHelperToTest)
            prctl (PR_SET_PDEATHSIG, SIGKILL);
        char* args[64];
        size_t n = 0;
        for (; argv[n] != nullptr && n < 63; ++n)
            args[n] = argv[n];
        args[n] = nullptr;
        // Up to 63 arguments are copied; only argv[1], the module path, is replaced. The
        // environment is passed on unchanged.
        args[1] = webHelperModule;
        return execve (path, args, environ);
    }
    return execve (path, argv, environ);
}

namespace editortest
{
const DisplayState& displayState()
{
    return state;
}

std::vector<ProcessInfo> descendants()
{
    const auto all = allProcesses();
    std::vector<ProcessInfo> found;
    // Depth-first walk over one /proc snapshot. Skipping the Xvfb pid also hides its children,
    // since they are never pushed.
    std::vector<pid_t> frontier { getpid() };
    while (! frontier.empty())
    {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const auto& [pid, info] : all)
        {
            if (info.ppid != parent || pid == state.xvfbPid)
                continue;
            found.push_back (info);
            frontier.push_back (pid);
        }
    }
    return found;
}

void reapZombieChildren()
{
    for (const auto& p : descendants())
        if (p.ppid == getpid() && p.state == 'Z')
            waitpid (p.pid, nullptr, WNOHANG);
}

juce::String describe (const std::vector<ProcessInfo>& processes)
{
    juce::StringArray lines;
    for (const auto& p : processes)
        lines.add (juce::String (p.pid) + " (parent " + juce::String (p.ppid) + ", " + juce::String::charToString (p.state) + ") "
                   + p.comm + ": " + p.cmdline);
    return lines.joinIntoString ("\n");
}

int runProcess (const juce::StringArray& args, const juce::StringPairArray& extraEnv, int timeoutMs, const juce::File& output)
{
    const pid_t pid = startProcess (args, extraEnv, output);
    // startProcess returns 0 when fork fails, which maps to -1 here.
    return pid > 0 ? waitProcess (pid, timeoutMs) : -1;
}

pid_t startProcess (const juce::StringArray& args, const juce::StringPairArray& extraEnv, const juce::File& output)
{
    // A default-constructed File means no output was asked for.
    const auto outputPath = (output == juce::File() ? juce::String ("/dev/null") : output.getFullPathName()).toStdString();
    // Everything the child needs is built before fork; after it only exec is called.
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const juce::String entry (*e);
        // Inherited variables named in extraEnv are dropped so the new values replace them; for
        // example, an extra DISPLAY=:5 drops an inherited DISPLAY=:99.
        if (! extraEnv.containsKey (entry.upToFirstOccurrenceOf ("=", false, false)))
            envText.emplace_back (*e);
    }
    for (const auto& key : extraEnv.getAllKeys())
        envText.push_back ((key + "=" + extraEnv[key]).toStdString());
    std::vector<std::string> argText;
    for (const auto& a : args)
        argText.push_back (a.toStdString());

    // The pointers are taken only after both string vectors are complete, so no reallocation can
    // move their buffers.
    std::vector<char*> envp, argv;
    for (auto& s : envText)
        envp.push_back (s.data());
    envp.push_back (nullptr);
    for (auto& s : argText)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return 0;
    if (pid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        // If the output file cannot be opened, the child keeps the inherited stdout and stderr. If
        // exec fails, the child exits 127.
        const int out = open (outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2 (out, 1);
            dup2 (out, 2);
        }
        execvpe (argv[0], argv.data(), envp.data());
        _exit (127);
    }
    return pid;
}

int waitProcess (pid_t pid, int timeoutMs, int* rawStatus)
{
    // Polls every 20 ms until the child ends or the deadline passes.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    int status = 0;
    for (;;)
    {
        const auto done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
        {
            if (rawStatus != nullptr)
                *rawStatus = status;
            // A child ended by a signal gives -1; its raw status still reports which signal.
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }
        // EINTR is retried; any other error, such as pid not being a child, gives -1.
        if (done < 0 && errno != EINTR)
            return -1;
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            // After the timeout the child is killed and reaped in a blocking wait, so no zombie
            // remains.
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

bool screenshot (const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    // Deleting first keeps a stale file from passing the existence check.
    png.deleteFile();
    const int code = runProcess ({ "import", "-display", state.display, "-window", "root", png.getFullPathName() }, {}, 30000);
    return code == 0 && png.existsAsFile();
}
} // namespace editortest
