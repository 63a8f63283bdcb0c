// The editor's web view in a real session: a host that dies at any moment, a page process or a
// helper that crashes, a temporary folder that cannot run programs.
#include "EditorWindow.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace editortest;

namespace
{
juce::File selfExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

// The test executable run as a host of its own (EditorWebViewHostProcess.OpensTheEditor), on
// this test's display; what it has reached comes as "STAGE ..." lines in its output.
struct ChildHost
{
    ChildHost (const juce::String& mode, juce::StringPairArray env = {}, juce::StringArray wrapper = {})
    {
        env.set ("HLR_EDITOR_CHILD_HOST", mode);
        env.set ("HLR_EDITOR_TEST_DISPLAY", displayState().display);
        output = juce::File::createTempFile ("child-host.txt");
        wrapper.addArray ({ selfExecutable().getFullPathName(), "--gtest_filter=EditorWebViewHostProcess.OpensTheEditor", "--gtest_brief=1" });
        pid = startProcess (wrapper, env, output);
    }

    ~ChildHost()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitProcess (pid, 10000);
        }
        output.deleteFile();
    }

    juce::String text() const { return output.loadFileAsString(); }
    bool reached (const juce::String& stage) const { return text().contains ("STAGE " + stage + "\n"); }
    bool waitFor (const juce::String& stage, int timeoutMs = pageTimeoutMs) const
    {
        return pumpUntil ([&] { return reached (stage); }, timeoutMs);
    }

    // The exit code, or -1 when it ended by a signal; the raw status in `status`.
    int finish (int timeoutMs, int& status)
    {
        const int code = waitProcess (pid, timeoutMs, &status);
        pid = 0;
        return code;
    }

    pid_t pid = 0;
    juce::File output;
};

bool helperStartedBy (pid_t host)
{
    for (const auto& p : descendants())
        if (p.ppid == host && p.comm.startsWith ("juce_linux_subp"))
            return true;
    return false;
}

std::vector<ProcessInfo> webProcesses (const char* comm)
{
    std::vector<ProcessInfo> found;
    for (const auto& p : descendants())
        if (p.comm.startsWith (comm))
            found.push_back (p);
    return found;
}

void endLeftovers()
{
    for (const auto& p : descendants())
        kill (p.pid, SIGKILL);
    waitForNoDescendants (5000);
}

juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// A host's folders: temporary, home (its cache inside) and runtime (none when empty).
juce::StringPairArray hostFolders (const juce::File& temp, const juce::File& home, const juce::String& runtime)
{
    juce::StringPairArray env;
    env.set ("TMPDIR", temp.getFullPathName());
    env.set ("HOME", home.getFullPathName());
    env.set ("XDG_CACHE_HOME", "");
    env.set ("XDG_RUNTIME_DIR", runtime);
    return env;
}
} // namespace

// Only as the child of the tests below; on its own it has nothing to do.
TEST (EditorWebViewHostProcess, OpensTheEditor)
{
    const char* mode = std::getenv ("HLR_EDITOR_CHILD_HOST");
    if (mode == nullptr)
        return;
    // As a host that has not asked for anything else: a write to a closed pipe ends it.
    signal (SIGPIPE, SIG_DFL);
    REQUIRE_DISPLAY();

    const auto stage = [] (const char* name) { std::printf ("STAGE %s\n", name); std::fflush (stdout); };
    HLRAudioProcessor p;
    TraceTail tail;
    OpenEditor open (p);
    ASSERT_NE (open.editor, nullptr);
    stage ("shown");

    const std::pair<const char*, const char*> stages[] { { "[PAGE] load #1", "page" }, { "[ResourceRequest]", "served" },
                                                         { "[UI READY]", "ready" }, { "[WEBVIEW]", "notice" } };
    juce::StringArray reached;
    const auto follow = [&] {
        const auto lines = open.lines (tail);
        for (const auto& [head, name] : stages)
            if (! reached.contains (name) && ! startingWith (lines, head).isEmpty())
            {
                reached.add (name);
                stage (name);
            }
    };
    const juce::String expected (mode);
    const auto outcome = expected == "notice" ? "notice" : "ready"; // "wait" and "unload" too
    ASSERT_TRUE (pumpUntil ([&] { follow(); return reached.contains (outcome); }, pageTimeoutMs))
        << open.lines (tail).joinIntoString ("\n");

    if (expected == "wait")
        pumpUntil ([&] { follow(); return false; }, 120000); // until the test kills this host

    if (expected == "ready")
    {
        EXPECT_FALSE (open.editor->getNotice().isVisible());
        EXPECT_EQ ((int) open.eval ("window.listParams().length"), 29);
    }
    if (expected == "notice")
    {
        EXPECT_TRUE (open.editor->getNotice().isVisible());
        EXPECT_TRUE (open.editor->getNotice().getMessage().contains ("could not be started")) << open.editor->getNotice().getMessage();
        EXPECT_FALSE (startingWith (open.lines (tail), "[WEBVIEW] the panel cannot be shown: the web helper could not be started: ").isEmpty())
            << open.lines (tail).joinIntoString ("\n");
    }
    std::printf ("TRACE\n%s\n", open.lines (tail).joinIntoString ("\n").toRawUTF8());
    open.close();
    EXPECT_TRUE (waitForNoDescendants (1000)) << describe (descendants());

    if (expected == "unload")
    {
        // As a host does when it removes the last instance and keeps running: the framework's
        // shared objects go, and the process lives on.
        juce::DeletedAtShutdown::deleteAll();
        stage ("unloaded");
        juce::Thread::sleep (1500);
        stage ("lingered");
    }
    stage ("closed");
}

TEST (EditorWebView, HostKilledAtAnyMomentOfLoadingLeavesNoProcessBehind)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE (waitForNoDescendants (10000)) << describe (descendants());

    // From the helper's start to a page in use; the helper's fault depended on the moment.
    const juce::StringArray moments { "helper", "shown", "page", "served", "ready", "ready+300" };
    for (const auto& moment : moments)
    {
        ChildHost host ("wait");
        ASSERT_GT (host.pid, 0);
        const auto stage = moment.upToFirstOccurrenceOf ("+", false, false);
        if (stage == "helper")
            ASSERT_TRUE (pumpUntil ([&] { return helperStartedBy (host.pid); }, pageTimeoutMs)) << host.text();
        else
            ASSERT_TRUE (host.waitFor (stage)) << moment << "\n" << host.text();
        pumpFor (moment.fromFirstOccurrenceOf ("+", false, false).getIntValue());

        kill (host.pid, SIGKILL);
        int status = 0;
        host.finish (10000, status);
        const auto killedAt = juce::Time::getMillisecondCounter();
        const bool gone = waitForNoDescendants (1000);
        EXPECT_TRUE (gone) << "killed at " << moment << "; after " << (juce::Time::getMillisecondCounter() - killedAt)
                           << " ms still running:\n" << describe (descendants());
        if (! gone)
            endLeftovers();
    }
}

TEST (EditorWebView, PageProcessCrashReloadsAndHelperDeathIsExplained)
{
    REQUIRE_DISPLAY();
    HLRAudioProcessor p;
    ASSERT_TRUE (waitForNoDescendants (10000)) << describe (descendants());

    {
        TraceTail tail;
        OpenEditor open (p);
        ASSERT_NE (open.editor, nullptr);
        ASSERT_TRUE (open.waitForLine (tail, "[UI READY]"));
        const auto web = webProcesses ("WebKitWebProces");
        ASSERT_EQ (web.size(), 1u) << describe (descendants());

        // The page dies; the host moves a control meanwhile; the page comes back showing it.
        kill (web[0].pid, SIGKILL);
        setPlain (p, pathOf ("Input_Gain"), 7.5f);
        ASSERT_TRUE (open.waitForLine (tail, "[UI READY]", 2, pageTimeoutMs)) << open.lines (tail).joinIntoString ("\n");
        const auto lines = open.lines (tail);
        EXPECT_EQ (startingWith (lines, "[WEBVIEW]"),
                   juce::StringArray ("[WEBVIEW] the web process crashed; reloading the page"));
        EXPECT_TRUE (pumpUntil ([&] { return juce::exactlyEqual ((double) open.eval ("window.getParam('/HollowmereLoopReviver/Input_Gain')"), 7.5); }, 5000));
        EXPECT_EQ ((int) open.eval ("window.listParams().length"), 29);
        EXPECT_FALSE (open.editor->getNotice().isVisible());

        const auto closing = juce::Time::getMillisecondCounter();
        open.close();
        EXPECT_LT (juce::Time::getMillisecondCounter() - closing, 1000u);
        EXPECT_TRUE (waitForNoDescendants (1000)) << describe (descendants());
    }

    {
        // The helper itself dies: the editor says why on its own surface, and closes at once.
        TraceTail tail;
        OpenEditor open (p);
        ASSERT_TRUE (open.waitForLine (tail, "[UI READY]"));
        const auto helper = webProcesses ("juce_linux_subp");
        ASSERT_EQ (helper.size(), 1u) << describe (descendants());
        kill (helper[0].pid, SIGKILL);
        ASSERT_TRUE (open.waitForLine (tail, "[WEBVIEW]", 1, 10000));
        EXPECT_EQ (startingWith (open.lines (tail), "[WEBVIEW]"),
                   juce::StringArray ("[WEBVIEW] the panel cannot be shown: the web helper was ended by signal 9 (Killed)"));
        EXPECT_TRUE (open.editor->getNotice().isVisible());
        EXPECT_FALSE (open.editor->getWebView()->isVisible());
        EXPECT_TRUE (open.editor->getNotice().getMessage().contains ("the web helper was ended by signal 9"));
        EXPECT_TRUE (waitForNoDescendants (1000)) << describe (descendants());

        const auto closing = juce::Time::getMillisecondCounter();
        open.close();
        EXPECT_LT (juce::Time::getMillisecondCounter() - closing, 1000u);
    }

    // And the next opening works.
    TraceTail tail;
    OpenEditor again (p);
    ASSERT_TRUE (again.waitForLine (tail, "[UI READY]"));
    EXPECT_EQ ((int) again.eval ("window.listParams().length"), 29);
    again.close();
    EXPECT_TRUE (waitForNoDescendants (1000)) << describe (descendants());
}

TEST (EditorWebView, NoexecTemporaryFolderNeitherEndsTheHostNorBlanksTheEditor)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE (waitForNoDescendants (10000)) << describe (descendants());

    // The child mounts its own tmpfs noexec over the folder it gets as TMPDIR (and, in the second
    // case, over its home folder too), in a mount namespace of its own.
    const auto mountNoexec = [] (int folders) {
        juce::String script ("mount -t tmpfs -o noexec tmpfs \"$0\" && ");
        if (folders > 1)
            script << "mount -t tmpfs -o noexec tmpfs \"$1\" && shift && ";
        return juce::StringArray { "unshare", "-rm", "sh", "-c", script + "exec \"$@\"" };
    };

    struct Case
    {
        const char* expect;
        int noexecFolders; // TMPDIR, then HOME (and the runtime folder)
    };
    for (const auto& c : { Case { "ready", 1 }, Case { "notice", 2 } })
    {
        const auto temp = freshFolder ("noexec-tmp");
        const auto home = freshFolder ("noexec-home");
        const auto env = hostFolders (temp, home, c.noexecFolders > 1 ? home.getFullPathName() : juce::String());
        auto wrapper = mountNoexec (c.noexecFolders);
        wrapper.add (temp.getFullPathName());
        if (c.noexecFolders > 1)
            wrapper.add (home.getFullPathName());

        ChildHost host (c.expect, env, wrapper);
        int status = 0;
        const int code = host.finish (120000, status);
        EXPECT_EQ (code, 0) << c.expect << ": " << (WIFSIGNALED (status) ? "killed by signal " + juce::String (WTERMSIG (status)) : juce::String ("exit " + juce::String (code)))
                            << "\n" << host.text();
        EXPECT_TRUE (host.reached (c.expect)) << host.text();
        EXPECT_TRUE (host.reached ("closed")) << host.text();
        if (c.noexecFolders == 1)
            EXPECT_TRUE (host.text().contains ("[PROBE] data-param controls in the mounted page: 29 unique / 29 elements")) << host.text();
        EXPECT_TRUE (waitForNoDescendants (1000)) << describe (descendants());
        temp.deleteRecursively();
        home.deleteRecursively();
    }
}

TEST (EditorWebView, PartialHelperCopyLeftByAnEndedProcessIsReplaced)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE (waitForNoDescendants (10000)) << describe (descendants());

    // A host whose temporary folder is mounted noexec puts the helper's copy in its runtime folder.
    // `partial` names a copy that an earlier host with this host's process id (the same across
    // exec) left half-written there.
    const auto runHost = [] (const juce::File& runtime, const juce::String& partial) {
        const auto temp = freshFolder ("partial-tmp");
        const auto home = freshFolder ("partial-home");
        const auto env = hostFolders (temp, home, runtime.getFullPathName());
        juce::String script ("mount -t tmpfs -o noexec tmpfs \"$0\" && ");
        if (partial.isNotEmpty())
            script << ": > \"$1/$2.$$.part\" && ";
        script << "shift 2 && exec \"$@\"";
        ChildHost host ("ready", env, { "unshare", "-rm", "sh", "-c", script, temp.getFullPathName(),
                                        runtime.getFullPathName(), partial.isNotEmpty() ? partial : "-" });
        int status = 0;
        const int code = host.finish (120000, status);
        EXPECT_EQ (code, 0) << (WIFSIGNALED (status) ? "killed by signal " + juce::String (WTERMSIG (status)) : juce::String ("exit " + juce::String (code)))
                            << "\n" << host.text();
        EXPECT_TRUE (host.reached ("ready")) << host.text();
        temp.deleteRecursively();
        home.deleteRecursively();
    };
    const auto helperFiles = [] (const juce::File& folder) {
        juce::StringArray found;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "juce_linux_subprocess_*"))
            found.add (f.getFileName());
        found.sort (false);
        return found;
    };

    const auto first = freshFolder ("partial-first");
    runHost (first, {});
    const auto copies = helperFiles (first);
    ASSERT_EQ (copies.size(), 1) << copies.joinIntoString (" ");

    const auto second = freshFolder ("partial-second");
    runHost (second, copies[0]);
    EXPECT_EQ (helperFiles (second).joinIntoString (" "), copies[0]);

    first.deleteRecursively();
    second.deleteRecursively();
    EXPECT_TRUE (waitForNoDescendants (1000)) << describe (descendants());
}

TEST (EditorWebView, HostLivesOnAfterTheLastEditorAndTheFrameworkGo)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE (waitForNoDescendants (10000)) << describe (descendants());

    // The web view's libraries started threads in the host as they loaded; they must not be
    // unloaded from under those threads.
    ChildHost host ("unload");
    int status = 0;
    const int code = host.finish (120000, status);
    EXPECT_EQ (code, 0) << (WIFSIGNALED (status) ? "killed by signal " + juce::String (WTERMSIG (status)) : juce::String ("exit " + juce::String (code)))
                        << "\n" << host.text();
    EXPECT_TRUE (host.reached ("lingered")) << host.text();
}

TEST (EditorWebView, HiddenWindowStopsThePageAndShowingResumesIt)
{
    REQUIRE_DISPLAY();
    HLRAudioProcessor p;
    TraceTail tail;
    OpenEditor open (p);
    ASSERT_TRUE (open.waitForLine (tail, "[UI READY]"));
    const auto state = [&] { return open.eval ("document.visibilityState + ' ' + document.documentElement.classList.contains('page-hidden')").toString(); };
    EXPECT_EQ (state(), "visible false");

    open.editor->setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return state() == "hidden true"; }, 5000)) << state();
    // The cat holds its place while hidden.
    const auto catAt = open.eval ("document.getElementById('buddy').style.left + ' ' + document.getElementById('buddy').style.backgroundPosition").toString();
    pumpFor (1500);
    EXPECT_EQ (open.eval ("document.getElementById('buddy').style.left + ' ' + document.getElementById('buddy').style.backgroundPosition").toString(), catAt);

    open.editor->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return state() == "visible false"; }, 5000)) << state();
}
