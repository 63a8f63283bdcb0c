// Saving and restoring the host's state block: XML in JUCE's binary wrapper, parameters by ID.
#include "PluginProcessor.h"

#include <cmath>

namespace
{
bool isMomentary (const juce::String& id)
{
    return id == "/HollowmereLoopReviver/Tape_Stop" || id == "/HollowmereLoopReviver/Stretch_On";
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
        std::unique_ptr<juce::XmlElement> xml;
        if (data != nullptr)
            xml = getXmlFromBinary (data, sizeInBytes);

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
