#pragma once

#include "PluginProcessor.h"

// Reads what the plug-in wrote to a log file in the current log folder.
inline juce::StringArray logLines (const juce::String& name)
{
    juce::StringArray lines;
    lines.addLines (HLRAudioProcessor::getLogDirectory().getChildFile (name).loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

inline juce::String lastLogLine (const juce::String& name)
{
    auto lines = logLines (name);
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}
