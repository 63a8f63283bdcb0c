// The editor's page bridge without a display: native event handlers, state sync, echo, meter,
// splash decision, release on close and the trace lines they write.
#include "BuildInfo.h"
#include "EditorTestSupport.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace editortest;

namespace
{
// Separator placed between the build fields. buildText is what the "[UI READY]" trace line must
// carry before its splash clause.
const juce::String middleDot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
// Joins version, DSP code and stamp in that order. Any change to how the editor formats its build
// text has to be made here as well, or the uiReady trace comparison fails.
const juce::String buildText = juce::String ("v") + hlr::build::version + middleDot + "DSP " + hlr::build::dspCode + middleDot
                             + "build " + hlr::build::stamp;
// The same text as a JSON literal in a script: ASCII, with the middle dots escaped.
const juce::String buildTextLiteral = juce::String ("\"v") + hlr::build::version + " \\u00b7 DSP " + hlr::build::dspCode
                                    + " \\u00b7 build " + hlr::build::stamp + "\"";

// Selects the setParam scripts for one path. The closing quote, comma and space in the prefix stop
// a path from matching a longer one that starts with it: the Stretch scripts do not catch
// "...Stretch_On\", ...".
juce::StringArray scriptsFor (const juce::StringArray& scripts, const juce::String& path)
{
    return startingWith (scripts, "window.setParam(\"" + path + "\", ");
}

// Returns the argument text of each guarded setLevel call. For example
// "...window.setLevel(0.8500);" yields "0.8500". Scripts without the typeof guard are not counted.
juce::StringArray levelsIn (const juce::StringArray& scripts)
{
    const juce::String head ("if (typeof window.setLevel === 'function') window.setLevel(");
    juce::StringArray levels;
    for (const auto& s : startingWith (scripts, head))
        levels.add (s.fromFirstOccurrenceOf (head, false, false).upToFirstOccurrenceOf (");", false, false));
    return levels;
}

// Keeps the process-wide splash flag as it was around one test.
struct SplashFlagScope
{
    // Reads the flag before overwriting it, so the destructor can put back whatever earlier tests
    // left. Tests that depend on which editor comes first pass false, so they start as if no
    // splash has played yet.
    explicit SplashFlagScope (bool value) : saved (HLRAudioProcessorEditor::splashShownThisProcess().load())
    {
        HLRAudioProcessorEditor::splashShownThisProcess() = value;
    }
    ~SplashFlagScope() { HLRAudioProcessorEditor::splashShownThisProcess() = saved; }
    // The flag's value before this scope, restored on destruction.
    bool saved;
};
} // namespace

TEST (EditorBridge, ConstructionWritesHeaderAndConstructedLineWithTheProcessorTag)
{
    HLRAudioProcessor p;
    TraceTail tail;
    HeadlessEditor ed (p);

    // The tag is the last six lowercase hex digits of the processor's address. The editor's trace
    // prefix is expected to embed exactly this.
    auto tag = juce::String::toHexString ((juce::pointer_sized_int) &p).toLowerCase().getLastCharacters (6);
    EXPECT_EQ (ed->getTracePrefix(), "[ed " + tag + "] ");

    const auto lines = tail.lines();
    // Three header lines (stars, title, start time) come before the editor's own constructed line.
    ASSERT_GE (lines.size(), 4);
    EXPECT_EQ (lines[0], juce::String::repeatedString ("*", 58));
    EXPECT_EQ (lines[1], "Hollowmere Loop Reviver UI<->DSP trace");
    EXPECT_TRUE (lines[2].startsWith ("Log started: "));
    EXPECT_TRUE (lines[3].matchesWildcard (ed->getTracePrefix()
                                               + "[EDITOR] constructed; WebView2 runtime n/a (not Windows); primary display scale ?.??; build "
                                                   + hlr::build::version + "-" + hlr::build::stamp,
                                           false))
        << lines[3];
    // Size the editor must open at, without a display.
    EXPECT_EQ (ed->getWidth(), 1376);
    EXPECT_EQ (ed->getHeight(), 768);
}

TEST (EditorBridge, ParamChangeRefusesUnknownHostOnlyMissingAndNonFiniteInput)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    setPlain (p, pathOf ("BPM"), 97.0f);
    setPlain (p, pathOf ("Volume"), 0.5f);
    const auto bpmBefore = paramByID (p, pathOf ("BPM"))->getValue();
    const auto volumeBefore = paramByID (p, pathOf ("Volume"))->getValue();
    HostSide volumeHost (*paramByID (p, pathOf ("Volume")));

    struct Case
    {
        juce::var payload;
        juce::String expectedLine; // empty: nothing traced
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An unknown path and the host-only BPM path are refused with the same line naming the path. A
    // missing path or a non-object payload gives that line with an empty path. NaN, the infinities
    // and a void value on a known path are dropped without any trace.
    const std::vector<Case> cases {
        { payload ({ { "path", "/HollowmereLoopReviver/Nope" }, { "value", 1.0 } }), "[UI->DSP] ignored unknown/host-only path /HollowmereLoopReviver/Nope" },
        { payload ({ { "path", pathOf ("BPM") }, { "value", 150.0 } }), "[UI->DSP] ignored unknown/host-only path /HollowmereLoopReviver/BPM" },
        { payload ({ { "value", 1.0 } }), "[UI->DSP] ignored unknown/host-only path " },
        { juce::var ("not an object"), "[UI->DSP] ignored unknown/host-only path " },
        { payload ({ { "path", pathOf ("Volume") }, { "value", nan } }), {} },
        { payload ({ { "path", pathOf ("Volume") }, { "value", inf } }), {} },
        { payload ({ { "path", pathOf ("Volume") }, { "value", -inf } }), {} },
        // What JSON makes of NaN and the infinities on the way from the page.
        { payload ({ { "path", pathOf ("Volume") }, { "value", juce::var() } }), {} },
    };

    // A fresh TraceTail per case keeps one case's lines out of the next case's check.
    for (const auto& c : cases)
    {
        TraceTail tail;
        ed->handleUiParamChange (c.payload);
        // Only lines carrying this editor's prefix count, so trace output from elsewhere cannot
        // break the comparison.
        const auto lines = tail.linesOf (ed->getTracePrefix());
        if (c.expectedLine.isEmpty())
            EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("|");
        else
            EXPECT_EQ (lines, juce::StringArray (c.expectedLine));
    }

    // After every refused case, neither parameter has moved and the host saw no gesture on Volume.
    // No last-sent value exists for BPM, so the refusal happened before anything was recorded.
    EXPECT_EQ (paramByID (p, pathOf ("BPM"))->getValue(), bpmBefore);
    EXPECT_EQ (paramByID (p, pathOf ("Volume"))->getValue(), volumeBefore);
    EXPECT_TRUE (volumeHost.events.isEmpty());
    EXPECT_FALSE (ed->getLastSentValue (pathOf ("BPM")).has_value());
}

TEST (EditorBridge, ParamChangeIsOneHostGestureAndIsNotEchoedBack)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    // Ready, one timer tick and takeScripts flush the initial sync and first echo. After that, any
    // script seen was caused by the change below.
    ed->handleUiReady();
    ed->timerCallback();
    ed.takeScripts();

    auto* gain = paramByID (p, pathOf ("Input_Gain"));
    HostSide host (*gain);
    TraceTail tail;
    // 6.25 dB is sent as a plain value. The host receives its normalised form.
    ed->handleUiParamChange (payload ({ { "path", pathOf ("Input_Gain") }, { "value", 6.25 } }));

    // Exactly one begin, value, end sequence, with the normalised value written to four decimals.
    EXPECT_EQ (host.events, strings ({ "begin", "value " + juce::String (gain->convertTo0to1 (6.25f), 4), "end" }));
    EXPECT_NEAR (gain->convertFrom0to1 (gain->getValue()), 6.25f, 1e-5f);
    // The trace shows the plain value the page sent, not the normalised one.
    EXPECT_EQ (tail.linesOf (ed->getTracePrefix()), juce::StringArray ("[UI->DSP] path=/HollowmereLoopReviver/Input_Gain value=6.2500"));

    // The page's own change is not sent back to it.
    ed->timerCallback();
    // The value just taken from the page counts as already known to it, so the next tick sends no
    // setParam for Input_Gain.
    EXPECT_TRUE (scriptsFor (ed.takeScripts(), pathOf ("Input_Gain")).isEmpty());
    EXPECT_TRUE (startingWith (tail.linesOf (ed->getTracePrefix()), "[DSP->UI]").isEmpty());
}

TEST (EditorBridge, QuantisedValueIsRecordedAsTheParameterHoldsItAndNotPushed)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    ed->handleUiReady();
    ed.takeScripts();

    TraceTail tail;
    // 2.4 is not a value Repitch can hold. The assertions below show it is stored as 2.0.
    ed->handleUiParamChange (payload ({ { "path", pathOf ("Repitch") }, { "value", 2.4 } }));

    auto* repitch = paramByID (p, pathOf ("Repitch"));
    EXPECT_FLOAT_EQ (repitch->convertFrom0to1 (repitch->getValue()), 2.0f);
    // The last-sent record holds 2.0, the stored value, rather than 2.4. Because the parameter
    // then equals what was recorded, the next tick finds no difference and pushes nothing back.
    ASSERT_TRUE (ed->getLastSentValue (pathOf ("Repitch")).has_value());
    EXPECT_FLOAT_EQ (*ed->getLastSentValue (pathOf ("Repitch")), 2.0f);
    // The trace keeps the value as the page sent it.
    EXPECT_TRUE (tail.contains (ed->getTracePrefix(), "[UI->DSP] path=/HollowmereLoopReviver/Repitch value=2.4000"));

    // Any push here would show up as a setParam script for Repitch.
    ed->timerCallback();
    EXPECT_TRUE (scriptsFor (ed.takeScripts(), pathOf ("Repitch")).isEmpty());
}

TEST (EditorBridge, MomentaryPressAndReleaseAreTwoGesturesAndLeaveNothingHeld)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    auto* stop = paramByID (p, pathOf ("Tape_Stop"));
    HostSide host (*stop);
    TraceTail tail;

    // A value of 1 marks the momentary as held; the 0 that follows clears it. Each one is its own
    // begin, value, end on the host side.
    ed->handleUiParamChange (payload ({ { "path", pathOf ("Tape_Stop") }, { "value", 1 } }));
    EXPECT_EQ (ed->getHeldMomentaries(), std::set<juce::String> { pathOf ("Tape_Stop") });
    ed->handleUiParamChange (payload ({ { "path", pathOf ("Tape_Stop") }, { "value", 0 } }));

    EXPECT_EQ (host.events, strings ({ "begin", "value 1.0000", "end", "begin", "value 0.0000", "end" }));
    EXPECT_TRUE (ed->getHeldMomentaries().empty());
    EXPECT_EQ (tail.linesOf (ed->getTracePrefix()),
               strings ({ "[UI->DSP] path=/HollowmereLoopReviver/Tape_Stop value=1.0000",
                                    "[UI->DSP] path=/HollowmereLoopReviver/Tape_Stop value=0.0000" }));
}

TEST (EditorBridge, ClosingReleasesHeldMomentariesInsideGestures)
{
    HLRAudioProcessor p;
    auto* stop = paramByID (p, pathOf ("Tape_Stop"));
    auto* stretch = paramByID (p, pathOf ("Stretch_On"));
    juce::StringArray order;
    // Records value changes (one decimal) and gesture starts and ends into one shared list, in
    // arrival order across both parameters.
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        juce::String name;
        juce::StringArray* order;
        void parameterValueChanged (int, float v) override { order->add (name + " " + juce::String (v, 1)); }
        void parameterGestureChanged (int, bool starting) override { order->add (name + (starting ? " begin" : " end")); }
    } watchStop, watchStretch;
    watchStop.name = "stop";
    watchStop.order = &order;
    watchStretch.name = "stretch";
    watchStretch.order = &order;

    {
        // The editor lives only inside this block; its destruction at the closing brace is what is
        // being observed.
        HeadlessEditor ed (p);
        ed->handleUiParamChange (payload ({ { "path", pathOf ("Tape_Stop") }, { "value", 1 } }));
        ed->handleUiParamChange (payload ({ { "path", pathOf ("Stretch_On") }, { "value", 1 } }));
        // Listeners are attached after both presses, so the list holds only what the editor does
        // as it is destroyed.
        stop->addListener (&watchStop);
        stretch->addListener (&watchStretch);
    }
    // Detached after the editor is gone, so nothing later adds to the recorded order.
    stop->removeListener (&watchStop);
    stretch->removeListener (&watchStretch);

    // Both momentaries end at 0 even though the page never released them.
    EXPECT_EQ (stop->getValue(), 0.0f);
    EXPECT_EQ (stretch->getValue(), 0.0f);
    // Sorted by path: Stretch_On before Tape_Stop.
    EXPECT_EQ (order, strings ({ "stretch begin", "stretch 0.0", "stretch end", "stop begin", "stop 0.0", "stop end" }));
}

TEST (EditorBridge, ExceptionsInHandlersAreTracedAndStateIsKept)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    auto* volume = paramByID (p, pathOf ("Volume"));
    // Throws from every value change, so setValueNotifyingHost throws while inside the change
    // handler.
    struct Thrower : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { throw std::runtime_error ("listener"); }
        void parameterGestureChanged (int, bool) override {}
    } thrower;
    volume->addListener (&thrower);

    TraceTail tail;
    // The listener's exception should be caught in the handler, traced once, and leave no held
    // state behind.
    ed->handleUiParamChange (payload ({ { "path", pathOf ("Volume") }, { "value", 0.25 } }));
    volume->removeListener (&thrower);

    // throwOnScript makes the harness's script evaluation throw, so handleUiReady fails partway
    // through its sync.
    ed.throwOnScript = true;
    ed->handleUiReady();
    ed.throwOnScript = false;

    EXPECT_EQ (tail.linesOf (ed->getTracePrefix()),
               strings ({ "[BRIDGE] exception in uiParamChange (ignored; state kept)",
                                    "[BRIDGE] exception in uiReady (ignored; state kept)" }));
    // Volume is not a momentary, and the failed change must not have left anything registered as
    // held.
    EXPECT_TRUE (ed->getHeldMomentaries().empty());
}

// A page that dies can no longer release what it holds: the editor releases it.
TEST (EditorBridge, AHeldButtonIsReleasedWhenThePageCannotBeShown)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    auto* stop = paramByID (p, pathOf ("Tape_Stop"));
    HostSide host (*stop);

    ed->handleUiParamChange (payload ({ { "path", pathOf ("Tape_Stop") }, { "value", 1 } }));
    // Reporting the problem releases each held momentary in a gesture of its own, after the
    // press's gesture.
    ed->showWebViewProblem ("the web helper ended");

    EXPECT_EQ (host.events, strings ({ "begin", "value 1.0000", "end", "begin", "value 0.0000", "end" }));
    EXPECT_TRUE (ed->getHeldMomentaries().empty());
    EXPECT_EQ (stop->getValue(), 0.0f);
}

TEST (EditorBridge, JsErrorLinesCarrySourceAndLineOnlyWhenGiven)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    // Source appears in parentheses only when non-empty, and ":line" only when the line is
    // non-zero. An empty payload still gives the bare error prefix.
    struct Case
    {
        juce::var payload;
        juce::String line;
    };
    const std::vector<Case> cases {
        { payload ({ { "message", "boom" }, { "source", "" }, { "line", 0 } }), "[UI JS ERROR] boom" },
        { payload ({ { "message", "boom" }, { "source", "app.js" }, { "line", 0 } }), "[UI JS ERROR] boom (app.js)" },
        { payload ({ { "message", "boom" }, { "source", "app.js" }, { "line", 12 } }), "[UI JS ERROR] boom (app.js:12)" },
        { payload ({ { "message", "Unhandled promise rejection: Error: x" }, { "source", "" }, { "line", 0 } }),
          "[UI JS ERROR] Unhandled promise rejection: Error: x" },
        { payload ({}), "[UI JS ERROR] " },
    };
    for (const auto& c : cases)
    {
        TraceTail tail;
        ed->handleUiJsError (c.payload);
        EXPECT_EQ (tail.linesOf (ed->getTracePrefix()), juce::StringArray (c.line));
    }
}

TEST (EditorBridge, UiReadySyncsEveryValueButBpmThenBuildInfoAndProbe)
{
    // False means no editor in this process has played the splash yet, so this one should play it.
    SplashFlagScope splash (false);
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    setPlain (p, pathOf ("Input_Gain"), -3.5f);

    // Before uiReady the timer sends nothing at all, not even the meter level.
    ed->timerCallback(); // idle before the page has announced itself
    EXPECT_TRUE (ed.scripts.isEmpty());

    TraceTail tail;
    ed->handleUiReady();
    const auto scripts = ed.takeScripts();

    // 29 setParam scripts: every parameter except BPM, which the host alone controls.
    EXPECT_EQ (startingWith (scripts, "window.setParam(").size(), 29);
    EXPECT_TRUE (scriptsFor (scripts, pathOf ("BPM")).isEmpty());
    // Plain value with six decimals. The other parameters each get exactly one script, as Volume
    // shows.
    EXPECT_EQ (scriptsFor (scripts, pathOf ("Input_Gain")),
               juce::StringArray ("window.setParam(\"/HollowmereLoopReviver/Input_Gain\", -3.500000);"));
    EXPECT_EQ (scriptsFor (scripts, pathOf ("Volume")).size(), 1);
    EXPECT_TRUE (scripts.contains ("if (typeof window.setBuildInfo === 'function') window.setBuildInfo(" + buildTextLiteral + ");"));
    // A single probe script counts the page's data-param elements. Its answer comes back through
    // the one callback recorded below.
    EXPECT_TRUE (startingWith (scripts, "(function(){var e=document.querySelectorAll('[data-param]')").size() == 1);
    EXPECT_FALSE (scripts.contains ("if (typeof window.setSplash === 'function') window.setSplash(false);"));
    // The probe is the only evaluation that registers a callback.
    ASSERT_EQ (ed.callbacks.size(), 1u);

    EXPECT_EQ (tail.linesOf (ed->getTracePrefix()),
               juce::StringArray ("[UI READY] full state sync sent (29 params; BPM host-only), build info " + buildText
                                  + ", splash plays (first open)"));

    // The probe's answer arrives later; errors are dropped.
    ed.callbacks[0] (juce::WebBrowserComponent::EvaluationResult (juce::var ("29 unique / 29 elements")));
    // An error result adds nothing to the trace, so only the successful answer's PROBE line
    // remains.
    ed.callbacks[0] (juce::WebBrowserComponent::EvaluationResult (
        juce::WebBrowserComponent::EvaluationResult::Error { juce::WebBrowserComponent::EvaluationResult::Error::Type::javascriptException, "x" }));
    EXPECT_EQ (startingWith (tail.linesOf (ed->getTracePrefix()), "[PROBE]"),
               juce::StringArray ("[PROBE] data-param controls in the mounted page: 29 unique / 29 elements"));

    // A late answer for a closed editor is dropped too.
    auto late = ed.callbacks[0];
    // Destroying the editor before calling the copied callback checks that a late answer is
    // dropped rather than traced.
    ed.editor.reset();
    late (juce::WebBrowserComponent::EvaluationResult (juce::var ("late")));
    EXPECT_FALSE (tail.lines().joinIntoString ("\n").contains ("late"));
}

TEST (EditorBridge, SplashPlaysOnlyForTheFirstEditorInTheProcessAndUiReadyIsCapped)
{
    SplashFlagScope splash (false);
    const juce::String skip ("if (typeof window.setSplash === 'function') window.setSplash(false);");
    HLRAudioProcessor p1, p2;
    HeadlessEditor first (p1);
    HeadlessEditor second (p2);
    TraceTail tail;

    // First editor in the process: the splash plays and no setSplash(false) is sent.
    first->handleUiReady();
    EXPECT_TRUE (first->getPlaySplash());
    EXPECT_FALSE (first.takeScripts().contains (skip));

    second->handleUiReady();
    EXPECT_FALSE (second->getPlaySplash());
    // The second editor's sync opens with setSplash(false), and its trace ends with the skip
    // clause.
    EXPECT_EQ (second.takeScripts()[0], skip);
    EXPECT_TRUE (startingWith (tail.linesOf (second->getTracePrefix()), "[UI READY]")[0].endsWith (", splash skipped (setSplash false)"));

    // Reloads of the first editor keep playing the splash; a third editor of the first instance skips it.
    first->handleUiReady();
    first->handleUiReady();
    EXPECT_FALSE (first.takeScripts().contains (skip));
    // Opening a new editor on the first processor does not bring the splash back.
    HeadlessEditor third (p1);
    third->handleUiReady();
    EXPECT_FALSE (third->getPlaySplash());

    // Fourth and fifth uiReady of one editor: one loop-guard line, nothing sent, nothing changed.
    setPlain (p1, pathOf ("Volume"), 0.3f);
    // A fresh tail, so only the loop-guard output of the next two calls is counted.
    TraceTail capped;
    first->handleUiReady();
    // The fifth call is counted but writes no second guard line. Volume's move to 0.3 is not sent
    // either.
    first->handleUiReady();
    EXPECT_TRUE (first.takeScripts().isEmpty());
    EXPECT_EQ (capped.linesOf (first->getTracePrefix()),
               juce::StringArray ("[LOOP GUARD] uiReady #4 ignored (cap 3); the panel keeps what it has"));
    // The counter keeps rising past the cap, and the splash decision stays as it was.
    EXPECT_EQ (first->getUiReadyCount(), 5);
    EXPECT_TRUE (first->getPlaySplash());
}

TEST (EditorBridge, TimerEchoesHostChangesAboveTheToleranceOncePerTick)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    ed->handleUiReady();
    ed->timerCallback();
    ed.takeScripts();
    auto* stretch = paramByID (p, pathOf ("Stretch"));

    TraceTail tail;
    setPlain (p, pathOf ("Stretch"), 2.5f);
    // The first tick echoes the host's 2.5. The second finds the value unchanged since the last
    // send and writes nothing.
    ed->timerCallback();
    ed->timerCallback(); // nothing moved since
    EXPECT_EQ (scriptsFor (ed.takeScripts(), pathOf ("Stretch")),
               juce::StringArray ("window.setParam(\"/HollowmereLoopReviver/Stretch\", 2.500000);"));
    EXPECT_EQ (tail.linesOf (ed->getTracePrefix()), juce::StringArray ("[DSP->UI] path=/HollowmereLoopReviver/Stretch value=2.5000"));

    // A change within 1e-6 is not sent; the next real one is.
    const auto plain = stretch->convertFrom0to1 (stretch->getValue());
    // A 4e-7 shift is below the 1e-6 tolerance, so it does not count as a change to send.
    stretch->setValueNotifyingHost (stretch->convertTo0to1 (plain + 4e-7f));
    ed->timerCallback();
    EXPECT_TRUE (scriptsFor (ed.takeScripts(), pathOf ("Stretch")).isEmpty());
    // Moving to 0.5 is well outside the tolerance, so exactly one script follows.
    setPlain (p, pathOf ("Stretch"), 0.5f);
    ed->timerCallback();
    EXPECT_EQ (scriptsFor (ed.takeScripts(), pathOf ("Stretch")).size(), 1);

    // BPM is never pushed, however much it moves.
    setPlain (p, pathOf ("BPM"), 61.0f);
    // BPM moved on the host, yet no setParam for it appears.
    ed->timerCallback();
    EXPECT_TRUE (scriptsFor (ed.takeScripts(), pathOf ("BPM")).isEmpty());
}

TEST (EditorBridge, MeterJumpsToPeaksAndDecaysInTwentyEightUpdates)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    ed->handleUiReady();
    ed.takeScripts();

    // The first tick always sends, silence included.
    ed->timerCallback();
    // Silence is sent too, written as "0.0000".
    EXPECT_EQ (levelsIn (ed.takeScripts()), juce::StringArray ("0.0000"));

    // The timer takes the stored peak and resets it to 0, as the check after the loop shows.
    p.getOutputPeak().store (1.0f);
    juce::StringArray sent;
    // Each tick multiplies the shown level by 0.85: 1, 0.85, 0.7225, 0.614125 ("0.6141"). The 28th
    // send is 0.85^27 ≈ 0.0124, and the remaining ticks of the 60 send nothing.
    for (int tick = 0; tick < 60; ++tick)
    {
        ed->timerCallback();
        sent.addArray (levelsIn (ed.takeScripts()));
    }
    EXPECT_EQ (p.getOutputPeak().load(), 0.0f);
    ASSERT_EQ (sent.size(), 28) << sent.joinIntoString (" ");
    EXPECT_EQ (sent[0], "1.0000");
    EXPECT_EQ (sent[1], "0.8500");
    EXPECT_EQ (sent[2], "0.7225");
    EXPECT_EQ (sent[3], "0.6141");
    EXPECT_EQ (sent[27], "0.0124");

    // Peaks above full scale and below zero are clamped; a smaller peak does not cut the decay short.
    p.getOutputPeak().store (3.0f);
    ed->timerCallback();
    p.getOutputPeak().store (0.5f);
    ed->timerCallback();
    EXPECT_EQ (levelsIn (ed.takeScripts()), strings ({ "1.0000", "0.8500" }));
    // The negative peak does not interrupt the decay either: the next value is 0.85 × 0.85 =
    // 0.7225.
    p.getOutputPeak().store (-2.0f);
    ed->timerCallback();
    EXPECT_EQ (levelsIn (ed.takeScripts()), juce::StringArray ("0.7225"));
}
