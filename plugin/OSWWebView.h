#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

// The web view that shows the panel. It never leaves the panel page: outside links go to the
// system browser, and the editor decides whether an in-panel load may happen.
class OSWWebView : public juce::WebBrowserComponent
{
public:
    explicit OSWWebView (const Options& options);
    ~OSWWebView() override;

    bool pageAboutToLoad (const juce::String& url) override;
    void newWindowAttemptingToLoad (const juce::String& url) override;
    void webContentProcessTerminated (const juce::String& reason) override;
    void webEngineUnavailable (const juce::String& reason) override;

    // Tells the page when the window has been hidden, minimised or shown again since the last
    // call; the web view itself hears only of its own visibility.
    void followShowing();

    // http(s) addresses outside the resource provider's root.
    static bool isExternal (const juce::String& url);

    std::function<void (const juce::String& url)> onExternalLink;
    std::function<bool (const juce::String& url)> pageLoadGuard;

    // The process drawing the page ended (the page is blank until loaded again), or the web
    // engine could not start or has ended (nothing more will show). Message thread.
    std::function<void (const juce::String& reason)> onPageProcessGone;
    std::function<void (const juce::String& reason)> onEngineUnavailable;

    // Hands a URL to the system's default browser; tests replace it so nothing is launched.
    std::function<void (const juce::String& url)> openInSystemBrowser;

    // The argument vector that opens a URL in the default browser: the URL is one argument of its
    // own and never passes through a shell.
    static juce::StringArray browserCommandFor (const juce::String& url);
    static bool launchInSystemBrowser (const juce::String& url);

private:
    void openExternal (const juce::String& url);

    bool firstLoadSeen = false;
    bool wasShowing = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSWWebView)
};
