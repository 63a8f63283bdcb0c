// setStateInformation with any bytes at all: a damaged project file, a foreign plug-in's block,
// a block cut short. The kept corpus starts from real blocks, so mutations of valid ones come too.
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
    target.load (data, size);
    return 0;
}
