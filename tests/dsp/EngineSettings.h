#pragma once

// Control settings the tests and the benches share, so both exercise the same engine.
#include "Controls.h"

// Control slots at their table defaults, as after instanceResetUserInterface.
inline Controls defaultControls()
{
    Controls c {};
    for (const auto& entry : controlTable)
        c.*(entry.slot) = entry.init;
    return c;
}

// Every stage engaged: S1000 at 44.1 kHz, stretch 1.5 Melodic, repitch +5, machine 5 driven at 0.8
// with wear and wow at 0.5, and a tape stop cycling on its own with Loop.
inline void engageEveryStage (Controls& c)
{
    c.device = 1.0f;
    c.s1000Rate = 0.0f;
    c.stretchOn = 1.0f;
    c.stretch = 1.5f;
    c.mode = 1.0f;
    c.repitch = 5.0f;
    c.tapeMachine = 5.0f;
    c.tapeDrive = 0.8f;
    c.tapeWear = 0.5f;
    c.wowFlutter = 0.5f;
    c.loop = 1.0f;
}
