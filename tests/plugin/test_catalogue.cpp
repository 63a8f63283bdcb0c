/*
 * Checks how the parameter catalogue is built: labels become slash paths, declared controls split
 * into inputs and outputs, a control record becomes a bool or float parameter with an interval and
 * default, and a new processor exposes thirty parameters in fixed order, each but BPM bound to a
 * value-tree slot.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (PathBuilder, CleansSlashesAndReservedCharactersOneForOne)
{
    // Each reserved character becomes exactly one underscore, so "x (y) [z]" keeps its nine
    // characters; no groups gives just "/top", and UTF-8 bytes outside the reserved set pass
    // through.
    struct Case { std::vector<std::string> groups; std::string label; std::string path; } cases[] = {
        { { "HollowmereLoopReviver" }, "Input Gain", "/HollowmereLoopReviver/Input_Gain" },
        { { "G" }, "A/B", "/G/A_B" },
        { { "G" }, "x (y) [z]", "/G/x__y___z_" },
        { { "G" }, "a#b*c,d?e{f}g", "/G/a_b_c_d_e_f_g" },
        { { "one/two", "in ner" }, "c", "/one_two/in_ner/c" },
        { {}, "top", "/top" },
        { { "G" }, "caf\xc3\xa9 ok", "/G/caf\xc3\xa9_ok" }, // multi-byte characters stay
    };
    for (const auto& c : cases)
    {
        PathBuilder b;
        for (const auto& g : c.groups)
            b.pushLabel (g);
        EXPECT_EQ (b.buildPath (c.label), c.path);
    }
}

TEST (ControlWalker, HiddenZonesAndBargraphsBecomeOutputs)
{
    float a = 0, b = 0, c = 0, d = 0;
    ControlWalker w;
    w.openVerticalBox ("G");
    // By the assertions below, a 'hidden' key on A's zone makes A an output even with value "0", a
    // declaration with no zone hides nothing, and the capitalised key leaves B a control.
    w.declare (&a, "hidden", "0");
    w.addHorizontalSlider ("A", &a, 0, 0, 1, 0.1f);
    w.declare (nullptr, "hidden", "1");
    w.declare (&b, "Hidden", "1"); // case-sensitive key: not hidden
    w.addCheckButton ("B", &b);
    // The bargraph lands in outputs; D's tooltip declaration leaves it a button control with max
    // 1.
    w.addVerticalBargraph ("C", &c, 0, 1);
    w.declare (&d, "tooltip", "x");
    w.addButton ("D", &d);
    w.closeBox();

    ASSERT_EQ (w.controls.size(), 2u);
    EXPECT_EQ (w.controls[0].path, "/G/B");
    EXPECT_TRUE (w.controls[0].isBool);
    EXPECT_FALSE (w.controls[0].isButton);
    EXPECT_EQ (w.controls[1].path, "/G/D");
    EXPECT_TRUE (w.controls[1].isButton);
    EXPECT_EQ (w.controls[1].max, 1.0f);
    ASSERT_EQ (w.outputs.size(), 2u);
    EXPECT_EQ (w.outputs[0].path, "/G/A");
    EXPECT_EQ (w.outputs[1].path, "/G/C");
}

TEST (Catalogue, StepAndInitDecideIntervalAndBoolDefault)
{
    // A non-bool step of 1 gives interval 1 and fractional steps give 0, a continuous range; a
    // bool's default is on when init is at least 0.5, so 0.5 is on and 0.49 off.
    struct Case { float init, step; bool isBool; float interval; bool boolDefault; } cases[] = {
        { 0.0f, 0.1f, false, 0.0f, false },
        { 0.0f, 0.01f, false, 0.0f, false },
        { 0.0f, 1.0f, false, 1.0f, false },
        { 0.5f, 1.0f, true, 0.0f, true },
        { 0.49f, 1.0f, true, 0.0f, false },
    };
    float zone = 0;
    for (const auto& c : cases)
    {
        // Record fields in order: path, zone, init, min 0, max 10, step, isBool and a flag left
        // false.
        ControlWalker::ControlRecord r { "/G/X", &zone, c.init, 0.0f, 10.0f, c.step, c.isBool, false };
        auto param = HLRAudioProcessor::createParameter (r);
        if (c.isBool)
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (param.get());
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue() >= 0.5f, c.boolDefault) << c.init;
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (param.get());
            ASSERT_NE (f, nullptr);
            EXPECT_EQ (f->range.interval, c.interval) << c.step;
        }
    }
}

TEST (Catalogue, ThirtyParametersInHostOrderWithTheirRanges)
{
    // Rows run in ascending leaf order, and parameter i must match row i exactly, so the host sees
    // this order.
    struct Row { const char* leaf; bool isBool; float min, max, interval, def; } rows[] = {
        { "Amiga_Clock", false, 0, 1, 1, 0 },      { "Amiga_Model", false, 0, 1, 1, 0 },
        { "Amiga_Rate", false, 0, 2, 1, 0 },       { "BPM", false, 30, 300, 0, 120 },
        { "Device", false, 0, 8, 1, 0 },           { "Fade", false, 1, 200, 1, 5 },
        { "Grain_Size", false, 5, 200, 1, 40 },    { "Input_Gain", false, -24, 24, 0, 0 },
        { "Latch", true, 0, 1, 0, 0 },             { "Loop", true, 0, 1, 0, 0 },
        { "Mode", false, 0, 1, 1, 0 },             { "Mute", true, 0, 1, 0, 0 },
        { "Output_Gain", false, -24, 24, 0, 0 },   { "Repitch", false, -12, 12, 1, 0 },
        { "S1000_Rate", false, 0, 1, 1, 0 },       { "Stop_Curve", false, 0, 1, 0, 0.5f },
        { "Stop_Time", false, 0, 12, 1, 4 },       { "Stretch", false, 0.25f, 4, 0, 1 },
        { "Stretch_Latch", true, 0, 1, 0, 0 },     { "Stretch_On", true, 0, 1, 0, 0 },
        { "Sync_Stretch", true, 0, 1, 0, 0 },      { "Tape_Bias", false, 0, 1, 0, 0.5f },
        { "Tape_Drive", false, 0, 1, 0, 0.3f },    { "Tape_Machine", false, 0, 11, 1, 3 },
        { "Tape_Mix", false, 0, 1, 0, 1 },         { "Tape_Stop", true, 0, 1, 0, 0 },
        { "Tape_Variant", false, 0, 3, 1, 0 },     { "Tape_Wear", false, 0, 1, 0, 0.2f },
        { "Volume", false, 0, 1, 0, 0.85f },       { "Wow_Flutter", false, 0, 1, 0, 0.3f },
    };

    HLRAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 30);
    size_t binding = 0;
    for (int i = 0; i < 30; ++i)
    {
        const auto& row = rows[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const auto id = pathOf (row.leaf);
        EXPECT_EQ (ranged->getParameterID(), id);
        EXPECT_EQ (ranged->getName (100), id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_FALSE (ranged->isMetaParameter());
        // BPM is the only parameter a host may not automate.
        EXPECT_EQ (ranged->isAutomatable(), id != pathOf ("BPM")) << id;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.isBool) << id;
        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, row.min) << id;
        EXPECT_EQ (range.end, row.max) << id;
        if (! row.isBool)
            EXPECT_EQ (range.interval, row.interval) << id;
        // Defaults are compared in plain units, e.g. Volume's normalised default mapped back gives
        // 0.85.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.def, 1e-6f) << id;

        if (id == pathOf ("BPM"))
        {
            // BPM has no binding; it is wired to the engine's bpm control instead, and binding
            // does not advance, so thirty parameters yield 29 bindings in the same order.
            EXPECT_EQ (p.getBpmSlot(), &p.getEngine().controls().bpm);
            continue;
        }
        ASSERT_LT (binding, p.getBindings().size());
        const auto& b = p.getBindings()[binding++];
        EXPECT_EQ (b.paramID, id);
        // The binding must hold the very pointer the value tree gives for this ID.
        EXPECT_EQ (b.rawValue, p.getValueTreeState().getRawParameterValue (id));
    }
    EXPECT_EQ (binding, 29u);
}
