// The embedded page, the resource provider, the page-load guard and the outside-link test,
// without a display.
#include "EditorTestSupport.h"
#include "HLR_BinaryData.h"
#include "OSWWebView.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace editortest;

TEST (EditorResources, BinaryDataHoldsTheBuiltPageUnderOneName)
{
    // Starts at -1 so the test proves the lookup writes the size rather than leaving it untouched.
    int size = -1;
    const char* page = HLR_BinaryData::getNamedResource ("index_html", size);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page, HLR_BinaryData::index_html);
    EXPECT_EQ (size, HLR_BinaryData::index_htmlSize);

   #ifdef HLR_TEST_PANEL_PAGE
    // Byte for byte what the panel's build step wrote.
    juce::MemoryBlock built;
    // Runs only when the build defines the page's path; the embedded bytes must match that file
    // exactly.
    ASSERT_TRUE (juce::File (HLR_TEST_PANEL_PAGE).loadFileAsData (built));
    ASSERT_EQ ((size_t) size, built.getSize());
    EXPECT_EQ (std::memcmp (page, built.getData(), built.getSize()), 0);
   #endif
    // The length is passed explicitly, so the text check does not depend on a terminating byte
    // after the page.
    const juce::String text (juce::CharPointer_UTF8 (page), (size_t) size);
    EXPECT_TRUE (text.startsWith ("<!DOCTYPE html>"));
    EXPECT_TRUE (text.contains ("<title>Hollowmere Loop Reviver</title>"));

    // Near misses: the original filename, other letter case, empty, and a prefix. Lookup takes
    // only the exact name.
    for (const char* other : { "index.html", "INDEX_HTML", "", "index_htm" })
    {
        int otherSize = -1;
        EXPECT_EQ (HLR_BinaryData::getNamedResource (other, otherSize), nullptr) << other;
        // A miss still writes 0 into the size out-parameter.
        EXPECT_EQ (otherSize, 0) << other;
    }
    // A null name is treated as a miss, with the size zeroed the same way.
    int nullSize = -1;
    EXPECT_EQ (HLR_BinaryData::getNamedResource (nullptr, nullSize), nullptr);
    EXPECT_EQ (nullSize, 0);

    EXPECT_EQ (HLR_BinaryData::namedResourceListSize, 1);
    // The name-to-filename mapping works one way only: the original filename is not itself a key.
    EXPECT_STREQ (HLR_BinaryData::getNamedResourceOriginalFilename ("index_html"), "index.html");
    EXPECT_EQ (HLR_BinaryData::getNamedResourceOriginalFilename ("index.html"), nullptr);
    EXPECT_EQ (HLR_BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

// Only "", "/" and "/index.html" are served, and the empty path is logged as "/". Every request
// writes one trace line; a refused one adds a second naming the path exactly as requested.
TEST (EditorResources, ProviderServesThePageAtThreePathsOnly)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    struct Case
    {
        juce::String path;
        bool served;
        juce::String logged;
    };
    const Case cases[] = {
        { "", true, "/" },
        { "/", true, "/" },
        { "/index.html", true, "/index.html" },
        { "/favicon.ico", false, "/favicon.ico" },
        { "/INDEX.HTML", false, "/INDEX.HTML" },
        { "/index.html?x=1", false, "/index.html?x=1" },
        { "index.html", false, "index.html" },
    };
    for (const auto& c : cases)
    {
        // A fresh tail per case, so each case sees only the lines its own request wrote.
        TraceTail tail;
        const auto resource = ed->serveResource (c.path);
        // Filtered by this editor's prefix, so trace lines from any other editor are not counted.
        const auto lines = tail.linesOf (ed->getTracePrefix());
        EXPECT_EQ (resource.has_value(), c.served) << c.path;
        if (c.served)
        {
            EXPECT_EQ (lines, juce::StringArray ("[ResourceRequest] " + c.logged));
            EXPECT_EQ (resource->mimeType, "text/html");
            // Asserted first so the byte comparison never reads past a shorter buffer.
            ASSERT_EQ (resource->data.size(), (size_t) HLR_BinaryData::index_htmlSize);
            EXPECT_EQ (std::memcmp (resource->data.data(), HLR_BinaryData::index_html, resource->data.size()), 0);
        }
        else
        {
            EXPECT_EQ (lines, strings ({ "[ResourceRequest] " + c.logged,
                                                   "[ResourceRequest] UNRECOGNISED path (not served): " + c.path }));
        }
    }
}

TEST (EditorResources, PageLoadGuardAllowsThreeLoadsAndLogsTheCapOnce)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    TraceTail tail;
    const juce::String root ("juce://juce.backend/");
    // The cap is 3: loads 1 to 3 pass, and 4 and 5 are refused.
    const bool allowed[] = { true, true, true, false, false };
    for (bool expected : allowed)
        EXPECT_EQ (ed->allowPageLoad (root), expected);
    // Refused loads are still counted, so the count is 5, not 3.
    EXPECT_EQ (ed->getPageLoadCount(), 5);
    // Only the first refusal (#4) is logged; #5 is refused silently.
    EXPECT_EQ (tail.linesOf (ed->getTracePrefix()),
               strings ({ "[PAGE] load #1 juce://juce.backend/", "[PAGE] load #2 juce://juce.backend/",
                                    "[PAGE] load #3 juce://juce.backend/",
                                    "[LOOP GUARD] page load #4 refused (cap 3); the panel stays as it is" }));
}

// The scheme match ignores case but allows no leading space and needs both slashes; the provider's
// own root and every other scheme stay inside the panel.
TEST (EditorResources, OnlyHttpAndHttpsOutsideTheProviderRootAreExternal)
{
    struct Case
    {
        const char* url;
        bool external;
    };
    const Case cases[] = {
        { "https://example.org/", true },
        { "http://example.org/a?b=c", true },
        { "HTTPS://EXAMPLE.ORG/", true },
        { "hTtP://example.org", true },
        { "juce://juce.backend/", false },
        { "juce://juce.backend/index.html", false },
        { "about:blank", false },
        { "file:///tmp/x.html", false },
        { "ftp://example.org/", false },
        { "data:text/html,<p>x</p>", false },
        { " https://example.org/", false },
        { "https:/example.org", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OSWWebView::isExternal (c.url), c.external) << c.url;

    // An address full of shell syntax stays one argument of the opener, never a command line.
    const juce::String hostile ("https://example.org/\"; touch /tmp/hlr-pwned; \"$(id)`id`");
    // The command is an argument list, opener then URL, so the address is never parsed by a shell.
    const auto command = OSWWebView::browserCommandFor (hostile);
    // Exactly two elements: nothing in the URL is split into extra arguments.
    ASSERT_EQ (command.size(), 2);
    EXPECT_EQ (command[0], "xdg-open");
    EXPECT_EQ (command[1], hostile);
}
