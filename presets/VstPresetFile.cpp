/*
 * Writes and reads this plug-in's .vstpreset files. write emits the header with a zero placeholder
 * for the list offset, then the chunks: Comp (the processor state wrapped by wrapProcessorState),
 * an empty Cont and Info (XML from metaInfoXml). It then writes the chunk list and patches the
 * list's offset into the header. read checks the same layout in order: magic, class ID, list
 * offset, entry count and each entry's bounds. It then takes the Comp and Info chunks and strips
 * the wrapper's trailer with stripPrivateData to recover the processor block.
 */
#include "VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

namespace VstPresetFile
{
namespace
{
// The layout of the VST3 SDK's preset file: a header of id, version, class ID and the offset of
// the chunk list; the chunks; the list of (id, offset, size) at the end. Little-endian.
constexpr int headerSize = 4 + 4 + 32 + 8;
// A 4-byte id, an 8-byte offset and an 8-byte size: 20 bytes per entry.
constexpr int listEntrySize = 4 + 8 + 8;
// read refuses a list claiming more entries than this.
constexpr int maxListEntries = 128;
constexpr const char* privateDataTag = "JUCEPrivateData";

// The metadata keys hosts read from the 'Info' chunk.
constexpr const char* nameKey = "Name";
constexpr const char* categoryKey = "MusicalCategory";

// Every attribute is a write-protected string. The name and category ids are the ones read looks
// up.
juce::String metaInfoXml (const juce::String& name, const juce::String& category)
{
    juce::XmlElement root ("MetaInfo");
    auto attr = [&root] (const char* id, const juce::String& value)
    {
        auto* e = root.createNewChildElement ("Attr");
        e->setAttribute ("id", id);
        e->setAttribute ("value", value);
        e->setAttribute ("type", "string");
        e->setAttribute ("flags", "writeProtected");
    };
    attr ("MediaType", "VstPreset");
    attr ("PlugInName", JucePlugin_Name);
    attr ("PlugInVendor", JucePlugin_Manufacturer);
    attr ("PlugInCategory", JucePlugin_Vst3Category);
    attr (nameKey, name);
    attr (categoryKey, category);
    juce::XmlElement::TextFormat format;
    // Declares UTF-8 and uses "\n" line ends, so the Info bytes come out the same on every
    // platform.
    format.customEncoding = "utf-8";
    format.newLineChars = "\n";
    return root.toString (format);
}

// The processor's part of a component state: what JUCE's wrapper passes to setStateInformation
// after taking its own trailer (private data, its size and the tag) off the end.
juce::MemoryBlock stripPrivateData (const juce::MemoryBlock& component)
{
    // The trailer is a zero int64, the ValueTree bytes, their size as an int64, then the tag.
    // Removing size + tag + 16 drops both int64s. Example: a 100-byte block, 30-byte tree and
    // 15-byte tag make 161 bytes; 161 − (30 + 15 + 16) = 100.
    const auto* bytes = static_cast<const char*> (component.getData());
    auto size = (juce::uint64) component.getSize();
    const auto tagSize = (juce::uint64) std::strlen (privateDataTag);
    // A block that does not end in the tag is returned whole.
    if (size >= tagSize + 8 && std::memcmp (bytes + size - tagSize, privateDataTag, tagSize) == 0)
    {
        const auto privateSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + size - tagSize - 8);
        // A recorded size that runs past the start of the block yields an empty block, which read
        // then rejects.
        if (privateSize + tagSize + 16 > size)
            return {};
        size -= privateSize + tagSize + 16;
    }
    return { bytes, (size_t) size };
}
} // namespace

juce::String componentClassID()
{
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (
        JucePlugin_ManufacturerCode, JucePlugin_PluginCode, juce::VST3ClientExtensions::InterfaceType::component);
    juce::String text;
    // 16 bytes become 32 uppercase hex digits, each byte zero-padded to two, so 0x0A gives "0A".
    for (auto b : id)
        text << juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase();
    return text;
}

juce::MemoryBlock wrapProcessorState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out << processorState;
    out.writeInt64 (0);
    // Measured after the zero int64, so the recorded size counts only the tree's bytes, as
    // stripPrivateData expects.
    const auto privateStart = out.getDataSize();
    juce::ValueTree privateData (privateDataTag);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (out);
    out.writeInt64 ((juce::int64) (out.getDataSize() - privateStart));
    out << privateDataTag;
    return out.getMemoryBlock();
}

juce::MemoryBlock write (const juce::MemoryBlock& processorState, const juce::String& name, const juce::String& category)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out << componentClassID();
    // This placeholder sits at bytes 40–47 (headerSize − 8) and is overwritten once the list's
    // position is known.
    out.writeInt64 (0); // the list offset, filled in below

    struct Entry { const char* id; juce::int64 offset, size; };
    juce::Array<Entry> entries;
    auto chunk = [&] (const char* id, const juce::MemoryBlock& data)
    {
        // The offset is taken before the data is written, so it points at the chunk's first byte.
        entries.add ({ id, (juce::int64) out.getPosition(), (juce::int64) data.getSize() });
        out << data;
    };
    chunk ("Comp", wrapProcessorState (processorState));
    // An empty chunk: its entry has size 0 and the offset where Info begins.
    chunk ("Cont", {});
    const auto meta = metaInfoXml (name, category);
    chunk ("Info", juce::MemoryBlock (meta.toRawUTF8(), meta.getNumBytesAsUTF8()));

    const auto listOffset = (juce::int64) out.getPosition();
    out.write ("List", 4);
    out.writeInt (entries.size());
    for (const auto& e : entries)
    {
        out.write (e.id, 4);
        out.writeInt64 (e.offset);
        out.writeInt64 (e.size);
    }

    auto file = out.getMemoryBlock();
    // swapIfBigEndian makes the bytes little-endian on any host. copyFrom overwrites the
    // placeholder in place.
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    file.copyFrom (&le, headerSize - 8, 8);
    return file;
}

std::optional<Contents> read (const void* data, size_t size, juce::String& error)
{
    const auto* bytes = static_cast<const char*> (data);
    auto fail = [&error] (const juce::String& why) -> std::optional<Contents>
    {
        error = why;
        return std::nullopt;
    };

    // Requires at least 56 bytes and the "VST3" magic before any field is read.
    if (bytes == nullptr || size < (size_t) headerSize + 8 || std::memcmp (bytes, "VST3", 4) != 0)
        return fail ("not a VST3 preset file");

    // Bytes 8–39 hold the class ID as text, compared ignoring case.
    const auto classID = juce::String::fromUTF8 (bytes + 8, 32);
    if (! classID.equalsIgnoreCase (componentClassID()))
        return fail ("a preset for another plug-in (class " + classID + ")");

    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + headerSize - 8);
    // The list must begin after the header, with its "List" id and count within the file.
    if (listOffset < headerSize || (juce::uint64) listOffset + 8 > size || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return fail ("the chunk list is missing or out of place");

    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
    // The whole entry table must fit: for example, 3 entries need listOffset + 8 + 60 bytes.
    if (count < 1 || count > maxListEntries || (juce::uint64) listOffset + 8 + (juce::uint64) count * listEntrySize > size)
        return fail ("the chunk list is damaged");

    Contents contents;
    bool haveComponent = false;
    for (int i = 0; i < count; ++i)
    {
        const char* entry = bytes + listOffset + 8 + i * listEntrySize;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        // Each chunk must lie between the header and the list. Comparing length against listOffset
        // − offset avoids adding two 64-bit values. Example: listOffset 500, offset 480, length 30
        // is refused, since 30 > 20.
        if (offset < headerSize || length < 0 || offset > listOffset || length > listOffset - offset)
            return fail ("chunk " + juce::String (i) + " lies outside the file's data");

        const juce::MemoryBlock chunk (bytes + offset, (size_t) length);
        // If Comp appears twice, the last one wins. Ids other than Comp and Info are ignored.
        if (std::memcmp (entry, "Comp", 4) == 0)
        {
            contents.componentState = chunk;
            haveComponent = true;
        }
        else if (std::memcmp (entry, "Info", 4) == 0)
        {
            // Info XML that does not parse leaves name and category empty instead of failing the
            // read.
            if (auto xml = juce::parseXML (chunk.toString()))
                for (auto* attr : xml->getChildWithTagNameIterator ("Attr"))
                {
                    if (attr->getStringAttribute ("id") == nameKey)
                        contents.name = attr->getStringAttribute ("value");
                    else if (attr->getStringAttribute ("id") == categoryKey)
                        contents.category = attr->getStringAttribute ("value");
                }
        }
    }

    if (! haveComponent)
        return fail ("no component state");
    contents.processorState = stripPrivateData (contents.componentState);
    // The processor block must be at least 9 bytes and start with a fixed little-endian value.
    if (contents.processorState.getSize() < 9
        || juce::ByteOrder::littleEndianInt (contents.processorState.getData()) != 0x21324356)
        return fail ("the component state is not a Hollowmere Loop Reviver state");
    return contents;
}

std::optional<Contents> read (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        error = "cannot read " + file.getFullPathName();
        return std::nullopt;
    }
    auto contents = read (data.getData(), data.getSize(), error);
    // A preset without a stored name takes the file's name without its extension.
    if (contents && contents->name.isEmpty())
        contents->name = file.getFileNameWithoutExtension();
    return contents;
}
} // namespace VstPresetFile
