#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Keeps the editor between its size limits always, and at the faceplate's aspect only while the
// user drags the corner resizer: a host-imposed size is answered by the editor itself, once.
class OSWSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    ~OSWSizeConstrainer() override = default;

    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override;
    void resizeStart() override;
    void resizeEnd() override;

    bool isUserResizing() const noexcept { return userResizing; }

    double targetAspect = 0.0;
    std::function<void()> onResizeEnd;

private:
    bool userResizing = false;
};
