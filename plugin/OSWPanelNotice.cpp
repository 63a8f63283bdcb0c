/*
 * Draws a dark backdrop with a bold title line and the current message wrapped beneath it, all
 * scaled to the component's height. It lets every mouse click pass through to whatever lies
 * beneath.
 */
#include "OSWPanelNotice.h"

OSWPanelNotice::OSWPanelNotice()
{
    setInterceptsMouseClicks (false, false);
}

void OSWPanelNotice::setMessage (const juce::String& text)
{
    message = text;
    repaint();
}

void OSWPanelNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151515));
    const auto area = getLocalBounds().reduced (juce::jmax (12, getWidth() / 16));
    // The text size is a 24th of the height, kept between 12 and 28 points; the title is drawn 1.2
    // times as large.
    const float size = juce::jlimit (12.0f, 28.0f, (float) getHeight() / 24.0f);
    g.setColour (juce::Colour (0xffe4ddc9));
    g.setFont (juce::FontOptions (size * 1.2f, juce::Font::bold));
    g.drawFittedText ("Hollowmere Loop Reviver", area.withHeight ((int) (size * 2.0f)), juce::Justification::centredLeft, 1);
    g.setFont (juce::FontOptions (size));
    g.drawFittedText (message, area.withTrimmedTop ((int) (size * 2.5f)), juce::Justification::topLeft, 12);
}
