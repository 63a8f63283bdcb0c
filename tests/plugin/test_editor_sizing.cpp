// Editor window sizing without a display: the constrainer, the one aspect correction, the resize
// storm guard and the web view's layout.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
juce::String sizeText (juce::Rectangle<int> r)
{
    return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight());
}
} // namespace

TEST (EditorSizing, AspectCorrectionTable)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    struct Case
    {
        int w, h;
        juce::String corrected; // empty: accepted as it is
    };
    const Case cases[] = {
        { 1376, 768, {} },
        { 1600, 1000, "1600x893" },
        { 1376, 775, {} },  // 7 px off, tolerance 7.68
        { 1376, 776, "1376x768" },
        { 1380, 770, {} },  // expected 770.23
        { 200, 100, "344x192" },
        { 3000, 2000, "2752x1536" },
        { 2752, 1200, "2150x1200" },
        { 100, 56, {} },    // below the limits but on aspect: left alone
        { 344, 190, {} },   // tolerance never below 2 px
        { 344, 189, "344x192" },
    };
    for (const auto& c : cases)
    {
        const auto corrected = ed->aspectCorrectionFor (c.w, c.h);
        EXPECT_EQ (corrected ? sizeText (*corrected) : juce::String(), c.corrected) << c.w << "x" << c.h;
    }
}

TEST (EditorSizing, FirstLayoutIsExemptAndAnOffAspectHostSizeIsCorrectedOnceLater)
{
    HLRAudioProcessor p;
    TraceTail tail;
    HeadlessEditor ed (p);
    EXPECT_EQ (ed->getLastWebViewBounds(), juce::Rectangle<int> (0, 0, 1376, 768));
    EXPECT_FALSE (ed->isCorrectionPending());

    ed->setSize (1600, 1000);
    // Not from inside resized(): the size stays until the posted correction runs.
    EXPECT_EQ (ed->getWidth(), 1600);
    EXPECT_EQ (ed->getHeight(), 1000);
    EXPECT_TRUE (ed->isCorrectionPending());
    ASSERT_TRUE (pumpUntil ([&] { return ed->getHeight() == 893; }, 2000));
    EXPECT_EQ (ed->getWidth(), 1600);
    EXPECT_EQ (ed->getLastWebViewBounds(), juce::Rectangle<int> (0, 0, 1600, 893));

    // No second correction until the user has finished a corner drag.
    ed->setSize (1500, 1200);
    pumpFor (50);
    EXPECT_EQ (ed->getHeight(), 1200);

    ed->getSizeConstrainer().resizeStart();
    ed->getSizeConstrainer().resizeEnd();
    EXPECT_FALSE (ed->isCorrectionPending());
    ed->setSize (1500, 1201);
    ASSERT_TRUE (pumpUntil ([&] { return ed->getHeight() == 837; }, 2000));

    const auto sizeLines = startingWith (tail.linesOf (ed->getTracePrefix()), "[SIZE]");
    EXPECT_EQ (sizeLines, strings ({ "[SIZE] host size 1600x1000 is off-aspect: one correction to 1600x893",
                                               "[SIZE] host size 1500x1201 is off-aspect: one correction to 1500x837" }));
}

TEST (EditorSizing, ResizeStormStopsCorrectionsForGoodAndDropsTheQueuedOne)
{
    HLRAudioProcessor p;
    TraceTail tail;
    HeadlessEditor ed (p);

    // Layout 1 came from construction; layouts 2..50 alternate between two sizes, the first off-aspect.
    for (int i = 2; i <= 50; ++i)
        ed->setSize (i % 2 == 0 ? 1600 : 1500, 1000);
    EXPECT_TRUE (ed->isResizeStormStopped());

    pumpFor (100);
    EXPECT_EQ (ed->getWidth(), 1600); // the queued correction to 1600x893 was dropped
    EXPECT_EQ (ed->getHeight(), 1000);

    const auto lines = tail.linesOf (ed->getTracePrefix());
    EXPECT_EQ (startingWith (lines, "[LOOP GUARD]"),
               juce::StringArray ("[LOOP GUARD] resize storm: 50 resizes within 2 s (now 1600x1000); editor-initiated resizing stopped"));
    EXPECT_EQ (startingWith (lines, "[SIZE]").size(), 1);

    // From now on the editor takes whatever it is given, and the web view still follows.
    ed->getSizeConstrainer().resizeStart();
    ed->getSizeConstrainer().resizeEnd();
    ed->setSize (1376, 1000);
    pumpFor (50);
    EXPECT_EQ (ed->getHeight(), 1000);
    EXPECT_EQ (ed->getLastWebViewBounds(), juce::Rectangle<int> (0, 0, 1376, 1000));
    EXPECT_EQ (startingWith (tail.linesOf (ed->getTracePrefix()), "[LOOP GUARD]").size(), 1);
}

TEST (EditorSizing, WebViewIgnoresOnePixelChanges)
{
    HLRAudioProcessor p;
    HeadlessEditor ed (p);
    const juce::Rectangle<int> start (0, 0, 1376, 768);

    ed->setSize (1377, 768);
    EXPECT_EQ (ed->getLastWebViewBounds(), start);
    ed->setSize (1377, 769);
    EXPECT_EQ (ed->getLastWebViewBounds(), start);
    ed->setSize (1378, 769);
    EXPECT_EQ (ed->getLastWebViewBounds(), juce::Rectangle<int> (0, 0, 1378, 769));
    ed->setSize (1378, 767);
    EXPECT_EQ (ed->getLastWebViewBounds(), juce::Rectangle<int> (0, 0, 1378, 767));
}

TEST (EditorSizing, UserDragsKeepTheAspectWithinLimitsAndAreNotCounted)
{
    HLRAudioProcessor p;
    TraceTail tail;
    HeadlessEditor ed (p);
    auto& c = ed->getSizeConstrainer();

    c.resizeStart();
    struct Drag
    {
        juce::Rectangle<int> proposed;
        juce::Rectangle<int> expected;
    };
    const Drag drags[] = {
        { { 0, 0, 1720, 700 }, { 0, 0, 1720, 960 } },     // dragging the right edge: height follows
        { { 0, 0, 5000, 4000 }, { 0, 0, 2752, 1536 } },   // capped at the faceplate
        { { 0, 0, 100, 100 }, { 0, 0, 344, 192 } },       // and at one eighth of it
    };
    for (const auto& d : drags)
    {
        auto bounds = d.proposed;
        c.checkBounds (bounds, ed->getBounds(), {}, false, false, true, true);
        EXPECT_EQ (bounds, d.expected);
    }

    // Resizes during the drag issue no correction and do not feed the storm guard.
    for (int i = 0; i < 60; ++i)
        ed->setSize (1600 + i % 2, 1000);
    c.resizeEnd();
    pumpFor (50);
    EXPECT_FALSE (ed->isResizeStormStopped());
    EXPECT_FALSE (ed->isCorrectionPending());
    EXPECT_EQ (ed->getHeight(), 1000);
    EXPECT_TRUE (startingWith (tail.linesOf (ed->getTracePrefix()), "[SIZE]").isEmpty());

    // Outside drags only the limits apply.
    auto hostBounds = juce::Rectangle<int> (0, 0, 1600, 700);
    c.checkBounds (hostBounds, ed->getBounds(), {}, false, false, true, true);
    EXPECT_EQ (hostBounds, juce::Rectangle<int> (0, 0, 1600, 700));
    auto tooBig = juce::Rectangle<int> (0, 0, 4000, 100);
    c.checkBounds (tooBig, ed->getBounds(), {}, false, false, true, true);
    EXPECT_EQ (tooBig, juce::Rectangle<int> (0, 0, 2752, 192));
}
