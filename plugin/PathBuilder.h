#pragma once

#include <string>
#include <vector>

// Builds slash-separated control paths from the group-label stack, the way hosts and the page
// address controls: "/HollowmereLoopReviver/Input_Gain".
class PathBuilder
{
public:
    virtual ~PathBuilder() = default;

    void pushLabel (const std::string& label);
    void popLabel();
    std::string buildPath (const std::string& label) const;

    static std::string replaceCharList (const std::string& text, const std::vector<char>& characters, char replacement);

protected:
    std::vector<std::string> controlsLevel;
};
