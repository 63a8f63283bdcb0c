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
    return pageLoadGuard ? pageLoadGuard (url) : true;
}

void OSWWebView::newWindowAttemptingToLoad (const juce::String& url)
{
    if (isExternal (url))
        openExternal (url);
}
