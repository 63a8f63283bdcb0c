/*
 * Holds the constant data of the tape stage. Each menu machine names a run of consecutive
 * parameter sets, and each set carries an output level, a speed factor and eight equaliser
 * sections built with small constexpr helpers. setIndex turns the machine and variant controls
 * into a set number: the machine control selects an entry of machines[], the variant control an
 * offset within that machine's run, and the result indexes parameterSets[]. Everything is
 * constexpr, so nothing needs initialising before use.
 */
#pragma once

#include "../filters/Svf.h"

// The tape machines and their variants: every machine owns a run of consecutive parameter sets.
namespace hlr::tape
{
// Must match the number of entries in machines[] and the menu order; setIndex clamps the machine
// control to 0..numMachines - 1.
inline constexpr int numMachines = 12;
// Equals the sum of all setCount values in machines[] (2 + 2 + 3 + 2 + 1 + 4 + 2 + 1 + 2 + 2 + 4 +
// 1 = 26), which keeps every index setIndex can return inside parameterSets.
inline constexpr int numSets = 26;
// Every set spells out all eight slots, and unused slots are filled with off().
inline constexpr int numEqSections = 8;

// A machine's run of sets; machines and their names in the order of the Tape Machine menu
// (Controls.h).
struct Machine
{
    // Index in parameterSets of the machine's first variant.
    int firstSet;
    // Number of variants; it is at least 1 for every listed machine, so setCount - 1 is never
    // negative in setIndex.
    int setCount;
};

// The runs are contiguous and in order: each firstSet is the previous firstSet plus its setCount,
// so the twelve runs cover sets 0..25 with no gap or overlap. Inserting a set means shifting every
// later firstSet.
inline constexpr Machine machines[numMachines] = {
    { 0, 2 },
    { 2, 2 },
    { 4, 3 },
    { 7, 2 },
    { 9, 1 },
    { 10, 4 },
    { 14, 2 },
    { 16, 1 },
    { 17, 2 },
    { 19, 2 },
    { 21, 4 },
    { 25, 1 },
};

// One equaliser section of a set. qOrK is the damping k for the high-pass and Q for the others.
struct EqSection
{
    // off() fills this with SvfType::off and sets the other three fields to zero.
    hlr::filters::SvfType type;
    // The helpers that take no gain (highPass, lowPass, off) set gainDb to 0.
    float f, qOrK, gainDb;
};

inline constexpr EqSection off() { return { hlr::filters::SvfType::off, 0.0f, 0.0f, 0.0f }; }
// The second argument lands in qOrK and is the damping k, not a Q.
inline constexpr EqSection highPass (float f, float k) { return { hlr::filters::SvfType::highPass, f, k, 0.0f }; }
inline constexpr EqSection lowShelf (float f, float q, float dB) { return { hlr::filters::SvfType::lowShelf, f, q, dB }; }
inline constexpr EqSection bell (float f, float q, float dB) { return { hlr::filters::SvfType::bell, f, q, dB }; }
inline constexpr EqSection highShelf (float f, float q, float dB) { return { hlr::filters::SvfType::highShelf, f, q, dB }; }
// Here q is a Q, unlike highPass's k, and the gain is fixed at 0 dB.
inline constexpr EqSection lowPass (float f, float q) { return { hlr::filters::SvfType::lowPass, f, q, 0.0f }; }

// Sections in signal order: high-pass, low shelf, bell 1..3, high shelf, low-pass 1, low-pass 2.
struct ParameterSet
{
    // Per-set level in decibels, ranging from -20.4688 in set 17 to 4.92498 in set 21.
    float levelDb;
    float speedFactor; // G: 15 ips over the tape speed for the speed variants
    // Indexed by the signal-order slot listed above the struct, not by filter type: slot 0 holds
    // the high-pass or off(), and slots 6 and 7 hold the low-passes or off().
    EqSection eq[numEqSections];
};

// Indexed by the value setIndex returns; the comment above each row names its machine and variant.
// Row 3 is the second set of machine 1 (firstSet 2, setCount 2), so setIndex (1, 1) selects it.
// Across the rows, speedFactor takes the values 1, 0.5, 2, 4, 8 and 16.
inline constexpr ParameterSet parameterSets[numSets] = {
    // 0: Studio Master, 15 ips
    { 0.40012f, 1.0f,
      { highPass (35.1969f, 0.92037f), lowShelf (80.1896f, 1.4f, 1.28834f), bell (108.952f, 0.612183f, 4.99186f),
        bell (432.522f, 0.321756f, -0.69813f), bell (10737.7f, 1.00017f, -3.11505f), highShelf (8261.25f, 0.7075f, 4.6751f),
        off(), off() } },
    // 1: Studio Master, 30 ips
    { -0.0709479f, 0.5f,
      { highPass (49.1343f, 0.90881f), lowShelf (201.052f, 0.663004f, 4.60608f), bell (4335.7f, 0.328508f, 0.130261f),
        bell (11791.0f, 1.22984f, -2.1528f), bell (9024.03f, 1.15292f, -2.94f), highShelf (7585.7f, 0.815115f, 6.96278f),
        off(), off() } },
    // 2: Master Deck, 15 ips
    { -4.16086f, 1.0f,
      { highPass (58.3594f, 0.5f), lowShelf (94.925f, 1.39999f, 3.51005f), bell (174.449f, 0.315829f, 5.17513f),
        bell (1361.27f, 1.97844f, 5.34652f), bell (3751.64f, 4.81075f, 7.9847f), highShelf (11207.6f, 1.4f, -18.641f),
        lowPass (18726.6f, 0.411355f), lowPass (23144.2f, 2.5f) } },
    // 3: Master Deck, 71/2 ips
    { -1.5292f, 2.0f,
      { highPass (59.2194f, 0.5f), lowShelf (76.2812f, 1.4f, 0.764772f), bell (3458.22f, 4.99462f, 8.09626f),
        bell (16929.4f, 2.19448f, -15.0f), bell (13602.4f, 1.89938f, -15.0f), highShelf (4505.25f, 1.39914f, 2.17923f),
        lowPass (9851.67f, 0.4f), lowPass (19566.7f, 2.49961f) } },
    // 4: Pro 2-Track, 15 ips
    { -0.0515629f, 1.0f,
      { highPass (30.4276f, 0.855271f), lowShelf (54.5428f, 1.39947f, -0.739655f), bell (313.267f, 0.851679f, 0.19513f),
        bell (10687.1f, 0.866542f, -3.60755f), bell (63.291f, 0.610093f, -0.536163f), highShelf (8399.68f, 0.649626f, 7.69486f),
        off(), off() } },
    // 5: Pro 2-Track, 71/2 ips
    { 0.263185f, 2.0f,
      { highPass (12.4052f, 1.21347f), lowShelf (34.5451f, 0.706857f, -7.27808f), bell (2793.85f, 0.372341f, -0.53523f),
        bell (33.3378f, 2.03577f, 2.27622f), bell (19001.6f, 8.0f, -6.6328f), highShelf (9979.73f, 0.999577f, 1.30302f),
        lowPass (17442.7f, 0.649473f), off() } },
    // 6: Pro 2-Track, 71/2 ips ALT
    { 4.16757f, 2.0f,
      { highPass (24.4237f, 1.50986f), lowShelf (238.103f, 0.454909f, -4.37758f), bell (797.958f, 0.319786f, -2.94949f),
        bell (5104.76f, 0.319711f, -3.41655f), bell (17390.3f, 0.69668f, 6.05429f), highShelf (19058.6f, 0.945331f, 9.50384f),
        lowPass (19845.0f, 0.422361f), off() } },
    // 7: Flat Studio, FLAT
    { 0.142992f, 1.0f,
      { highPass (78.0199f, 0.522021f), lowShelf (61.7969f, 0.717995f, 15.961f), bell (75.6165f, 1.30612f, -11.8376f),
        bell (8079.14f, 0.3f, -4.32147f), bell (19263.4f, 0.733149f, -4.10253f), highShelf (3182.29f, 0.531461f, 7.08451f),
        lowPass (22377.3f, 1.33853f), off() } },
    // 8: Flat Studio, BASS
    { -0.00543238f, 1.0f,
      { highPass (41.2965f, 1.75843f), lowShelf (63.3799f, 0.587395f, 10.0528f), bell (71.7921f, 2.34399f, -2.68307f),
        bell (3686.67f, 8.0f, -0.479748f), bell (17301.4f, 0.480333f, -2.44715f), highShelf (10384.3f, 0.4f, 7.26994f),
        off(), off() } },
    // 9: Lean Studio, one
    { -0.0900185f, 1.0f,
      { highPass (17.878f, 2.13723f), lowShelf (46.8089f, 0.678078f, -7.65887f), bell (101.418f, 0.855271f, 0.456796f),
        bell (5079.02f, 1.03049f, 1.41966f), bell (19845.0f, 0.400324f, -3.54005f), highShelf (16299.2f, 0.485678f, 8.98905f),
        off(), off() } },
    // 10: Broadcast Reel, BRIGHT
    { -0.0112101f, 1.0f,
      { highPass (43.4593f, 1.66354f), lowShelf (166.86f, 0.908915f, -1.69631f), bell (25.0106f, 0.301383f, 5.42628f),
        bell (2229.53f, 2.79016f, -0.115464f), bell (19845.0f, 0.435453f, -2.20577f), highShelf (7618.08f, 0.532511f, 3.83028f),
        lowPass (19724.1f, 0.909476f), off() } },
    // 11: Broadcast Reel, MID
    { 0.927552f, 1.0f,
      { highPass (39.9024f, 1.64089f), lowShelf (174.428f, 0.873801f, 1.43539f), bell (116.244f, 1.06589f, -2.31282f),
        bell (1370.37f, 0.317004f, -1.01904f), bell (12078.1f, 0.835869f, 1.51959f), highShelf (19845.0f, 0.580931f, -7.30154f),
        off(), off() } },
    // 12: Broadcast Reel, WARM
    { 0.223019f, 1.0f,
      { highPass (39.075f, 1.48204f), lowShelf (654.411f, 0.575822f, 0.937551f), bell (117.191f, 1.60843f, -1.08654f),
        bell (356.71f, 0.403705f, -0.736772f), bell (11809.1f, 0.8f, 3.11559f), highShelf (9095.06f, 0.705748f, -2.93395f),
        lowPass (19845.0f, 0.545685f), off() } },
    // 13: Broadcast Reel, DARK
    { 0.0113645f, 1.0f,
      { highPass (34.8764f, 1.50898f), lowShelf (312.762f, 0.628509f, 0.193708f), bell (119.747f, 2.42879f, -0.736772f),
        bell (13279.9f, 1.37059f, 2.05896f), bell (9046.38f, 0.879931f, 3.32728f), highShelf (6604.75f, 0.5993f, -8.64813f),
        lowPass (19845.0f, 0.434353f), lowPass (20167.1f, 0.936325f) } },
    // 14: Vintage Reel, DARK
    { -3.68976f, 1.0f,
      { off(), lowShelf (25.0f, 0.857393f, -13.1432f), bell (282.226f, 0.3f, 3.61802f),
        bell (2070.56f, 0.448253f, 2.7747f), bell (18995.4f, 1.80182f, -14.3232f), highShelf (11707.1f, 0.701918f, -18.6705f),
        lowPass (21281.4f, 1.03988f), lowPass (21282.2f, 1.04033f) } },
    // 15: Vintage Reel, BRIGHT
    { -0.352284f, 1.0f,
      { highPass (40.7792f, 1.18021f), lowShelf (162.624f, 1.10506f, -0.952837f), bell (4129.35f, 0.445394f, 5.71833f),
        bell (6869.26f, 0.3f, -5.65828f), bell (18858.9f, 2.66951f, -6.18047f), highShelf (13116.6f, 0.74384f, -14.2826f),
        off(), off() } },
    // 16: 1-Inch 8-Track, one
    { 1.2116f, 1.0f,
      { highPass (31.1105f, 0.913809f), lowShelf (140.876f, 0.856296f, -1.3293f), bell (171.292f, 0.3f, -3.93915f),
        bell (3741.76f, 0.649983f, -1.9119f), bell (16294.5f, 0.712242f, -8.70269f), highShelf (17686.6f, 1.4f, -7.36637f),
        lowPass (19197.6f, 1.63559f), lowPass (19232.5f, 0.652239f) } },
    // 17: Half-Inch 8-Track, HS
    { -20.4688f, 1.0f,
      { highPass (40.8889f, 0.5f), lowShelf (31.837f, 1.4f, -13.4289f), bell (164.755f, 0.3f, 14.9997f),
        bell (942.963f, 0.3f, 12.5863f), bell (5389.97f, 0.352717f, 14.9988f), highShelf (18964.7f, 0.756762f, -26.1279f),
        off(), off() } },
    // 18: Half-Inch 8-Track, LS
    { -7.28882f, 1.0f,
      { off(), lowShelf (161.246f, 1.4f, -1.6183f), bell (149.789f, 0.3f, 6.23054f),
        bell (1688.88f, 0.3f, 6.30333f), bell (18909.9f, 2.7454f, -15.0f), highShelf (12728.3f, 0.999929f, -22.6104f),
        off(), off() } },
    // 19: Home Reel, 71/2 ips
    { -5.24496f, 2.0f,
      { highPass (26.8737f, 1.07681f), lowShelf (997.79f, 0.954576f, 6.51121f), bell (8022.54f, 2.17911f, 3.65959f),
        bell (519.214f, 3.0779f, -3.66533f), bell (17694.8f, 1.40746f, -7.10144f), highShelf (6297.96f, 1.02028f, -35.9757f),
        lowPass (14159.2f, 0.401835f), lowPass (19845.0f, 0.569236f) } },
    // 20: Home Reel, 33/4 ips
    { 0.605423f, 4.0f,
      { off(), lowShelf (154.156f, 0.473344f, 9.7446f), bell (1643.9f, 2.65938f, -13.5519f),
        bell (3444.88f, 1.13889f, -8.19549f), bell (16411.7f, 2.98081f, -12.8206f), highShelf (5359.25f, 1.21037f, -35.6901f),
        lowPass (15873.4f, 0.408714f), lowPass (21600.0f, 1.37764f) } },
    // 21: Portable Reel, 15/16 ips
    { 4.92498f, 16.0f,
      { highPass (106.533f, 1.67627f), lowShelf (195.651f, 1.22594f, 10.6436f), bell (14863.2f, 2.41262f, -15.0f),
        bell (3061.17f, 1.97569f, 14.3935f), bell (3811.5f, 0.300033f, -13.7393f), highShelf (6980.73f, 1.39418f, -35.7818f),
        lowPass (11352.0f, 2.3512f), lowPass (19845.0f, 0.41287f) } },
    // 22: Portable Reel, 1-7/8 ips
    { -5.49052f, 8.0f,
      { off(), lowShelf (845.982f, 0.558693f, 5.30819f), bell (144.49f, 2.3644f, 13.5025f),
        bell (4979.86f, 7.10409f, -14.5774f), bell (8255.44f, 3.81952f, -9.88502f), highShelf (14302.9f, 1.39816f, -16.2006f),
        lowPass (3380.12f, 2.40653f), lowPass (19845.0f, 0.400005f) } },
    // 23: Portable Reel, 33/4 ips
    { -7.00468f, 4.0f,
      { highPass (61.017f, 2.5f), lowShelf (898.835f, 0.4f, 9.91239f), bell (161.328f, 2.8051f, 10.9612f),
        bell (5602.41f, 7.81948f, -15.0f), bell (9450.21f, 8.0f, -11.2193f), highShelf (19421.8f, 1.22786f, -34.1021f),
        lowPass (3776.31f, 2.5f), off() } },
    // 24: Portable Reel, 71/2 ips
    { -1.07062f, 2.0f,
      { highPass (50.2549f, 2.5f), lowShelf (252.677f, 0.901779f, 7.78627f), bell (5618.84f, 8.0f, -13.6109f),
        bell (3616.31f, 1.92788f, 5.04141f), bell (12651.2f, 1.656f, 13.6327f), highShelf (7601.37f, 1.35216f, -16.7172f),
        off(), off() } },
    // 25: Cassette Deck, one
    { 0.978396f, 8.0f,
      { highPass (10.2099f, 2.47865f), lowShelf (111.459f, 0.549733f, 4.07624f), bell (3058.23f, 0.909476f, -0.476629f),
        bell (18630.7f, 0.706627f, -11.5335f), bell (828.817f, 0.314417f, -0.957785f), highShelf (19628.1f, 1.4f, -11.6717f),
        lowPass (15852.6f, 2.5f), off() } },
};

// first + min(count - 1, variant), truncated. Out-of-range or non-finite controls fall back to the
// nearest valid machine and to the first variant, so no value can index past the tables.
inline int setIndex (float machine, float variant) noexcept
{
    // Clamps the machine control: negatives and NaN (which fails >= 0) give 0, values at or above
    // 11 give 11, and anything in between truncates, so 5.7 picks machine 5.
    const int m = machine >= 0.0f ? (machine < float (numMachines - 1) ? int (machine) : numMachines - 1) : 0;
    // A negative or NaN variant becomes 0, which falls back to the first variant.
    const float v = variant >= 0.0f ? variant : 0.0f;
    const Machine& mc = machines[m];
    // Highest variant offset for this machine, kept as a float so the comparison below stays in
    // float.
    const float last = float (mc.setCount - 1);
    // Clamps the variant to last and truncates the sum. Machine 5 ({ 10, 4 }) gives int (12.9) =
    // 12 for variant 2.9, and 10 + 3 = 13 for variant 7 or +infinity. Machine 11 ({ 25, 1 }) gives
    // 25 for any variant.
    return int (float (mc.firstSet) + (v < last ? v : last));
}
} // namespace hlr::tape
