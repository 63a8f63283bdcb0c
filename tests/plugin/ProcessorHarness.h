/*
 * Helpers for driving the processor as a host does: a play head whose tempo and presence the test
 * sets, parameter lookup by ID, setting a parameter from a plain value, and building a full ID
 * from its leaf.
 */
#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// A play head that reports whatever the test sets.
struct FakePlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

inline juce::RangedAudioParameter* paramByID (HLRAudioProcessor& p, const juce::String& id)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (id));
}

inline void setPlain (HLRAudioProcessor& p, const juce::String& id, float plain)
{
    auto* param = paramByID (p, id);
    // Plain values go through the parameter's own range, so 300 on BPM's 30 to 300 range sends 1.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

inline juce::String pathOf (const char* leaf) { return juce::String ("/HollowmereLoopReviver/") + leaf; }
