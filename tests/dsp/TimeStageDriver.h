#pragma once

#include "Controls.h"
#include "EngineSettings.h"
#include "Signals.h"
#include "Tick.h"

#include <cstdint>
#include <memory>

// Drives one heap-allocated stage the way the frame does: P, n and the run counter advance per
// sample from a clear. Call block() after changing controls, as a new compute call would.
template <typename Stage>
struct StageDriver
{
    std::unique_ptr<Stage> stage = std::make_unique<Stage>();
    Controls controls = defaultControls();
    int P = 0;
    int32_t n = 0;
    int32_t cPrev = 0;

    explicit StageDriver (float fs = 48000.0f)
    {
        stage->setRate (fs);
        stage->clear();
        block();
    }

    Stage& operator*() { return *stage; }
    Stage* operator->() { return stage.get(); }

    void block() { stage->prepareBlock (controls); }

    Tick tick()
    {
        const Tick t { P, n, cPrev };
        P = 1;
        ++n;
        ++cPrev;
        return t;
    }
};
