#pragma once

#include "OSWPanelNotice.h"
#include "OSWSizeConstrainer.h"
#include "OSWWebView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

class HLRAudioProcessor;

// The plug-in window. It draws nothing itself: the panel page fills it through OSWWebView, and this
// class keeps the page and the host parameters in step, feeds the level meter and sizes the window.
// Everything here runs on the message thread.
class HLRAudioProcessorEditor : public juce::AudioProcessorEditor,
                                public juce::Timer
{
public:
    // Where the page's scripts go when there is no web view (tests).
    using PageScriptSink = std::function<void (const juce::String& script,
                                               juce::WebBrowserComponent::EvaluationCallback callback)>;

    explicit HLRAudioProcessorEditor (HLRAudioProcessor& p);
    // The same editor without a web view: page scripts go to the sink, nothing is navigated.
    HLRAudioProcessorEditor (HLRAudioProcessor& p, PageScriptSink pageForTests);
    ~HLRAudioProcessorEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    // Native events from the page.
    void handleUiParamChange (const juce::var& payload);
    void handleUiJsError (const juce::var& payload);
    void handleUiReady();

    // Resource provider and page-load guard of the web view.
    std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path);
    bool allowPageLoad (const juce::String& url);

    // The web view's process troubles: a page process that ended is answered by loading the
    // page again (a few times per editor); an engine that cannot run is explained on the
    // editor's own surface.
    void handlePageProcessGone (const juce::String& reason);
    void showWebViewProblem (const juce::String& reason);

    void pushParamToUI (const juce::String& path, float value);
    void trace (const juce::String& message);
    juce::WebBrowserComponent::Options createWebOptions();

    // The size an off-aspect host size is corrected to, or nothing when it keeps the aspect.
    std::optional<juce::Rectangle<int>> aspectCorrectionFor (int width, int height) const;

    static juce::String buildText();
    // Shared by every editor in the process: whether some editor has already let the splash play.
    static std::atomic<bool>& splashShownThisProcess();

    OSWWebView* getWebView() const noexcept { return webView.get(); }
    OSWSizeConstrainer& getSizeConstrainer() noexcept { return sizeConstrainer; }
    const juce::String& getTracePrefix() const noexcept { return tracePrefix; }
    int getPageLoadCount() const noexcept { return pageLoadCount; }
    int getUiReadyCount() const noexcept { return uiReadyCount; }
    int getPageRecoveries() const noexcept { return pageRecoveries; }
    const OSWPanelNotice& getNotice() const noexcept { return notice; }
    bool getPlaySplash() const noexcept { return playSplash; }
    bool isCorrectionPending() const noexcept { return correctionPending; }
    bool isResizeStormStopped() const noexcept { return resizeStormStopped; }
    juce::Rectangle<int> getLastWebViewBounds() const noexcept { return lastWebViewBounds; }
    const std::set<juce::String>& getHeldMomentaries() const noexcept { return heldMomentaries; }
    std::optional<float> getLastSentValue (const juce::String& path) const;

    static constexpr int faceplateWidth = 2752;
    static constexpr int faceplateHeight = 1536;
    static constexpr int defaultWidth = 1376;
    static constexpr int defaultHeight = 768;

private:
    void releaseHeldMomentaries();
    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return s.hash(); }
    };

    void build();
    bool hasPage() const noexcept { return webView != nullptr || pageSink != nullptr; }
    void evaluate (const juce::String& script, juce::WebBrowserComponent::EvaluationCallback callback = nullptr);
    float plainValue (const juce::RangedAudioParameter& param) const;

    int pageLoadCount = 0;
    int uiReadyCount = 0;
    int resizeCount = 0;
    bool pageGuardLogged = false;
    bool uiReadyGuardLogged = false;
    juce::Rectangle<int> lastWebViewBounds;
    OSWSizeConstrainer sizeConstrainer;
    bool correctionPending = false;
    bool resizeStormStopped = false;
    juce::uint32 stormWindowStartMs = 0;
    int stormResizeCount = 0;
    juce::String tracePrefix;
    HLRAudioProcessor& hlrProcessor;
    bool playSplash = true;
    std::unordered_map<juce::String, juce::RangedAudioParameter*, StringHash> paramsByPath;
    std::unordered_map<juce::String, float, StringHash> lastSentValues;
    bool uiReadySeen = false;
    std::set<juce::String> heldMomentaries;
    float lastLevelSent = -1.0f;
    int pageRecoveries = 0;
    OSWPanelNotice notice;
    PageScriptSink pageSink;
    std::unique_ptr<OSWWebView> webView;
    std::unique_ptr<juce::FileLogger> traceLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HLRAudioProcessorEditor)
};
