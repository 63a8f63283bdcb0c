// Build step after JUCE's LV2 helper has written the bundle's dsp.ttl: adds what JUCE cannot know
// about the parameters it lists, the menu entries as scale points, taken from the control table.
// Run again on the same file, it replaces its earlier addition.
#include "ParameterText.h"

#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

namespace
{
const std::string marker = "# Menu entries of the controls";

std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string number (float value)
{
    std::ostringstream s;
    s.precision (9);
    s << value;
    return s.str();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE/dsp.ttl\n";
        return 2;
    }

    std::string turtle;
    {
        std::ifstream in (argv[1], std::ios::binary);
        if (! in)
        {
            std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
            return 1;
        }
        std::ostringstream all;
        all << in.rdbuf();
        turtle = all.str();
    }
    if (const auto at = turtle.find (marker); at != std::string::npos)
        turtle.resize (at);
    while (! turtle.empty() && turtle.back() == '\n')
        turtle.pop_back();

    // JUCE names each parameter by an escaped form of its ID and labels it with the ID itself.
    std::map<std::string, std::string> subjectOfPath;
    const std::regex parameter (R"re((plug:\S+)\n\ta lv2:Parameter ;\n\trdfs:label "([^"]*)")re");
    for (std::sregex_iterator it (turtle.begin(), turtle.end(), parameter), end; it != end; ++it)
        subjectOfPath[(*it)[2]] = (*it)[1];

    const auto& controls = hlr::allControlTexts();
    if (subjectOfPath.size() != controls.size())
    {
        std::cerr << argv[0] << ": " << argv[1] << " lists " << subjectOfPath.size() << " parameters, the control table "
                  << controls.size() << "\n";
        return 1;
    }

    std::ostringstream extra;
    extra << marker << " (" << controls.size() << ").\n";
    for (const auto& c : controls)
    {
        const auto subject = subjectOfPath.find (c.path.toStdString());
        if (subject == subjectOfPath.end())
        {
            std::cerr << argv[0] << ": " << argv[1] << " has no parameter labelled " << c.path << "\n";
            return 1;
        }
        // Switches and whole-number steps JUCE gives as the parameter's range (atom:Bool, atom:Int);
        // menus are the scale points it cannot know.
        if (c.isSwitch || c.menu.empty())
            continue;

        extra << "\n" << subject->second << "\n";
        for (size_t i = 0; i < c.menu.size(); ++i)
        {
            const auto& item = c.menu[i];
            if (item.value < c.spec->min || item.value > c.spec->max)
            {
                std::cerr << argv[0] << ": menu entry " << item.label << " of " << c.path << " is out of range\n";
                return 1;
            }
            extra << (i == 0 ? "\tlv2:scalePoint " : " , ") << "[\n\t\trdfs:label " << quoted (item.label.toStdString())
                  << " ;\n\t\trdf:value " << number (item.value) << " ;\n\t]";
        }
        extra << " .\n";
    }

    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out << turtle << "\n\n" << extra.str();
    out.flush();
    if (! out)
    {
        std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
