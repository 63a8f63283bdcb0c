/*
 * Keeps the editor at the faceplate's aspect ratio without fighting the host. resized() counts
 * resizes that are not user drags within a two-second window; reaching stormResizeLimit stops all
 * editor-initiated resizing. Otherwise it asks aspectCorrectionFor for at most one correction,
 * posted asynchronously, with correctionPending blocking further ones until a user drag ends. It
 * also stretches the notice over the whole editor and passes only changes of more than one pixel
 * on to the web view.
 */
#include "EditorShared.h"

#include <cmath>

using namespace hlr::editor;

//==============================================================================
std::optional<juce::Rectangle<int>> HLRAudioProcessorEditor::aspectCorrectionFor (int width, int height) const
{
    const double expectedHeight = width / aspect;
    // The allowed error is 1% of the expected height but never under 2 pixels: an expected height
    // of 150 allows 2, and one of 400 allows 4.
    const double tolerance = juce::jmax (expectedHeight * 0.01, 2.0);
    if (std::abs (height - expectedHeight) <= tolerance)
        return std::nullopt;

    // The tighter of the two dimensions sets the scale, clamped to 1/8 to 1 to match the size
    // limits set in build().
    double s = juce::jmin (height / (double) faceplateHeight, width / (double) faceplateWidth);
    s = s < 0.125 ? 0.125 : juce::jmin (s, 1.0);
    const int newWidth = juce::jlimit (sizeConstrainer.getMinimumWidth(), sizeConstrainer.getMaximumWidth(),
                                       juce::roundToInt (faceplateWidth * s));
    const int newHeight = juce::jlimit (sizeConstrainer.getMinimumHeight(), sizeConstrainer.getMaximumHeight(),
                                        juce::roundToInt (faceplateHeight * s));
    return juce::Rectangle<int> (newWidth, newHeight);
}

void HLRAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    ++resizeCount;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction keeps this test correct across a wrap of the millisecond counter.
    if (now - stormWindowStartMs > stormWindowMs)
    {
        stormWindowStartMs = now;
        stormResizeCount = 0;
    }

    const bool userDragging = sizeConstrainer.isUserResizing();
    if (! userDragging)
    {
        ++stormResizeCount;
        // Testing for equality rather than for at least the limit traces the storm once, when the
        // count first reaches the limit.
        if (stormResizeCount == stormResizeLimit && ! resizeStormStopped)
        {
            resizeStormStopped = true;
            trace ("[LOOP GUARD] resize storm: " + juce::String (stormResizeLimit) + " resizes within 2 s (now "
                   + juce::String (w) + "x" + juce::String (h) + "); editor-initiated resizing stopped");
        }
    }

    // The first resize is never corrected; a pending correction, a stopped storm or a user drag
    // also holds this back.
    if (resizeCount >= 2 && ! correctionPending && ! resizeStormStopped && ! userDragging)
    {
        if (const auto corrected = aspectCorrectionFor (w, h))
        {
            correctionPending = true;
            trace ("[SIZE] host size " + juce::String (w) + "x" + juce::String (h) + " is off-aspect: one correction to "
                   + juce::String (corrected->getWidth()) + "x" + juce::String (corrected->getHeight()));

            // Never resize from inside resized(): the host may be in the middle of its own resize.
            juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<HLRAudioProcessorEditor> (this),
                                              size = *corrected] {
                // By the time this runs, the editor may be gone or a storm may have stopped
                // resizing, so both are checked again.
                if (safeThis != nullptr && ! safeThis->resizeStormStopped)
                    safeThis->setSize (size.getWidth(), size.getHeight());
            });
        }
    }

    notice.setBounds (getLocalBounds());

    // One-pixel changes are not passed on: some hosts wobble by a pixel while settling.
    if (hasPage()
        && (lastWebViewBounds.getWidth() <= 0 || lastWebViewBounds.getHeight() <= 0
            || std::abs (lastWebViewBounds.getWidth() - w) > 1 || std::abs (lastWebViewBounds.getHeight() - h) > 1))
    {
        lastWebViewBounds = { 0, 0, w, h };
        if (webView != nullptr)
            webView->setBounds (lastWebViewBounds);
    }
}
