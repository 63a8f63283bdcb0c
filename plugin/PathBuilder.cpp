/*
 * Builds control paths from a stack of group labels. pushLabel and popLabel maintain the stack,
 * turning slashes in labels into underscores. buildPath joins the stack and the label under a
 * leading slash, then replaces the characters special to hosts with underscores.
 */
#include "PathBuilder.h"

#include <algorithm>

std::string PathBuilder::replaceCharList (const std::string& text, const std::vector<char>& characters, char replacement)
{
    std::string result (text);
    for (auto& c : result)
        if (std::find (characters.begin(), characters.end(), c) != characters.end())
            c = replacement;
    return result;
}

void PathBuilder::pushLabel (const std::string& label)
{
    controlsLevel.push_back (replaceCharList (label, { '/' }, '_'));
}

void PathBuilder::popLabel()
{
    // Popping an empty stack does nothing.
    if (! controlsLevel.empty())
        controlsLevel.pop_back();
}

std::string PathBuilder::buildPath (const std::string& label) const
{
    std::string result = "/";
    for (const auto& level : controlsLevel)
        result += level + "/";
    // Slashes inside the label are replaced first, so only group boundaries remain as separators.
    result += replaceCharList (label, { '/' }, '_');
    // Characters that hosts and OSC-style addressing treat specially.
    return replaceCharList (result, { ' ', '#', '*', ',', '?', '[', ']', '{', '}', '(', ')' }, '_');
}
