/*
 * Builds and tears down the editor that hosts the web panel. Both constructors run build(), which
 * indexes ranged parameters by ID, opens the trace log, sets the size limits and aspect, and
 * starts the tick timer. The web view is created later, in parentHierarchyChanged, once the editor
 * has a peer and only when no test sink was given. createWebOptions routes the page's events and
 * resource requests back into the editor. The destructor stops the timer and releases held
 * momentaries before dropping the view, the constrainer and the log.
 */
#include "EditorShared.h"

#include "BridgeScript.h"
#include "BuildInfo.h"
#include "PluginProcessor.h"

#include <cmath>

using namespace hlr::editor;


//==============================================================================
HLRAudioProcessorEditor::HLRAudioProcessorEditor (HLRAudioProcessor& p)
    : AudioProcessorEditor (p), hlrProcessor (p)
{
    build();
}

HLRAudioProcessorEditor::HLRAudioProcessorEditor (HLRAudioProcessor& p, PageScriptSink pageForTests)
    : AudioProcessorEditor (p), hlrProcessor (p), pageSink (std::move (pageForTests))
{
    // The test constructor needs a sink; with one, parentHierarchyChanged never creates a web
    // view.
    jassert (pageSink != nullptr);
    build();
}

void HLRAudioProcessorEditor::build()
{
    for (auto* parameter : hlrProcessor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            paramsByPath[ranged->getParameterID()] = ranged;

    // FileLogger trims an existing log to 131072 bytes when it opens it.
    traceLog = std::make_unique<juce::FileLogger> (HLRAudioProcessor::getLogDirectory().getChildFile ("ui_trace.log"),
                                                   "Hollowmere Loop Reviver UI<->DSP trace", 131072);

    // Editors of one processor share the tag; editors of different instances are told apart by it.
    tracePrefix = "[ed " + juce::String::toHexString ((juce::pointer_sized_int) &hlrProcessor).toLowerCase().getLastCharacters (6) + "] ";

    double scale = 1.0;
    // Without a primary display, the traced scale stays 1.0.
    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = primary->scale;
    trace ("[EDITOR] constructed; WebView2 runtime n/a (not Windows); primary display scale " + fixed (scale, 2)
           + "; build " + hlr::build::version + "-" + hlr::build::stamp);

    addChildComponent (notice);

    sizeConstrainer.setSizeLimits (faceplateWidth / 8, faceplateHeight / 8, faceplateWidth, faceplateHeight);
    sizeConstrainer.targetAspect = aspect;
    // Clearing the flag when a drag ends lets a later host-imposed size be corrected once again.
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
    // Recording the bounds gives resized() something to compare against for its one-pixel filter.
    lastWebViewBounds = getLocalBounds();
    webView->setBounds (lastWebViewBounds);
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

HLRAudioProcessorEditor::~HLRAudioProcessorEditor()
{
    // The timer is stopped first, so no tick runs while the editor is being torn down.
    stopTimer();

    releaseHeldMomentaries();

    // The view goes before the log, so the log is still open while the view is torn down.
    webView.reset();
    setConstrainer (nullptr);
    traceLog.reset();
}

//==============================================================================
juce::WebBrowserComponent::Options HLRAudioProcessorEditor::createWebOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    // Each version and build stamp gets its own WebView2 data folder.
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
    // Before build() opens the log or after the destructor resets it, tracing does nothing.
    if (traceLog != nullptr)
        traceLog->logMessage (tracePrefix + message);
}

juce::String HLRAudioProcessorEditor::buildText()
{
    // The parts are joined by a middle dot written as UTF-8 bytes, which is why jsonString escapes
    // non-ASCII text.
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    return juce::String ("v") + hlr::build::version + dot + "DSP " + hlr::build::dspCode + dot + "build " + hlr::build::stamp;
}

std::atomic<bool>& HLRAudioProcessorEditor::splashShownThisProcess()
{
    // One flag is shared by every editor in the process; the atomic allows it to be read and set
    // from any thread.
    static std::atomic<bool> shown { false };
    return shown;
}
