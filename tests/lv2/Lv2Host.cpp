/*
 * Hosts one LV2 plug-in through lilv for tests. A shared World loads every bundle and finds the
 * plug-in by its URI, and UridMap gives out URIDs to both the plug-in and the host side. Instance
 * builds its buffers, options and features, then instantiates, connects ports and activates. Each
 * run forges the queued patch:Set and time:Position events into the input sequence, runs the
 * block, and reads the patch:Set events from the output sequence into a map keyed by path.
 * saveState and restoreState go through the plug-in's state interface and carry keys and types as
 * URI strings, not URIDs.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>

namespace lv2test
{
namespace
{
// Capacity in bytes of each atom buffer, 65536. The buffers hold it as 8192 uint64_t words, and it
// is also reported as the sequence size option.
constexpr size_t eventBytes = 1 << 16;
}

UridMap::UridMap()
{
    // Both features pass this object as their handle. The lambdas capture nothing, so they convert
    // to the plain function pointers the C structs need.
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
    {
        auto* self = static_cast<UridMap*> (h);
        std::lock_guard<std::mutex> guard (self->lock);
        // An id is a 1-based index into uris. Zero or an id that was never given out yields
        // nullptr.
        return id >= 1 && id <= self->uris.size() ? self->uris[id - 1].c_str() : nullptr;
    };
}

// A new URI gets the vector's size after the push, so ids run 1, 2, 3 and zero is never returned.
// For example, "a" gives 1, then "b" gives 2, then "a" again gives 1.
LV2_URID UridMap::map (const std::string& uri)
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = ids.find (uri);
    if (it != ids.end())
        return it->second;
    uris.push_back (uri);
    return ids[uri] = (LV2_URID) uris.size();
}

std::string UridMap::unmap (LV2_URID id)
{
    // Goes through the feature callback, so the same lock and range check apply. An unknown id
    // becomes an empty string.
    const char* uri = unmapFeature.unmap (this, id);
    return uri != nullptr ? uri : "";
}

World::World()
{
    world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* node = lilv_new_uri (world, HLR_LV2_URI);
    // plugin stays null when no loaded bundle declares HLR_LV2_URI. Instance and parameterUris
    // both check for that.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
}

World::~World()
{
    lilv_world_free (world);
}

World& World::shared()
{
    // Built on first use and kept until program exit. saveState and restoreState translate URIDs
    // with this map, so they agree with the plug-in only when its Instance was built on this
    // World.
    static World w;
    return w;
}

std::optional<std::string> World::get (const LilvNode* subject, const char* predicate) const
{
    LilvNode* p = uri (predicate);
    // Only the first matching value is returned. The predicate node is freed whether or not one
    // was found.
    LilvNode* value = lilv_world_get (world, subject, p, nullptr);
    lilv_node_free (p);
    if (value == nullptr)
        return std::nullopt;
    std::string text = lilv_node_as_string (value);
    lilv_node_free (value);
    return text;
}

std::map<std::string, std::string> World::parameterUris() const
{
    std::map<std::string, std::string> result;
    if (plugin == nullptr)
        return result;
    LilvNode* writable = uri (LV2_PATCH__writable);
    LilvNodes* params = lilv_plugin_get_value (plugin, writable);
    LILV_FOREACH (nodes, i, params)
    {
        const LilvNode* param = lilv_nodes_get (params, i);
        // Writable parameters without an rdfs:label are skipped. If two share a label, the later
        // one overwrites the earlier.
        if (auto label = get (param, LILV_NS_RDFS "label"))
            result[*label] = lilv_node_as_uri (param);
    }
    lilv_nodes_free (params);
    lilv_node_free (writable);
    return result;
}

Instance::Instance (World& w, double rate, int maxBlockIn, const std::vector<std::string>& unconnectedPorts)
    : world (w), maxBlock (maxBlockIn), unconnected (unconnectedPorts)
{
    // Without a plug-in, instance stays null and ok() reports false.
    if (world.plugin == nullptr)
        return;
    uriOfPath = world.parameterUris();
    for (const auto& [path, uri] : uriOfPath)
        pathOfUrid[world.urids.map (uri)] = path;

    for (int c = 0; c < 2; ++c)
    {
        audioIn[c].assign ((size_t) maxBlock, 0.0f);
        audioOut[c].assign ((size_t) maxBlock, 0.0f);
    }
    // uint64_t elements keep the atom buffers 8-byte aligned, so eventBytes / 8 words gives
    // eventBytes bytes.
    eventsIn.assign (eventBytes / 8, 0);
    eventsOut.assign (eventBytes / 8, 0);

    // The options below point at these members, so the members must keep their addresses for as
    // long as the plug-in may read them.
    optionMaxBlock = maxBlock;
    optionMinBlock = 1;
    optionSequenceSize = (int32_t) eventBytes;
    auto& u = world.urids;
    const LV2_URID intType = u.map (LV2_ATOM__Int);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &optionMaxBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &optionMinBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &optionSequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Copied into a member buffer because the local array dies with the constructor and the
    // feature must outlive it.
    optionsStore.assign (reinterpret_cast<const uint8_t*> (options), reinterpret_cast<const uint8_t*> (options) + sizeof (options));

    featureStore = {
        { LV2_URID__map, &u.mapFeature },
        { LV2_URID__unmap, &u.unmapFeature },
        { LV2_OPTIONS__options, optionsStore.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };
    for (auto& f : featureStore)
        features.push_back (&f);
    // lilv expects the feature array to end with a null entry.
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (world.plugin, rate, features.data());
    if (instance == nullptr)
        return;

    const auto connect = [&] (const char* symbol, void* data)
    {
        // Ports named in unconnected are left unconnected on purpose. A symbol the plug-in lacks
        // would get the UINT32_MAX index from portIndex.
        if (std::find (unconnected.begin(), unconnected.end(), symbol) == unconnected.end())
            lilv_instance_connect_port (instance, portIndex (symbol), data);
    };
    connect ("audio_in_1", audioIn[0].data());
    connect ("audio_in_2", audioIn[1].data());
    connect ("audio_out_1", audioOut[0].data());
    connect ("audio_out_2", audioOut[1].data());
    connect ("in", eventsIn.data());
    connect ("out", eventsOut.data());
    connect ("latency", &latencyValue);
    connect ("freeWheeling", &freeWheeling);
    connect ("enabled", &enabled);
    // Activation happens only after every wanted port is connected.
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    // Deactivate and free only what instantiation produced.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

uint32_t Instance::portIndex (const char* symbol) const
{
    LilvNode* s = lilv_new_string (world.world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (world.plugin, s);
    lilv_node_free (s);
    // UINT32_MAX marks a symbol the plug-in has no port for.
    return port != nullptr ? lilv_port_get_index (world.plugin, port) : UINT32_MAX;
}

void Instance::setParameter (const std::string& path, float value)
{
    // Appended, not replaced, so two sets of one path are both sent, in order.
    pendingParameters.emplace_back (path, value);
}

void Instance::setTempo (float bpm)
{
    // A later call before the next run replaces the earlier tempo.
    pendingTempo = bpm;
}

void Instance::forgeEvents()
{
    auto& u = world.urids;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &u.mapFeature);
    // The input sequence is rewritten from the start on every run. With nothing pending, the
    // plug-in gets an empty sequence.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), eventBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto& [path, value] : pendingParameters)
    {
        const auto it = uriOfPath.find (path);
        // A path with no known URI is mapped as if it were itself a URI.
        const LV2_URID property = u.map (it != uriOfPath.end() ? it->second : path);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, u.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, u.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, u.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    pendingParameters.clear();

    if (pendingTempo)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        // Always 4/4 with speed 1, so the transport reads as rolling.
        lv2_atom_forge_object (&forge, &object, 0, u.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, u.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, u.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, *pendingTempo);
        lv2_atom_forge_key (&forge, u.map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, u.map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_pop (&forge, &object);
        pendingTempo.reset();
    }
    // Popping the sequence frame fixes its total size.
    lv2_atom_forge_pop (&forge, &sequence);
}

void Instance::readOutputEvents()
{
    // Cleared first, so sentBack only ever holds events from the last block.
    sent.clear();
    auto& u = world.urids;
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (eventsOut.data());
    // run sets type 0 before each block, so a plug-in that wrote nothing leaves this check failing
    // and the map empty.
    if (seq->atom.type != u.map (LV2_ATOM__Sequence))
        return;
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        if (ev->body.type != u.map (LV2_ATOM__Object))
            continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
        if (obj->body.otype != u.map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (obj, u.map (LV2_PATCH__property), &property, u.map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr)
            continue;
        float number;
        if (value->type == u.map (LV2_ATOM__Float))
            number = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (value->type == u.map (LV2_ATOM__Int) || value->type == u.map (LV2_ATOM__Bool))
            number = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
        else
            continue;
        const auto it = pathOfUrid.find (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        // A known URID is reported by its path, anything else by its URI. When a property appears
        // twice, the later event wins.
        sent[it != pathOfUrid.end() ? it->second : u.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] = number;
    }
}

std::vector<float> Instance::run (const float* input, int n)
{
    for (int c = 0; c < 2; ++c)
    {
        // A null input keeps whatever the input buffers held from before. Both channels always get
        // the same samples.
        if (input != nullptr)
            std::copy (input, input + n, audioIn[c].begin());
        std::fill (audioOut[c].begin(), audioOut[c].end(), 0.0f);
    }
    forgeEvents();
    // The output sequence: its size says how much room there is, as hosts set it before each run.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
    out->atom.type = 0;
    // 65536 minus the 8-byte atom header leaves 65528 bytes of room for the plug-in.
    out->atom.size = (uint32_t) (eventBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, (uint32_t) n);

    readOutputEvents();
    // Only the first n samples of channel 0 are returned. Channel 1 is reachable through
    // outputChannel.
    return std::vector<float> (audioOut[0].begin(), audioOut[0].begin() + n);
}

std::vector<float> Instance::process (const std::vector<float>& input, int block)
{
    std::vector<float> out;
    out.reserve (input.size());
    for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
    {
        // The last block may be short. For example, 1000 samples in blocks of 256 run as 256, 256,
        // 256 and 232.
        const int k = (int) std::min<size_t> ((size_t) block, input.size() - pos);
        const auto part = run (input.data() + pos, k);
        out.insert (out.end(), part.begin(), part.end());
    }
    return out;
}

namespace
{
// Shared by store and retrieve: the URID map for translating keys and types, and the list being
// filled or read.
struct StoreContext
{
    UridMap* urids;
    std::vector<StoredProperty>* properties;
};

LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    auto* context = static_cast<StoreContext*> (handle);
    const auto* bytes = static_cast<const char*> (value);
    // Copies the value bytes and turns the key and type URIDs into URI strings. Flags are ignored
    // and the call always succeeds.
    context->properties->push_back ({ context->urids->unmap (key), std::vector<char> (bytes, bytes + size), context->urids->unmap (type) });
    return LV2_STATE_SUCCESS;
}

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto* context = static_cast<StoreContext*> (handle);
    for (const auto& p : *context->properties)
    {
        // Linear scan that returns the first property whose key maps to the requested URID. A URI
        // not yet mapped receives a fresh id here.
        if (context->urids->map (p.key) != key)
            continue;
        *size = p.value.size();
        *type = context->urids->map (p.type);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The returned pointer points into the stored vector and stays valid as long as that list
        // is unchanged.
        return p.value.data();
    }
    return nullptr;
}

const LV2_State_Interface* stateInterface (Instance& instance)
{
    // Null when the plug-in offers no state interface.
    return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance.get(), LV2_STATE__interface));
}
} // namespace

std::vector<StoredProperty> saveState (Instance& instance)
{
    std::vector<StoredProperty> properties;
    StoreContext context { &World::shared().urids, &properties };
    if (const auto* iface = stateInterface (instance))
    {
        const LV2_Feature* none[] = { nullptr };
        // No features are passed. A plug-in without a state interface yields an empty list.
        iface->save (lilv_instance_get_handle (instance.get()), store, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none);
    }
    return properties;
}

int restoreState (Instance& instance, const std::vector<StoredProperty>& properties)
{
    // retrieve hands the plug-in pointers into this copy, and the copy lives until restore
    // returns.
    auto copy = properties;
    StoreContext context { &World::shared().urids, &copy };
    const auto* iface = stateInterface (instance);
    if (iface == nullptr)
        return -1;
    const LV2_Feature* none[] = { nullptr };
    // -1 means there is no state interface. Otherwise the result is the plug-in's
    // LV2_State_Status, where 0 is success.
    return (int) iface->restore (lilv_instance_get_handle (instance.get()), retrieve, &context, 0, none);
}
} // namespace lv2test
