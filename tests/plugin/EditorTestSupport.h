#pragma once

#include "LogReader.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce::detail
{
// JUCE's own Linux plug-in glue runs the message loop through this; tests pump it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace editortest
{
// Runs the message loop until `done` holds or the time is up; returns `done()`.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// The lines written to "ui_trace.log" since this object was made.
class TraceTail
{
public:
    TraceTail() : start (logLines ("ui_trace.log").size()) {}

    juce::StringArray lines() const
    {
        auto all = logLines ("ui_trace.log");
        juce::StringArray fresh;
        for (int i = start; i < all.size(); ++i)
            fresh.add (all[i]);
        return fresh;
    }

    // New lines of one editor prefix with the prefix taken off.
    juce::StringArray linesOf (const juce::String& prefix) const
    {
        juce::StringArray mine;
        for (const auto& line : lines())
            if (line.startsWith (prefix))
                mine.add (line.substring (prefix.length()));
        return mine;
    }

    bool contains (const juce::String& prefix, const juce::String& line) const { return linesOf (prefix).contains (line); }

private:
    int start;
};

inline juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

inline juce::StringArray startingWith (const juce::StringArray& lines, const juce::String& head)
{
    juce::StringArray matching;
    for (const auto& line : lines)
        if (line.startsWith (head))
            matching.add (line);
    return matching;
}

// An editor without a web view: what it would evaluate in the page is kept here.
struct HeadlessEditor
{
    explicit HeadlessEditor (HLRAudioProcessor& p)
        : editor (std::make_unique<HLRAudioProcessorEditor> (
              p, [this] (const juce::String& script, juce::WebBrowserComponent::EvaluationCallback callback) {
                  if (throwOnScript)
                      throw std::runtime_error ("page gone");
                  scripts.add (script);
                  if (callback != nullptr)
                      callbacks.push_back (std::move (callback));
              }))
    {
        editor->stopTimer(); // ticks are driven by the tests
    }

    HLRAudioProcessorEditor* operator->() const { return editor.get(); }
    HLRAudioProcessorEditor& operator*() const { return *editor; }

    juce::StringArray takeScripts()
    {
        auto taken = scripts;
        scripts.clear();
        return taken;
    }

    juce::StringArray scripts;
    std::vector<juce::WebBrowserComponent::EvaluationCallback> callbacks;
    bool throwOnScript = false;
    std::unique_ptr<HLRAudioProcessorEditor> editor;
};

inline juce::var payload (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object.release());
}

// Records what the host would see of one parameter: gestures and values, in order.
struct HostSide : juce::AudioProcessorParameter::Listener
{
    explicit HostSide (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~HostSide() override { param.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { events.add ("value " + juce::String (newValue, 4)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& param;
    juce::StringArray events;
};
} // namespace editortest
