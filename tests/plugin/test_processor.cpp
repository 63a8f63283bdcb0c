/*
 * Tests the plugin's audio processor from outside: its name, buses and layouts, how latency
 * follows the sample rate, how long blocks run in chunks, how tempo from the play head is clamped
 * and kept, how bound parameters reach the engine, how buffers it cannot process are left alone,
 * how the output peak meter behaves, and how the floating-point control register is restored. Each
 * test builds a fresh processor. Most tests call prepareToPlay before processBlock, because the
 * engine's rate, latency and scratch size are fixed there.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace
{
// Counts only the notifications that carry the latency flag, so the test can tell a latency report
// apart from other change notifications.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        if (d.latencyChanged)
            ++latencyChanges;
    }
};

// A fixed seed of 42 gives the same samples on every call with the same arguments, so a buffer and
// its copy can be compared sample for sample. Each value lies in [-amplitude, amplitude), because
// nextFloat is in [0, 1).
juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude = 0.25f)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (42);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
    return b;
}
} // namespace

// Checks the fixed identity of the processor and which bus layouts it accepts.
TEST (Processor, IdentityBusesAndPrograms)
{
    HLRAudioProcessor p;
    EXPECT_EQ (p.getName(), "Hollowmere Loop Reviver");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 1551);

    using CS = juce::AudioChannelSet;
    // Each row builds a layout with one input bus and one output bus. Only stereo in with stereo
    // out is accepted; mono, disabled and 5.1 are each refused.
    struct Case { CS in, out; bool ok; } cases[] = {
        { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), false },
        { CS::stereo(), CS::mono(), false },
        { CS::disabled(), CS::stereo(), false },
        { CS::stereo(), CS::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok);
    }
}

// The table is run in order on one processor. The expected latency rises with the rate, so each
// prepareToPlay call recomputes it.
TEST (Processor, LatencyFollowsTheRateAndIsReportedOnlyOnChange)
{
    struct Case { double rate; int latency; } cases[] = {
        { 48000, 1551 }, { 44100, 1429 }, { 96000, 3051 }, { 88200, 2807 }, { 22050, 740 }, { 192000, 6051 },
    };
    HLRAudioProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    for (const auto& c : cases)
    {
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
    }
    // Taken after the table, whose last row already prepared at 192000. A second prepare at that
    // rate with only a new block size must send no latency notification.
    const int changes = listener.latencyChanges;
    p.prepareToPlay (192000, 256);
    EXPECT_EQ (listener.latencyChanges, changes) << "same rate again must not re-report";
    p.removeListener (&listener);
}

// The scratch size is the announced block size, but never less than 32: 16 gives 32 and 33 gives
// 33. The last prepare goes back to 16, so the 100-sample block below runs in 32-sample chunks.
TEST (Processor, SmallBlocksGetA32SampleScratchAndLongBlocksRunInChunks)
{
    HLRAudioProcessor p;
    p.prepareToPlay (48000, 16);
    EXPECT_EQ (p.getScratchSize(), 32);
    p.prepareToPlay (48000, 33);
    EXPECT_EQ (p.getScratchSize(), 33);
    p.prepareToPlay (48000, 16);

    // A 100-sample block (longer than announced) runs as 32+32+32+4 and matches the engine fed
    // the same way with the same controls.
    auto buffer = noiseBuffer (2, 100);
    auto input = buffer;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // A separate engine at the same rate, with its default controls, is fed the untouched copy of
    // the input in the same chunks. Positions 0, 32, 64 and 96 give k = 32, 32, 32 and 4.
    auto reference = std::make_unique<HLRDSP>();
    reference->init (48000);
    std::vector<float> o0 (100), o1 (100);
    for (int pos = 0; pos < 100; pos += 32)
    {
        const int k = std::min (32, 100 - pos);
        std::vector<float> a (input.getReadPointer (0) + pos, input.getReadPointer (0) + pos + k);
        std::vector<float> b (input.getReadPointer (1) + pos, input.getReadPointer (1) + pos + k);
        float* ins[2] = { a.data(), b.data() };
        float* outs[2] = { o0.data() + pos, o1.data() + pos };
        reference->compute (k, ins, outs);
    }
    // Exact equality: chunking inside the processor must give bit-identical output to calling the
    // engine directly.
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), o0[(size_t) i]) << i;
        ASSERT_EQ (buffer.getSample (1, i), o1[(size_t) i]) << i;
    }
}

// Only the play head sets the tempo. Tempos from 20 to 500 are clamped to 30 to 300. Missing,
// zero, negative, infinite and NaN tempos keep the last valid one. Before any valid tempo the
// value is 120.
TEST (Processor, TempoIsClampedRememberedAndNeverTakenFromTheBpmParameter)
{
    HLRAudioProcessor p;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // Clears the buffer so each block starts from silence. Returns the engine's BPM slot as it is
    // after the block.
    auto run = [&] { buffer.clear(); p.processBlock (buffer, midi); return *p.getBpmSlot(); };

    head.hasPosition = false;
    EXPECT_EQ (run(), 120.0f) << "default before any tempo";

    // The rows depend on each other. Every invalid row expects 90 only because the row before it
    // left 90 in place.
    struct Step { std::optional<double> bpm; bool position; float slot; } steps[] = {
        { 20.0, true, 30.0f },
        { 500.0, true, 300.0f },
        { 90.0, true, 90.0f },
        { std::nullopt, true, 90.0f },   // play head without a tempo
        { std::nullopt, false, 90.0f },  // no position at all
        { 0.0, true, 90.0f },
        { -10.0, true, 90.0f },
        { std::numeric_limits<double>::infinity(), true, 90.0f },
        { std::numeric_limits<double>::quiet_NaN(), true, 90.0f },
        { 133.5, true, 133.5f },
    };
    for (const auto& s : steps)
    {
        head.bpm = s.bpm;
        head.hasPosition = s.position;
        EXPECT_EQ (run(), s.slot);
    }

    // Sets the BPM parameter to 200, yet the slot keeps the last play-head tempo.
    setPlain (p, pathOf ("BPM"), 200.0f);
    EXPECT_EQ (run(), 133.5f) << "the BPM parameter never reaches the engine";
    p.setPlayHead (nullptr);
    EXPECT_EQ (run(), 133.5f) << "no play head keeps the last tempo";
}

// 29 bindings link parameters to engine slots. After one block each slot equals its parameter's
// raw value. Input_Gain is compared with a tolerance; the other three values are compared exactly.
TEST (Processor, BoundParametersReachTheirSlotsEveryBlock)
{
    HLRAudioProcessor p;
    p.prepareToPlay (48000, 64);
    const auto& bindings = p.getBindings();
    ASSERT_EQ (bindings.size(), 29u);

    setPlain (p, pathOf ("Volume"), 0.5f);
    setPlain (p, pathOf ("Tape_Stop"), 1.0f);
    setPlain (p, pathOf ("Device"), 6.0f);
    setPlain (p, pathOf ("Input_Gain"), -3.3f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    const auto& c = p.getEngine().controls();
    EXPECT_EQ (c.volume, 0.5f);
    EXPECT_EQ (c.tapeStop, 1.0f);
    EXPECT_EQ (c.device, 6.0f);
    EXPECT_NEAR (c.inputGain, -3.3f, 1e-6f);
    for (const auto& b : bindings)
        EXPECT_EQ (*b.zone, b.rawValue->load()) << b.paramID;
}

// Three cases must leave the audio and the meter untouched: a processor that was never prepared, a
// mono buffer on a prepared processor, and a zero-length buffer.
TEST (Processor, EdgeBuffersAreLeftUntouched)
{
    juce::MidiBuffer midi;
    {
        HLRAudioProcessor p; // never prepared
        auto buffer = noiseBuffer (2, 64);
        auto before = buffer;
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), before.getSample (c, i));
        EXPECT_EQ (p.getOutputPeak().load(), 0.0f);
    }
    HLRAudioProcessor p;
    p.prepareToPlay (48000, 64);
    auto mono = noiseBuffer (1, 64);
    auto monoBefore = mono;
    p.processBlock (mono, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (mono.getSample (0, i), monoBefore.getSample (0, i));
    EXPECT_EQ (p.getOutputPeak().load(), 0.0f) << "a mono buffer does not move the meter";

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.getOutputPeak().load(), 0.0f);
}

// The meter holds the largest absolute output sample seen since it was last taken. Processing only
// raises it.
TEST (Processor, PeakIsRaisedToTheLargestOutputSampleAndNeverLowered)
{
    HLRAudioProcessor p;
    p.prepareToPlay (48000, 256);
    juce::MidiBuffer midi;

    // Muted from the start the output is exactly zero (the tape would otherwise hiss).
    setPlain (p, pathOf ("Mute"), 1.0f);
    auto muted = noiseBuffer (2, 256, 0.9f);
    p.processBlock (muted, midi);
    EXPECT_EQ (muted.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (p.getOutputPeak().load(), 0.0f);
    setPlain (p, pathOf ("Mute"), 0.0f);

    // Loud noise: the peak equals the largest absolute output sample of the block.
    float peak = 0.0f;
    // The expected peak is a running maximum across all 20 blocks, because the processor never
    // lowers the stored value.
    for (int block = 0; block < 20; ++block)
    {
        auto buffer = noiseBuffer (2, 256, 0.9f);
        p.processBlock (buffer, midi);
        float blockPeak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                blockPeak = std::max (blockPeak, std::abs (buffer.getSample (c, i)));
        peak = std::max (peak, blockPeak);
        EXPECT_EQ (p.getOutputPeak().load(), peak);
    }
    EXPECT_GT (peak, 0.0f);

    // The editor takes it (exchange with 0); quieter output raises it only to its own peak.
    EXPECT_EQ (p.getOutputPeak().exchange (0.0f), peak);
    p.getOutputPeak().store (10.0f);
    auto buffer = noiseBuffer (2, 256, 0.9f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.getOutputPeak().load(), 10.0f);
}

// Clears bits 0x8040 of the control register, runs one block, and expects those bits clear again
// afterwards. The saved register is then restored so later tests run under the mode they started
// with.
TEST (Processor, DenormalModeIsRestoredAfterTheCallback)
{
    HLRAudioProcessor p;
    p.prepareToPlay (48000, 64);
    juce::MidiBuffer midi;
    const auto before = _mm_getcsr();
    _mm_setcsr (before & ~0x8040u);
    auto buffer = noiseBuffer (2, 64);
    p.processBlock (buffer, midi);
    EXPECT_EQ (_mm_getcsr() & 0x8040u, 0u);
    _mm_setcsr (before);
}
