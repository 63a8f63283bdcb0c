// The LV2 bundle as a host finds and drives it, checked against the engine's control description
// and against the processor the VST3 wraps.
#include "BuildInfo.h"
#include "DrumLoop.h"
#include "Lv2Host.h"
#include "Reference.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

using namespace lv2test;

namespace
{
const std::string root = "/HollowmereLoopReviver/";
// The property key the plug-in's state block is stored under: the plug-in URI with a suffix.
const std::string stateKey = std::string (HLR_LV2_URI) + ":StateString";

World& world()
{
    return World::shared();
}

// True when the world holds the triple; both URI nodes are freed before returning.
bool ask (const LilvNode* subject, const char* predicate, const char* object)
{
    LilvNode* p = world().uri (predicate);
    LilvNode* o = world().uri (object);
    const bool found = lilv_world_ask (world().world, subject, p, o);
    lilv_node_free (p);
    lilv_node_free (o);
    return found;
}

// A number a subject has, or NaN when it has none.
float number (const LilvNode* subject, const char* predicate)
{
    // NaN never compares equal, so a missing value fails any EXPECT_EQ against a number.
    LilvNode* p = world().uri (predicate);
    LilvNode* value = lilv_world_get (world().world, subject, p, nullptr);
    lilv_node_free (p);
    if (value == nullptr)
        return std::nanf ("");
    const float v = lilv_node_as_float (value);
    lilv_node_free (value);
    return v;
}

std::string text (const LilvNode* subject, const char* predicate)
{
    return world().get (subject, predicate).value_or ("<none>");
}

// Test signal: a tone with some noise, the same on both channels.
std::vector<float> signal (size_t n, unsigned seed = 7)
{
    std::vector<float> x (n);
    unsigned state = seed;
    for (size_t i = 0; i < n; ++i)
    {
        // A linear congruential step taken modulo 2^32 through unsigned overflow; a fixed seed
        // makes equal arguments give identical samples on both sides of a comparison.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 lie in [0, 1) and are shifted to [-0.5, 0.5), so the
        // sample stays below 0.4 + 0.1 = 0.5 in magnitude.
        const float noise = (float) (state >> 8) / 16777216.0f - 0.5f;
        // 0.0287 radians per sample is about 219 Hz at 48 kHz.
        x[i] = 0.4f * std::sin (0.0287f * (float) i) + 0.2f * noise;
    }
    return x;
}

// The LV2 counterpart of reference::render: the same settings, rate, block size and input, set
// through the host's parameter messages.
std::vector<float> render (const reference::Settings& settings, double rate, int block, const std::vector<float>& input)
{
    Instance lv2 (world(), rate, block);
    for (const auto& [path, value] : settings)
        lv2.setParameter (path, value);
    return lv2.process (input, block);
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // Compares raw bytes, so 0.0 and -0.0 differ and identical NaN patterns match, unlike ==.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Gives the shorter length when one vector is a prefix of the other, and also when the two are
// equal.
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return std::min (a.size(), b.size());
}

// The processor's own state block behind what the plug-in stores.
std::vector<char> storedBlock (Instance& instance)
{
    for (const auto& p : saveState (instance))
        if (p.key == stateKey && p.type == LV2_ATOM__String)
        {
            std::vector<char> bytes;
            // The atom string holds its terminating NUL, so the text is cut at the first NUL
            // before decoding.
            if (reference::decodeBlockText (std::string (p.value.data(), strnlen (p.value.data(), p.value.size())), bytes))
                return bytes;
        }
    return {};
}

// Moves several controls off their defaults, including the two that a restore resets (Stretch_On
// and Tape_Stop).
const reference::Settings busy = {
    { root + "Device", 1.0f }, { root + "Input_Gain", 6.5f }, { root + "Tape_Machine", 11.0f },
    { root + "Tape_Wear", 0.7f }, { root + "Wow_Flutter", 0.6f }, { root + "Repitch", 5.0f },
    { root + "Stretch_On", 1.0f }, { root + "Stretch", 1.5f }, { root + "Mode", 1.0f },
};
} // namespace

//==============================================================================
TEST (Lv2Bundle, FoundThroughLv2PathWithTheVst3sIdentity)
{
    // Prints LV2_PATH, since the plug-in is found only through it.
    ASSERT_NE (world().plugin, nullptr) << "no plug-in " << HLR_LV2_URI << " under LV2_PATH="
                                        << (std::getenv ("LV2_PATH") ? std::getenv ("LV2_PATH") : "(unset)");
    const LilvPlugin* plugin = world().plugin;
    EXPECT_TRUE (lilv_plugin_verify (plugin));

    // The installed layout: the bundle folder in an LV2_PATH entry.
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
    // Matches only when LV2_PATH is a single folder written without a trailing slash.
    EXPECT_EQ (std::string (bundle), std::string (std::getenv ("LV2_PATH")) + "/HollowmereLoopReviver.lv2/");
    lilv_free (bundle);

    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), hlr::build::productName);
    lilv_node_free (name);
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "Orchard Signal Works");
    lilv_node_free (author);
    // The maker's web address and e-mail are empty, as in the VST3 factory: none rather than this file.
    EXPECT_EQ (lilv_plugin_get_author_email (plugin), nullptr);
    EXPECT_EQ (lilv_plugin_get_author_homepage (plugin), nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), LV2_CORE__Plugin);

    // Version: the release's revision, and LV2's minor and micro numbers from it.
    LilvNode* release = world().uri ("http://usefulinc.com/ns/doap#release");
    LilvNode* releaseNode = lilv_world_get (world().world, lilv_plugin_get_uri (plugin), release, nullptr);
    ASSERT_NE (releaseNode, nullptr);
    EXPECT_EQ (text (releaseNode, "http://usefulinc.com/ns/doap#revision"), hlr::build::version);
    lilv_node_free (releaseNode);
    lilv_node_free (release);
    int major = 0, minor = 0, micro = 0;
    // The version must parse as three integers; e.g. "1.4.2" expects minor 4 and micro 2 in the
    // bundle.
    ASSERT_EQ (std::sscanf (hlr::build::version, "%d.%d.%d", &major, &minor, &micro), 3);
    EXPECT_EQ (number (lilv_plugin_get_uri (plugin), LV2_CORE__minorVersion), (float) minor);
    EXPECT_EQ (number (lilv_plugin_get_uri (plugin), LV2_CORE__microVersion), (float) micro);

    // State through the state interface; one X11 editor.
    EXPECT_TRUE (ask (lilv_plugin_get_uri (plugin), LV2_CORE__extensionData, LV2_STATE__interface));
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    LilvNode* x11 = world().uri (LV2_UI__X11UI);
    EXPECT_TRUE (lilv_ui_is_a (ui, x11));
    lilv_node_free (x11);
    lilv_uis_free (uis);
}

TEST (Lv2Bundle, StereoInAndOutEventPortsAndALatencyOutput)
{
    ASSERT_NE (world().plugin, nullptr);
    const LilvPlugin* plugin = world().plugin;

    struct Expected
    {
        const char* symbol;
        const char* direction;
        const char* kind;
    };
    const Expected ports[] = {
        { "audio_in_1", LV2_CORE__InputPort, LV2_CORE__AudioPort },
        { "audio_in_2", LV2_CORE__InputPort, LV2_CORE__AudioPort },
        { "audio_out_1", LV2_CORE__OutputPort, LV2_CORE__AudioPort },
        { "audio_out_2", LV2_CORE__OutputPort, LV2_CORE__AudioPort },
        { "in", LV2_CORE__InputPort, LV2_ATOM__AtomPort },
        { "out", LV2_CORE__OutputPort, LV2_ATOM__AtomPort },
        { "latency", LV2_CORE__OutputPort, LV2_CORE__ControlPort },
        { "freeWheeling", LV2_CORE__InputPort, LV2_CORE__ControlPort },
        { "enabled", LV2_CORE__InputPort, LV2_CORE__ControlPort },
    };
    // An exact count, so an extra port fails even when every listed port is correct.
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), std::size (ports));
    for (const auto& e : ports)
    {
        LilvNode* symbol = lilv_new_string (world().world, e.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr) << e.symbol;
        LilvNode* direction = world().uri (e.direction);
        LilvNode* kind = world().uri (e.kind);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, direction)) << e.symbol;
        EXPECT_TRUE (lilv_port_is_a (plugin, port, kind)) << e.symbol;
        lilv_node_free (direction);
        lilv_node_free (kind);
    }

    Instance probe (world(), 48000, 512);
    ASSERT_TRUE (lilv_plugin_has_latency (plugin));
    // The port lilv finds as the latency port must be the one named "latency".
    EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin), probe.portIndex ("latency"));

    // Tempo and parameter changes go in on the event input.
    const LilvPort* in = lilv_plugin_get_port_by_index (plugin, probe.portIndex ("in"));
    LilvNode* position = world().uri (LV2_TIME__Position);
    LilvNode* message = world().uri (LV2_PATCH__Message);
    EXPECT_TRUE (lilv_port_supports_event (plugin, in, position));
    EXPECT_TRUE (lilv_port_supports_event (plugin, in, message));
    lilv_node_free (position);
    lilv_node_free (message);

    // The buses keep the VST3's names.
    for (const auto& [predicate, name] : { std::pair (LV2_PORT_GROUPS__mainInput, "Input"), std::pair (LV2_PORT_GROUPS__mainOutput, "Output") })
    {
        LilvNode* p = world().uri (predicate);
        LilvNode* group = lilv_world_get (world().world, lilv_plugin_get_uri (plugin), p, nullptr);
        ASSERT_NE (group, nullptr) << predicate;
        EXPECT_EQ (text (group, LV2_CORE__name), name);
        lilv_node_free (group);
        lilv_node_free (p);
    }
}

TEST (Lv2Bundle, TheControlsAreTheTablesWithTheirRangesDefaultsStepsAndMenus)
{
    ASSERT_NE (world().plugin, nullptr);
    const auto controls = reference::controls();
    const auto uris = world().parameterUris();
    // Pins the table at 30 controls, the same count the state test expects in the restore log
    // line.
    ASSERT_EQ (controls.size(), 30u);
    ASSERT_EQ (uris.size(), controls.size());

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.path);
        const auto it = uris.find (c.path); // the label is the path, as the VST3's parameter name
        ASSERT_NE (it, uris.end());
        LilvNode* param = world().uri (it->second.c_str());
        EXPECT_TRUE (ask (param, LILV_NS_RDF "type", LV2_CORE_PREFIX "Parameter"));
        EXPECT_EQ (number (param, LV2_CORE__minimum), c.min);
        EXPECT_EQ (number (param, LV2_CORE__maximum), c.max);
        // A switch's default is its init rounded to 0 or 1; e.g. init 0.7 expects default 1.
        EXPECT_EQ (number (param, LV2_CORE__default), c.isSwitch ? (c.init >= 0.5f ? 1.0f : 0.0f) : c.init);

        // Switches are booleans and whole-number steps integers: an LV2 parameter's kind is its range.
        const bool stepped = ! c.isSwitch && c.step >= 1.0f;
        if (stepped)
            EXPECT_EQ (c.step, 1.0f); // the only step an integer range can say
        const char* range = c.isSwitch ? LV2_ATOM__Bool : stepped ? LV2_ATOM__Int : LV2_ATOM__Float;
        EXPECT_TRUE (ask (param, LILV_NS_RDFS "range", range)) << range;

        // Menus: every entry a scale point with its label and value, nothing else (switches have
        // their two states as points).
        if (! c.isSwitch)
        {
            // Sets ignore order and duplicates, so the bundle may list its scale points in any
            // order.
            std::set<std::pair<std::string, float>> expected, found;
            for (const auto& item : c.menu)
                expected.insert (item);
            LilvNode* scalePoint = world().uri (LV2_CORE__scalePoint);
            LilvNodes* points = lilv_world_find_nodes (world().world, param, scalePoint, nullptr);
            LILV_FOREACH (nodes, i, points)
            {
                const LilvNode* point = lilv_nodes_get (points, i);
                found.insert ({ text (point, LILV_NS_RDFS "label"), number (point, LILV_NS_RDF "value") });
            }
            lilv_nodes_free (points);
            lilv_node_free (scalePoint);
            EXPECT_EQ (found, expected);
        }
        lilv_node_free (param);
    }
}

//==============================================================================
TEST (Lv2Audio, TheLatencyPortReportsTheLatencyAndAnImpulseComesOutExactlyThere)
{
    ASSERT_NE (world().plugin, nullptr);
    const struct
    {
        double rate;
        // e.g. 44100 / 32 = 1378.125, which rounds to 1378, plus 51 gives 1429; 48000 gives 1500 +
        // 51 = 1551.
        int latency; // 51 + round(rate / 32)
    } cases[] = { { 44100.0, 1429 }, { 48000.0, 1551 }, { 96000.0, 3051 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Instance lv2 (world(), c.rate, 512);
        ASSERT_TRUE (lv2.ok());
        // With Tape Mix and Wow Flutter at 0 only delays and gains remain.
        lv2.setParameter (root + "Tape_Mix", 0.0f);
        lv2.setParameter (root + "Wow_Flutter", 0.0f);
        // The impulse at sample 100 comes out at 100 + latency, which leaves 499 samples after it
        // inside the run.
        std::vector<float> input ((size_t) c.latency + 600, 0.0f);
        input[100] = 1.0f;
        const auto out = lv2.process (input, 512);
        EXPECT_EQ (lv2.latency(), (float) c.latency);
        // Both inputs at 1 sum to 2, the converter halves it, Volume 0.85 scales it.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i == (size_t) (100 + c.latency) ? 0.85f : 0.0f) << "sample " << i;
    }
}

TEST (Lv2Audio, OutputIsBitForBitTheProcessorsTheVst3Runs)
{
    ASSERT_NE (world().plugin, nullptr);
    // The defaults (no settings), busy, and a third set with other device, tape and loop controls.
    const reference::Settings settings[] = {
        {},
        busy,
        { { root + "Device", 7.0f }, { root + "Amiga_Rate", 1.0f }, { root + "Tape_Machine", 2.0f }, { root + "Tape_Variant", 1.0f },
          { root + "Tape_Drive", 0.9f }, { root + "Tape_Stop", 1.0f }, { root + "Stop_Curve", 0.2f }, { root + "Loop", 1.0f },
          { root + "Volume", 0.6f } },
    };
    // 96000 samples, two seconds at 48 kHz.
    const auto input = signal (96000);
    for (size_t i = 0; i < std::size (settings); ++i)
    {
        const auto lv2 = render (settings[i], 48000.0, 512, input);
        const auto vst3 = reference::render (settings[i], 48000.0, 512, input);
        EXPECT_TRUE (sameBits (lv2, vst3)) << "settings #" << i << ": first difference at " << firstDifference (lv2, vst3);
        float peak = 0.0f;
        for (float v : lv2)
            peak = std::max (peak, std::fabs (v));
        // Rules out two silent outputs matching trivially.
        EXPECT_GT (peak, 0.01f) << "settings #" << i; // sound, not silence
    }
}

TEST (Lv2Audio, HostBlockSizesDoNotChangeABit)
{
    ASSERT_NE (world().plugin, nullptr);
    const auto input = signal (30000, 11);
    const auto expected = reference::render (busy, 48000.0, 512, input);
    // Blocks of 1 and 17 do not divide 512, and 4096 is larger than it; each must still match the
    // 512-sample reference bit for bit.
    for (int block : { 1, 17, 512, 4096 })
    {
        const auto out = render (busy, 48000.0, block, input);
        EXPECT_TRUE (sameBits (out, expected)) << "block " << block << ": first difference at " << firstDifference (out, expected);
    }
}

TEST (Lv2Audio, TheTapeStopTakesItsLengthFromTheHostTempo)
{
    ASSERT_NE (world().plugin, nullptr);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // 94 × 512 = 48128 samples, about 1.003 s at 48 kHz; as a multiple of the block, the press
    // falls exactly on a block start.
    constexpr size_t press = 94 * block; // about 1 s in
    for (float bpm : { 90.0f, 120.0f })
    {
        SCOPED_TRACE (bpm);
        Instance lv2 (world(), rate, block);
        lv2.setTempo (bpm); // Stop Time is an eighth note by default
        const auto input = signal (press + 2 * (size_t) rate);
        std::vector<float> out;
        for (size_t pos = 0; pos < input.size(); pos += block)
        {
            if (pos == press)
                lv2.setParameter (root + "Tape_Stop", 1.0f);
            const auto part = lv2.run (input.data() + pos, (int) std::min<size_t> (block, input.size() - pos));
            out.insert (out.end(), part.begin(), part.end());
        }
        // e.g. 48000 × 30 / 90 = 16000 samples at 90 BPM and 12000 at 120.
        const size_t eighth = (size_t) std::lround (rate * 30.0 / bpm); // 333 ms at 90 BPM, 250 ms at 120
        const size_t latency = (size_t) lv2.latency();

        // Silent from an eighth note after the press, plus the latency, for as long as it is held.
        // (The stopped mix leaves the dry signal about 100 dB down, below a 16-bit step.)
        float after = 0.0f;
        // The check starts one eighth plus the reported latency after the press and runs to the
        // end, which is over a second of held stop.
        for (size_t i = press + eighth + latency; i < out.size(); ++i)
            after = std::max (after, std::fabs (out[i]));
        EXPECT_LT (after, 2e-5f);
        // Still sounding shortly before the eighth note is over: the length is the tempo's.
        float before = 0.0f;
        // e.g. at 120 BPM, samples 9600 to 10800 after the press.
        for (size_t i = press + eighth * 8 / 10; i < press + eighth * 9 / 10; ++i)
            before = std::max (before, std::fabs (out[i]));
        EXPECT_GT (before, 0.01f);
    }
}

//==============================================================================
namespace
{
// Values lilv records for control ports when saving: 1 for "enabled", 0 for every other port.
struct PortValues
{
    float zero = 0.0f, one = 1.0f;
};

// Every port is reported as one float under the mapped Float type.
const void* portValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    auto* v = static_cast<PortValues*> (user);
    *size = sizeof (float);
    *type = world().urids.map (LV2_ATOM__Float);
    return std::strcmp (symbol, "enabled") == 0 ? &v->one : &v->zero;
}

// Restores ignore port values, so only the stored state property can change the plug-in.
void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

// Four fixed bytes, a 32-bit length of the XML in host byte order, the XML and a terminating zero;
// e.g. 10 bytes of XML give 4 + 4 + 10 + 1 = 19 bytes.
std::vector<char> fakeBlock (const std::string& xml)
{
    std::vector<char> bytes = { 'V', 'C', '2', '!', 0, 0, 0, 0 };
    const auto n = (uint32_t) xml.size();
    std::memcpy (bytes.data() + 4, &n, 4); // little-endian machines only, like the rest of the tests
    bytes.insert (bytes.end(), xml.begin(), xml.end());
    bytes.push_back (0);
    return bytes;
}
} // namespace

namespace
{
// Every control away from its default: switches flipped, the rest half way to an end of the range.
reference::Settings everyControlMoved()
{
    reference::Settings settings;
    for (const auto& c : reference::controls())
    {
        // e.g. a 0..1 control with init 0.2 goes to 0.6; one already at its maximum moves half way
        // toward its minimum instead.
        float value = c.isSwitch ? (c.init >= 0.5f ? 0.0f : 1.0f) : c.init + 0.5f * ((c.init < c.max ? c.max : c.min) - c.init);
        if (! c.isSwitch && c.step >= 1.0f)
            value = std::round (value);
        settings.emplace_back (c.path, value);
    }
    return settings;
}
} // namespace

TEST (Lv2State, AHostsSaveAndRestoreBringEveryValueAndTheSameAudioBack)
{
    ASSERT_NE (world().plugin, nullptr);
    auto& urids = world().urids;
    for (const auto& settings : { everyControlMoved(), busy })
    {
        std::string saved;
        {
            Instance a (world(), 48000, 512);
            for (const auto& [path, value] : settings)
                a.setParameter (path, value);
            // A zero-length run lets the plug-in take the parameter messages from its event input
            // before the state is read.
            a.run (nullptr, 0);
            PortValues ports;
            LilvState* state = lilv_state_new_from_instance (world().plugin, a.get(), &urids.mapFeature, nullptr, nullptr, nullptr,
                                                             nullptr, portValue, &ports, 0, nullptr);
            ASSERT_NE (state, nullptr);
            // Serialises the saved state to text, so the restore below has only that string to go
            // on.
            char* text = lilv_state_to_string (world().world, &urids.mapFeature, &urids.unmapFeature, state, "urn:hlr:test:saved", nullptr);
            ASSERT_NE (text, nullptr);
            saved = text;
            lilv_free (text);
            lilv_state_free (state);
        }
        EXPECT_NE (saved.find ("StateString"), std::string::npos) << saved;

        // A fresh instance, so every value must come from the saved string.
        Instance b (world(), 48000, 512);
        LilvState* state = lilv_state_new_from_string (world().world, &urids.mapFeature, saved.c_str());
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, b.get(), ignorePortValue, nullptr, 0, nullptr);
        lilv_state_free (state);
        const auto lines = reference::logLines ("host.log");
        ASSERT_FALSE (lines.empty());
        EXPECT_NE (lines.back().find ("[STATE] restored v1 state ("), std::string::npos) << lines.back();
        // Requires the processor's own restore message for all 30 parameters to be the last host
        // log line.
        EXPECT_NE (lines.back().find ("): 30 params by ID"), std::string::npos) << lines.back();

        // Every value, as the processor itself saves them; a restored state never starts with the
        // tape stop pressed or the stretch engaged.
        auto expected = settings;
        for (auto& [path, value] : expected)
            if (path == root + "Stretch_On" || path == root + "Tape_Stop")
                value = 0.0f;
        // The restored block must match, byte for byte, the block the reference processor writes
        // for the expected values.
        EXPECT_EQ (storedBlock (b), reference::stateBlock (expected));

        // The same audio as a fresh instance given the same values.
        const auto input = signal (48000, 5);
        const auto restored = b.process (input, 512);
        // Rendered with the expected values, since the restored instance has the stop and the
        // stretch off.
        const auto fresh = render (expected, 48000.0, 512, input);
        EXPECT_TRUE (sameBits (restored, fresh)) << "first difference at " << firstDifference (restored, fresh);
    }
}

TEST (Lv2State, ADamagedOrForeignStateChangesNothingAndIsRefusedWithTheProcessorsLogLine)
{
    ASSERT_NE (world().plugin, nullptr);
    Instance lv2 (world(), 48000, 512);
    for (const auto& [path, value] : busy)
        lv2.setParameter (path, value);
    lv2.run (nullptr, 0);
    const auto before = storedBlock (lv2);
    ASSERT_FALSE (before.empty());

    // Keeps the terminating NUL, as an atom string holds it.
    const auto string = [] (const std::string& s) { return std::vector<char> (s.c_str(), s.c_str() + s.size() + 1); };
    // The first half of a valid block: it decodes as base64 but is cut short.
    const auto halfBlock = std::vector<char> (before.begin(), before.begin() + (long) before.size() / 2);
    const auto foreignXml = fakeBlock ("<OtherPlugin version=\"1\"><PARAM id=\"/HollowmereLoopReviver/Volume\" value=\"0\"/></OtherPlugin>");
    // A block that decodes is the processor's to refuse; the LV2 side cannot tell.
    const struct
    {
        const char* what;
        std::vector<StoredProperty> state;
        // The byte count the refusal line reports: 0 when the key is missing, the property size
        // for undecodable text (e.g. "garbage" plus its NUL gives 8), and the decoded size for
        // blocks that decode.
        size_t loggedSize;
        // Only a decodable block reports success at the LV2 level, even though the processor then
        // refuses it.
        LV2_State_Status status;
    } cases[] = {
        { "another plug-in's property only", { { "urn:other:plugin:state", string ("hello"), LV2_ATOM__String } }, 0, LV2_STATE_ERR_NO_PROPERTY },
        { "the property as a number", { { stateKey, { 1, 0, 0, 0 }, LV2_ATOM__Int } }, 4, LV2_STATE_ERR_BAD_TYPE },
        { "text that is no block", { { stateKey, string ("garbage"), LV2_ATOM__String } }, 8, LV2_STATE_ERR_UNKNOWN },
        { "a byte count far beyond the text", { { stateKey, string ("2000000000.AAAA"), LV2_ATOM__String } }, 16, LV2_STATE_ERR_UNKNOWN },
        { "bytes that are not UTF-8", { { stateKey, { '1', '.', (char) 0xff, (char) 0xfe, (char) 0xc3, 0 }, LV2_ATOM__String } }, 6, LV2_STATE_ERR_UNKNOWN },
        { "another plug-in's block", { { stateKey, string (reference::encodeBlockText (foreignXml)), LV2_ATOM__String } }, foreignXml.size(), LV2_STATE_SUCCESS },
        { "half a block", { { stateKey, string (reference::encodeBlockText (halfBlock)), LV2_ATOM__String } }, halfBlock.size(), LV2_STATE_SUCCESS },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (restoreState (lv2, c.state), (int) c.status);
        const auto lines = reference::logLines ("host.log");
        ASSERT_FALSE (lines.empty());
        EXPECT_EQ (lines.back(), "[STATE] ignored: not a Hollowmere Loop Reviver state (" + std::to_string (c.loggedSize) + " bytes)");
        // Each refusal must leave the previously stored block exactly as it was.
        EXPECT_EQ (storedBlock (lv2), before);
        lv2.run (nullptr, 0);
        // After a run, the plug-in reports no parameter change back to the host.
        EXPECT_TRUE (lv2.sentBack().empty()); // no parameter moved
    }
}

//==============================================================================
TEST (Lv2Presets, EveryFactoryPresetIsListedInItsBankAndRestoresItsValues)
{
    ASSERT_NE (world().plugin, nullptr);
    LilvNode* presetClass = world().uri (LV2_PRESETS__Preset);
    LilvNode* bankOf = world().uri (LV2_PRESETS__bank);
    LilvNodes* related = lilv_plugin_get_related (world().plugin, presetClass);
    std::map<std::string, const LilvNode*> byName;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        // Loads each preset's own data so its label, comment, bank and values can be queried.
        lilv_world_load_resource (world().world, preset);
        // Keyed by label; duplicate labels collapse into one entry and are caught by the count
        // check below.
        byName[text (preset, LILV_NS_RDFS "label")] = preset;
    }

    const auto presets = reference::factoryPresets();
    EXPECT_EQ (byName.size(), presets.size());
    const auto loop = drumLoop (48000.0, 5.0);
    std::vector<float> init;
    for (const auto& p : presets)
    {
        const auto found = byName.find (p.name);
        ASSERT_NE (found, byName.end()) << p.name;
        EXPECT_EQ (text (found->second, LILV_NS_RDFS "comment"), p.description);
        LilvNode* bank = lilv_world_get (world().world, found->second, bankOf, nullptr);
        EXPECT_EQ (bank != nullptr ? text (bank, LILV_NS_RDFS "label") : "<none>", p.category) << p.name;
        lilv_node_free (bank);

        LilvState* state = lilv_state_new_from_world (world().world, &world().urids.mapFeature, found->second);
        ASSERT_NE (state, nullptr) << p.name;
        Instance lv2 (world(), 48000, 512);
        lilv_state_restore (state, lv2.get(), ignorePortValue, nullptr, 0, nullptr);
        lilv_state_free (state);
        // The restored instance must store exactly the block the reference processor gives for the
        // preset's values.
        EXPECT_EQ (storedBlock (lv2), reference::stateBlock (p.settings)) << p.name;

        const auto out = lv2.process (loop, 512);
        double difference = 0.0, level = 0.0;
        // The first preset's output becomes the reference that every later preset is measured
        // against.
        if (init.empty())
            init = out;
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Output must be finite and no louder than 4 at any sample.
            ASSERT_TRUE (std::isfinite (out[i]) && std::fabs (out[i]) <= 4.0f) << p.name << " at " << i;
            difference += (out[i] - init[i]) * (out[i] - init[i]);
            level += init[i] * init[i];
        }
        if (p.name != "Init")
            EXPECT_GT (difference, 0.01 * level) << p.name << " sounds like Init";
    }
    lilv_nodes_free (related);
    lilv_node_free (bankOf);
    lilv_node_free (presetClass);
}

//==============================================================================
TEST (Lv2BadInput, UnconnectedPortsAndEmptyRunsNeitherCrashNorGiveNonFiniteOutput)
{
    ASSERT_NE (world().plugin, nullptr);
    // Each case lists the ports left unconnected, from single ports up to all nine.
    const std::vector<std::string> cases[] = {
        { "audio_in_1" },
        { "audio_in_1", "audio_in_2" },
        { "audio_out_2" },
        { "in" },
        { "out" },
        { "latency", "freeWheeling", "enabled" },
        { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling", "enabled" },
    };
    const auto input = signal (4096, 3);

    // Parameter values that are no numbers change nothing.
    {
        Instance lv2 (world(), 48000, 512);
        lv2.run (nullptr, 0);
        const auto before = storedBlock (lv2);
        // NaN and both infinities are sent to two parameters, each followed by a full block.
        for (float bad : { std::nanf (""), INFINITY, -INFINITY })
        {
            lv2.setParameter (root + "Volume", bad);
            lv2.setParameter (root + "Input_Gain", bad);
            lv2.run (input.data(), 512);
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (lv2.outputChannel (0)[i])) << bad << " sample " << i;
        }
        // An unchanged stored block shows that the non-numeric values were dropped.
        EXPECT_EQ (storedBlock (lv2), before);
    }

    for (const auto& unconnected : cases)
    {
        std::string names;
        for (const auto& n : unconnected)
            names += n + " ";
        SCOPED_TRACE ("unconnected: " + names);
        Instance lv2 (world(), 48000, 512, unconnected);
        ASSERT_TRUE (lv2.ok());
        // Maximum input gain and tape drive push the signal hard while ports are missing.
        lv2.setParameter (root + "Input_Gain", 24.0f);
        lv2.setParameter (root + "Tape_Drive", 1.0f);
        // Zero-length runs before and after a full block, then runs of 1 and 300 samples that are
        // not multiples of the block.
        for (int n : { 0, 512, 0, 1, 300 })
        {
            lv2.run (input.data(), n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (lv2.outputChannel (c)[i])) << "channel " << c << " sample " << i << " of " << n;
        }
    }
}
