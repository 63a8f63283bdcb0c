#include "OSWWebView.h"

OSWWebView::OSWWebView (const Options& options)
    : WebBrowserComponent (options),
      openInSystemBrowser ([] (const juce::String& url) { juce::URL (url).launchInDefaultBrowser(); })
{
}

OSWWebView::~OSWWebView() = default;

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
