#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// VST3 preset files (.vstpreset) for this plug-in: the header with the component's class ID, the
// component state exactly as JUCE's VST3 wrapper stores it (the processor's block followed by the
// wrapper's own private-data block), an empty controller state (the wrapper's controller keeps
// none) and the 'Info' chunk with the preset's name and category.
namespace VstPresetFile
{
struct Contents
{
    juce::MemoryBlock componentState; // the 'Comp' chunk, as the host hands it to the component
    juce::MemoryBlock processorState; // the part the processor's setStateInformation receives
    juce::String name;
    juce::String category;
};

// The component's class ID as it appears in the file header (32 hexadecimal digits).
juce::String componentClassID();

// The component state JUCE's VST3 wrapper writes around a processor state block (bypass off).
juce::MemoryBlock wrapProcessorState (const juce::MemoryBlock& processorState);

juce::MemoryBlock write (const juce::MemoryBlock& processorState, const juce::String& name,
                         const juce::String& category);

// Refuses anything that is not a well-formed preset of this plug-in; error says why.
std::optional<Contents> read (const void* data, size_t size, juce::String& error);
std::optional<Contents> read (const juce::File& file, juce::String& error);
} // namespace VstPresetFile
