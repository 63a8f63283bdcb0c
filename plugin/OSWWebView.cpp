#include "OSWWebView.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

OSWWebView::OSWWebView (const Options& options)
    : WebBrowserComponent (options),
      openInSystemBrowser ([] (const juce::String& url) { launchInSystemBrowser (url); })
{
}

OSWWebView::~OSWWebView() = default;

juce::StringArray OSWWebView::browserCommandFor (const juce::String& url)
{
    return { "xdg-open", url };
}

bool OSWWebView::launchInSystemBrowser (const juce::String& url)
{
    // JUCE's own launcher builds a /bin/sh command line around the URL, where quotes, $() or
    // backticks in an address would run as commands; spawning the opener directly cannot.
    const auto command = browserCommandFor (url);
    std::vector<std::string> args;
    for (const auto& a : command)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    // Reap the opener whenever it ends, without holding up the message thread.
    std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
    return true;
}

bool OSWWebView::isExternal (const juce::String& url)
{
    return (url.startsWithIgnoreCase ("https://") || url.startsWithIgnoreCase ("http://"))
        && ! url.startsWith (getResourceProviderRoot());
}

void OSWWebView::openExternal (const juce::String& url)
{
    if (openInSystemBrowser)
        openInSystemBrowser (url);
    if (onExternalLink)
        onExternalLink (url);
}

bool OSWWebView::pageAboutToLoad (const juce::String& url)
{
    if (isExternal (url))
    {
        openExternal (url);
        return false;
    }

    // JUCE's Linux backend opens every view on about:blank before the first navigation; that is
    // not a panel load and must not use up one of the editor's allowed loads.
    const bool isBackendBlankPage = ! firstLoadSeen && url == "about:blank";
    firstLoadSeen = true;
    if (isBackendBlankPage)
        return true;

    return pageLoadGuard ? pageLoadGuard (url) : true;
}

void OSWWebView::newWindowAttemptingToLoad (const juce::String& url)
{
    if (isExternal (url))
        openExternal (url);
}

void OSWWebView::webContentProcessTerminated (const juce::String& reason)
{
    if (onPageProcessGone)
        onPageProcessGone (reason);
}

void OSWWebView::webEngineUnavailable (const juce::String& reason)
{
    if (onEngineUnavailable)
        onEngineUnavailable (reason);
}

void OSWWebView::followShowing()
{
    const bool showing = isShowing();
    if (showing == wasShowing)
        return;
    wasShowing = showing;
    visibilityChanged();
}
