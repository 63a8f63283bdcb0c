#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HLRAudioProcessor;

// Placeholder window until the web panel arrives.
class HLRAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit HLRAudioProcessorEditor (HLRAudioProcessor& p);
    void paint (juce::Graphics& g) override;
};
