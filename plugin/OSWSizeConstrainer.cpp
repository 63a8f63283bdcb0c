/*
 * Applies the fixed aspect ratio only while the user drags. resizeStart and resizeEnd bracket a
 * drag, and resizeEnd then calls onResizeEnd. checkBounds switches the ratio on just for the base
 * constrainer's check and always back off afterwards.
 */
#include "OSWSizeConstrainer.h"

void OSWSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                      const juce::Rectangle<int>& previousBounds,
                                      const juce::Rectangle<int>& limits,
                                      bool isStretchingTop,
                                      bool isStretchingLeft,
                                      bool isStretchingBottom,
                                      bool isStretchingRight)
{
    if (userResizing)
        setFixedAspectRatio (targetAspect >= 0.0 ? targetAspect : 0.0);

    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits,
                                             isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);

    // Host-driven sizes must not be forced to the aspect here; resized() corrects them once.
    setFixedAspectRatio (0.0);
}

void OSWSizeConstrainer::resizeStart()
{
    userResizing = true;
}

void OSWSizeConstrainer::resizeEnd()
{
    userResizing = false;
    if (onResizeEnd)
        onResizeEnd();
}
