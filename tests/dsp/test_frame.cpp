#include "EngineHarness.h"

#include <gtest/gtest.h>

TEST (Frame, BuildsAndRuns)
{
    EngineHarness h;
    auto out = h.run (impulse (64));
    EXPECT_EQ (out.size(), 64u);
}
