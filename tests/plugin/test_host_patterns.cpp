// What real hosts do that tidy hosts do not: prepare again without releasing, blocks of 0 or 1
// samples, audio before any preparation, huge blocks, a play head that goes away, buffers with one
// or no channel, and samples that are not numbers. Each pattern is compared sample for sample with
// the engine driven the way the processor is meant to drive it.
#include "EditorTestSupport.h"
#include "LogReader.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// A stereo signal that is the same wherever the block boundaries fall: sample i is a function of i.
struct Stream
{
    // From `poisonFrom` to `poisonTo` every 997th sample is NaN or an infinity (or 0 when clean).
    bool poisoned = false;
    long poisonFrom = 0, poisonTo = 0;

    float operator() (int channel, long i) const
    {
        if (i >= poisonFrom && i < poisonTo && (i - poisonFrom) % 997 == 0)
        {
            if (! poisoned)
                return 0.0f;
            const float inf = std::numeric_limits<float>::infinity();
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
            return bad[(i / 997 + channel) % 3];
        }
        auto h = (uint32_t) (i * 2 + channel) * 2654435761u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return 0.5f * ((float) (h & 0xffffff) / 8388608.0f - 1.0f);
    }
};

// The host's side: each block takes the next samples of the stream; returns the output (channel 0)
// after checking both channels agree and stay finite within +-4.
struct Host
{
    HLRAudioProcessor& p;
    Stream stream;
    long pos = 0;
    juce::MidiBuffer midi;

    std::vector<float> play (const std::vector<int>& blocks)
    {
        std::vector<float> out;
        for (int n : blocks)
        {
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, stream (c, pos + i));
            pos += n;
            p.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                const float l = buffer.getSample (0, i);
                EXPECT_TRUE (std::isfinite (l) && std::abs (l) <= 4.0f && l == buffer.getSample (1, i)) << out.size();
                out.push_back (l);
            }
        }
        return out;
    }
};

// The engine as the processor drives it: prepared at `rate`, every host block in pieces of at most
// `scratch` samples, the controls the processor's parameters hold and the tempo given.
std::vector<float> engineRun (HLRAudioProcessor& settings, int rate, int scratch, float bpm, const std::vector<int>& blocks,
                              Stream stream, long pos)
{
    auto engine = std::make_unique<HLRDSP>();
    engine->init (rate);
    const auto* base = reinterpret_cast<const float*> (&settings.getEngine().controls());
    auto* slots = reinterpret_cast<float*> (&engine->controls());
    for (const auto& b : settings.getBindings())
        slots[b.zone - base] = b.rawValue->load();
    engine->controls().bpm = bpm;

    // The poisoned samples enter as silence.
    stream.poisoned = false;
    std::vector<float> out, in0 ((size_t) scratch), in1 ((size_t) scratch), out0 ((size_t) scratch), out1 ((size_t) scratch);
    for (int n : blocks)
        for (int done = 0; done < n;)
        {
            const int k = std::min (scratch, n - done);
            for (int i = 0; i < k; ++i)
            {
                in0[(size_t) i] = stream (0, pos + i);
                in1[(size_t) i] = stream (1, pos + i);
            }
            float* ins[2] = { in0.data(), in1.data() };
            float* outs[2] = { out0.data(), out1.data() };
            engine->compute (k, ins, outs);
            out.insert (out.end(), out0.begin(), out0.begin() + k);
            pos += k;
            done += k;
        }
    return out;
}

std::vector<int> repeat (int count, int size)
{
    return std::vector<int> ((size_t) count, size);
}

struct Pattern
{
    const char* name;
    // Drives a fresh processor the way the host does; returns what the engine should have made of it.
    std::function<std::vector<float> (HLRAudioProcessor&, Host&, std::vector<float>& output)> run;
};

const Pattern patterns[] = {
    { "prepared again at another rate without releasing",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          p.prepareToPlay (48000, 512);
          host.play (repeat (20, 512));
          p.prepareToPlay (96000, 256);
          EXPECT_EQ (p.getLatencySamples(), 3051);
          const long from = host.pos;
          output = host.play (repeat (40, 256));
          return engineRun (p, 96000, 256, 120, repeat (40, 256), host.stream, from);
      } },
    { "blocks of 0 and 1 samples",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          p.prepareToPlay (44100, 512);
          std::vector<int> blocks;
          for (int i = 0; i < 3000; ++i)
          {
              blocks.push_back (1);
              if (i % 3 == 0)
                  blocks.push_back (0);
          }
          output = host.play (blocks);
          return engineRun (p, 44100, 512, 120, repeat (3000, 1), host.stream, 0);
      } },
    { "a block before any preparation",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          juce::AudioBuffer<float> early (2, 512);
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < 512; ++i)
                  early.setSample (c, i, host.stream (c, i));
          p.processBlock (early, host.midi);
          host.pos = 512;
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < 512; ++i)
                  if (early.getSample (c, i) != host.stream (c, i))
                      ADD_FAILURE() << "sample " << i << " of an unprepared block changed";
          p.prepareToPlay (48000, 512);
          output = host.play (repeat (20, 512));
          return engineRun (p, 48000, 512, 120, repeat (20, 512), host.stream, 512);
      } },
    { "8192-sample blocks after preparing for 512",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          p.prepareToPlay (48000, 512);
          output = host.play (repeat (6, 8192));
          return engineRun (p, 48000, 512, 120, repeat (6, 8192), host.stream, 0);
      } },
    { "8192-sample blocks after preparing for them",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          p.prepareToPlay (48000, 8192);
          output = host.play (repeat (6, 8192));
          return engineRun (p, 48000, 8192, 120, repeat (6, 8192), host.stream, 0);
      } },
    { "the play head goes away mid-stream",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          // A looping tape stop, so the tempo shapes the output throughout.
          setPlain (p, pathOf ("Tape_Stop"), 1.0f);
          setPlain (p, pathOf ("Loop"), 1.0f);
          setPlain (p, pathOf ("Stop_Time"), 0.0f);
          FakePlayHead head;
          head.bpm = 90.0;
          p.setPlayHead (&head);
          p.prepareToPlay (48000, 512);
          output = host.play (repeat (30, 512));
          head.hasPosition = false;
          auto more = host.play (repeat (30, 512));
          p.setPlayHead (nullptr);
          auto rest = host.play (repeat (30, 512));
          output.insert (output.end(), more.begin(), more.end());
          output.insert (output.end(), rest.begin(), rest.end());
          EXPECT_EQ (*p.getBpmSlot(), 90.0f);
          EXPECT_NE (engineRun (p, 48000, 512, 120, repeat (90, 512), host.stream, 0), output) << "the tempo must matter here";
          return engineRun (p, 48000, 512, 90, repeat (90, 512), host.stream, 0);
      } },
    { "mono and channel-less buffers between stereo blocks",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          p.prepareToPlay (48000, 512);
          for (int block = 0; block < 20; ++block)
          {
              auto stereo = host.play ({ 512 });
              output.insert (output.end(), stereo.begin(), stereo.end());

              juce::AudioBuffer<float> mono (1, 512), none (0, 512);
              for (int i = 0; i < 512; ++i)
                  mono.setSample (0, i, 3.0f * host.stream (0, i));
              p.processBlock (mono, host.midi);
              p.processBlock (none, host.midi);
              for (int i = 0; i < 512; ++i)
                  if (mono.getSample (0, i) != 3.0f * host.stream (0, i))
                      ADD_FAILURE() << "a mono buffer changed at " << i;
          }
          EXPECT_LE (p.getOutputPeak().load(), 4.0f);
          return engineRun (p, 48000, 512, 120, repeat (20, 512), host.stream, 0);
      } },
    { "a second of NaN and infinities, then clean noise, every stage engaged",
      [] (HLRAudioProcessor& p, Host& host, std::vector<float>& output) {
          const std::pair<const char*, float> engaged[] = { { "Device", 1.0f }, { "Stretch_On", 1.0f }, { "Stretch", 1.5f },
                                                            { "Repitch", 5.0f }, { "Tape_Machine", 5.0f }, { "Loop", 1.0f } };
          for (auto [leaf, value] : engaged)
              setPlain (p, pathOf (leaf), value);
          host.stream.poisoned = true;
          host.stream.poisonFrom = 100;
          host.stream.poisonTo = 48000;
          p.prepareToPlay (48000, 480);
          output = host.play (repeat (200, 480));
          return engineRun (p, 48000, 480, 120, repeat (200, 480), host.stream, 0);
      } },
};
} // namespace

TEST (HostPatterns, OutputStaysFiniteWithinFourAndEqualToTheEngineDrivenAsSpecified)
{
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE (pattern.name);
        HLRAudioProcessor p;
        Host host { p };
        std::vector<float> output;
        const auto expected = pattern.run (p, host, output);
        ASSERT_EQ (output.size(), expected.size());
        ASSERT_GT (output.size(), 0u);
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ (output[i], expected[i]) << "sample " << i;
        float energy = 0;
        for (float x : output)
            energy += x * x;
        EXPECT_GT (energy, 0.0f) << "silence would make the comparison empty";
    }
}

namespace
{
juce::MemoryBlock stateBlock (const std::string& text, int lengthField)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    return b;
}
} // namespace

// A damaged or hostile project file: the session goes on and the settings stay as they were.
TEST (HostPatterns, DamagedStateBlocksNeitherCrashNorChangeTheSettings)
{
    HLRAudioProcessor p;
    setPlain (p, pathOf ("Volume"), 0.5f);
    const auto valuesOf = [&p] {
        std::vector<float> v;
        for (auto* param : p.getParameters())
            v.push_back (param->getValue());
        return v;
    };
    const auto before = valuesOf();

    // JUCE's XML reader goes one call deeper per nesting level: this many would end the process.
    std::string nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <HollowmereLoopReviver hlrStateVersion=\"1\">";
    for (int i = 0; i < 200000; ++i)
        nested += "<PARAM>";
    nested += "<PARAM id=\"/HollowmereLoopReviver/Volume\" value=\"1\"/>";
    const auto block = stateBlock (nested, (int) nested.size());
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (valuesOf(), before);
    EXPECT_EQ (lastLogLine ("host.log"), "[STATE] ignored: not a Hollowmere Loop Reviver state (" + juce::String ((int) block.getSize()) + " bytes)");

    // JUCE's reader loops for ever on a processing instruction followed by text in an element.
    const std::string looping = "<?xml version=\"1.0\"?> <HollowmereLoopReviver><PARAM id=\"/HollowmereLoopReviver/Volume\" value=\"1\"/><?pi?>x</HollowmereLoopReviver>";
    const auto loopingBlock = stateBlock (looping, (int) looping.size());
    p.setStateInformation (loopingBlock.getData(), (int) loopingBlock.getSize());
    EXPECT_EQ (valuesOf(), before);

    // Malformed UTF-8 where the text ends: JUCE's reader would step over the end of its copy of
    // the text (AddressSanitizer sees it). Malformed bytes read as U+FFFD; the rest restores.
    for (const std::string text : { "<m>\xff", "<r h=\"\xff", "<HollowmereLoopReviver>\xf0" })
    {
        const auto b = stateBlock (text, (int) text.size());
        p.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (valuesOf(), before);
    }
    const std::string stray = "<HollowmereLoopReviver><PARAM id=\"/HollowmereLoopReviver/Volume\" value=\"0.25\"/>\xc3\xff\xf0</HollowmereLoopReviver>";
    const auto withStray = stateBlock (stray, (int) stray.size());
    p.setStateInformation (withStray.getData(), (int) withStray.getSize());
    EXPECT_NEAR (paramByID (p, pathOf ("Volume"))->getValue(), 0.25f, 1e-6f);

    // The cap counts tags, not depth: a flat block with many strays restores below it, not above.
    for (const int strays : { 1100, 900 })
    {
        std::string flat = "<HollowmereLoopReviver>";
        for (int i = 0; i < strays; ++i)
            flat += "<EXTRA/>";
        flat += "<PARAM id=\"/HollowmereLoopReviver/Mute\" value=\"1\"/></HollowmereLoopReviver>";
        const auto b = stateBlock (flat, (int) flat.size());
        p.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (paramByID (p, pathOf ("Mute"))->getValue(), strays < 1000 ? 1.0f : 0.0f) << strays;
    }
}

// The page is as untrusted as the host: any number it sends for a script error's line is traced
// without undefined behaviour (UndefinedBehaviorSanitizer sees the conversion if it happens).
TEST (HostPatterns, PageErrorLinesOfAnySizeAreTracedSafely)
{
    HLRAudioProcessor p;
    editortest::HeadlessEditor editor (p);
    const auto prefix = editor->getTracePrefix();
    struct Case { double line; const char* traced; } cases[] = {
        { 12.0, "[UI JS ERROR] boom (index.html:12)" },
        { 1e300, "[UI JS ERROR] boom (index.html)" },
        { -1e300, "[UI JS ERROR] boom (index.html)" },
        { 3e9, "[UI JS ERROR] boom (index.html)" },
        { 0.0, "[UI JS ERROR] boom (index.html)" },
    };
    for (const auto& c : cases)
    {
        editortest::TraceTail tail;
        editor->handleUiJsError (editortest::payload ({ { "message", "boom" }, { "source", "index.html" }, { "line", c.line } }));
        EXPECT_EQ (tail.linesOf (prefix), editortest::strings ({ c.traced })) << c.line;
    }
}
