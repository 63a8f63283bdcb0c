// The build step that turns the preset source into .vstpreset files, each written through the
// plug-in's own state writer so that it holds exactly what a host would save. Beside them it
// writes factory-presets.tsv: every preset's file, name and category, and the value it gives
// each parameter (normalised as a host sees it, and as text), which the host test checks. Given
// the LV2 plug-in's URI and its bundle's manifest, it writes the same presets into the manifest.
#include "Lv2Presets.h"
#include "PluginProcessor.h"
#include "PresetSource.h"
#include "VstPresetFile.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 5)
    {
        std::cerr << "usage: hlr_make_presets SOURCE OUTPUT_FOLDER [LV2_URI LV2_MANIFEST]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    std::vector<hlr::PresetDefinition> presets;
    if (const auto parsed = hlr::loadPresetSource (source, presets); parsed.failed())
    {
        std::cerr << "error: " << parsed.getErrorMessage() << "\n";
        return 1;
    }

    if (! folder.createDirectory())
    {
        std::cerr << "error: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        stale.deleteFile();

    HLRAudioProcessor processor;
    juce::String table;
    for (const auto& preset : presets)
    {
        const auto state = hlr::presetState (processor, preset);
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        const auto data = VstPresetFile::write (state, preset.name, preset.category);
        if (state.isEmpty() || ! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "error: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        table << "preset\t" << file.getFileName() << "\t" << preset.name << "\t" << preset.category << "\n";
        for (const auto& control : hlr::allControlTexts())
            if (auto* parameter = hlr::findParameter (processor, control))
                table << "value\t" << control.path << "\t"
                      << juce::String (parameter->convertTo0to1 (preset.valueOf (control)), 9) << "\t"
                      << hlr::formatControlValue (control, preset.valueOf (control)) << "\n";
    }

    if (argc == 5)
    {
        const juce::File manifest (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
        const auto text = manifest.loadFileAsString();
        if (text.isEmpty()
            || ! manifest.replaceWithText (Lv2Presets::withPresets (text, Lv2Presets::turtle (processor, presets, argv[3])), false, false, nullptr))
        {
            std::cerr << "error: cannot add the presets to " << manifest.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "hlr_make_presets: " << presets.size() << " presets in " << manifest.getFullPathName() << "\n";
    }

    // The table is the build step's output: written last, so a failed step is run again.
    if (! folder.getChildFile ("factory-presets.tsv").replaceWithText (table, false, false, nullptr))
    {
        std::cerr << "error: cannot write the preset table\n";
        return 1;
    }
    std::cout << "hlr_make_presets: " << presets.size() << " presets in " << folder.getFullPathName() << "\n";
    return 0;
}
