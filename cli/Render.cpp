/*
 * Renders audio files through the plug-in's processor as a host would, and prints the parameter
 * and preset lists. resolveSettings reads the options once, loads any preset and tries every value
 * on a throwaway processor, so mistakes surface before any file is opened. Then, for each file,
 * renderFile makes its own processor on the message thread and drives it block by block with a
 * fixed-tempo play head. It presses and releases Tape Stop at scheduled samples and writes the
 * output with the processor's latency cut from its start. Failures while rendering come back as
 * text, while mistakes in the settings throw UsageError.
 */
#include "Render.h"

#include "ParameterText.h"
#include "PluginProcessor.h"
#include "PresetSource.h"
#include "SoundFile.h"
#include "VstPresetFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <type_traits>

namespace hlr::cli
{
namespace
{
// Searches allControlTexts in order for the entry whose spec holds this member pointer. The
// logic_error is reached only when no entry has it.
const ControlText& controlFor (float Controls::*slot)
{
    for (const auto& c : allControlTexts())
        if (c.spec->slot == slot)
            return c;
    throw std::logic_error ("every control slot has a control");
}

// The parameter's plain, unnormalised value, read through the control's path, which the callers
// compare against 0.5 for switches.
float plainValue (HLRAudioProcessor& p, float Controls::*slot)
{
    return p.getValueTreeState().getRawParameterValue (controlFor (slot).path)->load();
}

// Each processor writes the host log when it is made and when it takes a state; one at a time
// keeps the log whole.
std::mutex& hostLogLock()
{
    // A function-local static is made once, thread-safely, on first use, so renders on several
    // threads share the one lock.
    static std::mutex lock;
    return lock;
}

// The host's transport as a render sees it: playing from the file's first sample, at a fixed tempo.
struct RenderPlayHead final : juce::AudioPlayHead
{
    std::optional<double> bpm;
    double rate = 48000.0;
    int64_t sample = 0;

    // Reports a playing transport at the current sample. The beat position is seconds times bpm /
    // 60: at 48000 Hz, sample 96000 is 2 s and, at 120 bpm, beat 4. Without --bpm no tempo or beat
    // position is given.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (sample);
        info.setTimeInSeconds ((double) sample / rate);
        if (bpm)
        {
            info.setBpm (*bpm);
            info.setPpqPosition ((double) sample / rate * *bpm / 60.0);
        }
        return info;
    }
};

// A state block from a file: recognised when the processor takes it (it then replaces its state).
bool restoreState (HLRAudioProcessor& p, const juce::MemoryBlock& block)
{
    // The tree is taken before the call and compared after it. The bytes count as recognised only
    // when the processor has put a different tree in place, so bytes it ignores give false.
    const auto before = p.getValueTreeState().state;
    p.setStateInformation (block.getData(), (int) block.getSize());
    return p.getValueTreeState().state != before;
}

// Resolves --preset to state bytes. A file of that name, relative to the working folder, wins over
// a factory preset of the same name.
juce::MemoryBlock loadPreset (const std::string& preset)
{
    const auto text = juce::String::fromUTF8 (preset.c_str());
    const auto fail = [&] (const juce::String& why) { return UsageError ("--preset " + preset + ": " + why.toStdString()); };
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    if (! file.existsAsFile())
    {
        const auto* factory = findPreset (factoryPresets(), text);
        if (factory == nullptr)
            throw fail ("no factory preset has this name and no file either (see --list-presets)");
        // A factory preset is turned into state on a throwaway processor, so later it is restored
        // the same way as a file.
        HLRAudioProcessor probe;
        return presetState (probe, *factory);
    }

    juce::String error;
    // The file is read as a .vstpreset first. Any other bytes are then offered to a processor as a
    // saved state and kept only when it takes them.
    if (auto contents = VstPresetFile::read (file, error))
        return contents->processorState;
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        throw fail ("cannot read it");
    HLRAudioProcessor probe;
    if (! restoreState (probe, block))
        throw fail (file.hasFileExtension ("vstpreset") ? error : "neither a preset file nor a saved state of Hollowmere Loop Reviver");
    return block;
}

struct Event
{
    // The absolute render position, latency included, at which Tape Stop changes.
    int64_t sample;
    bool press;
};

// Runs f on the message thread and waits for it; at once when called there.
template <typename F>
void onMessageThread (F&& f)
{
    // f is passed by address as the context. The call returns only once f has run, so that address
    // stays valid throughout.
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* context) -> void* {
            (*static_cast<std::remove_reference_t<F>*> (context))();
            return nullptr;
        },
        &f);
}

// Hosts make and destroy plug-ins on their message thread; renders on other threads ask it to.
struct DestroyOnMessageThread
{
    void operator() (HLRAudioProcessor* p) const
    {
        onMessageThread ([p] { delete p; });
    }
};
} // namespace

bool rateSupported (int rate)
{
    // Accepts a rate only when workingRate hands it back unchanged; zero and negative rates are
    // refused at once.
    return rate > 0 && (int) hlr::workingRate (rate) == rate;
}

// Construction and the preset restore run under hostLogLock. The --set values are applied
// afterwards so they override the preset, and the first one the processor rejects throws
// UsageError naming it.
std::unique_ptr<HLRAudioProcessor> makeProcessor (const Settings& settings)
{
    std::unique_ptr<HLRAudioProcessor> p;
    {
        const std::lock_guard<std::mutex> hold (hostLogLock());
        p = std::make_unique<HLRAudioProcessor>();
        if (settings.presetState.getSize() > 0)
            restoreState (*p, settings.presetState);
    }
    for (const auto& [name, value] : settings.sets)
        if (auto r = setParameterFromText (*p, name, value); r.failed())
            throw UsageError ("--set \"" + name.toStdString() + "=" + value.toStdString() + "\": " + r.getErrorMessage().toStdString());
    return p;
}

Settings resolveSettings (const Options& o)
{
    Settings s;
    s.blockSize = o.blockSize;
    s.format = o.format;
    s.tailSeconds = o.tailSeconds;
    s.bpm = o.bpm;
    s.stops = o.stops;
    for (const auto& [name, value] : o.sets)
        s.sets.emplace_back (juce::String::fromUTF8 (name.c_str()), juce::String::fromUTF8 (value.c_str()));
    if (! o.preset.empty())
        s.presetState = loadPreset (o.preset);

    // Every value is tried on a processor now, so a mistake stops the run before any file is read.
    auto probe = makeProcessor (s);

    // --bpm is checked against the tempo control's own range, and the message shows the limits as
    // that control formats them.
    const auto& tempo = controlFor (&Controls::bpm);
    if (o.bpm && (*o.bpm < tempo.spec->min || *o.bpm > tempo.spec->max))
        throw UsageError ("--bpm takes " + formatControlValue (tempo, tempo.spec->min).toStdString() + " to "
                          + formatControlValue (tempo, tempo.spec->max).toStdString() + ", not "
                          + juce::String (*o.bpm).toStdString());
    // Without --bpm, beat times use the tempo the probe reports, so a beat time such as "8b" is
    // checked and later rendered at the same tempo.
    s.beatTempo = o.bpm ? *o.bpm : (double) probe->getHostBpm();

    // Stops are ordered by press time in seconds, so mixed units such as "8b" and "3s" are
    // compared at the render's tempo.
    std::sort (s.stops.begin(), s.stops.end(),
               [&] (const StopSpec& a, const StopSpec& b) { return a.at.seconds (s.beatTempo) < b.at.seconds (s.beatTempo); });
    for (size_t i = 0; i < s.stops.size(); ++i)
    {
        const auto& stop = s.stops[i];
        if (stop.release && stop.release->seconds (s.beatTempo) <= stop.at.seconds (s.beatTempo))
            throw UsageError ("--stop: a release must come after its press");
        // Each stop must be released before the next press, so only the last stop may be held to
        // the end. At 120 bpm, "--stop 2s:4s --stop 8b" throws, because beat 8 is 4 s and a
        // release at 4 s is not before it.
        if (i + 1 < s.stops.size()
            && (! stop.release || stop.release->seconds (s.beatTempo) >= s.stops[i + 1].at.seconds (s.beatTempo)))
            throw UsageError ("--stop: each stop must be released before the next is pressed");
    }
    // A Tape Stop already held on by the preset or --set cannot also be pressed by --stop, so the
    // two together are refused.
    if (! s.stops.empty() && plainValue (*probe, &Controls::tapeStop) > 0.5f)
        throw UsageError ("--stop presses Tape Stop, which the settings already hold down");
    return s;
}

// Estimates how long the output must run past the input for everything still sounding to finish.
// It takes the largest of a half-second floor, the loop, a held stop, each --stop and the stretch.
double defaultTailSeconds (HLRAudioProcessor& p, const Settings& settings, int rate, double inputSeconds)
{
    const float fs = hlr::workingRate (rate);
    const auto value = [&] (float Controls::*slot) { return plainValue (p, slot); };
    // The tempo is clamped to the control's range before the stop length is worked out.
    const double tempo = juce::jlimit ((double) controlFor (&Controls::bpm).spec->min,
                                       (double) controlFor (&Controls::bpm).spec->max, settings.beatTempo);
    // stopDuration is given samples per minute and returns samples, so dividing by fs gives
    // seconds.
    const double stopSeconds = TapeStop::stopDuration (60.0f * fs, (float) tempo, TapeStop::beatsFor (value (&Controls::stopTime))) / fs;
    // After a resume the stop mix fades back to the live signal on its 8 ms pole.
    constexpr double settle = 0.1;

    double tail = shortestDefaultTail; // the tape's filters and the grains ring on briefly
    if (value (&Controls::loop) > 0.5f)
        tail = std::max (tail, 2.0 * stopSeconds + settle);
    if (value (&Controls::tapeStop) > 0.5f)
        tail = std::max (tail, stopSeconds + settle - inputSeconds);
    for (const auto& stop : settings.stops)
    {
        // Each --stop runs from its release, or from its press when held, for one stop length plus
        // settling. The part of that past the input's end sets the tail.
        const double end = (stop.release ? stop.release->seconds (settings.beatTempo) : stop.at.seconds (settings.beatTempo))
                         + stopSeconds + settle;
        tail = std::max (tail, end - inputSeconds);
    }
    if (value (&Controls::stretchOn) > 0.5f)
    {
        // Slowed down, the stretch is still behind by the input's length times (factor - 1), as far
        // back as its capture buffer reaches.
        float factor = value (&Controls::stretch);
        if (value (&Controls::syncStretch) > 0.5f)
            factor = Stretch::snapRatio (factor);
        const double reach = (double) Stretch::bufferSize / hlr::maxWorkingRate;
        // For example, a 10 s input stretched by 1.5 is 5 s behind at its end, unless the buffer's
        // reach in seconds is shorter. With a factor below 1 nothing is behind.
        const double behind = std::min (reach, inputSeconds * std::max (0.0, (double) factor - 1.0));
        // Adds the grain size plus seven times the fade, both read as milliseconds, to the time
        // the stretch is behind.
        tail = std::max (tail, behind + 0.001 * (value (&Controls::grainSize) + 7.0 * value (&Controls::fade)));
    }
    return tail;
}

// Returns an empty string when the output was written, else the reason this file failed. Checks
// that need only the input, such as its rate and format, are made before the output is created.
std::string renderFile (const std::string& input, const std::string& output, bool replace, const Settings& settings,
                        const std::function<void (int64_t)>& progress, const std::atomic<bool>& cancelled)
{
    SoundReader reader;
    if (auto why = reader.open (input); ! why.empty())
        return why;
    const auto info = reader.info();
    if (! rateSupported (info.rate))
        return std::to_string (info.rate) + " Hz is a rate the plug-in does not run at (it runs up to "
             + std::to_string (hlr::maxWorkingRate) + " Hz)";
    int format = 0;
    if (auto why = outputFormat (info, settings.format, format); ! why.empty())
        return why;

    std::unique_ptr<HLRAudioProcessor, DestroyOnMessageThread> processor;
    std::string failure = "the processor could not be made";
    // The processor is made on the message thread, as a host makes it. An exception is caught
    // there and kept as text, so a bad setting fails only this file.
    onMessageThread ([&] {
        try
        {
            processor.reset (makeProcessor (settings).release());
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
    });
    if (processor == nullptr)
        return failure;
    RenderPlayHead head;
    head.bpm = settings.bpm;
    head.rate = info.rate;
    // head must outlive every use the processor makes of it, so it is detached again at the end
    // before it goes out of scope.
    processor->setPlayHead (&head);
    processor->prepareToPlay (info.rate, settings.blockSize);

    // The output starts with the processor's latency cut off, so every event is pressed that much
    // later for its effect to land on its own time in the result.
    const int64_t latency = processor->getLatencySamples();
    const double inputSeconds = (double) info.frames / info.rate;
    const double tail = settings.tailSeconds ? *settings.tailSeconds : defaultTailSeconds (*processor, settings, info.rate, inputSeconds);
    // For example, a 1 s input at 48000 Hz with a 0.5 s tail gives 72000 output frames, and with
    // 256 samples of latency the processor runs 72256.
    const int64_t outFrames = info.frames + (int64_t) std::llround (tail * info.rate);
    const int64_t total = outFrames + latency;

    // Each press is pushed before its release, and since the stops are sorted with every release
    // before the next press, the events stay in time order.
    std::vector<Event> events;
    for (const auto& stop : settings.stops)
    {
        events.push_back ({ std::llround (stop.at.seconds (settings.beatTempo) * info.rate) + latency, true });
        if (stop.release)
            events.push_back ({ std::llround (stop.release->seconds (settings.beatTempo) * info.rate) + latency, false });
    }
    auto* tapeStop = findParameter (*processor, controlFor (&Controls::tapeStop));

    SoundWriter writer;
    if (auto why = writer.create (output, info.rate, info.channels, format, replace); ! why.empty())
        return why;

    const int block = settings.blockSize;
    const int channels = info.channels;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> frames ((size_t) block * (size_t) channels);
    int64_t pos = 0, readPos = 0, reported = 0;
    size_t nextEvent = 0;

    while (pos < total)
    {
        if (cancelled.load())
            return "interrupted; nothing was left behind";

        // Every event due at or before this position is applied before the block runs, turning the
        // switch fully on or off.
        for (; nextEvent < events.size() && events[nextEvent].sample <= pos; ++nextEvent)
            tapeStop->setValueNotifyingHost (events[nextEvent].press ? 1.0f : 0.0f);
        int64_t n = std::min<int64_t> (block, total - pos);
        // With 512-sample blocks and a press at sample 1000, the blocks start at 0 and 512, the
        // second one 488 samples long, and the press is applied as the block at 1000 begins.
        if (nextEvent < events.size())
            n = std::min (n, events[nextEvent].sample - pos); // a press lands on its own sample

        // These are the input frames still unread, up to this block's length. Once the input is
        // used up this is 0 and the block is all silence, which is how the tail is fed.
        const int64_t wanted = std::clamp<int64_t> (info.frames - readPos, 0, n);
        if (wanted > 0 && reader.read (frames.data(), wanted) != wanted)
            return "reading failed at frame " + std::to_string (readPos) + " of " + std::to_string (info.frames)
                 + " (damaged file?)";
        readPos += wanted;

        // The processor always sees two channels, and avoidReallocating keeps the storage of a
        // full block.
        buffer.setSize (2, (int) n, false, false, true);
        for (int c = 0; c < 2; ++c)
        {
            float* d = buffer.getWritePointer (c);
            const int source = channels == 1 ? 0 : c; // a mono file feeds both inputs, as a host does
            for (int64_t i = 0; i < wanted; ++i)
                d[i] = frames[(size_t) (i * channels + source)];
            std::fill (d + wanted, d + n, 0.0f);
        }

        head.sample = pos;
        processor->processBlock (buffer, midi);

        // The first latency samples of the run are dropped. With a latency of 256 at pos 0, the
        // first 512-sample block writes only its last 256 frames.
        const int64_t skip = std::max<int64_t> (0, latency - pos);
        if (skip < n)
        {
            const int64_t count = n - skip;
            // Only the file's channel count is written back, so a mono file keeps the first output
            // channel.
            for (int c = 0; c < channels; ++c)
            {
                const float* s = buffer.getReadPointer (c) + skip;
                for (int64_t i = 0; i < count; ++i)
                    frames[(size_t) (i * channels + c)] = s[i];
            }
            if (auto why = writer.write (frames.data(), count); ! why.empty())
                return why;
        }

        pos += n;
        // Progress is scaled to input frames, so the deltas sent sum to exactly info.frames when
        // pos reaches total; each call gets only the growth since the last one.
        const int64_t done = (int64_t) ((double) pos / (double) total * (double) info.frames);
        if (progress)
            progress (done - reported);
        reported = done;
    }
    processor->setPlayHead (nullptr);
    return writer.commit();
}

void listParameters (std::ostream& out)
{
    // Labels are padded to 16 columns, and menu entries wrap so that no line runs past 100
    // characters.
    constexpr int column = 16, width = 100;
    const auto& tempo = controlFor (&Controls::bpm);
    for (const auto& c : allControlTexts())
    {
        out << std::left << std::setw (column) << c.label.toStdString();
        if (&c == &tempo)
            out << formatControlValue (c, c.spec->min) << " to " << formatControlValue (c, c.spec->max) << ", set with --bpm\n";
        else if (c.isSwitch)
            out << "on or off, default " << formatControlValue (c, c.spec->init) << "\n";
        else if (c.menu.empty())
            out << formatControlValue (c, c.spec->min) << " to " << formatControlValue (c, c.spec->max) << ", default "
                << formatControlValue (c, c.spec->init) << "\n";
        else
        {
            out << "one of these, default " << formatControlValue (c, c.spec->init) << "\n";
            // used starts at the width, so the first entry always opens a new, indented line below
            // the description.
            int used = width;
            for (size_t i = 0; i < c.menu.size(); ++i)
            {
                const auto entry = c.menu[i].label.toStdString() + (i + 1 < c.menu.size() ? "," : "");
                // An entry that would pass the width starts a new line indented to the column;
                // otherwise it follows the last entry after a space.
                if (used + 1 + (int) entry.size() > width)
                    out << (i > 0 ? "\n" : "") << std::string (column, ' '), used = column;
                else
                    out << ' ', ++used;
                out << entry;
                used += (int) entry.size();
            }
            out << "\n";
        }
    }
    out << "Names may also be written as a host shows them, such as Input_Gain or "
        << controlFor (&Controls::inputGain).path << ", in any case.\n";
}

void listPresets (std::ostream& out)
{
    // Name and category are padded to widths of 22 and 10 so the descriptions line up.
    for (const auto& p : factoryPresets())
        out << std::left << std::setw (22) << p.name.toStdString() << std::setw (10) << p.category.toStdString()
            << p.description.toStdString() << "\n";
}
} // namespace hlr::cli
