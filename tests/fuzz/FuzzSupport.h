#pragma once

// What the fuzz targets share: JUCE runs with this thread as its message thread, the logs go to a
// folder of their own that is removed at exit, and a broken invariant ends the run as a crash so
// libFuzzer keeps the input.
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{
inline void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "\nbroken invariant: %s\n", what);
        std::abort();
    }
}

inline juce::File& logFolder()
{
    static juce::File folder;
    return folder;
}

inline void initialise()
{
    logFolder() = juce::File::createTempFile ("hlr-fuzz");
    logFolder().createDirectory();
    setenv ("TMPDIR", logFolder().getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { logFolder().deleteRecursively(); });

    // Lives as long as the process: libFuzzer leaves through exit().
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
}

// The fuzzer's bytes as text, malformed UTF-8 replaced by U+FFFD. Text reaches the page handlers
// and the resource provider as JUCE strings made by JUCE, always well formed; JUCE's own reader
// runs past the end of a string that holds a malformed sequence, which is not what is tested here.
inline juce::String text (const uint8_t* data, size_t size)
{
    std::string valid;
    for (size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                                    : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        uint32_t code = extra <= 0 ? lead : lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
            if (i + (size_t) k >= size || (data[i + (size_t) k] & 0xc0) != 0x80)
                extra = -1;
            else
                code = (code << 6) | (data[i + (size_t) k] & 0x3fu);
        // Overlong forms, surrogates and values past U+10FFFF are malformed too: JUCE reads an
        // overlong zero as the end of the text while still counting its bytes.
        const uint32_t least[] = { 0, 0x80, 0x800, 0x10000 };
        if (extra > 0 && (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)))
            extra = -1;
        if (extra < 0)
        {
            valid += "\xef\xbf\xbd";
            ++i;
        }
        else
        {
            valid.append (reinterpret_cast<const char*> (data) + i, (size_t) extra + 1);
            i += (size_t) extra + 1;
        }
    }
    // Up to the first zero byte, as a C string would be read.
    return juce::String::fromUTF8 (valid.c_str());
}

// Every host parameter holds a usable value: finite and inside its range.
inline void checkParameters (HLRAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "a parameter left 0..1");
    }
    for (const auto& b : p.getBindings())
        check (std::isfinite (b.rawValue->load()), "a bound value is not finite");
}

inline float plainValue (juce::AudioProcessorParameter* param)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
    return ranged->convertFrom0to1 (ranged->getValue());
}

// Whatever state `from` is in, its saved block restores into `into` with the same values
// (momentaries released). Checked once per distinct set of values: most inputs change nothing.
inline void checkRoundTrip (HLRAudioProcessor& from, HLRAudioProcessor& into)
{
    static std::vector<float> checked;
    std::vector<float> now;
    for (auto* param : from.getParameters())
        now.push_back (param->getValue());
    if (now == checked)
        return;
    checked = now;

    juce::MemoryBlock block;
    from.getStateInformation (block);
    check (block.getSize() > 9, "nothing saved");
    into.setStateInformation (block.getData(), (int) block.getSize());

    const auto& a = from.getParameters();
    const auto& b = into.getParameters();
    check (a.size() == b.size(), "parameter count differs");
    for (int i = 0; i < a.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (a[i]);
        const auto& range = ranged->getNormalisableRange();
        const float expected = from.isMomentary (ranged->getParameterID()) ? range.start : plainValue (a[i]);
        check (std::abs (plainValue (b[i]) - expected) <= 1e-6f * (range.end - range.start), "round trip changed a value");
    }
}

// The state targets: one processor takes each input, a second restores what the first then saves.
// Both live as long as the process, like JUCE.
struct StateTarget
{
    HLRAudioProcessor* processor = nullptr;
    HLRAudioProcessor* restored = nullptr;

    void initialise()
    {
        fuzz::initialise();
        processor = new HLRAudioProcessor();
        restored = new HLRAudioProcessor();
    }

    void load (const void* data, size_t size)
    {
        processor->setStateInformation (data, (int) size);
        checkParameters (*processor);
        checkRoundTrip (*processor, *restored);
    }
};
} // namespace fuzz
