// hollowmere-render: the plug-in's processor run over sound files, with no host and no display.
#include "Batch.h"
#include "BuildInfo.h"
#include "Options.h"
#include "PluginProcessor.h"
#include "Render.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

namespace
{
// Written by the signal handler and read by the batch to stop rendering.
std::atomic<bool> cancelled { false };

void onSignal (int) { cancelled.store (true); }

// Usage errors exit with status 2; help, version and listings exit with 0.
int usageError (const std::string& message)
{
    std::fprintf (stderr, "hollowmere-render: %s\n", message.c_str());
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace hlr::cli;

    // The processor's parameters run on JUCE's message system; nothing here opens a window or
    // connects to a display.
    const juce::ScopedJuceInitialiser_GUI juceSystem;

    Options options;
    try
    {
        options = parseOptions (argc, argv);
    }
    catch (const UsageError& e)
    {
        return usageError (e.what());
    }

    if (options.help)
    {
        // The help text shows the default tempo, read from a freshly constructed processor.
        std::fputs (usageText (HLRAudioProcessor().getHostBpm()).c_str(), stdout);
        return 0;
    }
    if (options.version)
    {
        std::printf ("hollowmere-render %s (%s)\n", hlr::build::version, hlr::build::productName);
        return 0;
    }
    // Listings do not end the run: given with inputs, they print and rendering still goes ahead.
    if (options.listParams)
        listParameters (std::cout);
    if (options.listPresets)
        listPresets (std::cout);
    if (options.inputs.empty())
        return options.listParams || options.listPresets ? 0 : usageError ("no input files (see --help)");

    Settings settings;
    try
    {
        settings = resolveSettings (options);
    }
    catch (const UsageError& e)
    {
        return usageError (e.what());
    }

    // The output folder is made before any job runs. A plain file with that name is refused rather
    // than overwritten.
    if (! options.outputDir.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories (options.outputDir, ec);
        if (ec || ! std::filesystem::is_directory (options.outputDir))
            return usageError ("cannot make the output folder " + options.outputDir + ": "
                               + (ec ? ec.message() : std::string ("a file has that name")));
    }

    // Handlers are installed only now, so an interrupt during setup ends the program in the
    // default way. sa_flags stays zero.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    auto jobs = planJobs (options);
    // hardware_concurrency may report 0, so at least one thread is used when --jobs is absent or
    // not positive.
    const int threads = options.jobs > 0 ? options.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
    return runBatch (jobs, settings, options.force, threads, cancelled);
}
