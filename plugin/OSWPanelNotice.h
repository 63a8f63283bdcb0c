#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor shows on its own surface when the web view cannot show the panel, so the
// window is never a silent blank.
class OSWPanelNotice : public juce::Component
{
public:
    OSWPanelNotice();

    void setMessage (const juce::String& text);
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics& g) override;

private:
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSWPanelNotice)
};
