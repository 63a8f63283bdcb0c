/*
 * Tests saving and restoring the processor state. The state is a binary block: a 32-bit magic
 * number, a 32-bit length, the XML text as UTF-8, and a trailing zero byte. The helpers build such
 * blocks by hand, some with a wrong magic number or a wrong length, and read parameters back as
 * plain values. Every restore writes one line to host.log, and the tests check its exact text
 * through lastLogLine, including block sizes, parameter counts and the list of dropped items.
 */
#include "LogReader.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Writes the same layout the processor produces. lengthField can override the real text length,
// and magic can override the magic number. Passing false to the stream makes it start from an
// empty block.
juce::MemoryBlock blockFromText (const juce::String& xml, std::optional<int32_t> lengthField = std::nullopt,
                                 uint32_t magic = 0x21324356)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    out.writeInt ((int) magic);
    out.writeInt (lengthField ? *lengthField : (int32_t) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return b;
}

// Builds one PARAM element whose id is the full parameter path of the leaf.
juce::String paramXml (const char* leaf, const juce::String& value)
{
    return "<PARAM id=\"" + pathOf (leaf) + "\" value=\"" + value + "\"/>";
}

// By default the root name and version 1 are those the processor writes. Any attributes given must
// begin with a space, because they are placed right after the root name.
juce::String stateXml (const juce::String& children, const juce::String& root = "HollowmereLoopReviver",
                       const juce::String& attributes = " hlrStateVersion=\"1\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + attributes + ">" + children + "</" + root + ">";
}

// Reads the parameter's normalised value and maps it back to its plain range.
float plain (HLRAudioProcessor& p, const char* leaf)
{
    auto* param = paramByID (p, pathOf (leaf));
    return param->convertFrom0to1 (param->getValue());
}

// Collects the values in getParameters order, so two processors can be compared index by index.
// The cast assumes every parameter is a ranged parameter.
std::vector<float> allPlainValues (HLRAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue()));
    return v;
}
} // namespace

// Junk is put in the block first to show that saving replaces the block's contents and does not
// append to them. The length field is the size minus 9: eight header bytes plus the trailing zero.
TEST (State, BlockLayoutIsXmlInTheBinaryWrapper)
{
    HLRAudioProcessor p;
    juce::MemoryBlock block;
    block.append ("junk that must be replaced", 26);
    p.getStateInformation (block);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text is taken without the 8-byte header and without the trailing zero.
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <HollowmereLoopReviver"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getStringAttribute ("hlrStateVersion"), "1");
    EXPECT_EQ (xml->getNumChildElements(), 30);
    auto* volume = xml->getChildByAttribute ("id", pathOf ("Volume"));
    ASSERT_NE (volume, nullptr);
    EXPECT_EQ (volume->getDoubleAttribute ("value"), (double) 0.85f);
    EXPECT_EQ (xml->getChildByAttribute ("id", pathOf ("BPM"))->getDoubleAttribute ("value"), 120.0);
}

// Saves one processor and restores another. Every value comes back except Tape_Stop and
// Stretch_On, which always restore as 0.
TEST (State, RoundTripRestoresEveryValueButReleasesMomentaries)
{
    HLRAudioProcessor a;
    struct Set { const char* leaf; float value; } sets[] = {
        { "Volume", 0.37f }, { "Device", 7.0f }, { "Input_Gain", -12.3f }, { "Stretch", 2.71f },
        { "Tape_Machine", 10.0f }, { "Mute", 1.0f }, { "BPM", 97.5f }, { "Tape_Stop", 1.0f }, { "Stretch_On", 1.0f },
    };
    for (const auto& s : sets)
        setPlain (a, pathOf (s.leaf), s.value);
    auto expected = allPlainValues (a);

    juce::MemoryBlock block;
    a.getStateInformation (block);

    HLRAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    auto restored = allPlainValues (b);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (b.getParameters()[(int) i])->getParameterID();
        const bool momentary = id == pathOf ("Tape_Stop") || id == pathOf ("Stretch_On");
        EXPECT_EQ (restored[i], momentary ? 0.0f : expected[i]) << id;
    }
    EXPECT_EQ (lastLogLine ("host.log"),
               "[STATE] restored v1 state (" + juce::String ((int) block.getSize()) + " bytes): 30 params by ID");
}

// Each case uses a fresh processor. Volume must keep its default of 0.85, and the log line gives
// the size as passed in. A sizeOverride of 0 means the block's real size is used, so the empty
// case passes 0 and the negative case passes -5.
TEST (State, UnrecognisedBlocksAreIgnoredAndLogged)
{
    const auto good = stateXml (paramXml ("Volume", "0.1"));
    struct Case { const char* name; juce::MemoryBlock block; int sizeOverride; } cases[] = {
        { "empty", {}, 0 },
        { "eight bytes", juce::MemoryBlock (8, true), 0 },
        { "negative size", blockFromText (good), -5 },
        { "wrong magic", blockFromText (good, std::nullopt, 0x12345678), 0 },
        { "zero length", blockFromText (good, 0), 0 },
        { "negative length", blockFromText (good, -1), 0 },
        { "cut-off xml", blockFromText (good.substring (0, good.length() - 30)), 0 },
        { "foreign root", blockFromText (stateXml (paramXml ("Volume", "0.1"), "OtherPlugin")), 0 },
        { "not xml", blockFromText ("hello world"), 0 },
    };
    for (auto& c : cases)
    {
        HLRAudioProcessor p;
        const int size = c.sizeOverride != 0 ? c.sizeOverride : (int) c.block.getSize();
        p.setStateInformation (c.block.getData(), size);
        EXPECT_EQ (plain (p, "Volume"), 0.85f) << c.name;
        EXPECT_EQ (lastLogLine ("host.log"),
                   "[STATE] ignored: not a Hollowmere Loop Reviver state (" + juce::String (size) + " bytes)")
            << c.name;
    }
}

// The length field claims 100000 bytes, but the restore still reads the XML that is actually in
// the block.
TEST (State, LengthFieldBeyondTheDataUsesWhatIsThere)
{
    HLRAudioProcessor p;
    auto block = blockFromText (stateXml (paramXml ("Volume", "0.25")), 100000);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (plain (p, "Volume"), 0.25f);
}

// The root name is matched without regard to case. Volume 2.5 is clamped to 1 and Repitch -40 to
// -12, and the momentaries are forced to 0. Six parameters are applied: Volume, Repitch,
// Tape_Stop, Stretch_On, Fade and Loop. These are dropped, in document order: an unknown
// attribute, an unknown element, an unknown id, a PARAM with no value, and two non-finite values.
// A dropped parameter keeps the value it had before the restore.
TEST (State, RestoreClampsForcesMomentariesOffAndListsWhatWasDropped)
{
    HLRAudioProcessor p;
    setPlain (p, pathOf ("Grain_Size"), 77.0f);
    const auto children = paramXml ("Volume", "2.5") + paramXml ("Repitch", "-40") + paramXml ("Tape_Stop", "1")
                        + paramXml ("Stretch_On", "1") + paramXml ("Fade", "abc")
                        + "<EXTRA/>" + paramXml ("Nope", "1")
                        + "<PARAM id=\"" + pathOf ("Device") + "\"/>"
                        + paramXml ("Tape_Mix", "inf") + paramXml ("Tape_Wear", "nan")
                        + "<param id=\"" + pathOf ("Loop") + "\" value=\"1\"/>";
    auto block = blockFromText (stateXml (children, "hollowmereLOOPreviver", " foo=\"bar\" hlrStateVersion=\"7\""));
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (plain (p, "Volume"), 1.0f);
    EXPECT_EQ (plain (p, "Repitch"), -12.0f);
    EXPECT_EQ (plain (p, "Tape_Stop"), 0.0f);
    EXPECT_EQ (plain (p, "Stretch_On"), 0.0f);
    EXPECT_EQ (plain (p, "Fade"), 1.0f) << "a non-numeric value reads as 0, clamped into range";
    EXPECT_EQ (plain (p, "Loop"), 1.0f) << "PARAM is matched without regard to case";
    EXPECT_EQ (plain (p, "Grain_Size"), 77.0f) << "parameters the block does not mention keep their values";
    EXPECT_EQ (plain (p, "Tape_Mix"), 1.0f);
    EXPECT_EQ (plain (p, "Tape_Wear"), 0.2f);

    EXPECT_EQ (lastLogLine ("host.log"),
               "[STATE] restored v7 state (" + juce::String ((int) block.getSize()) + " bytes): 6 params by ID; dropped: "
               "@foo, <EXTRA>, PARAM " + pathOf ("Nope") + ", PARAM " + pathOf ("Device") + ", PARAM " + pathOf ("Tape_Mix")
               + " (non-finite), PARAM " + pathOf ("Tape_Wear") + " (non-finite)");
}

// The version is read as a leading integer. A missing or non-numeric version reads as 0, "-3"
// reads as -3, and "12abc" reads as 12. The restore goes ahead in every case.
TEST (State, VersionIsReportedAsFound)
{
    struct Case { juce::String attributes; int version; } cases[] = {
        { "", 0 }, { " hlrStateVersion=\"x\"", 0 }, { " hlrStateVersion=\"-3\"", -3 }, { " hlrStateVersion=\"12abc\"", 12 },
    };
    for (const auto& c : cases)
    {
        HLRAudioProcessor p;
        auto block = blockFromText (stateXml (paramXml ("Volume", "0.5"), "HollowmereLoopReviver", c.attributes));
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (lastLogLine ("host.log").startsWith ("[STATE] restored v" + juce::String (c.version) + " state ("))
            << c.attributes;
    }
}
