#pragma once

#include "Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HLRAudioProcessor;

namespace hlr::cli
{
// Everything a render needs besides the file, checked against the plug-in before any file is touched.
struct Settings
{
    juce::MemoryBlock presetState; // empty: none
    std::vector<std::pair<juce::String, juce::String>> sets;
    std::optional<double> bpm;     // unset: no tempo from the host
    double beatTempo = 0.0;        // the tempo beats are counted in
    std::vector<StopSpec> stops;
    std::optional<double> tailSeconds;
    int blockSize = 512;
    SampleFormat format = SampleFormat::keep;
};

// Throws UsageError naming what the plug-in refuses.
Settings resolveSettings (const Options& options);

// A processor with the settings applied, as a host that loaded them would hold it.
std::unique_ptr<HLRAudioProcessor> makeProcessor (const Settings& settings);

// Whether the plug-in runs at this rate as it is (rates it would clamp are refused).
bool rateSupported (int rate);

// Output seconds after the input's end when --tail is not given: enough for a stop still moving
// or a stretch still playing at the end of the input.
double defaultTailSeconds (HLRAudioProcessor& processor, const Settings& settings, int rate, double inputSeconds);

// Renders one file; an empty text on success, else why it failed (nothing left at the output).
// progress is told of input frames consumed.
std::string renderFile (const std::string& input, const std::string& output, bool replace, const Settings& settings,
                        const std::function<void (int64_t)>& progress, const std::atomic<bool>& cancelled);

// One line per parameter, and the factory presets.
void listParameters (std::ostream& out);
void listPresets (std::ostream& out);
} // namespace hlr::cli
