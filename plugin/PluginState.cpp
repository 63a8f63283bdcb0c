// Saving and restoring the host's state block: XML in JUCE's binary wrapper, parameters by ID.
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace
{
// The block's XML, recognised and read as JUCE's getXmlFromBinary reads it, but safe against
// what a damaged or hostile block can hold.
std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};
    const char* text = bytes + 8;
    const int size = std::min (sizeInBytes - 8, length);

    // JUCE's XML reader (and the element tree it builds) goes one call deeper per nesting level,
    // so a block nested a few thousand levels deep would overflow the stack and take the host
    // down. Nesting can go no deeper than the number of tags; a real block has 32.
    constexpr int maxTags = 1024;
    if (std::count (text, text + size, '<') > maxTags)
        return {};

    // JUCE's reader never finishes a processing instruction that is followed by text inside an
    // element: the host would hang. A real block has one only before its root, the declaration.
    const std::string_view view (text, (size_t) size);
    size_t root = 0;
    while ((root = view.find ('<', root)) != std::string_view::npos && root + 1 < view.size()
           && (view[root + 1] == '?' || view[root + 1] == '!'))
        ++root;
    if (root != std::string_view::npos && view.find ("<?", root) != std::string_view::npos)
        return {};

    // JUCE's UTF-8 reader trusts lead bytes: a malformed sequence just before the end of the text
    // makes it step over the terminator and read on past it. Malformed bytes become U+FFFD.
    std::string valid;
    valid.reserve ((size_t) size);
    for (int i = 0; i < size;)
    {
        const auto lead = (unsigned char) text[i];
        int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                                    : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        for (int k = 1; k <= extra; ++k)
            if (i + k >= size || ((unsigned char) text[i + k] & 0xc0) != 0x80)
                extra = -1;

        if (extra < 0)
        {
            valid += "\xef\xbf\xbd";
            ++i;
        }
        else
        {
            valid.append (text + i, (size_t) extra + 1);
            i += extra + 1;
        }
    }
    return juce::parseXML (juce::String::fromUTF8 (valid.data(), (int) valid.size()));
}
} // namespace

void HLRAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        auto state = valueTreeState.copyState();
        if (! state.isValid())
            return;
        std::unique_ptr<juce::XmlElement> xml (state.createXml());
        if (xml == nullptr)
            return;
        xml->setAttribute ("hlrStateVersion", "1");
        copyXmlToBinary (*xml, destData);
    }
    catch (...)
    {
        log ("[STATE] getStateInformation threw; nothing written");
    }
}

void HLRAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        const auto xml = readBlock (data, sizeInBytes);

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("HollowmereLoopReviver"))
        {
            log ("[STATE] ignored: not a Hollowmere Loop Reviver state (" + juce::String (sizeInBytes) + " bytes)");
            return;
        }

        juce::StringArray dropped;
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            if (xml->getAttributeName (i) != "hlrStateVersion")
                dropped.add ("@" + xml->getAttributeName (i));

        auto newState = valueTreeState.copyState();
        int restored = 0;

        for (auto* child : xml->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            {
                dropped.add ("<" + child->getTagName() + ">");
                continue;
            }

            const auto id = child->getStringAttribute ("id");
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (valueTreeState.getParameter (id));
            if (param == nullptr || ! child->hasAttribute ("value"))
            {
                dropped.add ("PARAM " + id);
                continue;
            }

            double value = child->getDoubleAttribute ("value");
            if (! std::isfinite (value))
            {
                dropped.add ("PARAM " + id + " (non-finite)");
                continue;
            }

            // A project never reopens with the tape stopped or the stretch engaged.
            if (isMomentary (id))
                value = 0.0;

            const auto& range = param->getNormalisableRange();
            value = juce::jlimit ((double) range.start, (double) range.end, value);

            auto paramState = newState.getChildWithProperty ("id", id);
            if (paramState.isValid())
            {
                paramState.setProperty ("value", value, nullptr);
                ++restored;
            }
        }

        valueTreeState.replaceState (newState);

        auto line = "[STATE] restored v" + juce::String (xml->getIntAttribute ("hlrStateVersion")) + " state ("
                  + juce::String (sizeInBytes) + " bytes): " + juce::String (restored) + " params by ID";
        if (! dropped.isEmpty())
            line << "; dropped: " << dropped.joinIntoString (", ");
        log (line);
    }
    catch (...)
    {
        log ("[STATE] setStateInformation threw; current state kept");
    }
}
