#pragma once

#include "ControlWalker.h"
#include "HLRDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

// The object the host instantiates: owns the engine, derives the host parameters from the engine's
// control description, runs the engine in the audio callback and keeps the saved state.
class HLRAudioProcessor : public juce::AudioProcessor
{
public:
    // Ties a host parameter's live value to the engine's control slot.
    struct ParamBinding
    {
        juce::String paramID;
        float* zone;
        std::atomic<float>* rawValue;
    };

    // The tempo control follows the host's tempo: no host parameter drives it, the page only shows it.
    static inline const juce::String bpmPath = juce::String ("/") + controlGroup + "/BPM";

    HLRAudioProcessor();
    ~HLRAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static juce::File getLogDirectory();
    // The host parameter made from one of the engine's control records.
    static std::unique_ptr<juce::RangedAudioParameter> createParameter (const ControlWalker::ControlRecord& record);
    static int latencyForRate (double sampleRate);

    // Largest absolute output sample since the editor last took it (exchange with 0).
    std::atomic<float>& getOutputPeak() noexcept { return outputPeak; }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    const std::vector<ParamBinding>& getBindings() const noexcept { return bindings; }
    HLRDSP& getEngine() noexcept { return *dspInstance; }
    // True for the parameters of the engine's momentary controls.
    bool isMomentary (const juce::String& paramID) const { return momentaryPaths.contains (paramID); }
    float* getBpmSlot() const noexcept { return bpmSlot; }
    float getHostBpm() const noexcept { return hostBpm; }
    int getScratchSize() const noexcept { return scratchBuffer.getNumSamples(); }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout buildCatalogue();
    void log (const juce::String& line);

    float hostBpm = 120.0f;
    std::atomic<float> outputPeak { 0.0f };
    std::unique_ptr<HLRDSP> dspInstance;
    std::vector<ParamBinding> bindings;
    juce::StringArray momentaryPaths;
    float* bpmSlot = nullptr;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::AudioBuffer<float> scratchBuffer;
    std::unique_ptr<juce::FileLogger> hostLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HLRAudioProcessor)
};
