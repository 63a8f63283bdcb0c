/*
 * Defines the module's thirty control values as one packed struct, plus a constexpr table that
 * describes each value by label, kind of add call, initial value, range, step and up to two
 * annotations. HLRDSP walks controlTable through each spec's pointer-to-member slot. It resets
 * every field to its init value in instanceResetUserInterface, and it declares each control to a
 * UI visitor in buildUserInterface, sending annotations before the add call. Struct fields and
 * table rows follow the same ascending label order, so the nth row describes the nth field.
 */
#pragma once

// The 30 control slots, in the order the module declares them (ascending by label).
struct Controls
{
    // Fields are sorted by label, not by meaning: "BPM" sits between "Amiga Rate" and "Device"
    // because B follows A.
    float amigaClock;
    float amigaModel;
    float amigaRate;
    float bpm;
    float device;
    float fade;
    float grainSize;
    float inputGain;
    float latch;
    float loop;
    float mode;
    float mute;
    float outputGain;
    float repitch;
    float s1000Rate;
    float stopCurve;
    float stopTime;
    float stretch;
    float stretchLatch;
    float stretchOn;
    float syncStretch;
    float tapeBias;
    float tapeDrive;
    float tapeMachine;
    float tapeMix;
    float tapeStop;
    float tapeVariant;
    float tapeWear;
    float volume;
    float wowFlutter;
};

// Adding a field without updating the count, or any padding, fails to compile here.
static_assert (sizeof (Controls) == 30 * sizeof (float), "control slots must be 30 packed floats");

// Chooses which UI add call declares the control. Only horizontalSlider and numEntry pass init,
// min, max and step to the visitor.
enum class ControlKind { button, checkButton, horizontalSlider, numEntry };

// A null key marks an unused entry, which buildUserInterface skips. Rows that give fewer than two
// entries, such as Mute's {}, have the rest zero-initialised to null.
struct ControlDeclaration
{
    const char* key;
    const char* value;
};

struct ControlSpec
{
    const char* label;
    ControlKind kind;
    // Reached as ctl.*(spec.slot), so one table serves any Controls instance.
    float Controls::*slot;
    // Menu controls use step 1 with ranges starting at 0, so their values are whole indices.
    // Mode's style maps two labels to 0 and 1, matching its range of 0 to 1.
    float init, min, max, step;
    ControlDeclaration declarations[2];
};

// A separate constant from the 30 in the static_assert; both must change together with the table.
inline constexpr int numControls = 30;

// The group every control sits in: the first level of each control's path.
inline constexpr const char* controlGroup = "HollowmereLoopReviver";

// Controls that act only while held: a project never reopens with one on, and an editor that closes
// lets go of what it holds.
inline constexpr float Controls::*momentaryControls[] = { &Controls::stretchOn, &Controls::tapeStop };

// The control table: labels, add calls, ranges and annotations, in declaration order.
inline constexpr ControlSpec controlTable[numControls] = {
    { "Amiga Clock", ControlKind::numEntry, &Controls::amigaClock, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "style", "menu{'PAL':0;'NTSC':1}" } } },
    { "Amiga Model", ControlKind::numEntry, &Controls::amigaModel, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "style", "menu{'A500':0;'A1200':1}" } } },
    { "Amiga Rate", ControlKind::numEntry, &Controls::amigaRate, 0.0f, 0.0f, 2.0f, 1.0f,
      { { "style", "menu{'Max 28.9k':0;'C-3 16.7k':1;'C-2 8.4k':2}" } } },
    { "BPM", ControlKind::horizontalSlider, &Controls::bpm, 120.0f, 30.0f, 300.0f, 0.01f,
      { { "style", "knob" } } },
    { "Device", ControlKind::numEntry, &Controls::device, 0.0f, 0.0f, 8.0f, 1.0f,
      { { "style", "menu{'Clean (48k/16-bit)':0;'S1000 (44.1k/16-bit)':1;'S900/MPC60 (40k/12-bit)':2;"
                   "'S950 Hi (48k/12-bit)':3;'S950 Lo-Fi (22k/12-bit)':4;'S612 (32k/12-bit)':5;"
                   "'Amiga (28k/8-bit)':6;'Amiga+LED (28k/8-bit/7kHz)':7;'Amiga 14-bit (28k/14-bit)':8}" } } },
    { "Fade", ControlKind::horizontalSlider, &Controls::fade, 5.0f, 1.0f, 200.0f, 1.0f,
      { { "tooltip", "Stretch engine release time" }, { "unit", "ms" } } },
    { "Grain Size", ControlKind::horizontalSlider, &Controls::grainSize, 40.0f, 5.0f, 200.0f, 1.0f,
      { { "unit", "ms" } } },
    { "Input Gain", ControlKind::horizontalSlider, &Controls::inputGain, 0.0f, -24.0f, 24.0f, 0.1f,
      { { "tooltip", "Level into the sampler's converter: drives its input stage and clip" }, { "unit", "dB" } } },
    { "Latch", ControlKind::checkButton, &Controls::latch, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "tooltip", "Latch the tape stop on/off with each press" } } },
    { "Loop", ControlKind::checkButton, &Controls::loop, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "tooltip", "Auto stop/resume cycle at the Stop Time interval" } } },
    { "Mode", ControlKind::numEntry, &Controls::mode, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "style", "menu{'Rhythmic':0;'Melodic':1}" } } },
    { "Mute", ControlKind::checkButton, &Controls::mute, 0.0f, 0.0f, 1.0f, 1.0f, {} },
    { "Output Gain", ControlKind::horizontalSlider, &Controls::outputGain, 0.0f, -24.0f, 24.0f, 0.1f,
      { { "tooltip", "Level out of the sampler's converter" }, { "unit", "dB" } } },
    { "Repitch", ControlKind::horizontalSlider, &Controls::repitch, 0.0f, -12.0f, 12.0f, 1.0f,
      { { "unit", "st" } } },
    { "S1000 Rate", ControlKind::numEntry, &Controls::s1000Rate, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "style", "menu{'44.1k':0;'22.05k':1}" } } },
    { "Stop Curve", ControlKind::horizontalSlider, &Controls::stopCurve, 0.5f, 0.0f, 1.0f, 0.01f, {} },
    { "Stop Time", ControlKind::numEntry, &Controls::stopTime, 4.0f, 0.0f, 12.0f, 1.0f,
      { { "style", "menu{'1/32':0;'1/16':1;'1/8 Triplet':2;'1/16 Dotted':3;'1/8':4;'1/4 Triplet':5;"
                   "'1/8 Dotted':6;'1/4':7;'1/2 Triplet':8;'1/4 Dotted':9;'1/2':10;'1/2 Dotted':11;'1/1 (Whole)':12}" } } },
    { "Stretch", ControlKind::horizontalSlider, &Controls::stretch, 1.0f, 0.25f, 4.0f, 0.01f, {} },
    { "Stretch Latch", ControlKind::checkButton, &Controls::stretchLatch, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "tooltip", "Latch Stretch on/off with each press" } } },
    { "Stretch On", ControlKind::checkButton, &Controls::stretchOn, 0.0f, 0.0f, 1.0f, 1.0f, {} },
    { "Sync Stretch", ControlKind::checkButton, &Controls::syncStretch, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "tooltip", "Snap stretch knob to nearest musical interval" } } },
    { "Tape Bias", ControlKind::horizontalSlider, &Controls::tapeBias, 0.5f, 0.0f, 1.0f, 0.01f, {} },
    { "Tape Drive", ControlKind::horizontalSlider, &Controls::tapeDrive, 0.3f, 0.0f, 1.0f, 0.01f, {} },
    { "Tape Machine", ControlKind::numEntry, &Controls::tapeMachine, 3.0f, 0.0f, 11.0f, 1.0f,
      { { "style", "menu{'Studio Master':0;'Master Deck':1;'Pro 2-Track':2;'Flat Studio':3;'Lean Studio':4;"
                   "'Broadcast Reel':5;'Vintage Reel':6;'1-Inch 8-Track':7;'Half-Inch 8-Track':8;'Home Reel':9;"
                   "'Portable Reel':10;'Cassette Deck':11}" } } },
    { "Tape Mix", ControlKind::horizontalSlider, &Controls::tapeMix, 1.0f, 0.0f, 1.0f, 0.01f, {} },
    { "Tape Stop", ControlKind::button, &Controls::tapeStop, 0.0f, 0.0f, 1.0f, 1.0f,
      { { "tooltip", "Engage tape stop" } } },
    { "Tape Variant", ControlKind::numEntry, &Controls::tapeVariant, 0.0f, 0.0f, 3.0f, 1.0f,
      { { "tooltip", "Speed or tone of the selected machine; clamps to the machine's last variant" } } },
    { "Tape Wear", ControlKind::horizontalSlider, &Controls::tapeWear, 0.2f, 0.0f, 1.0f, 0.01f, {} },
    { "Volume", ControlKind::horizontalSlider, &Controls::volume, 0.85f, 0.0f, 1.0f, 0.01f, {} },
    { "Wow Flutter", ControlKind::horizontalSlider, &Controls::wowFlutter, 0.3f, 0.0f, 1.0f, 0.01f, {} },
};
