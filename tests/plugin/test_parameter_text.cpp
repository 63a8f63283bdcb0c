/*
 * Checks the text layer that sits between people and the processor's controls. A control is found
 * by its path, its last path segment or its label, in any case and with spaces around it. Values
 * are read with optional units, menu names and on/off words. Formatted values must parse back to
 * the same value. Text can set a host parameter. Each failure returns a message that names the
 * control and the reason, and a refused value never reaches its output.
 */
#include "ParameterText.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (ParameterText, EveryControlIsAHostParameterFoundByEachOfItsNames)
{
    HLRAudioProcessor p;
    // The text table must hold exactly numControls entries, so a control added without text fails
    // here.
    ASSERT_EQ ((int) hlr::allControlTexts().size(), numControls);
    for (const auto& c : hlr::allControlTexts())
    {
        // The parameter found must carry the control's full path as its name.
        auto* param = hlr::findParameter (p, c);
        ASSERT_NE (param, nullptr) << c.path;
        EXPECT_EQ (param->getName (100), c.path);
        // Five spellings are tried: the full path, the segment after the last '/', the label, the
        // label in capitals, and the label in lower case padded with spaces. Each must return the
        // same entry, compared by address.
        for (const auto& name : { c.path, c.path.fromLastOccurrenceOf ("/", false, false), c.label,
                                  c.label.toUpperCase(), "  " + c.label.toLowerCase() + " " })
            EXPECT_EQ (hlr::findControlText (name), &c) << name;
    }
    // "Input" is the start of "Input Gain" but must find nothing, so lookup does not match on a
    // leading part of a name. Empty text also finds nothing.
    EXPECT_EQ (hlr::findControlText ("Input"), nullptr);
    EXPECT_EQ (hlr::findControlText (""), nullptr);
}

TEST (ParameterText, ReadsValuesAsPeopleWriteThem)
{
    // Units are optional and in any case. Menus accept an entry's full text, the text before its
    // bracket in any case, or the index as a number; for example, "s950 lo-fi" gives 4.
    struct Case { const char* control; const char* text; float value; } cases[] = {
        { "Input Gain", "-6", -6.0f },        { "Input Gain", "-6 dB", -6.0f },
        { "Input Gain", "+3.5dB", 3.5f },     { "input_gain", " 24 DB ", 24.0f },
        { "Grain Size", "40 ms", 40.0f },     { "Repitch", "-12 st", -12.0f },
        { "Stretch", "0.25", 0.25f },         { "Device", "S1000", 1.0f },
        { "Device", "s950 lo-fi", 4.0f },     { "Device", "Amiga+LED (28k/8-bit/7kHz)", 7.0f },
        { "Device", "8", 8.0f },              { "Tape Machine", "Cassette Deck", 11.0f },
        { "Stop Time", "1/8 Dotted", 6.0f },  { "Stop Time", "1/1", 12.0f },
        { "Amiga Rate", "C-2 8.4k", 2.0f },   { "Mode", "Melodic", 1.0f },
        { "Loop", "on", 1.0f },               { "Mute", "FALSE", 0.0f },
        { "Tape Stop", "yes", 1.0f },         { "Tape Variant", "3", 3.0f },
    };
    for (const auto& c : cases)
    {
        const auto* control = hlr::findControlText (c.control);
        ASSERT_NE (control, nullptr) << c.control;
        // A start value no case expects, so a parse that writes nothing is caught.
        float value = -100.0f;
        const auto result = hlr::parseControlValue (*control, c.text, value);
        EXPECT_TRUE (result.wasOk()) << c.control << " = " << c.text << ": " << result.getErrorMessage();
        EXPECT_EQ (value, c.value) << c.control << " = " << c.text;
    }
}

TEST (ParameterText, RefusesWhatItCannotUseAndSaysWhy)
{
    // Each refusal has its own reason. A range message quotes the range and unit, and a wrong unit
    // reads as "not a number (in dB)". NaN and infinities are refused. A menu refusal lists all
    // nine entries, and a fractional index is refused as not a whole number.
    struct Case { const char* control; const char* text; const char* message; } cases[] = {
        { "Input Gain", "30 dB", "Input Gain: 30 dB is outside -24.0..24.0 dB" },
        { "Input Gain", "-6 ms", "Input Gain: \"-6 ms\" is not a number (in dB)" },
        { "Input Gain", "nan", "Input Gain: \"nan\" is not a finite number" },
        { "Input Gain", "inf dB", "Input Gain: \"inf dB\" is not a finite number" },
        { "Input Gain", "", "Input Gain: no value given" },
        { "Device", "S2000", "Device: \"S2000\" is not one of Clean (48k/16-bit), S1000 (44.1k/16-bit), "
                             "S900/MPC60 (40k/12-bit), S950 Hi (48k/12-bit), S950 Lo-Fi (22k/12-bit), "
                             "S612 (32k/12-bit), Amiga (28k/8-bit), Amiga+LED (28k/8-bit/7kHz), Amiga 14-bit (28k/14-bit)" },
        { "Device", "1.5", "Device: 1.5 is not a whole number" },
        { "Device", "9", "Device: 9 is outside 0..8" },
        { "Loop", "maybe", "Loop: \"maybe\" is not on or off" },
        { "Stretch", "5", "Stretch: 5 is outside 0.25..4.00" },
    };
    for (const auto& c : cases)
    {
        const auto* control = hlr::findControlText (c.control);
        ASSERT_NE (control, nullptr);
        // The refused parse must leave this start value as it was.
        float value = 123.0f;
        const auto result = hlr::parseControlValue (*control, c.text, value);
        EXPECT_TRUE (result.failed()) << c.control << " = " << c.text;
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (value, 123.0f) << "a refused value is never written";
    }
}

TEST (ParameterText, FormattedValuesReadBackToTheSameValue)
{
    // Min, init and max of every control must each make the round trip exactly.
    for (const auto& c : hlr::allControlTexts())
        for (const float value : { c.spec->min, c.spec->init, c.spec->max })
        {
            float back = -1000.0f;
            const auto text = hlr::formatControlValue (c, value);
            ASSERT_TRUE (hlr::parseControlValue (c, text, back).wasOk()) << c.label << ": " << text;
            EXPECT_EQ (back, value) << c.label << ": " << text;
        }
    // A menu value formats as its full entry text, and dB values format with one decimal.
    EXPECT_EQ (hlr::formatControlValue (*hlr::findControlText ("Device"), 1.0f), "S1000 (44.1k/16-bit)");
    EXPECT_EQ (hlr::formatControlValue (*hlr::findControlText ("Input Gain"), -6.0f), "-6.0 dB");
}

TEST (ParameterText, SetsTheProcessorsParameterOrLeavesItAlone)
{
    HLRAudioProcessor p;
    // "S950 Hi" is menu index 3; convertFrom0to1 turns the stored 0..1 value back into that index.
    EXPECT_TRUE (hlr::setParameterFromText (p, "Device", "S950 Hi").wasOk());
    EXPECT_EQ (paramByID (p, pathOf ("Device"))->convertFrom0to1 (paramByID (p, pathOf ("Device"))->getValue()), 3.0f);
    // setParameterFromText also takes the full path as the name.
    EXPECT_TRUE (hlr::setParameterFromText (p, "/HollowmereLoopReviver/Input_Gain", "-7.5 dB").wasOk());
    EXPECT_FLOAT_EQ (paramByID (p, pathOf ("Input_Gain"))->convertFrom0to1 (paramByID (p, pathOf ("Input_Gain"))->getValue()), -7.5f);

    const auto before = paramByID (p, pathOf ("Input_Gain"))->getValue();
    // The three failures are a value out of range, a name with no control, and BPM, which follows
    // the host tempo. None of them may change the stored Input Gain.
    EXPECT_EQ (hlr::setParameterFromText (p, "Input Gain", "99").getErrorMessage(), "Input Gain: 99 is outside -24.0..24.0 dB");
    EXPECT_EQ (hlr::setParameterFromText (p, "Gain", "1").getErrorMessage(), "unknown parameter \"Gain\"");
    EXPECT_EQ (hlr::setParameterFromText (p, "BPM", "90").getErrorMessage(), "BPM follows the host tempo and cannot be set");
    EXPECT_EQ (paramByID (p, pathOf ("Input_Gain"))->getValue(), before);
}
