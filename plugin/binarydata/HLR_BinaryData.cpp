/*
 * Looks up embedded resource data by name; the table holds a single entry. A name is hashed with a
 * compile-time function, so the same hash can serve as a switch case label.
 */
#include "HLR_BinaryData.h"

#include <cstring>

namespace HLR_BinaryData
{
namespace
{
// Computes a base-31 polynomial over the bytes; for example, "ab" gives 31 × 97 + 98 = 3105.
constexpr unsigned int nameHash (const char* name)
{
    unsigned int h = 0;
    while (*name != 0)
        h = 31u * h + static_cast<unsigned char> (*name++);
    return h;
}
} // namespace

const int namedResourceListSize = 1;
const char* namedResourceList[] = { "index_html" };
const char* originalFilenames[] = { "index.html" };

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    if (resourceNameUTF8 != nullptr && *resourceNameUTF8 != 0)
    {
        switch (nameHash (resourceNameUTF8))
        {
            case nameHash ("index_html"): dataSizeInBytes = index_htmlSize; return index_html;
            default: break;
        }
    }

    // A null, empty or unknown name gives size 0 and nullptr.
    dataSizeInBytes = 0;
    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    if (resourceNameUTF8 == nullptr)
        return nullptr;

    // Finds the name by exact string match and returns the file name at the same index.
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
            return originalFilenames[i];

    return nullptr;
}
} // namespace HLR_BinaryData
