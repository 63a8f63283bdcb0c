#pragma once

#include "../../FastMath.h"
#include "../../filters/Svf.h"
#include "../../tables/TapeMachines.h"

#include <cmath>

// A machine's parameter set as the electronics use it, and the fade that hides a change of set.
namespace hlr::tape
{
// What a parameter set becomes at a given rate.
struct PreparedSet
{
    float level = 0.0f;       // 10^(level / 20)
    float driveScale = 0.0f;  // G^0.29
    float depthTarget = 0.0f; // min(sqrt G, 2), for the transport
    float spare = 0.0f;       // no padding: whole engines compare and copy bytewise
    hlr::filters::SvfCoeffs eq[numEqSections];
    hlr::filters::SvfChain8::Coeffs eqLanes; // the same, a section to a lane
};
static_assert (numEqSections == 8, "one lane per section");
static_assert (sizeof (PreparedSet) == 4 * sizeof (float) + sizeof (PreparedSet::eq) + sizeof (PreparedSet::eqLanes), "no padding");

inline PreparedSet prepareSet (int index, float fs) noexcept
{
    const ParameterSet& s = parameterSets[index];
    PreparedSet p;
    p.level = std::pow (10.0f, s.levelDb / 20.0f);
    p.driveScale = std::pow (s.speedFactor, 0.29f);
    p.depthTarget = std::fmin (std::sqrt (s.speedFactor), 2.0f);
    for (int i = 0; i < numEqSections; ++i)
        p.eq[i] = hlr::filters::designSvf (s.eq[i].type, s.eq[i].f, s.eq[i].qOrK, s.eq[i].gainDb, fs);
    p.eqLanes = hlr::filters::SvfChain8::lanes (p.eq);
    return p;
}

// Gain of the fade level e: a smoothstep over [0, 1].
inline float fadeGain (float e) noexcept
{
    const float c = hlr::clampTo (e, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}
} // namespace hlr::tape
