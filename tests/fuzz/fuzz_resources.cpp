// The embedded resources by any name, and the editor's resource provider by any path: only
// "index_html" (or a name hashing like it) finds the page, only three paths serve it.
#include "FuzzSupport.h"
#include "HLR_BinaryData.h"
#include "PluginEditor.h"

#include <cstring>

namespace
{
// Created once in LLVMFuzzerInitialize and never deleted, so every input goes to the same
// processor and editor.
HLRAudioProcessor* processor = nullptr;
HLRAudioProcessorEditor* editor = nullptr;

// A polynomial hash with multiplier 31 over the name's bytes read as unsigned, wrapping modulo
// 2^32; "ab" gives 31 * 97 + 98 = 3105. The test treats any non-empty name with the same hash as
// "index_html" as one that must find the page.
unsigned int nameHash (const char* name)
{
    unsigned int h = 0;
    for (; *name != 0; ++name)
        h = 31u * h + static_cast<unsigned char> (*name);
    return h;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    processor = new HLRAudioProcessor();
    editor = new HLRAudioProcessorEditor (*processor, [] (const juce::String&, juce::WebBrowserComponent::EvaluationCallback) {});
    editor->stopTimer();

    // Starts at -1 so the check proves a null name sets the size to 0 rather than leaving it as it
    // was.
    int size = -1;
    fuzz::check (HLR_BinaryData::getNamedResource (nullptr, size) == nullptr && size == 0, "a null name found something");
    fuzz::check (HLR_BinaryData::getNamedResourceOriginalFilename (nullptr) == nullptr, "a null name has a file name");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Copied into a std::string so the name ends with a zero byte; a zero byte inside the input
    // ends the name early, as a C string lookup reads it.
    const std::string input (reinterpret_cast<const char*> (data), size);
    const char* name = input.c_str();

    int found = -1;
    const char* bytes = HLR_BinaryData::getNamedResource (name, found);
    // The empty name never counts as the page, whatever its hash.
    const bool isPage = *name != 0 && nameHash (name) == nameHash ("index_html");
    fuzz::check (bytes == (isPage ? HLR_BinaryData::index_html : nullptr), "the wrong resource");
    fuzz::check (found == (isPage ? HLR_BinaryData::index_htmlSize : 0), "the wrong size");

    // Unlike the bytes, the original file name is expected only for the exact name "index_html",
    // not for one that merely hashes like it.
    const char* file = HLR_BinaryData::getNamedResourceOriginalFilename (name);
    fuzz::check (std::strcmp (name, "index_html") == 0 ? (file != nullptr && std::strcmp (file, "index.html") == 0)
                                                      : file == nullptr,
                 "the wrong file name");

    // The same bytes, made well formed by fuzz::text, become the provider's path; only the empty
    // path, "/" and "/index.html" may be served.
    const auto path = fuzz::text (data, size);
    const auto served = editor->serveResource (path);
    const bool servesPage = path.isEmpty() || path == "/" || path == "/index.html";
    fuzz::check (served.has_value() == servesPage, "a path served that should not be, or the reverse");
    // A served page must be the whole embedded file, with an HTML type.
    if (served)
        fuzz::check (served->data.size() == (size_t) HLR_BinaryData::index_htmlSize && served->mimeType == "text/html",
                     "the page served incompletely");
    return 0;
}
