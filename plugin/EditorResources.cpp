/*
 * Serves the editor's web page from embedded data and limits how often that page may load.
 * serveResource traces every request and answers only the page paths, with the embedded index_html
 * as text/html. allowPageLoad is the web view's load guard: it counts every load attempt and
 * refuses any past the cap plus the recoveries granted so far.
 */
#include "EditorShared.h"

#include "HLR_BinaryData.h"

using namespace hlr::editor;

//==============================================================================
std::optional<juce::WebBrowserComponent::Resource> HLRAudioProcessorEditor::serveResource (const juce::String& path)
{
    trace ("[ResourceRequest] " + (path.isEmpty() ? juce::String ("/") : path));

    if (path.isEmpty() || path == "/" || path == "/index.html")
    {
        int size = 0;
        // If the named resource is missing, control falls through to the unrecognised-path trace
        // and nothing is served.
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
    // The count rises even for refused loads; with pageLoadCap 3 and one recovery, loads 1 to 4
    // pass and load 5 is refused.
    const int n = ++pageLoadCount;
    const int cap = pageLoadCap + pageRecoveries;
    if (n <= cap)
    {
        trace ("[PAGE] load #" + juce::String (n) + " " + url);
        return true;
    }

    // Only the first refusal is traced, so a page stuck in a reload loop cannot flood the log.
    if (! pageGuardLogged)
    {
        pageGuardLogged = true;
        trace ("[LOOP GUARD] page load #" + juce::String (n) + " refused (cap " + juce::String (cap)
               + "); the panel stays as it is");
    }
    return false;
}
