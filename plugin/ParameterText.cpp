/*
 * Maps between control names and text values for the control table. makeControlTexts builds, once,
 * a ControlText for each table entry. Each holds the label, a path built by PathBuilder under
 * controlGroup, the unit and menu taken from the spec's declarations, and a switch flag for the
 * two button kinds. findControlText, parseControlValue and formatControlValue all work on that
 * list. setParameterFromText chains them to set a processor parameter inside one change gesture.
 */
#include "ParameterText.h"

#include "PathBuilder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace hlr
{
namespace
{
// Takes the first declaration whose key matches, skipping null keys; with no match the result is
// an empty string, meaning no unit or no menu.
juce::String annotation (const ControlSpec& spec, const char* key)
{
    for (const auto& d : spec.declarations)
        if (d.key != nullptr && std::strcmp (d.key, key) == 0)
            return d.value;
    return {};
}

std::vector<ControlText> makeControlTexts()
{
    PathBuilder paths;
    paths.pushLabel (controlGroup);

    std::vector<ControlText> result;
    for (const auto& spec : controlTable)
        result.push_back ({ &spec,
                            spec.label,
                            juce::String (paths.buildPath (spec.label)),
                            annotation (spec, "unit"),
                            parseMenu (annotation (spec, "style").toRawUTF8()),
                            spec.kind == ControlKind::button || spec.kind == ControlKind::checkButton });
    return result;
}

juce::String numberText (const ControlSpec& spec, float value)
{
    // The step sets the decimals: a step of 1 or more gives 0, a step from 0.1 up gives 1, and a
    // finer step gives 2.
    const int decimals = spec.step >= 1.0f ? 0 : spec.step >= 0.1f ? 1 : 2;
    auto text = juce::String (value, decimals);
    // A small negative value rounded to zero decimals can print as "-0"; it is shown as "0".
    return text == "-0" ? "0" : text;
}

juce::String rangeText (const ControlText& c)
{
    const auto unit = c.unit.isEmpty() ? juce::String() : " " + c.unit;
    return numberText (*c.spec, c.spec->min) + ".." + numberText (*c.spec, c.spec->max) + unit;
}

// strtod reads the leading number, and what follows must be empty or the unit, ignoring case and
// spaces. For unit "ms", "40ms" passes and "40 sec" fails. strtod also accepts infinities and NaN,
// which the caller rejects.
bool parseNumber (const juce::String& text, const juce::String& unit, double& number)
{
    const auto utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    number = std::strtod (begin, &end);
    if (end == begin)
        return false;
    const auto rest = juce::String::fromUTF8 (end).trim();
    return rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit));
}
} // namespace

std::vector<MenuEntry> parseMenu (const char* style)
{
    std::vector<MenuEntry> entries;
    const juce::String text (style);
    // Text not wrapped in "menu{" and "}" gives no entries, so the control is treated as numeric.
    if (! text.startsWith ("menu{") || ! text.endsWith ("}"))
        return entries;

    for (const auto& item : juce::StringArray::fromTokens (text.substring (5, text.length() - 1), ";", ""))
    {
        // Splitting at the last colon lets a label contain colons; a single item without any colon
        // discards every entry. For example, "menu{'Off':0;'On':1}" gives Off at 0 and On at 1.
        const auto colon = item.lastIndexOfChar (':');
        if (colon < 0)
            return {};
        entries.push_back ({ item.substring (0, colon).trim().unquoted(), item.substring (colon + 1).trim().getFloatValue() });
    }
    return entries;
}

const std::vector<ControlText>& allControlTexts()
{
    // The list is built on first use; initialisation of a function-local static is thread-safe in
    // C++11.
    static const std::vector<ControlText> texts = makeControlTexts();
    return texts;
}

const ControlText* findControlText (const juce::String& name)
{
    const auto wanted = name.trim();
    for (const auto& c : allControlTexts())
        if (wanted.equalsIgnoreCase (c.path) || wanted.equalsIgnoreCase (c.path.fromLastOccurrenceOf ("/", false, false))
            || wanted.equalsIgnoreCase (c.label))
            return &c;
    return nullptr;
}

juce::Result parseControlValue (const ControlText& c, const juce::String& rawText, float& plainValue)
{
    const auto text = rawText.trim();
    const auto fail = [&c] (const juce::String& why) { return juce::Result::fail (c.label + ": " + why); };
    if (text.isEmpty())
        return fail ("no value given");

    if (c.isSwitch)
    {
        // A switch accepts only these words; numbers such as 0.5 are refused.
        for (const char* on : { "on", "true", "yes", "1" })
            if (text.equalsIgnoreCase (on)) { plainValue = 1.0f; return juce::Result::ok(); }
        for (const char* off : { "off", "false", "no", "0" })
            if (text.equalsIgnoreCase (off)) { plainValue = 0.0f; return juce::Result::ok(); }
        return fail ("\"" + text + "\" is not on or off");
    }

    for (const auto& entry : c.menu)
        if (text.equalsIgnoreCase (entry.label) || text.equalsIgnoreCase (entry.label.upToFirstOccurrenceOf (" (", false, false)))
        {
            plainValue = entry.value;
            return juce::Result::ok();
        }

    double number = 0.0;
    if (! parseNumber (text, c.unit, number))
    {
        if (c.menu.empty())
            return fail ("\"" + text + "\" is not a number" + (c.unit.isEmpty() ? juce::String() : " (in " + c.unit + ")"));
        juce::StringArray labels;
        for (const auto& entry : c.menu)
            labels.add (entry.label);
        return fail ("\"" + text + "\" is not one of " + labels.joinIntoString (", "));
    }
    if (! std::isfinite (number))
        return fail ("\"" + text + "\" is not a finite number");
    // The range check runs on the plain value before the whole-number check, so "2.5" on a 0..1
    // control is reported as out of range.
    if (number < c.spec->min || number > c.spec->max)
        return fail (text + " is outside " + rangeText (c));
    if (c.spec->step >= 1.0f && number != std::floor (number))
        return fail (text + " is not a whole number");

    plainValue = (float) number;
    return juce::Result::ok();
}

juce::String formatControlValue (const ControlText& c, float plainValue)
{
    if (c.isSwitch)
        return plainValue >= 0.5f ? "on" : "off";
    // Entries match only by exact float equality; a value between entries is shown as a number.
    for (const auto& entry : c.menu)
        if (entry.value == plainValue)
            return entry.label;
    return numberText (*c.spec, plainValue) + (c.unit.isEmpty() ? juce::String() : " " + c.unit);
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const ControlText& c)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == c.path)
            return ranged;
    return nullptr;
}

juce::Result setParameterFromText (juce::AudioProcessor& processor, const juce::String& name, const juce::String& valueText)
{
    const auto* control = findControlText (name);
    if (control == nullptr)
        return juce::Result::fail ("unknown parameter \"" + name.trim() + "\"");
    // The tempo control is refused before any lookup of its parameter.
    if (control->spec->slot == &Controls::bpm)
        return juce::Result::fail (control->label + " follows the host tempo and cannot be set");

    auto* parameter = findParameter (processor, *control);
    if (parameter == nullptr)
        return juce::Result::fail ("the processor has no parameter " + control->path);

    float value = 0.0f;
    if (auto parsed = parseControlValue (*control, valueText, value); parsed.failed())
        return parsed;

    // The begin and end calls make the host record a single change; the plain value is converted
    // to the parameter's 0..1 range first.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    return juce::Result::ok();
}
} // namespace hlr
