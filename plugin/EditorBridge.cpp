/*
 * Implements the editor's side of the page bridge. It holds the handlers for the events the
 * injected script sends, the full state push on uiReady, and recovery when the page's process
 * dies. A timer pushes host-side parameter changes and the output meter level to the page. The
 * handlers and the timer share lastSentValues, so a value the page set, or one already pushed, is
 * not sent back. heldMomentaries records pressed momentary buttons so they can be released when
 * the page goes away. The BPM path is host-only and is skipped in both directions.
 */
#include "EditorShared.h"

#include "PluginProcessor.h"

#include <cmath>

using namespace hlr::editor;

std::optional<float> HLRAudioProcessorEditor::getLastSentValue (const juce::String& path) const
{
    auto it = lastSentValues.find (path);
    if (it == lastSentValues.end())
        return std::nullopt;
    return it->second;
}

float HLRAudioProcessorEditor::plainValue (const juce::RangedAudioParameter& param) const
{
    // Converts the parameter's normalised value back to the plain range the page's controls use.
    return param.convertFrom0to1 (param.getValue());
}

void HLRAudioProcessorEditor::evaluate (const juce::String& script, juce::WebBrowserComponent::EvaluationCallback callback)
{
    // Without a callback no answer comes back from the page.
    if (webView != nullptr)
        webView->evaluateJavascript (script, std::move (callback));
    else if (pageSink != nullptr)
        pageSink (script, std::move (callback));
}

//==============================================================================
void HLRAudioProcessorEditor::handleUiParamChange (const juce::var& payload)
{
    try
    {
        const auto path = payload.getProperty ("path", juce::var()).toString();
        auto it = paramsByPath.find (path);
        // The BPM parameter is host-only, so the page may not set it even though it appears in
        // paramsByPath.
        if (it == paramsByPath.end() || path == HLRAudioProcessor::bpmPath)
        {
            trace ("[UI->DSP] ignored unknown/host-only path " + path);
            return;
        }

        // The page's JSON turns NaN and the infinities into null, so a null value is one of them.
        if (auto* object = payload.getDynamicObject(); object != nullptr && object->hasProperty ("value")
                                                        && object->getProperty ("value").isVoid())
            return;

        const double value = payload.getProperty ("value", 0.0);
        if (! std::isfinite (value))
            return;

        auto* param = it->second;
        param->beginChangeGesture();
        // convertTo0to1 maps the plain value into the parameter's normalised range; the begin and
        // end gesture calls bracket the change for the host.
        param->setValueNotifyingHost (param->convertTo0to1 ((float) value));
        param->endChangeGesture();

        // What the parameter made of it, so the timer does not echo the page's own change.
        lastSentValues[path] = plainValue (*param);

        if (hlrProcessor.isMomentary (path))
        {
            // Any value of 0.5 or above counts as pressed; lower values release the button.
            if (value >= 0.5)
                heldMomentaries.insert (path);
            else
                heldMomentaries.erase (path);
        }

        trace ("[UI->DSP] path=" + path + " value=" + fixed (value, 4));
    }
    catch (...)
    {
        trace ("[BRIDGE] exception in uiParamChange (ignored; state kept)");
    }
}

void HLRAudioProcessorEditor::handleUiJsError (const juce::var& payload)
{
    try
    {
        const auto message = payload.getProperty ("message", juce::var()).toString();
        const auto source = payload.getProperty ("source", juce::var()).toString();
        // Read as a number first: JUCE's own conversion of a number beyond int's range to int is
        // undefined, and the page may send any number.
        const double lineNumber = payload.getProperty ("line", 0);
        // Zero, negatives, fractions below 1 and values beyond int's range all become 0, which
        // drops the line number from the text; 12.7 becomes 12.
        const int line = lineNumber >= 1.0 && lineNumber < 2147483648.0 ? (int) lineNumber : 0;

        auto text = "[UI JS ERROR] " + message;
        if (source.isNotEmpty())
            text << " (" << source << (line > 0 ? ":" + juce::String (line) : juce::String()) << ")";
        trace (text);
    }
    catch (...)
    {
        trace ("[BRIDGE] exception in uiJsError (ignored; state kept)");
    }
}

void HLRAudioProcessorEditor::handleUiReady()
{
    try
    {
        const int n = uiReadyCount++;
        const int cap = uiReadyCap + pageRecoveries;
        // The cap grows by one with each page reload, so every reloaded page gets its own uiReady;
        // n + 1 in the log is the ordinal of this call.
        if (n >= cap)
        {
            if (! uiReadyGuardLogged)
            {
                uiReadyGuardLogged = true;
                trace ("[LOOP GUARD] uiReady #" + juce::String (n + 1) + " ignored (cap " + juce::String (cap)
                       + "); the panel keeps what it has");
            }
            return;
        }

        uiReadySeen = true;

        // Only this editor's first uiReady decides the splash, and the shared flag lets only the
        // first editor in the process play it, because exchange returns false only to its first
        // caller.
        if (n == 0)
            playSplash = ! splashShownThisProcess().exchange (true);

        if (! playSplash && hasPage())
            evaluate ("if (typeof window.setSplash === 'function') window.setSplash(false);");

        // Pushes every value and records it, so the timer's next pass finds nothing changed and
        // sends nothing twice.
        for (const auto& [path, param] : paramsByPath)
        {
            if (path == HLRAudioProcessor::bpmPath)
                continue;
            const float v = plainValue (*param);
            pushParamToUI (path, v);
            lastSentValues[path] = v;
        }

        if (hasPage())
        {
            evaluate ("if (typeof window.setBuildInfo === 'function') window.setBuildInfo(" + jsonString (buildText()) + ");");

            // The SafePointer lets the callback return early if the editor was deleted before the
            // page answered.
            evaluate (probeScript, [safeThis = juce::Component::SafePointer<HLRAudioProcessorEditor> (this)] (
                                       juce::WebBrowserComponent::EvaluationResult result) {
                if (safeThis == nullptr)
                    return;
                if (const auto* value = result.getResult())
                    safeThis->trace ("[PROBE] data-param controls in the mounted page: " + value->toString());
            });
        }

        trace ("[UI READY] full state sync sent (" + juce::String ((int) paramsByPath.size() - 1)
               + " params; BPM host-only), build info " + buildText()
               + (playSplash ? ", splash plays (first open)" : ", splash skipped (setSplash false)"));
    }
    catch (...)
    {
        trace ("[BRIDGE] exception in uiReady (ignored; state kept)");
    }
}

// A button the page holds down must not stay engaged once that page is gone: it can no longer
// send the release.
void HLRAudioProcessorEditor::releaseHeldMomentaries()
{
    for (const auto& path : heldMomentaries)
    {
        auto it = paramsByPath.find (path);
        if (it == paramsByPath.end())
            continue;
        it->second->beginChangeGesture();
        it->second->setValueNotifyingHost (0.0f);
        it->second->endChangeGesture();
    }
    heldMomentaries.clear();
}

void HLRAudioProcessorEditor::handlePageProcessGone (const juce::String& reason)
{
    if (webView == nullptr)
        return;

    releaseHeldMomentaries();

    // After pageRecoveryCap reloads, the notice replaces the panel instead of another reload.
    if (pageRecoveries >= pageRecoveryCap)
    {
        trace ("[WEBVIEW] " + reason + "; not reloaded (" + juce::String (pageRecoveryCap) + " reloads already)");
        showWebViewProblem (reason + ", again, after " + juce::String (pageRecoveryCap) + " reloads");
        return;
    }

    // Counting the reload also raises the uiReady cap in handleUiReady by one for the new page.
    ++pageRecoveries;
    trace ("[WEBVIEW] " + reason + "; reloading the page");
    // The new page starts from its defaults: the next uiReady syncs every control and the
    // meter's level is sent again on the next tick.
    lastLevelSent = -1.0f;
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

void HLRAudioProcessorEditor::showWebViewProblem (const juce::String& reason)
{
    releaseHeldMomentaries();
    trace ("[WEBVIEW] the panel cannot be shown: " + reason);
    notice.setMessage ("The panel cannot be shown: " + reason + ".\n\nThe plug-in keeps working; "
                       "close and reopen this window to try again. Details are in " +
                       HLRAudioProcessor::getLogDirectory().getChildFile ("ui_trace.log").getFullPathName() + ".");
    if (webView != nullptr)
        webView->setVisible (false);
    notice.setVisible (true);
}

void HLRAudioProcessorEditor::pushParamToUI (const juce::String& path, float value)
{
    if (hasPage())
        evaluate ("window.setParam(" + jsonString (path) + ", " + fixed (value, 6) + ");");
}

void HLRAudioProcessorEditor::timerCallback()
{
    if (webView != nullptr)
        webView->followShowing();

    if (! uiReadySeen || ! hasPage())
        return;

    for (const auto& [path, param] : paramsByPath)
    {
        if (path == HLRAudioProcessor::bpmPath)
            continue;
        const float v = plainValue (*param);
        auto sent = lastSentValues.find (path);
        // Only changes larger than echoTolerance are sent, so small float differences after the
        // round trip through the parameter cause no resends.
        if (sent == lastSentValues.end() || std::abs (sent->second - v) > echoTolerance)
        {
            pushParamToUI (path, v);
            lastSentValues[path] = v;
            trace ("[DSP->UI] path=" + path + " value=" + fixed (v, 4));
        }
    }

    // exchange reads the peak and clears it to 0 in one step, so each tick sees only what was
    // stored since the previous tick.
    const float raw = hlrProcessor.getOutputPeak().exchange (0.0f);
    const float peak = raw > 0.0f ? juce::jmin (1.0f, raw) : 0.0f; // NaN counts as silence
    // The meter falls by the factor meterDecayPerTick on each tick unless a new peak is higher.
    // After a reload the decay starts from 0, because jmax lifts -1 to 0. For example, with a last
    // level of 0.8, a peak of 0.3 and decay d, candidate is max (0.8 d, 0.3).
    const float candidate = juce::jmax (juce::jmax (lastLevelSent, 0.0f) * meterDecayPerTick, peak);
    // Small moves are not sent, which limits script calls; after a reload the candidate is
    // compared against -1, so it differs by at least 1.
    if (std::abs (candidate - lastLevelSent) > meterThreshold)
    {
        lastLevelSent = candidate;
        evaluate ("if (typeof window.setLevel === 'function') window.setLevel(" + fixed (candidate, 4) + ");");
    }
}
