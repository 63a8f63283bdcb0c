// Opening time, CPU and memory of the editor in a real window, run by scripts/bench-editor.sh
// (HLR_EDITOR_BENCH=<openings>); a figure-printing run, not a test, so it does nothing otherwise.
#include "BridgeScript.h"
#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

using namespace editortest;

namespace
{
// Every timing below is a difference of this high-resolution millisecond counter, so its origin
// never matters.
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Keeps the message loop waking while the bench waits on it without spinning.
struct Wake : juce::Timer
{
    Wake() { startTimer (50); }
    void timerCallback() override {}
};

// Runs the message loop for a while, sleeping whenever there is nothing to do.
void idleFor (int ms)
{
    const auto end = nowMs() + ms;
    // Passing false makes each dispatch block until a message arrives; the Wake timer supplies one
    // at least every 50 ms, which bounds how far the loop can run past its end.
    while (nowMs() < end)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

juce::String procFile (pid_t pid, const char* name)
{
    // A process that has exited reads as an empty string, which cpuTicks and pssMiB turn into 0.
    return juce::File ("/proc/" + juce::String (pid) + "/" + name).loadFileAsString();
}

// Consumed CPU time (user + system) in clock ticks.
long long cpuTicks (pid_t pid)
{
    const auto stat = procFile (pid, "stat");
    // Splitting after the last ')' skips the command name, which can itself hold spaces or
    // parentheses; fields[0] is then field 3, so field k sits at index k - 3.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    // After the name: state is field 3, utime 14 and stime 15.
    return fields.size() > 13 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : 0;
}

double pssMiB (pid_t pid)
{
    juce::StringArray lines;
    lines.addLines (procFile (pid, "smaps_rollup"));
    // smaps_rollup gives Pss in kB, e.g. "Pss: 20480 kB" yields 20480 / 1024 = 20.0 MiB; a missing
    // line or file gives 0.
    for (const auto& line : lines)
        if (line.startsWith ("Pss:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

// The host and every process below it, by role.
std::map<juce::String, std::vector<pid_t>> tree()
{
    std::map<juce::String, std::vector<pid_t>> roles;
    roles["host"].push_back (getpid());
    for (const auto& p : descendants())
    {
        // The test's own process is always the host role; descendants are matched on 15-character
        // prefixes because the kernel keeps only that much of a process name, and anything
        // unmatched is grouped as other.
        const auto role = p.comm.startsWith ("juce_linux_subp") ? "helper"
                        : p.comm.startsWith ("WebKitWebProces") ? "WebKitWebProcess"
                        : p.comm.startsWith ("WebKitNetworkPr") ? "WebKitNetworkProcess" : "other";
        roles[role].push_back (p.pid);
    }
    return roles;
}

struct Usage
{
    std::map<juce::String, double> byRole;
    double total = 0.0;

    // Total first, then each role in the map's key order, e.g. "3.50 % (helper 0.50, host 3.00)"
    // with decimals 2.
    juce::String text (const char* unit, int decimals) const
    {
        juce::String s (total, decimals);
        s << " " << unit << " (";
        juce::StringArray parts;
        for (const auto& [role, value] : byRole)
            parts.add (role + " " + juce::String (value, decimals));
        return s + parts.joinIntoString (", ") + ")";
    }
};

// CPU percent of one core per role over `ms` of message loop.
Usage cpuOver (int ms)
{
    // The process set is fixed before the window, so a process started while it runs is not
    // measured.
    const auto roles = tree();
    std::map<pid_t, long long> before;
    for (const auto& [role, pids] : roles)
        for (auto pid : pids)
            before[pid] = cpuTicks (pid);
    const auto start = nowMs();
    idleFor (ms);
    // The real elapsed time is used, not ms, because idleFor can overrun its end by up to one
    // dispatch.
    const double seconds = (nowMs() - start) / 1000.0;
    const double ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    Usage usage;
    for (const auto& [role, pids] : roles)
    {
        double ticks = 0;
        for (auto pid : pids)
            ticks += (double) (cpuTicks (pid) - before[pid]);
        // Ticks to percent of one core: 50 ticks at 100 ticks per second over 10 s gives 100 × 50
        // / 100 / 10 = 5 %; with several busy cores a role can pass 100.
        usage.byRole[role] = 100.0 * ticks / ticksPerSecond / seconds;
        usage.total += usage.byRole[role];
    }
    return usage;
}

// Sums the proportional set size of each role's processes from a fresh process tree.
Usage pssNow()
{
    Usage usage;
    for (const auto& [role, pids] : tree())
    {
        double sum = 0;
        for (auto pid : pids)
            sum += pssMiB (pid);
        usage.byRole[role] = sum;
        usage.total += sum;
    }
    return usage;
}

// The output peak a playing drum loop gives: a hit every 250 ms that decays, louder on the beat.
struct PlayingMeter
{
    // A thread stands in for the audio thread, storing a new peak into the processor's output peak
    // every 10 ms until destroyed.
    explicit PlayingMeter (HLRAudioProcessor& p)
        : thread ([this, &p] {
              const auto start = nowMs();
              while (! stop.load())
              {
                  const double t = (nowMs() - start) / 1000.0;
                  const double phase = std::fmod (t, 0.25);
                  // At t = 1.1 s the phase is 0.1 and the accent 1.0, giving exp(-1.25) ≈ 0.29; a
                  // hit in the rest of the second gets 0.6 of that.
                  const double accent = std::fmod (t, 1.0) < 0.25 ? 1.0 : 0.6;
                  p.getOutputPeak().store ((float) (accent * std::exp (-phase / 0.08)));
                  std::this_thread::sleep_for (std::chrono::milliseconds (10)); // one audio block
              }
          })
    {
    }
    ~PlayingMeter()
    {
        // The thread uses this and the processor, so it must be stopped and joined before either
        // goes away.
        stop = true;
        thread.join();
    }
    // Declared before thread so the flag is built before the thread's first read of it.
    std::atomic<bool> stop { false };
    std::thread thread;
};

// The same web view path with a page that has nothing on it but the bridge's answer.
struct BlankWindow : juce::Component
{
    BlankWindow()
    {
        auto options = juce::WebBrowserComponent::Options {}
                           .withNativeIntegrationEnabled()
                           .withKeepPageLoadedWhenBrowserIsHidden()
                           .withResourceProvider ([] (const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource> {
                               // Only the root is served; every other path gets no resource.
                               if (path != "/" && path.isNotEmpty())
                                   return std::nullopt;
                               // The page defines setParam and, on load, calls window.uiReady; the
                               // uiReady event listener below stamps readyAt, which the bench
                               // waits to see above 0.
                               const std::string page = "<!doctype html><meta charset=utf-8><title>blank</title>"
                                                        "<script>window.setParam=function(){return true;};"
                                                        "addEventListener('load',function(){window.uiReady();});</script>";
                               juce::WebBrowserComponent::Resource resource;
                               resource.data.assign (reinterpret_cast<const std::byte*> (page.data()),
                                                     reinterpret_cast<const std::byte*> (page.data() + page.size()));
                               resource.mimeType = "text/html";
                               return resource;
                           })
                           .withUserScript (bridgeScript())
                           .withEventListener ("uiReady", [this] (const juce::var&) { readyAt = nowMs(); });
        webView = std::make_unique<OSWWebView> (options);
        addAndMakeVisible (*webView);
        setSize (HLRAudioProcessorEditor::defaultWidth, HLRAudioProcessorEditor::defaultHeight);
        // Navigating to the provider root makes the provider receive the root path, which the
        // check above accepts.
        webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    }
    void resized() override { webView->setBounds (getLocalBounds()); }

    double readyAt = 0.0;
    std::unique_ptr<OSWWebView> webView;
};

// Reads only what the trace gained since `from`.
struct TraceWatch
{
    // from is the trace's size at construction, so has() searches only text written afterwards; a
    // missing file starts at 0.
    TraceWatch() : file (HLRAudioProcessor::getLogDirectory().getChildFile ("ui_trace.log")), from (file.getSize()) {}

    bool has (const juce::String& text)
    {
        const auto size = file.getSize();
        // The tail is re-read only when the size has changed; seenSize starts at -1 so the first
        // call always reads it.
        if (size != seenSize)
        {
            seenSize = size;
            juce::FileInputStream in (file);
            in.setPosition (from);
            fresh = in.readEntireStreamAsString();
        }
        return fresh.contains (text);
    }

    juce::File file;
    juce::int64 from, seenSize = -1;
    juce::String fresh;
};

struct Timings
{
    std::vector<double> values;
    juce::String text() const
    {
        auto sorted = values;
        std::sort (sorted.begin(), sorted.end());
        // {30, 10, 20, 40} sorts to {10, 20, 30, 40}, so the median is 0.5 × (20 + 30) = 25; worst
        // is the largest, and first is the first opening, taken unsorted. values must not be
        // empty.
        const auto median = sorted.size() % 2 ? sorted[sorted.size() / 2] : 0.5 * (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]);
        return "median " + juce::String (juce::roundToInt (median)) + " ms, worst " + juce::String (juce::roundToInt (sorted.back()))
             + " ms, first " + juce::String (juce::roundToInt (values.front())) + " ms";
    }
};

void print (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}
} // namespace

TEST (EditorWebViewBench, OpensTheEditorAndMeasures)
{
    const char* openings = std::getenv ("HLR_EDITOR_BENCH");
    // Without HLR_EDITOR_BENCH the test returns at once and passes, so ordinary test runs skip the
    // bench.
    if (openings == nullptr)
        return;
    REQUIRE_DISPLAY();
    // At least two openings, because the final report reads hostAfterClose[1], the second close.
    const int n = juce::jmax (2, juce::String (openings).getIntValue());
    const int measureMs = 10000;

    HLRAudioProcessor p;
    Wake wake;
    idleFor (1000);
    // hostAlone and hostBefore are taken with no editor open, as the baselines the editor's
    // figures are compared with.
    const auto hostAlone = cpuOver (measureMs);
    const double hostBefore = pssMiB (getpid());

    Timings shownToReady, constructedToReady, shownToLoad, shownToServed, construction;
    Usage idle, idleCatStill, playing, memory;
    juce::String pageClock;
    std::vector<double> hostAfterClose;
    for (int i = 1; i <= n; ++i)
    {
        TraceWatch trace;
        const auto t0 = nowMs();
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto shown = nowMs();
        // t1 equals shown, so construction covers createEditorIfNeeded together with putting the
        // window on the desktop.
        const auto t1 = shown;
        // 0 means the marker is not seen yet; each is stamped at the first poll that finds it, so
        // it is only as exact as pumpUntil's polling.
        double loadAt = 0, servedAt = 0;
        ASSERT_TRUE (pumpUntil ([&] {
            if (loadAt == 0 && trace.has ("[PAGE] load #1"))
                loadAt = nowMs();
            if (servedAt == 0 && trace.has ("[ResourceRequest]"))
                servedAt = nowMs();
            return trace.has ("[UI READY]");
        }, pageTimeoutMs));
        const auto ready = nowMs();
        construction.values.push_back (t1 - t0);
        shownToReady.values.push_back (ready - shown);
        constructedToReady.values.push_back (ready - t0);
        shownToLoad.values.push_back (loadAt - shown);
        shownToServed.values.push_back (servedAt - shown);

        // Only the first opening measures page timing, memory, idle and playing CPU, probes and
        // the still cat; every opening contributes the timings and the host's memory after close.
        if (i == 1)
        {
            // The page's own clock, from the start of its navigation.
            juce::String pageTimes;
            dynamic_cast<HLRAudioProcessorEditor*> (editor.get())->getWebView()->evaluateJavascript (
                "(function(){var t=performance.getEntriesByType('navigation')[0];"
                "return 'response end '+Math.round(t.responseEnd)+' ms, DOM interactive '+Math.round(t.domInteractive)"
                "+' ms, DOMContentLoaded '+Math.round(t.domContentLoadedEventEnd)+' ms, load event '+Math.round(t.loadEventStart)+' ms';})()",
                [&pageTimes] (juce::WebBrowserComponent::EvaluationResult r) {
                    pageTimes = r.getResult() != nullptr ? r.getResult()->toString() : juce::String ("<no answer>");
                });
            pumpUntil ([&] { return pageTimes.isNotEmpty(); }, 5000);
            pageClock = pageTimes;
            idleFor (3000); // the first layout is over
            memory = pssNow();
            // Idle means nothing changing: the first opening's splash animates until it is gone.
            auto* webView = dynamic_cast<HLRAudioProcessorEditor*> (editor.get())->getWebView();
            bool splashOver = false;
            // Each poll asks the page again and idles 100 ms; a missing 'loading' element or one
            // with class 'off' counts as over, and the wait's outcome is not checked, so measuring
            // goes on after 15 s either way.
            pumpUntil ([&] {
                webView->evaluateJavascript ("(function(){ var l = document.getElementById('loading'); return !l || l.classList.contains('off'); })()",
                                             [&splashOver] (juce::WebBrowserComponent::EvaluationResult r) {
                                                 splashOver = r.getResult() != nullptr && r.getResult()->equals (true);
                                             });
                idleFor (100);
                return splashOver;
            }, 15000);
            idleFor (500);
            idle = cpuOver (measureMs);
            {
                // The meter lives only for this block, so its thread stops before the probes and
                // the still-cat measurement.
                PlayingMeter meter (p);
                playing = cpuOver (measureMs);
            }
            if (const char* probes = std::getenv ("HLR_EDITOR_BENCH_PROBES"))
                for (const auto& probe : juce::StringArray::fromTokens (probes, "|", ""))
                {
                    dynamic_cast<HLRAudioProcessorEditor*> (editor.get())->getWebView()->evaluateJavascript (probe, nullptr);
                    idleFor (1000);
                    print ("PROBE " + probe + ": " + cpuOver (5000).text ("%", 2));
                }
            // What the cat's walk and sprite frames cost.
            if (auto* panel = dynamic_cast<HLRAudioProcessorEditor*> (editor.get()))
                panel->getWebView()->evaluateJavascript ("window.buddy.idle(); window.buddy.fps(0); true", nullptr);
            idleFor (1000);
            idleCatStill = cpuOver (measureMs);
        }

        // The processor is told before the editor is destroyed, the same order OpenEditor::close
        // uses.
        p.editorBeingDeleted (editor.get());
        editor.reset();
        // Every descendant must exit within 5 s; the message lists any that remain.
        ASSERT_TRUE (waitForNoDescendants (5000)) << describe (descendants());
        idleFor (200);
        // Host memory after each close; the report compares the second close with the last to show
        // growth across openings.
        hostAfterClose.push_back (pssMiB (getpid()));
    }

    Timings blankReady;
    Usage blankIdle, blankMemory;
    for (int i = 1; i <= n; ++i)
    {
        auto window = std::make_unique<BlankWindow>();
        window->setTopLeftPosition (0, 0);
        window->addToDesktop (0);
        window->setVisible (true);
        const auto shown = nowMs();
        ASSERT_TRUE (pumpUntil ([&] { return window->readyAt > 0; }, pageTimeoutMs));
        blankReady.values.push_back (window->readyAt - shown);
        if (i == 1)
        {
            idleFor (3000);
            blankMemory = pssNow();
            blankIdle = cpuOver (measureMs);
        }
        window.reset();
        ASSERT_TRUE (waitForNoDescendants (5000)) << describe (descendants());
    }

    print ("Editor in a real window under Xvfb, " + juce::String (n) + " openings in one host process");
    print ("Time to ready (window shown -> \"[UI READY]\"):");
    print ("  panel:      " + shownToReady.text());
    print ("  blank page: " + blankReady.text() + "  (same helper, resource provider and bridge)");
    print ("  panel, where the time goes: editor made and put on screen (helper started, web view created) " + construction.text());
    print ("    shown -> page load allowed " + shownToLoad.text() + "; shown -> page requested " + shownToServed.text());
    print ("    constructor start -> \"[UI READY]\" " + constructedToReady.text());
    print ("    first opening, the page's own clock from its navigation start: " + pageClock);
    print ("CPU, % of one core: consumed CPU time (utime+stime from /proc/<pid>/stat) of the host and all its");
    print ("descendants over " + juce::String (measureMs / 1000) + " s, so other load on the machine does not count:");
    print ("  host alone, no editor:      " + hostAlone.text ("%", 2));
    print ("  panel idle:                 " + idle.text ("%", 2));
    print ("  panel, meter moving:        " + playing.text ("%", 2));
    print ("  panel idle, cat held still: " + idleCatStill.text ("%", 2));
    print ("  blank page idle:            " + blankIdle.text ("%", 2));
    print ("Memory, proportional set size (/proc/<pid>/smaps_rollup), one open editor 3 s after ready:");
    // Host growth is the host's PSS with the editor open minus hostBefore; editor total is every
    // process's PSS minus hostBefore, e.g. 400 − 150 = 250 MiB.
    print ("  panel:      " + memory.text ("MiB", 1) + "; host growth " + juce::String (memory.byRole["host"] - hostBefore, 1)
           + " MiB, so editor total " + juce::String (memory.total - hostBefore, 1) + " MiB");
    print ("  blank page: " + blankMemory.text ("MiB", 1) + "; editor total " + juce::String (blankMemory.total - hostBefore, 1) + " MiB");
    print ("  host before the first opening " + juce::String (hostBefore, 1) + " MiB, after close #2 "
           + juce::String (hostAfterClose[1], 1) + " MiB, after close #" + juce::String (n) + " "
           + juce::String (hostAfterClose.back(), 1) + " MiB");
}
