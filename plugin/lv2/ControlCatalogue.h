/*
 * Collects the engine's settable controls by receiving its interface description as a UI. Box
 * labels are pushed and popped through PathBuilder to form each control's path. Metadata that
 * arrives through declare is stored per zone and read when that zone's control is added, so a
 * zone's declarations must come before its add call. A zone declared hidden is left out, and a
 * style annotation becomes menu items.
 */
#pragma once

#include "DspInterfaces.h"
#include "PathBuilder.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// The engine's settable controls as its own description gives them, without JUCE: what the LV2
// bundle's extra description is generated from and what its tests check the bundle against.
namespace hlr::lv2
{
struct MenuItem
{
    std::string label;
    float value;
};

struct Control
{
    std::string path;
    float init, min, max, step;
    bool isSwitch;
    std::vector<MenuItem> menu; // from a "menu{'Label':value;...}" style annotation
};

// Reads "menu{'A':0;'B':1}"; anything else (or a damaged annotation) gives no items.
inline std::vector<MenuItem> parseMenu (const std::string& style)
{
    // For example, "menu{'Off':0;'On':1}" gives Off=0 and On=1. "menu{}" and a trailing ';' before
    // '}' are accepted, but any malformed item discards the whole menu.
    std::vector<MenuItem> items;
    const std::string head = "menu{";
    if (style.size() <= head.size() || style.compare (0, head.size(), head) != 0 || style.back() != '}')
        return {};

    size_t i = head.size();
    const size_t end = style.size() - 1;
    while (i < end)
    {
        if (style[i] != '\'')
            return {};
        const size_t close = style.find ('\'', i + 1);
        // Rejects an item whose closing quote is missing, is followed by something other than ':',
        // or comes right before the '}'. A label therefore cannot contain a quote.
        if (close == std::string::npos || close + 1 >= end || style[close + 1] != ':')
            return {};
        const std::string label = style.substr (i + 1, close - i - 1);
        // The number runs to the next ';' or, for the last item, to the closing brace.
        const size_t next = std::min (style.find (';', close), end);
        const std::string number = style.substr (close + 2, next - close - 2);
        char* parsed = nullptr;
        const float value = std::strtof (number.c_str(), &parsed);
        // The whole text must parse as a number, so "1x" or an empty value rejects the menu.
        if (number.empty() || parsed != number.c_str() + number.size())
            return {};
        items.push_back ({ label, value });
        i = next + 1;
    }
    return items;
}

class ControlCatalogue : public UI, public PathBuilder
{
public:
    std::vector<Control> controls;

    void openTabBox (const char* label) override { pushLabel (label); }
    void openHorizontalBox (const char* label) override { pushLabel (label); }
    void openVerticalBox (const char* label) override { pushLabel (label); }
    void closeBox() override { popLabel(); }

    // Buttons and check buttons are both recorded as switches from 0 to 1, with step 1 and initial
    // value 0.
    void addButton (const char* label, float* zone) override { add (label, zone, 0.0f, 0.0f, 1.0f, 1.0f, true); }
    void addCheckButton (const char* label, float* zone) override { add (label, zone, 0.0f, 0.0f, 1.0f, 1.0f, true); }
    void addVerticalSlider (const char* l, float* z, float init, float min, float max, float step) override { add (l, z, init, min, max, step, false); }
    void addHorizontalSlider (const char* l, float* z, float init, float min, float max, float step) override { add (l, z, init, min, max, step, false); }
    void addNumEntry (const char* l, float* z, float init, float min, float max, float step) override { add (l, z, init, min, max, step, false); }
    // Bargraphs and soundfiles are not settable, so they are not listed.
    void addHorizontalBargraph (const char*, float*, float, float) override {}
    void addVerticalBargraph (const char*, float*, float, float) override {}
    void addSoundfile (const char*, const char*, Soundfile**) override {}

    void declare (float* zone, const char* key, const char* value) override
    {
        // Declarations are keyed by zone address, and a repeated key for the same zone keeps the
        // last value.
        if (zone != nullptr && key != nullptr && value != nullptr)
            declarations[zone][key] = value;
    }

private:
    void add (const char* label, float* zone, float init, float min, float max, float step, bool isSwitch)
    {
        // Uses operator[], so an undeclared zone gets an empty entry, and its missing style yields
        // no menu.
        auto& declared = declarations[zone];
        if (declared.count ("hidden") != 0)
            return;
        controls.push_back ({ buildPath (label), init, min, max, step, isSwitch, parseMenu (declared["style"]) });
    }

    std::map<float*, std::map<std::string, std::string>> declarations;
};
} // namespace hlr::lv2
