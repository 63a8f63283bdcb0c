/*
 * Turns the command line's inputs into render jobs and runs them on a pool of worker threads while
 * the calling thread serves as the message thread. planJobs expands folders into their sorted
 * audio files and derives each output name. It records an error on any job whose output would
 * clash with its input, another input, another output or an existing file, then opens each
 * remaining input to learn its frame count. runBatch hands jobs out by a shared atomic index and
 * feeds rendered frames to a Reporter that draws progress on stderr. It returns 130 when cancelled
 * before every file ran, 1 when any failed, else 0.
 */
#include "Batch.h"

#include "SoundFile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace hlr::cli
{
namespace
{
// Matched on the extension alone, lowercased first, so FILE.WAV and take.Aiff both count; the
// contents are not looked at here.
bool isAudioName (const fs::path& p)
{
    auto ext = p.extension().string();
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return ext == ".wav" || ext == ".wave" || ext == ".aif" || ext == ".aiff" || ext == ".aifc" || ext == ".flac"
        || ext == ".rf64";
}

// The same file however it was named: the folder resolved, the name kept.
std::string identity (const fs::path& p)
{
    std::error_code ec;
    // Only the folder is resolved, so an output that does not exist yet still gets a key
    // comparable with its input's.
    const auto parent = fs::weakly_canonical (fs::absolute (p, ec).parent_path(), ec);
    return (parent / p.filename()).string();
}

std::string clockText (double seconds)
{
    // Rounded to whole seconds with negatives clamped to zero: 3725.4 s gives 1:02:05, and 75 s
    // gives 1:15.
    const int s = (int) std::lround (std::max (0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf (text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf (text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

// Files done and time left on one redrawn line when stderr is a terminal; one line per file otherwise.
class Reporter
{
public:
    // totalFrames is kept at least 1 so draw never divides by zero when every job has zero frames.
    // On a terminal a drawer thread redraws every 200 ms, or sooner when woken, holding the lock
    // except while it waits.
    Reporter (size_t files, int64_t frames) : totalFiles (files), totalFrames (std::max<int64_t> (frames, 1))
    {
        if (terminal)
            drawer = std::thread ([this] {
                std::unique_lock<std::mutex> hold (lock);
                while (! finished)
                {
                    draw();
                    wake.wait_for (hold, std::chrono::milliseconds (200));
                }
                // Erases the bar once finished is seen, so the summary printed afterwards starts
                // on a clean line.
                std::fputs ("\r\033[K", stderr);
            });
    }

    // finished is set under the lock so the drawer cannot miss it between its check and its wait;
    // the notify cuts the 200 ms wait short before the join.
    ~Reporter()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            finished = true;
        }
        wake.notify_all();
        if (drawer.joinable())
            drawer.join();
    }

    // Called from worker threads without the lock, which is why doneFrames is atomic.
    void addFrames (int64_t n) { doneFrames += n; }

    // Serialised with the drawer and other workers by the lock. On a terminal the bar is erased,
    // any error is printed on its own line and the bar is redrawn; otherwise each file gets a
    // counted line. Errors are printed either way.
    void fileDone (const Job& job, const std::string& error)
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++doneFiles;
        if (terminal)
            std::fputs ("\r\033[K", stderr);
        if (! error.empty())
            std::fprintf (stderr, "hollowmere-render: %s: %s\n", job.input.c_str(), error.c_str());
        else if (! terminal)
            std::fprintf (stderr, "[%zu/%zu] %s -> %s\n", doneFiles, totalFiles, job.input.c_str(), job.output.c_str());
        if (terminal)
            draw();
        std::fflush (stderr);
    }

    double elapsed() const { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); }

private:
    void draw()
    {
        constexpr int width = 30;
        // Capped at 1 in case the frames reported outrun the planned total.
        const double fraction = std::min (1.0, (double) doneFrames.load() / (double) totalFrames);
        std::string bar (width, ' ');
        std::fill (bar.begin(), bar.begin() + (int) (fraction * width), '#');
        const double t = elapsed();
        // Assumes a steady rate: 30 s elapsed at a fraction of 0.25 gives 30 / 0.25 - 30 = 90 s,
        // shown as 1:30. No estimate is shown before half a second or before any progress.
        const std::string left = fraction > 0.0 && t > 0.5 ? clockText (t / fraction - t) + " left" : "--:-- left";
        std::fprintf (stderr, "\r[%s] %zu/%zu files  %s\033[K", bar.c_str(), doneFiles, totalFiles, left.c_str());
        std::fflush (stderr);
    }

    // Decided once, and declared first so it is set before the constructor body reads it.
    const bool terminal = ::isatty (STDERR_FILENO) != 0;
    const size_t totalFiles;
    const int64_t totalFrames;
    // Guarded by lock, unlike doneFrames.
    size_t doneFiles = 0;
    std::atomic<int64_t> doneFrames { 0 };
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    std::thread drawer;
};
} // namespace

std::vector<Job> planJobs (const Options& o)
{
    std::vector<Job> jobs;
    for (const auto& argument : o.inputs)
    {
        std::error_code ec;
        const fs::path path (argument);
        // A folder contributes its regular audio files, hidden ones skipped, sorted by path for a
        // stable order. A folder with none, or one that cannot be listed, becomes a single job
        // carrying that error.
        if (fs::is_directory (path, ec))
        {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator (path, ec))
                if (entry.is_regular_file (ec) && isAudioName (entry.path()) && entry.path().filename().string()[0] != '.')
                    found.push_back (entry.path());
            std::sort (found.begin(), found.end());
            if (found.empty())
                jobs.push_back ({ argument, {}, ec ? "cannot list the folder: " + ec.message() : "the folder holds no WAV, AIFF or FLAC file" });
            for (const auto& f : found)
                jobs.push_back ({ f.string(), {}, {} });
        }
        else
            jobs.push_back ({ argument, {}, {} });
    }

    const std::string suffix = o.effectiveSuffix();
    std::map<std::string, size_t> inputs, outputs;
    // Only jobs without an error are registered as inputs, keyed by identity so two spellings of
    // one file collide.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].error.empty())
            inputs.emplace (identity (jobs[i].input), i);

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = jobs[i];
        if (! job.error.empty())
            continue;
        const fs::path in (job.input);
        const fs::path folder = o.outputDir.empty() ? in.parent_path() : fs::path (o.outputDir);
        // stem, suffix and extension in the input's folder or the output folder: take.wav with
        // suffix _x gives take_x.wav.
        job.output = (folder / (in.stem().string() + suffix + in.extension().string())).string();

        const auto self = identity (job.input), target = identity (job.output);
        std::error_code ec;
        // Checked in this order: output equals input (allowed with force), output is another job's
        // input, output already claimed by an earlier job, output exists (allowed with force).
        // symlink_status makes a dangling link there count as existing.
        if (target == self && ! o.force)
            job.error = "its output would replace it (choose -o or --suffix, or give --force)";
        else if (const auto input = inputs.find (target); input != inputs.end() && input->second != i)
            job.error = "its output would replace another input, " + jobs[input->second].input;
        else if (const auto other = outputs.find (target); other != outputs.end())
            job.error = "its output " + job.output + " is also the output of " + jobs[other->second].input;
        else if (fs::exists (fs::symlink_status (job.output, ec)) && ! o.force)
            job.error = "the output " + job.output + " exists (give --force to replace it)";
        // Registered even when this job has an error; emplace keeps the first claimant, so later
        // jobs aiming at the same target are refused.
        outputs.emplace (target, i);

        if (job.error.empty())
        {
            // Opened only to check it can be read and to learn the frame count that sizes the
            // progress; an open failure becomes the job's error.
            SoundReader reader;
            job.error = reader.open (job.input);
            job.frames = reader.info().frames;
        }
    }
    return jobs;
}

int runBatch (std::vector<Job>& jobs, const Settings& settings, bool replace, int threads, const std::atomic<bool>& cancelled)
{
    // Includes jobs that already carry an error; a worker adds their frames when it skips them, so
    // progress can still reach the total.
    int64_t totalFrames = 0;
    for (const auto& j : jobs)
        totalFrames += j.frames;

    enum class Outcome { notDone, written, failed };
    std::vector<Outcome> outcomes (jobs.size(), Outcome::notDone);
    std::vector<std::string> errors (jobs.size());
    std::atomic<size_t> next { 0 };
    double seconds = 0.0;
    {
        Reporter reporter (jobs.size(), totalFrames);
        // Never more workers than jobs and at least one, so with no jobs one worker still runs and
        // stops the dispatch loop.
        const int count = std::max (1, std::min<int> (threads, (int) jobs.size()));
        std::atomic<int> running { count };
        const auto work = [&] {
            // Each worker claims the next index by atomic post-increment, so each job is taken
            // once; no new job is claimed after cancellation.
            for (size_t i; ! cancelled.load() && (i = next++) < jobs.size();)
            {
                auto& job = jobs[i];
                std::string error = job.error;
                if (error.empty())
                {
                    try
                    {
                        // The callback reports frames as they are rendered, so progress moves
                        // within a file.
                        error = renderFile (job.input, job.output, replace, settings,
                                            [&] (int64_t n) { reporter.addFrames (n); }, cancelled);
                    }
                    catch (const std::exception& e)
                    {
                        // Caught here so a throwing render fails only its file; an exception
                        // leaving the thread function would end the process.
                        error = std::string ("failed: ") + e.what();
                    }
                }
                else
                    reporter.addFrames (job.frames);
                // A render that failed once cancelled is left notDone and counted as interrupted;
                // a job that failed at planning is still recorded as failed.
                if (cancelled.load() && ! error.empty() && job.error.empty())
                    break; // stopped half way: not a fault of the file
                errors[i] = error;
                outcomes[i] = error.empty() ? Outcome::written : Outcome::failed;
                reporter.fileDone (job, error);
            }
            // The last worker out stops the dispatch loop, letting the calling thread go on to
            // join the pool.
            if (--running == 0)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        };

        // This thread is the message thread: it makes and destroys the processors the renders ask for.
        std::vector<std::thread> pool;
        for (int t = 0; t < count; ++t)
            pool.emplace_back (work);
        // Blocks until the last worker stops the loop.
        juce::MessageManager::getInstance()->runDispatchLoop();
        for (auto& t : pool)
            t.join();
        // Read before the Reporter's destructor stops the drawer and clears its line.
        seconds = reporter.elapsed();
    }

    const auto count = [&] (Outcome o) { return std::count (outcomes.begin(), outcomes.end(), o); };
    const auto written = count (Outcome::written), failed = count (Outcome::failed), notDone = count (Outcome::notDone);
    std::fprintf (stderr, "hollowmere-render: %zd of %zu file%s written in %.1f s", (ssize_t) written, jobs.size(),
                  jobs.size() == 1 ? "" : "s", seconds);
    if (notDone > 0)
        std::fprintf (stderr, "; interrupted, %zd not done", (ssize_t) notDone);
    if (failed > 0)
    {
        std::fprintf (stderr, "; %zd failed:\n", (ssize_t) failed);
        for (size_t i = 0; i < jobs.size(); ++i)
            if (outcomes[i] == Outcome::failed)
                std::fprintf (stderr, "  %s: %s\n", jobs[i].input.c_str(), errors[i].c_str());
    }
    else
        std::fputs ("\n", stderr);
    // notDone takes precedence over failed, so an interrupted batch returns 130 even when some
    // files also failed.
    return notDone > 0 ? 130 : failed > 0 ? 1 : 0;
}
} // namespace hlr::cli
