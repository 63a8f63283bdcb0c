// setStateInformation with a well-formed wrapper around any text: the mutations all land in the
// XML, where the parameters are read by ID, clamped and dropped.
#include "FuzzSupport.h"

namespace
{
fuzz::StateTarget target;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target.initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size);
        out.write (data, size);
        out.writeByte (0);
    }
    target.load (block.getData(), block.getSize());
    return 0;
}
