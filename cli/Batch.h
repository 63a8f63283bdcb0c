#pragma once

#include "Options.h"
#include "Render.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hlr::cli
{
struct Job
{
    std::string input, output;
    std::string error; // set when the file is refused before rendering
    int64_t frames = 0;
};

// The files named on the command line (a folder gives its WAV, AIFF and FLAC files), each with its
// output path, and refused where an output would replace an input or an existing file unasked.
std::vector<Job> planJobs (const Options& options);

// Renders every job, reports each, prints a summary and returns the exit status.
int runBatch (std::vector<Job>& jobs, const Settings& settings, bool replace, int threads, const std::atomic<bool>& cancelled);
} // namespace hlr::cli
