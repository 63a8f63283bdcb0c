/*
 * Builds the LV2 preset Turtle and splices it into the bundle's manifest. turtle first declares
 * the state property, then one pset:Bank per distinct category, then one pset:Preset per preset
 * whose state:state holds the processor's state block as base64. It gets each block by applying
 * that preset to the given processor in turn. withPresets cuts the manifest at any block an
 * earlier run appended and puts the new one in its place.
 */
#include "Lv2Presets.h"

namespace Lv2Presets
{
namespace
{
juce::String literal (const juce::String& text)
{
    // Backslashes are escaped before quotes; the other order would double the backslash just added
    // in front of each quote. Example: a"b\c becomes "a\"b\\c".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String uriPart (const juce::String& text)
{
    // Spaces become underscores before escaping, so Warm Pad gives Warm_Pad; any other character
    // the URL escaper treats as unsafe is percent-escaped.
    return juce::URL::addEscapeChars (text.replaceCharacter (' ', '_'), false);
}
} // namespace

juce::String turtle (juce::AudioProcessor& processor, const std::vector<hlr::PresetDefinition>& presets,
                     const juce::String& pluginUri)
{
    juce::String out;
    out << "\n" << manifestMarker << " (written by the build from presets/factory.txt) ----\n"
        << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        // JUCE's wrapper stores and restores its state under this key; saying what it is lets
        // validators (and people) read the presets.
        << "<" << pluginUri << ":StateString>\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"plug-in state\" ;\n"
        << "\trdfs:comment \"The processor's state block in the text form of JUCE's LV2 wrapper.\" .\n\n";

    juce::StringArray banks;
    // Categories are de-duplicated by exact, case-sensitive text and kept in order of first
    // appearance, so each bank is declared once.
    for (const auto& p : presets)
        banks.addIfNotAlreadyThere (p.category);
    for (const auto& bank : banks)
        out << "<" << pluginUri << ":bank:" << uriPart (bank) << ">\n"
            << "\ta pset:Bank ;\n"
            << "\trdfs:label " << literal (bank) << " .\n\n";

    for (const auto& p : presets)
        out << "<" << pluginUri << ":preset:" << uriPart (p.name) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << literal (p.name) << " ;\n"
            << "\trdfs:comment " << literal (p.description) << " ;\n"
            << "\tpset:bank <" << pluginUri << ":bank:" << uriPart (p.category) << "> ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << pluginUri << ":StateString> " << literal (hlr::presetState (processor, p).toBase64Encoding()) << "\n"
            << "\t] .\n\n";
    return out;
}

juce::String withPresets (const juce::String& manifest, const juce::String& presetTurtle)
{
    // The turtle output begins with "\n" plus the marker, so this finds the block a previous run
    // appended. Everything from there on is replaced, so repeated builds do not pile up blocks; a
    // manifest without the marker is kept whole.
    const auto marker = manifest.indexOf ("\n" + juce::String (manifestMarker));
    return (marker < 0 ? manifest : manifest.substring (0, marker)) + presetTurtle;
}
} // namespace Lv2Presets
