#include "PluginEditor.h"

#include "PluginProcessor.h"

HLRAudioProcessorEditor::HLRAudioProcessorEditor (HLRAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (1376, 768);
}

void HLRAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a4a63));
}
