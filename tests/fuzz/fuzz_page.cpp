// The page's three messages with any payload, as JUCE's native integration hands them over: each
// line of the input is one event, its first character choosing the event ('p' "uiParamChange",
// 'e' "uiJsError", 'r' "uiReady", 't' a timer tick with the rest as the output peak) and the rest
// parsed as JSON. A fresh editor takes every input, so a crash replays from its input alone.
#include "FuzzSupport.h"
#include "PluginEditor.h"

namespace
{
HLRAudioProcessor* processor = nullptr;
juce::AudioProcessorParameter* bpm = nullptr;

// Scripts for the page never carry a non-finite number.
void checkScript (const juce::String& script)
{
    fuzz::check (! script.contains ("nan") && ! script.contains ("inf"), "a non-finite number in a page script");
    if (script.startsWith ("window.setParam("))
    {
        const auto path = script.fromFirstOccurrenceOf ("(\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        fuzz::check (path != "/HollowmereLoopReviver/BPM", "BPM pushed to the page");
        fuzz::check (processor->getValueTreeState().getParameter (path) != nullptr, "an unknown path pushed to the page");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    processor = new HLRAudioProcessor();
    bpm = processor->getValueTreeState().getParameter ("/HollowmereLoopReviver/BPM");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const float bpmBefore = bpm->getValue();
    const auto lines = juce::StringArray::fromLines (fuzz::text (data, size));
    std::set<juce::String> heldAtClose;
    {
        HLRAudioProcessorEditor editor (*processor, [] (const juce::String& script,
                                                        juce::WebBrowserComponent::EvaluationCallback callback) {
            checkScript (script);
            if (callback != nullptr)
                callback (juce::WebBrowserComponent::EvaluationResult (juce::var ("29 unique / 29 elements")));
        });
        editor.stopTimer();

        for (const auto& line : lines)
        {
            const auto payload = juce::JSON::parse (line.substring (1));
            switch (line[0])
            {
                case 'r': editor.handleUiReady(); break;
                case 'e': editor.handleUiJsError (payload); break;
                case 't':
                    processor->getOutputPeak().store ((float) (double) payload);
                    editor.timerCallback();
                    break;
                default: editor.handleUiParamChange (payload); break;
            }
            fuzz::checkParameters (*processor);
            fuzz::check (bpm->getValue() == bpmBefore, "the page moved BPM");
            for (const auto& held : editor.getHeldMomentaries())
                fuzz::check (processor->isMomentary (held), "a held path that is not momentary");
        }
        heldAtClose = editor.getHeldMomentaries();
    }
    for (const auto& held : heldAtClose)
        fuzz::check (processor->getValueTreeState().getParameter (held)->getValue() == 0.0f, "a held button stayed down after close");
    return 0;
}
