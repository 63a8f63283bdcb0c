/*
 * Hosts the engine as the plug-in: the engine describes its controls, each control becomes a host
 * parameter, and those parameters are bound to the engine's control slots. The parameter layout is
 * built while valueTreeState is being constructed, which fills bindings, momentaryPaths and
 * bpmSlot. Each audio block then copies the parameter values into the engine and sets the tempo
 * from the host. It runs the engine in chunks through a scratch buffer and raises a shared output
 * peak for the editor. prepareToPlay must run before audio is processed, because processBlock does
 * nothing while the scratch buffer is empty.
 */
#include "PluginProcessor.h"

#include "BuildInfo.h"
#include "PluginEditor.h"

#include <cmath>

// buildCatalogue runs inside valueTreeState's initialiser and uses dspInstance, bindings,
// momentaryPaths and bpmSlot, so all of these must stay declared before valueTreeState.
HLRAudioProcessor::HLRAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      dspInstance (std::make_unique<HLRDSP>()),
      valueTreeState (*this, nullptr, "HollowmereLoopReviver", buildCatalogue())
{
    // The raw values exist only once valueTreeState has created its parameters, so buildCatalogue
    // leaves them null and they are filled here.
    for (auto& b : bindings)
        b.rawValue = valueTreeState.getRawParameterValue (b.paramID);

    // Reports a latency before the host calls prepareToPlay; prepareToPlay replaces it with the
    // value for the real rate.
    const int latencyAt48k = latencyForRate (48000.0);
    setLatencySamples (latencyAt48k);

    // JUCE trims an existing host.log to 131072 bytes when it opens the file, so the log does not
    // grow across sessions.
    hostLog = std::make_unique<juce::FileLogger> (getLogDirectory().getChildFile ("host.log"),
                                                  "Hollowmere Loop Reviver host log", 131072);
    log (juce::String ("[LOAD] ") + hlr::build::productName + " " + hlr::build::version + ": "
         + juce::String (valueTreeState.state.getNumChildren()) + " APVTS params, latency 51 + round(SR/32) ("
         + juce::String (latencyAt48k) + " at 48 kHz)");
}

HLRAudioProcessor::~HLRAudioProcessor() = default;

std::unique_ptr<juce::RangedAudioParameter> HLRAudioProcessor::createParameter (const ControlWalker::ControlRecord& record)
{
    // The control path serves both as the parameter ID and as its name, and setStateInformation
    // restores values by this ID.
    const juce::ParameterID id (record.path, 1);
    if (record.isBool)
        return std::make_unique<juce::AudioParameterBool> (id, record.path, record.init >= 0.5f);

    // Steps of 1 or more become the snapping interval, so a step of 1 gives whole numbers; a
    // fractional step such as 0.01 gives interval 0, a continuous range.
    const float interval = record.step >= 1.0f ? record.step : 0.0f;
    auto attributes = juce::AudioParameterFloatAttributes();
    if (record.path == bpmPath) // follows the host tempo; automating it would do nothing
        attributes = attributes.withAutomatable (false);
    return std::make_unique<juce::AudioParameterFloat> (
        id, record.path, juce::NormalisableRange<float> (record.min, record.max, interval, 1.0f, false), record.init, attributes);
}

juce::AudioProcessorValueTreeState::ParameterLayout HLRAudioProcessor::buildCatalogue()
{
    ControlWalker walker;
    dspInstance->buildUserInterface (&walker);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& record : walker.controls)
    {
        layout.add (createParameter (record));
        // Each entry of momentaryControls is a member pointer into the engine's control block; a
        // record whose zone is that member's address is momentary, and its path is kept for
        // isMomentary.
        for (auto slot : momentaryControls)
            if (record.zone == &(dspInstance->controls().*slot))
                momentaryPaths.add (record.path);

        // The tempo slot gets no binding, so the per-block parameter copy never overwrites the
        // host tempo that processBlock writes there.
        if (record.path == bpmPath)
            bpmSlot = record.zone;
        else
            bindings.push_back ({ record.path, record.zone, nullptr });
    }
    return layout;
}

const juce::String HLRAudioProcessor::getName() const
{
    return hlr::build::productName;
}

int HLRAudioProcessor::latencyForRate (double sampleRate)
{
    // The rate is truncated to an integer, so 44100.0 becomes 44100.
    return HLRDSP::latencySamples ((int) sampleRate);
}

juce::File HLRAudioProcessor::getLogDirectory()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("OrchardSignalWorks_HollowmereLoopReviver");
}

void HLRAudioProcessor::log (const juce::String& line)
{
    // log writes nothing until hostLog exists, which happens only after the catalogue and latency
    // steps of the constructor.
    if (hostLog != nullptr)
        hostLog->logMessage (line);
}

bool HLRAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only stereo in and stereo out is accepted, which matches the two-channel engine and
    // processBlock's two-channel check.
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void HLRAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    dspInstance->init ((int) sampleRate);

    // Blocks of 32 samples or fewer, including zero, get a 32-sample scratch buffer; 512 stays
    // 512.
    const int size = samplesPerBlock >= 33 ? samplesPerBlock : 32;
    if (scratchBuffer.getNumChannels() != 2 || scratchBuffer.getNumSamples() != size)
        scratchBuffer.setSize (2, size, false, false, false);

    const int latency = latencyForRate (sampleRate);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void HLRAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int chunkSize = scratchBuffer.getNumSamples();
    // Before the first preparation there is no scratch buffer and the engine is not initialised.
    if (numSamples <= 0 || buffer.getNumChannels() < 2 || chunkSize <= 0)
        return;

    for (const auto& b : bindings)
        *b.zone = b.rawValue->load (std::memory_order_relaxed);

    // The tempo changes only when the host reports a finite positive BPM; otherwise the last value
    // (120 at first) is kept. The next line clamps it to 30–300, so 20 becomes 30.
    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            if (auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    hostBpm = (float) *bpm;

    *bpmSlot = juce::jlimit (30.0f, 300.0f, hostBpm);

    // Host blocks longer than the prepared size are split. For example, 1000 samples with a chunk
    // of 512 run as 512 and then 488.
    for (int pos = 0; pos < numSamples; pos += chunkSize)
    {
        const int k = juce::jmin (numSamples - pos, chunkSize);
        // The input is copied out first because the engine writes its output into the same buffer
        // it would otherwise read.
        scratchBuffer.copyFrom (0, 0, buffer, 0, pos, k);
        scratchBuffer.copyFrom (1, 0, buffer, 1, pos, k);
        float* inputs[2] = { scratchBuffer.getWritePointer (0), scratchBuffer.getWritePointer (1) };
        float* outputs[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        dspInstance->compute (k, inputs, outputs);
    }

    // Keeps only the largest peak over both channels, so the editor sees the maximum since it last
    // exchanged the value with 0.
    const float peak = juce::jmax (buffer.getMagnitude (0, 0, numSamples), buffer.getMagnitude (1, 0, numSamples));
    if (peak > outputPeak.load (std::memory_order_relaxed))
        outputPeak.store (peak, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* HLRAudioProcessor::createEditor()
{
    return new HLRAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HLRAudioProcessor();
}
