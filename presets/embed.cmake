# Writes SOURCE's bytes into OUTPUT as the body of hlr::factoryPresetSource().
file(READ "${SOURCE}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']+',){24})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${SOURCE} by embed.cmake.\n#include \"PresetSource.h\"\n\n"
    "juce::String hlr::factoryPresetSource()\n{\n    static const char bytes[] = {\n    ${bytes}'\\0' };\n"
    "    return juce::String::fromUTF8 (bytes, ${size});\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
