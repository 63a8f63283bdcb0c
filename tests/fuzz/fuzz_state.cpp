// setStateInformation with any bytes at all: a damaged project file, a foreign plug-in's block,
// a block cut short. The kept corpus starts from real blocks, so mutations of valid ones come too.
#include "FuzzSupport.h"

namespace
{
HLRAudioProcessor* processor = nullptr;
HLRAudioProcessor* restored = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    processor = new HLRAudioProcessor();
    restored = new HLRAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, (int) size);
    fuzz::checkParameters (*processor);
    fuzz::checkRoundTrip (*processor, *restored);
    return 0;
}
