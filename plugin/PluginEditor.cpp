#include "PluginEditor.h"

#include "BridgeScript.h"
#include "BuildInfo.h"
#include "HLR_BinaryData.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>

namespace
{
const juce::String pathRoot ("/HollowmereLoopReviver/");
const juce::String bpmPath = pathRoot + "BPM";

constexpr int pageLoadCap = 3;
constexpr int uiReadyCap = 3;
// Page process crashes answered with a reload; each allows one more load and uiReady.
constexpr int pageRecoveryCap = 3;
constexpr int tickPeriodMs = 33;
constexpr double aspect = (double) HLRAudioProcessorEditor::faceplateWidth / (double) HLRAudioProcessorEditor::faceplateHeight;
constexpr juce::uint32 stormWindowMs = 2000;
constexpr int stormResizeLimit = 50;
constexpr float echoTolerance = 0.000001f;
constexpr float meterDecayPerTick = 0.85f;
constexpr float meterThreshold = 0.002f;

const char* const probeScript =
    "(function(){var e=document.querySelectorAll('[data-param]'),s=new Set();"
    "e.forEach(function(x){s.add(x.getAttribute('data-param'));});"
    "return s.size+' unique / '+e.length+' elements';})()";

// Fixed-point text with exactly `decimals` decimals, as the page and the trace expect.
juce::String fixed (double value, int decimals)
{
    value += 0.0; // turns -0.0 into 0.0: no "-0.0000" for a zero
    char buffer[400];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
    return buffer;
}

// ASCII only, non-ASCII as \u escapes: JUCE 8.0.6's Linux backend frames its messages to the web
// helper by character count instead of byte count, so a script holding the build text's middle
// dots as UTF-8 would arrive cut short and be dropped.
juce::String jsonString (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text), juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
}
} // namespace

//==============================================================================
HLRAudioProcessorEditor::HLRAudioProcessorEditor (HLRAudioProcessor& p)
    : AudioProcessorEditor (p), hlrProcessor (p)
{
    build();
}

HLRAudioProcessorEditor::HLRAudioProcessorEditor (HLRAudioProcessor& p, PageScriptSink pageForTests)
    : AudioProcessorEditor (p), hlrProcessor (p), pageSink (std::move (pageForTests))
{
    jassert (pageSink != nullptr);
    build();
}

void HLRAudioProcessorEditor::build()
{
    for (auto* parameter : hlrProcessor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            paramsByPath[ranged->getParameterID()] = ranged;

    traceLog = std::make_unique<juce::FileLogger> (HLRAudioProcessor::getLogDirectory().getChildFile ("ui_trace.log"),
                                                   "Hollowmere Loop Reviver UI<->DSP trace", 131072);

    // Editors of one processor share the tag; editors of different instances are told apart by it.
    tracePrefix = "[ed " + juce::String::toHexString ((juce::pointer_sized_int) &hlrProcessor).toLowerCase().getLastCharacters (6) + "] ";

    double scale = 1.0;
    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = primary->scale;
    trace ("[EDITOR] constructed; WebView2 runtime n/a (not Windows); primary display scale " + fixed (scale, 2)
           + "; build " + hlr::build::version + "-" + hlr::build::stamp);

    addChildComponent (notice);

    sizeConstrainer.setSizeLimits (faceplateWidth / 8, faceplateHeight / 8, faceplateWidth, faceplateHeight);
    sizeConstrainer.targetAspect = aspect;
    sizeConstrainer.onResizeEnd = [this] { correctionPending = false; };
    setResizable (true, true);
    setConstrainer (&sizeConstrainer);
    setSize (defaultWidth, defaultHeight);

    startTimer (tickPeriodMs);
}

void HLRAudioProcessorEditor::parentHierarchyChanged()
{
    // The web view starts a helper process: only once the editor is on a screen. An editor that is
    // made only to be asked about (as JUCE's LV2 build step does, with or without a display) never
    // starts one.
    if (webView != nullptr || pageSink != nullptr || getPeer() == nullptr)
        return;

    webView = std::make_unique<OSWWebView> (createWebOptions());
    webView->onExternalLink = [this] (const juce::String& url) { trace ("[LINK] opened in system browser: " + url); };
    webView->pageLoadGuard = [this] (const juce::String& url) { return allowPageLoad (url); };
    webView->onPageProcessGone = [this] (const juce::String& reason) { handlePageProcessGone (reason); };
    webView->onEngineUnavailable = [this] (const juce::String& reason) { showWebViewProblem (reason); };
    addAndMakeVisible (*webView);
    lastWebViewBounds = getLocalBounds();
    webView->setBounds (lastWebViewBounds);
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

HLRAudioProcessorEditor::~HLRAudioProcessorEditor()
{
    stopTimer();

    // A button the page still holds down must not stay engaged once the window is gone.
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

    webView.reset();
    setConstrainer (nullptr);
    traceLog.reset();
}

//==============================================================================
juce::WebBrowserComponent::Options HLRAudioProcessorEditor::createWebOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    const auto userDataFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                    .getChildFile ("OrchardSignalWorks")
                                    .getChildFile ("HollowmereLoopReviver")
                                    .getChildFile ("WebView2")
                                    .getChildFile (juce::String (hlr::build::version) + "-" + hlr::build::stamp);

    return Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2 {}.withUserDataFolder (userDataFolder))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([this] (const juce::String& path) { return serveResource (path); })
        .withUserScript (bridgeScript())
        .withEventListener ("uiParamChange", [this] (const juce::var& payload) { handleUiParamChange (payload); })
        .withEventListener ("uiJsError", [this] (const juce::var& payload) { handleUiJsError (payload); })
        .withEventListener ("uiReady", [this] (const juce::var&) { handleUiReady(); });
}

void HLRAudioProcessorEditor::trace (const juce::String& message)
{
    if (traceLog != nullptr)
        traceLog->logMessage (tracePrefix + message);
}

juce::String HLRAudioProcessorEditor::buildText()
{
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    return juce::String ("v") + hlr::build::version + dot + "DSP " + hlr::build::dspCode + dot + "build " + hlr::build::stamp;
}

std::atomic<bool>& HLRAudioProcessorEditor::splashShownThisProcess()
{
    static std::atomic<bool> shown { false };
    return shown;
}

std::optional<float> HLRAudioProcessorEditor::getLastSentValue (const juce::String& path) const
{
    auto it = lastSentValues.find (path);
    if (it == lastSentValues.end())
        return std::nullopt;
    return it->second;
}

float HLRAudioProcessorEditor::plainValue (const juce::RangedAudioParameter& param) const
{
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
std::optional<juce::WebBrowserComponent::Resource> HLRAudioProcessorEditor::serveResource (const juce::String& path)
{
    trace ("[ResourceRequest] " + (path.isEmpty() ? juce::String ("/") : path));

    if (path.isEmpty() || path == "/" || path == "/index.html")
    {
        int size = 0;
        if (const auto* bytes = HLR_BinaryData::getNamedResource ("index_html", size))
        {
            juce::WebBrowserComponent::Resource resource;
            const auto* first = reinterpret_cast<const std::byte*> (bytes);
            resource.data.assign (first, first + size);
            resource.mimeType = "text/html";
            return resource;
        }
    }

    trace ("[ResourceRequest] UNRECOGNISED path (not served): " + path);
    return std::nullopt;
}

bool HLRAudioProcessorEditor::allowPageLoad (const juce::String& url)
{
    const int n = ++pageLoadCount;
    const int cap = pageLoadCap + pageRecoveries;
    if (n <= cap)
    {
        trace ("[PAGE] load #" + juce::String (n) + " " + url);
        return true;
    }

    if (! pageGuardLogged)
    {
        pageGuardLogged = true;
        trace ("[LOOP GUARD] page load #" + juce::String (n) + " refused (cap " + juce::String (cap)
               + "); the panel stays as it is");
    }
    return false;
}

//==============================================================================
void HLRAudioProcessorEditor::handleUiParamChange (const juce::var& payload)
{
    try
    {
        const auto path = payload.getProperty ("path", juce::var()).toString();
        auto it = paramsByPath.find (path);
        if (it == paramsByPath.end() || path == bpmPath)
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
        param->setValueNotifyingHost (param->convertTo0to1 ((float) value));
        param->endChangeGesture();

        // What the parameter made of it, so the timer does not echo the page's own change.
        lastSentValues[path] = plainValue (*param);

        if (hlrProcessor.isMomentary (path))
        {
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

        if (n == 0)
            playSplash = ! splashShownThisProcess().exchange (true);

        if (! playSplash && hasPage())
            evaluate ("if (typeof window.setSplash === 'function') window.setSplash(false);");

        for (const auto& [path, param] : paramsByPath)
        {
            if (path == bpmPath)
                continue;
            const float v = plainValue (*param);
            pushParamToUI (path, v);
            lastSentValues[path] = v;
        }

        if (hasPage())
        {
            evaluate ("if (typeof window.setBuildInfo === 'function') window.setBuildInfo(" + jsonString (buildText()) + ");");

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

void HLRAudioProcessorEditor::handlePageProcessGone (const juce::String& reason)
{
    if (webView == nullptr)
        return;

    if (pageRecoveries >= pageRecoveryCap)
    {
        trace ("[WEBVIEW] " + reason + "; not reloaded (" + juce::String (pageRecoveryCap) + " reloads already)");
        showWebViewProblem (reason + ", again, after " + juce::String (pageRecoveryCap) + " reloads");
        return;
    }

    ++pageRecoveries;
    trace ("[WEBVIEW] " + reason + "; reloading the page");
    // The new page starts from its defaults: the next uiReady syncs every control and the
    // meter's level is sent again on the next tick.
    lastLevelSent = -1.0f;
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

void HLRAudioProcessorEditor::showWebViewProblem (const juce::String& reason)
{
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
        if (path == bpmPath)
            continue;
        const float v = plainValue (*param);
        auto sent = lastSentValues.find (path);
        if (sent == lastSentValues.end() || std::abs (sent->second - v) > echoTolerance)
        {
            pushParamToUI (path, v);
            lastSentValues[path] = v;
            trace ("[DSP->UI] path=" + path + " value=" + fixed (v, 4));
        }
    }

    const float raw = hlrProcessor.getOutputPeak().exchange (0.0f);
    const float peak = raw > 0.0f ? juce::jmin (1.0f, raw) : 0.0f; // NaN counts as silence
    const float candidate = juce::jmax (juce::jmax (lastLevelSent, 0.0f) * meterDecayPerTick, peak);
    if (std::abs (candidate - lastLevelSent) > meterThreshold)
    {
        lastLevelSent = candidate;
        evaluate ("if (typeof window.setLevel === 'function') window.setLevel(" + fixed (candidate, 4) + ");");
    }
}

//==============================================================================
std::optional<juce::Rectangle<int>> HLRAudioProcessorEditor::aspectCorrectionFor (int width, int height) const
{
    const double expectedHeight = width / aspect;
    const double tolerance = juce::jmax (expectedHeight * 0.01, 2.0);
    if (std::abs (height - expectedHeight) <= tolerance)
        return std::nullopt;

    double s = juce::jmin (height / (double) faceplateHeight, width / (double) faceplateWidth);
    s = s < 0.125 ? 0.125 : juce::jmin (s, 1.0);
    const int newWidth = juce::jlimit (sizeConstrainer.getMinimumWidth(), sizeConstrainer.getMaximumWidth(),
                                       juce::roundToInt (faceplateWidth * s));
    const int newHeight = juce::jlimit (sizeConstrainer.getMinimumHeight(), sizeConstrainer.getMaximumHeight(),
                                        juce::roundToInt (faceplateHeight * s));
    return juce::Rectangle<int> (newWidth, newHeight);
}

void HLRAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    ++resizeCount;

    const auto now = juce::Time::getMillisecondCounter();
    if (now - stormWindowStartMs > stormWindowMs)
    {
        stormWindowStartMs = now;
        stormResizeCount = 0;
    }

    const bool userDragging = sizeConstrainer.isUserResizing();
    if (! userDragging)
    {
        ++stormResizeCount;
        if (stormResizeCount == stormResizeLimit && ! resizeStormStopped)
        {
            resizeStormStopped = true;
            trace ("[LOOP GUARD] resize storm: " + juce::String (stormResizeLimit) + " resizes within 2 s (now "
                   + juce::String (w) + "x" + juce::String (h) + "); editor-initiated resizing stopped");
        }
    }

    if (resizeCount >= 2 && ! correctionPending && ! resizeStormStopped && ! userDragging)
    {
        if (const auto corrected = aspectCorrectionFor (w, h))
        {
            correctionPending = true;
            trace ("[SIZE] host size " + juce::String (w) + "x" + juce::String (h) + " is off-aspect: one correction to "
                   + juce::String (corrected->getWidth()) + "x" + juce::String (corrected->getHeight()));

            // Never resize from inside resized(): the host may be in the middle of its own resize.
            juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<HLRAudioProcessorEditor> (this),
                                              size = *corrected] {
                if (safeThis != nullptr && ! safeThis->resizeStormStopped)
                    safeThis->setSize (size.getWidth(), size.getHeight());
            });
        }
    }

    notice.setBounds (getLocalBounds());

    // One-pixel changes are not passed on: some hosts wobble by a pixel while settling.
    if (hasPage()
        && (lastWebViewBounds.getWidth() <= 0 || lastWebViewBounds.getHeight() <= 0
            || std::abs (lastWebViewBounds.getWidth() - w) > 1 || std::abs (lastWebViewBounds.getHeight() - h) > 1))
    {
        lastWebViewBounds = { 0, 0, w, h };
        if (webView != nullptr)
            webView->setBounds (lastWebViewBounds);
    }
}
