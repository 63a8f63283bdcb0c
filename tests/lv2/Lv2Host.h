#pragma once

// A small LV2 host on lilv: finds the bundle through LV2_PATH as a host does, instantiates the
// plug-in with the features JUCE's LV2 client asks for, sends parameter changes and tempo as atom
// events and collects what the plug-in sends back. No JUCE here.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lv2test
{
class UridMap
{
public:
    UridMap();
    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID id);

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// One lilv world for the whole run, loaded from LV2_PATH.
struct World
{
    World();
    ~World();

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr; // the plug-in with the build's URI, if found
    UridMap urids;

    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }
    // Path ("/HollowmereLoopReviver/Input_Gain") to parameter URI, from patch:writable and rdfs:label.
    std::map<std::string, std::string> parameterUris() const;
    // A value of a subject as text, or nothing.
    std::optional<std::string> get (const LilvNode* subject, const char* predicate) const;

    static World& shared();
};

// An instance with every port connected to buffers of its own (unless told otherwise).
class Instance
{
public:
    Instance (World& w, double rate, int maxBlock, const std::vector<std::string>& unconnectedPorts = {});
    ~Instance();

    bool ok() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }

    // Queued for the next run, at frame 0.
    void setParameter (const std::string& path, float value);
    void setTempo (float bpm);

    // Runs one block of `n` samples, the same input on both channels; returns output channel 0.
    std::vector<float> run (const float* input, int n);
    // Runs a whole signal in blocks of `block`.
    std::vector<float> process (const std::vector<float>& input, int block);

    float latency() const { return latencyValue; }
    // Parameter values the plug-in sent back on its event output in the last run, by path.
    const std::map<std::string, float>& sentBack() const { return sent; }
    const float* outputChannel (int c) const { return audioOut[(size_t) c].data(); }

    uint32_t portIndex (const char* symbol) const;

private:
    void forgeEvents();
    void readOutputEvents();

    World& world;
    LilvInstance* instance = nullptr;
    int maxBlock;
    std::map<std::string, std::string> uriOfPath;
    std::map<LV2_URID, std::string> pathOfUrid;
    std::vector<float> audioIn[2], audioOut[2];
    std::vector<uint64_t> eventsIn, eventsOut; // 8-byte aligned atom buffers
    float latencyValue = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<std::pair<std::string, float>> pendingParameters;
    std::optional<float> pendingTempo;
    std::map<std::string, float> sent;
    std::vector<std::string> unconnected;

    int32_t optionMaxBlock, optionMinBlock, optionSequenceSize;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
    std::vector<uint8_t> optionsStore;
};

// The plug-in's state through its state interface: what it stores, and restoring arbitrary
// property values (to hand it damaged or foreign states).
struct StoredProperty
{
    std::string key;
    std::vector<char> value;
    std::string type;
};
std::vector<StoredProperty> saveState (Instance& instance);
int restoreState (Instance& instance, const std::vector<StoredProperty>& properties);
} // namespace lv2test
