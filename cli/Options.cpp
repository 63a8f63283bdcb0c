/*
 * Turns the command line into an Options value and builds the --help text. parseOptions walks argv
 * once: it sends bare words to the input list and passes each recognised option to small readers
 * (readNumber, readCount, parseTime, parseStop). These readers check a value fully before it is
 * stored. Every refusal throws UsageError with a message naming the option and the rejected text,
 * so a bad command line stops before any file is touched. Checks that need the plug-in are left
 * for later, such as the tempo's range or a press in beats against a release in seconds.
 */
#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace hlr::cli
{
namespace
{
// Accepts a number only when the whole text is one finite number. "2.5" and "1e3" pass, while "
// 2", "2x", "inf", "nan" and an overflowing "1e999" (strtod sets ERANGE) are refused.
bool readNumber (const std::string& text, double& out)
{
    // strtod would skip leading spaces on its own, so they are refused here to keep the whole-text
    // rule.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return false;
    char* end = nullptr;
    // errno is cleared first because strtod reports overflow only by setting it.
    errno = 0;
    out = std::strtod (text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite (out);
}

// Whole numbers only, with both ends included. With lo 1 and hi 256, "4" and "4.0" give 4, while
// "0", "2.5" and "300" throw.
int readCount (const std::string& option, const std::string& text, int lo, int hi)
{
    double v = 0;
    if (! readNumber (text, v) || v - std::floor (v) > 0.0 || v < lo || v > hi)
        throw UsageError (option + " takes a whole number from " + std::to_string (lo) + " to "
                          + std::to_string (hi) + ", not \"" + text + "\"");
    return (int) v;
}

bool endsWith (const std::string& s, const char* tail)
{
    const size_t n = std::strlen (tail);
    return s.size() >= n && s.compare (s.size() - n, n, tail) == 0;
}
} // namespace

// Reads a time as seconds ("2.5s"), milliseconds ("250ms", stored as 0.25 seconds) or beats ("8b",
// kept as 8 with inBeats set). A bare number or a negative one throws.
TimePoint parseTime (const std::string& text)
{
    const auto fail = [&] {
        return UsageError ("\"" + text + "\" is not a time: write seconds as 2.5s or 250ms, beats as 8b");
    };
    TimePoint t;
    std::string number;
    double scale = 1.0;
    // "ms" is tried before "s" because "250ms" also ends in "s" and would otherwise leave "250m"
    // to fail as a number.
    if (endsWith (text, "ms"))
        number = text.substr (0, text.size() - 2), scale = 0.001;
    else if (endsWith (text, "s"))
        number = text.substr (0, text.size() - 1);
    else if (endsWith (text, "b"))
        number = text.substr (0, text.size() - 1), t.inBeats = true;
    else
        throw fail();
    // A lone suffix such as "s" leaves an empty number, which readNumber refuses.
    if (! readNumber (number, t.amount) || t.amount < 0.0)
        throw fail();
    t.amount *= scale;
    return t;
}

// Splits the text at its first colon into a press time and an optional release.
StopSpec parseStop (const std::string& text)
{
    StopSpec stop;
    const auto colon = text.find (':');
    // Without a colon substr takes the whole text, so "4s" is a press held to the end.
    stop.at = parseTime (text.substr (0, colon));
    if (colon != std::string::npos)
    {
        stop.release = parseTime (text.substr (colon + 1));
        // Only times in the same unit can be ordered here: "4s:2s" and "4s:4s" throw, while
        // "8b:2s" passes and is checked once the tempo is known.
        if (stop.release->inBeats == stop.at.inBeats && stop.release->amount <= stop.at.amount)
            throw UsageError ("--stop " + text + ": the release must come after the press");
    }
    return stop;
}

// Reads argv from index 1, skipping the program name, and options may sit among inputs in any
// order. For most options a later value replaces an earlier one, while --set and --stop add to a
// list and a second --preset is refused.
Options parseOptions (int argc, const char* const* argv)
{
    Options o;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        // "-" and an empty argument count as inputs, as does everything after "--", even when it
        // starts with a dash.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-")
        {
            o.inputs.push_back (arg);
            continue;
        }
        if (arg == "--")
        {
            onlyFiles = true;
            continue;
        }

        // --name=value or --name value
        std::optional<std::string> attached;
        // Only long options split at "=", so "--jobs=4" works but "-j=4" is reported as an unknown
        // option.
        if (arg.rfind ("--", 0) == 0)
            if (const auto eq = arg.find ('='); eq != std::string::npos)
                attached = arg.substr (eq + 1), arg = arg.substr (0, eq);
        // Takes the attached value if there is one, else consumes the next argument whatever it
        // looks like, so "-o --force" makes "--force" the folder.
        const auto value = [&]() -> std::string {
            if (attached)
                return *attached;
            if (i + 1 >= argc)
                throw UsageError (arg + " needs a value");
            return argv[++i];
        };
        // A switch given "=value", such as "--force=yes", is refused rather than having its value
        // ignored.
        const auto flag = [&] {
            if (attached)
                throw UsageError (arg + " takes no value");
            return true;
        };

        if (arg == "-h" || arg == "--help")
            o.help = flag();
        else if (arg == "--version")
            o.version = flag();
        else if (arg == "--list-params")
            o.listParams = flag();
        else if (arg == "--list-presets")
            o.listPresets = flag();
        else if (arg == "--force")
            o.force = flag();
        else if (arg == "-o" || arg == "--output")
        {
            o.outputDir = value();
            if (o.outputDir.empty())
                throw UsageError (arg + " needs a folder");
        }
        else if (arg == "--suffix")
        {
            o.suffix = value();
            // The suffix is added to each file name, and a slash would make it reach into another
            // folder.
            if (o.suffix->find ('/') != std::string::npos)
                throw UsageError ("--suffix cannot hold a \"/\"");
        }
        else if (arg == "-j" || arg == "--jobs")
            o.jobs = readCount (arg, value(), 1, maxJobs);
        else if (arg == "--block")
            o.blockSize = readCount (arg, value(), minBlockSize, maxBlockSize);
        else if (arg == "--set")
        {
            const auto text = value();
            const auto eq = text.find ('=');
            // An "=" at the start would leave an empty name, so it is refused; an empty value
            // after "=" is passed on.
            if (eq == std::string::npos || eq == 0)
                throw UsageError ("--set takes NAME=VALUE, not \"" + text + "\"");
            o.sets.emplace_back (text.substr (0, eq), text.substr (eq + 1));
        }
        else if (arg == "--preset")
        {
            if (! o.preset.empty())
                throw UsageError ("--preset may be given once");
            o.preset = value();
            if (o.preset.empty())
                throw UsageError ("--preset needs a name or a file");
        }
        else if (arg == "--bpm")
        {
            const auto text = value();
            double v = 0;
            if (! readNumber (text, v))
                throw UsageError ("--bpm takes a number, not \"" + text + "\"");
            o.bpm = v; // its range is the plug-in's and is checked against it
        }
        else if (arg == "--stop")
            o.stops.push_back (parseStop (value()));
        else if (arg == "--tail")
        {
            const auto text = value();
            double v = 0;
            // One trailing "s" is optional, so "--tail 30" and "--tail 30s" both give 30 seconds.
            // "30ms" becomes "30m" and fails.
            const std::string plain = endsWith (text, "s") ? text.substr (0, text.size() - 1) : text;
            if (! readNumber (plain, v) || v < 0.0 || v > maxTailSeconds)
                throw UsageError ("--tail takes seconds from 0 to " + std::to_string ((int) maxTailSeconds)
                                  + ", not \"" + text + "\"");
            o.tailSeconds = v;
        }
        else if (arg == "--format")
        {
            const auto text = value();
            if (text == "float" || text == "32f")
                o.format = SampleFormat::float32;
            else if (text == "16")
                o.format = SampleFormat::pcm16;
            else if (text == "24")
                o.format = SampleFormat::pcm24;
            else
                throw UsageError ("--format takes float, 16 or 24, not \"" + text + "\"");
        }
        else
            throw UsageError ("unknown option " + arg + " (see --help)");
    }
    return o;
}

// Builds the help text by splicing the current defaults between raw string pieces.
std::string usageText (double defaultBpm)
{
    // Formats a default without trailing zeros. to_string gives "120.000000", the zeros are erased
    // to leave "120.", and the dot is dropped to give "120". Likewise 0.5 becomes "0.5".
    const auto number = [] (double v) {
        auto text = std::to_string (v);
        text.erase (text.find_last_not_of ('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    };
    return std::string (R"(Usage: hollowmere-render [OPTIONS] INPUT...
Runs WAV, AIFF or FLAC files (or every such file in a folder) through Hollowmere Loop Reviver,
with the plug-in's own processing, and writes the results aligned with their inputs.

Output
  -o, --output DIR     folder for the results (made if missing); names are kept.
                       Without it each result goes beside its input.
  --suffix TEXT        added to each name before the extension
                       (default: none with -o, ")") + besideInputSuffix + R"(" without).
  --format F           float, 16 or 24 (default: the input's own format and bit depth).
  --force              replace existing files, inputs included. Without it an existing
                       file is never replaced; that input is reported as failed.
  -j, --jobs N         files rendered at once (default: one per core).

Settings
  --set "NAME=VALUE"   a parameter by the name a host shows ("Input Gain", "Input_Gain" or
                       "/HollowmereLoopReviver/Input_Gain"), a value as a host shows it
                       ("-6 dB", "S1000", "on"). Repeatable; applied after --preset.
  --preset NAME|FILE   a factory preset (see --list-presets), or a .vstpreset or saved
                       state file of the plug-in.
  --bpm N              the host tempo the tape stop follows (default )" + number (defaultBpm) + R"().
  --stop AT[:RELEASE]  press Tape Stop at AT and release it at RELEASE (else hold it to the
                       end). Times on the input's timeline: 2.5s, 250ms, or beats at the
                       tempo, 8b (beat 0 is the first sample). Repeatable.
  --tail SECONDS       output after the input ends (default )" + number (shortestDefaultTail) + R"( s; longer while a tape
                       stop or the stretch is still playing).
  --block N            samples per processing block, as a host's buffer size (default )" + std::to_string (defaultBlockSize) + R"().

Information
  --list-params        the parameters, their ranges, defaults and accepted values.
  --list-presets       the factory presets.
  -h, --help           this text.
  --version            the version.

Exit status: 0 when every file was written, 1 when any failed, 2 for a usage error
(nothing touched), 130 when interrupted.
)";
}
} // namespace hlr::cli
