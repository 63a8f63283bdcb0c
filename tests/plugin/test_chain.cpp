// The whole chain through the processor, as a host drives it.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Runs the processor over a stereo signal (same on both channels) in host blocks; returns channel 0.
std::vector<float> runThrough (HLRAudioProcessor& p, const std::vector<float>& input, int block = 512)
{
    std::vector<float> out (input.size());
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
    {
        const int k = (int) std::min<size_t> ((size_t) block, input.size() - pos);
        juce::AudioBuffer<float> buffer (2, k);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + pos, k);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + k, out.begin() + (long) pos);
    }
    return out;
}

// With Tape Mix and Wow Flutter at 0 the tape passes its dry path: only delays and gains remain.
void setTransparentTape (HLRAudioProcessor& p)
{
    setPlain (p, pathOf ("Tape_Mix"), 0.0f);
    setPlain (p, pathOf ("Wow_Flutter"), 0.0f);
}
} // namespace

TEST (Chain, AnImpulseComesOutExactlyAtTheReportedLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        HLRAudioProcessor p;
        setTransparentTape (p);
        p.prepareToPlay (rate, 512);
        const int latency = p.getLatencySamples();
        std::vector<float> input ((size_t) latency + 600, 0.0f);
        input[100] = 1.0f;
        const auto out = runThrough (p, input);

        // Both inputs at 1 sum to 2, the converter halves it, Volume 0.85 scales it.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i == (size_t) (100 + latency) ? 0.85f : 0.0f) << "rate " << rate << " sample " << i;
    }
}

TEST (Chain, StretchEngagedAtOneDelaysByOneGrainAndTwoSamplesMore)
{
    HLRAudioProcessor p;
    setTransparentTape (p);
    setPlain (p, pathOf ("Stretch_On"), 1.0f);
    p.prepareToPlay (48000, 512);
    const int latency = p.getLatencySamples();
    const int grainDelay = 1920 + 2; // 40 ms grains at 48 kHz

    juce::Random r (3);
    std::vector<float> input (48000);
    for (auto& v : input)
        v = 0.5f * (2.0f * r.nextFloat() - 1.0f);
    const auto out = runThrough (p, input);

    // Once the wet amount has risen (1000-sample attack), the output is the delayed input.
    for (size_t i = 20000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.85f * input[i - (size_t) (latency + grainDelay)], 1e-4f) << i;
}

TEST (Chain, TheStopDurationFollowsTheHostTempoNotTheBpmParameter)
{
    HLRAudioProcessor p;
    FakePlayHead head;
    head.bpm = 90.0;
    p.setPlayHead (&head);
    setPlain (p, pathOf ("BPM"), 300.0f);
    setPlain (p, pathOf ("Tape_Stop"), 1.0f);
    p.prepareToPlay (48000, 500);
    runThrough (p, std::vector<float> (8000, 0.1f), 500);

    // An eighth note at 90 BPM is 16000 samples: half way after 8000.
    const auto& stop = p.getEngine().tapeStopStage();
    EXPECT_EQ (stop.stopLength, 16000.0f);
    EXPECT_NEAR (stop.ramp, 0.5f, 1e-3f);
    p.setPlayHead (nullptr);
}
