#pragma once

// The editor with the real web view in a window on the test display, as a host shows it.
#include "EditorDisplay.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace editortest
{
constexpr int pageTimeoutMs = 60000; // a shared, busy machine can take a while to start WebKit

// The test executable as the host: it owns the processor and puts the editor in a window.
struct OpenEditor
{
    explicit OpenEditor (HLRAudioProcessor& p) : processor (p)
    {
        editor.reset (dynamic_cast<HLRAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        if (editor == nullptr)
            return;
        prefix = editor->getTracePrefix();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~OpenEditor() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Evaluates a script in the page and waits for its result.
    juce::var eval (const juce::String& script)
    {
        // Shared, so an answer that comes after the wait has given up lands somewhere harmless.
        auto result = std::make_shared<std::optional<juce::WebBrowserComponent::EvaluationResult>>();
        editor->getWebView()->evaluateJavascript (script, [result] (juce::WebBrowserComponent::EvaluationResult r) { *result = std::move (r); });
        if (! pumpUntil ([&] { return result->has_value(); }, 10000))
            return juce::var ("<no answer>");
        if (const auto* error = (*result)->getError())
            return juce::var ("<error: " + error->message + ">");
        return *(*result)->getResult();
    }

    juce::StringArray lines (const TraceTail& tail) const { return tail.linesOf (prefix); }

    bool waitForLine (const TraceTail& tail, const juce::String& head, int count = 1, int timeoutMs = pageTimeoutMs)
    {
        return pumpUntil ([&] { return startingWith (tail.linesOf (prefix), head).size() >= count; }, timeoutMs);
    }

    HLRAudioProcessor& processor;
    std::unique_ptr<HLRAudioProcessorEditor> editor;
    juce::String prefix;
};

#define REQUIRE_DISPLAY()                                                                       \
    if (! displayState().ready)                                                                 \
    {                                                                                           \
        if (std::getenv ("CI") != nullptr)                                                      \
            FAIL() << "no test display: " << displayState().problem;                           \
        GTEST_SKIP() << "no test display: " << displayState().problem;                         \
    }

inline juce::File testOutputFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("test-out");
}

inline bool waitForNoDescendants (int timeoutMs)
{
    return pumpUntil ([] { reapZombieChildren(); return descendants().empty(); }, timeoutMs);
}
} // namespace editortest
