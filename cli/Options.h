#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hlr::cli
{
// A mistake on the command line: the message is for the user, and nothing has been touched yet.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A moment on the input file's own timeline, in seconds or in beats at the render's tempo.
struct TimePoint
{
    double amount = 0.0;
    bool inBeats = false;

    double seconds (double bpm) const { return inBeats ? amount * 60.0 / bpm : amount; }
};

// Tape Stop pressed at one moment, and released at another or held to the end.
struct StopSpec
{
    TimePoint at;
    std::optional<TimePoint> release;
};

enum class SampleFormat { keep, float32, pcm16, pcm24 };

inline constexpr int defaultBlockSize = 512, minBlockSize = 16, maxBlockSize = 16384, maxJobs = 256;
inline constexpr double shortestDefaultTail = 0.5, maxTailSeconds = 600.0;
inline constexpr const char* besideInputSuffix = "-revived";

struct Options
{
    std::vector<std::string> inputs;
    std::string outputDir;             // empty: each output beside its input
    std::optional<std::string> suffix; // unset: none with an output folder, "-revived" without
    bool force = false;
    int jobs = 0; // 0: one per core
    std::vector<std::pair<std::string, std::string>> sets;
    std::string preset;
    std::optional<double> bpm;
    std::vector<StopSpec> stops;
    std::optional<double> tailSeconds;
    SampleFormat format = SampleFormat::keep;
    int blockSize = defaultBlockSize;
    bool listParams = false, listPresets = false, help = false, version = false;

    std::string effectiveSuffix() const { return suffix ? *suffix : (outputDir.empty() ? besideInputSuffix : ""); }
};

// Throws UsageError.
Options parseOptions (int argc, const char* const* argv);
TimePoint parseTime (const std::string& text);
StopSpec parseStop (const std::string& text);

// The --help text; defaultBpm is the tempo the plug-in assumes until a host gives one.
std::string usageText (double defaultBpm);
} // namespace hlr::cli
