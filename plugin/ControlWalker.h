/*
 * Acts as the engine's UI visitor: the engine describes its controls through these callbacks. The
 * box open and close calls keep a label stack that buildPath prefixes to each control's label.
 * Each settable control lands in controls, while bargraphs and hidden controls land in outputs.
 */
#pragma once

#include "DspInterfaces.h"
#include "PathBuilder.h"

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

// Collects the engine's settable controls, with their paths, so the processor can derive its host
// parameters from the engine's own description instead of a hand-written list.
class ControlWalker : public UI, public PathBuilder
{
public:
    struct ControlRecord
    {
        juce::String path;
        float* zone;
        float init, min, max, step;
        bool isBool;
        bool isButton; // a push button; which controls are momentary is the engine's momentaryControls
    };

    struct Binding
    {
        juce::String path;
        float* zone;
    };

    std::vector<ControlRecord> controls;
    std::vector<Binding> outputs;      // shown but never set by the host
    // Holds the zones marked "hidden" through declare. add checks this set, so the declare for a
    // zone must arrive before the call that adds that zone.
    std::set<float*> hiddenZones;

    void openTabBox (const char* label) override { pushLabel (label); }
    void openHorizontalBox (const char* label) override { pushLabel (label); }
    void openVerticalBox (const char* label) override { pushLabel (label); }
    void closeBox() override { popLabel(); }

    // Buttons and check buttons both become 0..1 controls with step 1 and initial value 0; only
    // isButton tells them apart.
    void addButton (const char* label, float* zone) override { add (label, zone, 0.0f, 0.0f, 1.0f, 1.0f, true, true); }
    void addCheckButton (const char* label, float* zone) override { add (label, zone, 0.0f, 0.0f, 1.0f, 1.0f, true, false); }
    void addVerticalSlider (const char* label, float* zone, float init, float min, float max, float step) override { add (label, zone, init, min, max, step, false, false); }
    void addHorizontalSlider (const char* label, float* zone, float init, float min, float max, float step) override { add (label, zone, init, min, max, step, false, false); }
    void addNumEntry (const char* label, float* zone, float init, float min, float max, float step) override { add (label, zone, init, min, max, step, false, false); }

    void addHorizontalBargraph (const char* label, float* zone, float, float) override { outputs.push_back ({ juce::String (buildPath (label)), zone }); }
    void addVerticalBargraph (const char* label, float* zone, float, float) override { outputs.push_back ({ juce::String (buildPath (label)), zone }); }
    // Sound files are not controls and are ignored.
    void addSoundfile (const char*, const char*, Soundfile**) override {}

    void declare (float* zone, const char* key, const char*) override
    {
        // Only the key is examined and the value is ignored; a null zone or a null key is skipped.
        if (zone != nullptr && key != nullptr && std::string (key) == "hidden")
            hiddenZones.insert (zone);
    }

    // Reports 4-byte control values, matching the float* zones.
    int sizeOfControlFloat() override { return 4; }

private:
    void add (const char* label, float* zone, float init, float min, float max, float step, bool isBool, bool isButton)
    {
        const juce::String path (buildPath (label));
        // A hidden settable control is kept as an output: shown, but never offered to the host.
        if (hiddenZones.count (zone) != 0)
            outputs.push_back ({ path, zone });
        else
            controls.push_back ({ path, zone, init, min, max, step, isBool, isButton });
    }
};
