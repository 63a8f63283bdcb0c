// The editor with the real web view (WebKitGTK 4.1 in JUCE's helper process) on a private Xvfb.
#include "BuildInfo.h"
#include "EditorWindow.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

using namespace editortest;

TEST (EditorWebView, ShowsThePanelAndKeepsItInStepWithTheHost)
{
    REQUIRE_DISPLAY();
    HLRAudioProcessor p;
    TraceTail tail;
    OpenEditor open (p);
    ASSERT_NE (open.editor, nullptr);
    auto& ed = *open.editor;
    ASSERT_NE (ed.getWebView(), nullptr);
    juce::StringArray launched;
    ed.getWebView()->openInSystemBrowser = [&] (const juce::String& url) { launched.add (url); };

    // Served from the provider, announced once, probed.
    ASSERT_TRUE (open.waitForLine (tail, "[PROBE]")) << open.lines (tail).joinIntoString ("\n");
    auto lines = open.lines (tail);
    EXPECT_TRUE (lines[0].startsWith ("[EDITOR] constructed; WebView2 runtime n/a (not Windows); primary display scale "));
    EXPECT_TRUE (lines.contains ("[ResourceRequest] /"));
    EXPECT_TRUE (lines.contains ("[PAGE] load #1 juce://juce.backend/"));
    EXPECT_EQ (startingWith (lines, "[UI READY]").size(), 1);
    EXPECT_TRUE (lines.contains ("[PROBE] data-param controls in the mounted page: 29 unique / 29 elements"));
    EXPECT_LT (lines.indexOf (startingWith (lines, "[UI READY]")[0]), lines.indexOf (startingWith (lines, "[PROBE]")[0]));
    EXPECT_EQ (open.eval ("window.location.href").toString(), "juce://juce.backend/");
    EXPECT_EQ (open.eval ("document.title").toString(), "Hollowmere Loop Reviver");
    // Compared in the page: answers with non-ASCII text do not survive JUCE's helper pipe.
    EXPECT_TRUE (open.eval (juce::String ("document.getElementById('build').textContent === 'v") + hlr::build::version + " \\u00b7 DSP "
                            + hlr::build::dspCode + " \\u00b7 build " + hlr::build::stamp + "'")
                      .equals (true));
    EXPECT_EQ ((int) open.eval ("window.listParams().length"), 29);

    // Host to page: an automated value arrives within a tick or two.
    setPlain (p, pathOf ("Input_Gain"), 7.5f);
    ASSERT_TRUE (open.waitForLine (tail, "[DSP->UI] path=/HollowmereLoopReviver/Input_Gain", 1, 5000));
    EXPECT_TRUE (open.lines (tail).contains ("[DSP->UI] path=/HollowmereLoopReviver/Input_Gain value=7.5000"));
    pumpUntil ([&] { return juce::exactlyEqual ((double) open.eval ("window.getParam('/HollowmereLoopReviver/Input_Gain')"), 7.5); }, 5000);
    EXPECT_DOUBLE_EQ ((double) open.eval ("window.getParam('/HollowmereLoopReviver/Input_Gain')"), 7.5);

    // Page to host: a click on the mute box is one host gesture and is not echoed back.
    HostSide muteHost (*paramByID (p, pathOf ("Mute")));
    open.eval ("document.querySelector('[data-param=\"/HollowmereLoopReviver/Mute\"]').click(); true");
    ASSERT_TRUE (pumpUntil ([&] { return muteHost.events.contains ("end"); }, 5000));
    EXPECT_EQ (muteHost.events, strings ({ "begin", "value 1.0000", "end" }));
    EXPECT_EQ (paramByID (p, pathOf ("Mute"))->getValue(), 1.0f);
    pumpFor (300);
    lines = open.lines (tail);
    EXPECT_TRUE (lines.contains ("[UI->DSP] path=/HollowmereLoopReviver/Mute value=1.0000"));
    EXPECT_TRUE (startingWith (lines, "[DSP->UI] path=/HollowmereLoopReviver/Mute").isEmpty());

    // A value the page cannot represent (NaN arrives as null) changes nothing.
    const auto volumeBefore = paramByID (p, pathOf ("Volume"))->getValue();
    open.eval ("window.onParamChange('/HollowmereLoopReviver/Volume', NaN); true");
    pumpFor (300);
    EXPECT_EQ (paramByID (p, pathOf ("Volume"))->getValue(), volumeBefore);
    EXPECT_TRUE (startingWith (open.lines (tail), "[UI->DSP] path=/HollowmereLoopReviver/Volume").isEmpty());

    // The meter follows the output peak.
    open.eval ("window.__levels = []; (function(){ var f = window.setLevel; window.setLevel = function(v){ window.__levels.push(v); return f(v); }; })(); true");
    p.getOutputPeak().store (0.75f);
    ASSERT_TRUE (pumpUntil ([&] { return open.eval ("window.__levels.indexOf(0.75) >= 0").equals (true); }, 5000))
        << open.eval ("JSON.stringify(window.__levels)").toString();

    // Script errors reach the trace.
    open.eval ("setTimeout(function(){ throw new Error('boom from test'); }, 0); Promise.reject(new Error('nope')); true");
    ASSERT_TRUE (open.waitForLine (tail, "[UI JS ERROR] Unhandled promise rejection: Error: nope", 1, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return open.lines (tail).joinIntoString ("\n").contains ("boom from test"); }, 5000));

    // Outside links go to the system browser and leave the panel and its load count alone.
    open.eval ("document.getElementById('maker-link').click(); true");
    open.eval ("(function(){ var a = document.createElement('a'); a.href = 'HTTPS://example.org/new-window'; a.target = '_blank';"
               " document.body.appendChild(a); a.click(); a.remove(); })(); true");
    ASSERT_TRUE (pumpUntil ([&] { return launched.size() >= 2; }, 5000)) << launched.joinIntoString (" ");
    EXPECT_EQ (launched, strings ({ "https://www.orchardsignalworks.com/", "https://example.org/new-window" }));
    lines = open.lines (tail);
    EXPECT_TRUE (lines.contains ("[LINK] opened in system browser: https://www.orchardsignalworks.com/"));
    EXPECT_EQ (ed.getPageLoadCount(), 1);
    EXPECT_EQ (open.eval ("window.location.href").toString(), "juce://juce.backend/");

    const auto shot = testOutputFolder().getChildFile ("editor-window.png");
    // Only the first editor of the process plays the splash (later ones switch it off); the
    // picture is of the panel after it.
    EXPECT_TRUE (pumpUntil ([&] {
        return open.eval ("(function(){ var l = document.getElementById('loading'); return !l || l.classList.contains('off'); })()").equals (true);
    }, 15000));
    pumpFor (500);
    EXPECT_TRUE (screenshot (shot)) << shot.getFullPathName();

    // Reloads: loads #2 and #3 go through and sync again, #4 is refused once and #5 silently.
    for (int reload = 2; reload <= 3; ++reload)
    {
        open.eval ("location.reload(); true");
        ASSERT_TRUE (open.waitForLine (tail, "[UI READY]", reload)) << open.lines (tail).joinIntoString ("\n");
    }
    open.eval ("location.reload(); true");
    ASSERT_TRUE (open.waitForLine (tail, "[LOOP GUARD] page load #4", 1, 10000));
    open.eval ("location.reload(); true");
    pumpFor (1000);
    lines = open.lines (tail);
    EXPECT_EQ (startingWith (lines, "[PAGE] load #"),
               strings ({ "[PAGE] load #1 juce://juce.backend/", "[PAGE] load #2 juce://juce.backend/",
                                    "[PAGE] load #3 juce://juce.backend/" }));
    EXPECT_EQ (startingWith (lines, "[LOOP GUARD]"),
               juce::StringArray ("[LOOP GUARD] page load #4 refused (cap 3); the panel stays as it is"));
    EXPECT_EQ (startingWith (lines, "[UI READY]").size(), 3);
    EXPECT_EQ (ed.getPageLoadCount(), 5);
    EXPECT_EQ ((int) open.eval ("window.listParams().length"), 29); // still the panel

    // Closing while the page holds Tape Stop releases it inside a gesture.
    HostSide stopHost (*paramByID (p, pathOf ("Tape_Stop")));
    open.eval ("window.onParamChange('/HollowmereLoopReviver/Tape_Stop', 1); true");
    ASSERT_TRUE (pumpUntil ([&] { return juce::exactlyEqual (paramByID (p, pathOf ("Tape_Stop"))->getValue(), 1.0f); }, 5000));
    open.close();
    EXPECT_EQ (paramByID (p, pathOf ("Tape_Stop"))->getValue(), 0.0f);
    EXPECT_EQ (stopHost.events, strings ({ "begin", "value 1.0000", "end", "begin", "value 0.0000", "end" }));

    // Nothing in the page went wrong apart from the errors raised above.
    for (const auto& line : startingWith (open.lines (tail), "[UI JS ERROR]"))
        EXPECT_TRUE (line.contains ("boom from test") || line.contains ("nope")) << line;
    EXPECT_TRUE (waitForNoDescendants (10000)) << describe (descendants());
}

TEST (EditorWebView, OpensAndClosesTwentyTimesWithoutLeavingProcesses)
{
    REQUIRE_DISPLAY();
    HLRAudioProcessor p;
    ASSERT_TRUE (waitForNoDescendants (10000)) << describe (descendants());
    // A home of its own, to see what the openings leave in its cache and data folders.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("twenty-home");
    home.deleteRecursively();
    home.createDirectory();
    const juce::String realHome (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard restoreHome { [&] { setenv ("HOME", realHome.toRawUTF8(), 1); } };
    TraceTail tail;
    std::set<pid_t> seen;
    juce::StringArray seenCommands;

    for (int i = 1; i <= 20; ++i)
    {
        OpenEditor open (p);
        ASSERT_NE (open.editor, nullptr);
        ASSERT_TRUE (open.waitForLine (tail, "[UI READY]", i)) << "open #" << i << "\n" << open.lines (tail).joinIntoString ("\n");
        for (const auto& proc : descendants())
            if (seen.insert (proc.pid).second)
                seenCommands.add (proc.cmdline);
        open.close();
        ASSERT_TRUE (waitForNoDescendants (15000)) << "after close #" << i << ":\n" << describe (descendants());
    }

    const auto lines = tail.lines();
    int headers = 0;
    for (const auto& line : lines)
        headers += line == "Hollowmere Loop Reviver UI<->DSP trace" ? 1 : 0;
    EXPECT_EQ (headers, 20);
    EXPECT_EQ (startingWith (tail.linesOf (juce::String ("[ed ") + juce::String::toHexString ((juce::pointer_sized_int) &p).toLowerCase().getLastCharacters (6) + "] "),
                             "[EDITOR] constructed").size(),
               20);
    // Each open had its own helper and web processes, all gone now.
    const auto count = [&] (const char* part) {
        int n = 0;
        for (const auto& c : seenCommands)
            n += c.contains (part) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (count ("juce_linux_subprocess"), 20) << seenCommands.joinIntoString ("\n");
    EXPECT_GE (count ("WebKitWebProcess"), 20) << seenCommands.joinIntoString ("\n");

    // Nothing stays on disk per opening: no web data or cache folders, one helper program reused.
    // GStreamer's registry (one file per user, shared by every GStreamer program, written once
    // when WebKit first loads GStreamer) is the only thing in the cache folder.
    for (const auto* folder : { ".cache", ".local/share" })
    {
        const auto found = home.getChildFile (folder).findChildFiles (juce::File::findFilesAndDirectories, false);
        juce::StringArray names;
        for (const auto& f : found)
            if (f.getFileName() != "gstreamer-1.0")
                names.add (f.getFileName());
        EXPECT_TRUE (names.isEmpty()) << folder << ": " << names.joinIntoString (" ");
    }
    const auto helpers = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .findChildFiles (juce::File::findFiles, false, "juce_linux_subprocess*");
    EXPECT_EQ (helpers.size(), 1) << helpers.size() << " helper programs";
    home.deleteRecursively();
}

// Run by EditorWebView.OpensWebKitByItsVersionedSonames in a child process under the dlopen
// recorder; on its own it has nothing to do.
TEST (EditorWebViewRecorded, OpenTheEditorOnce)
{
    if (std::getenv ("HLR_DLOPEN_LOG") == nullptr)
        return;
    REQUIRE_DISPLAY();
    HLRAudioProcessor p;
    TraceTail tail;
    OpenEditor open (p);
    ASSERT_NE (open.editor, nullptr);
    ASSERT_TRUE (open.waitForLine (tail, "[PROBE]"));
    EXPECT_TRUE (open.lines (tail).contains ("[PROBE] data-param controls in the mounted page: 29 unique / 29 elements"));
}

TEST (EditorWebView, OpensWebKitByItsVersionedSonames)
{
    REQUIRE_DISPLAY();
   #ifndef HLR_TEST_DLOPEN_RECORDER
    FAIL() << "built without the dlopen recorder";
   #else
    const auto log = juce::File::createTempFile ("dlopen.log");
    juce::StringPairArray env;
    env.set ("LD_PRELOAD", HLR_TEST_DLOPEN_RECORDER);
    env.set ("HLR_DLOPEN_LOG", log.getFullPathName());
    env.set ("HLR_EDITOR_TEST_DISPLAY", displayState().display);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto output = juce::File::createTempFile ("child.txt");
    const int code = runProcess ({ self, "--gtest_filter=EditorWebViewRecorded.OpenTheEditorOnce", "--gtest_brief=1" }, env, 120000, output);
    ASSERT_EQ (code, 0) << output.loadFileAsString();
    output.deleteFile();

    // pid -> every name that process asked dlopen for
    std::map<juce::String, juce::StringArray> namesByPid;
    juce::StringArray entries;
    entries.addLines (log.loadFileAsString());
    log.deleteFile();
    for (const auto& entry : entries)
        if (entry.containsChar ('\t'))
            namesByPid[entry.upToFirstOccurrenceOf ("\t", false, false)].add (entry.fromFirstOccurrenceOf ("\t", false, false));

    const juce::StringArray versioned { "libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0", "libsoup-3.0.so.0",
                                        "libgtk-3.so.0", "libglib-2.0.so.0" };
    const juce::StringArray unversioned { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so",
                                          "libgtk-3.so", "libglib-2.0.so", "libwebkit2gtk-4.0.so",
                                          "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" };
    int processesWithAllFive = 0;
    for (const auto& [pid, names] : namesByPid)
    {
        for (const auto& name : unversioned)
            EXPECT_FALSE (names.contains (name)) << "process " << pid << " opened " << name;
        bool all = true;
        for (const auto& name : versioned)
            all = all && names.contains (name);
        processesWithAllFive += all ? 1 : 0;
    }
    // The editor's process and the web helper each open all five.
    EXPECT_GE (processesWithAllFive, 2) << entries.joinIntoString ("\n");
   #endif
}
