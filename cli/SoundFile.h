#pragma once

#include "Options.h"

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace hlr::cli
{
struct AudioInfo
{
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    int format = 0; // libsndfile's container and sample format
};

// Reads a file frame by frame as floats, interleaved.
class SoundReader
{
public:
    SoundReader() = default;
    ~SoundReader();
    SoundReader (const SoundReader&) = delete;
    SoundReader& operator= (const SoundReader&) = delete;

    // An empty text when the file is open; otherwise why it is not.
    std::string open (const std::string& path);
    const AudioInfo& info() const { return information; }
    // Frames read; fewer than asked only at the end of the file.
    int64_t read (float* interleaved, int64_t frames);

private:
    sf_private_tag* file = nullptr;
    AudioInfo information;
};

// The container and sample format a result is written in: the input's own, or the one asked for.
// Empty text, or why that cannot be written.
std::string outputFormat (const AudioInfo& input, SampleFormat wanted, int& format);

// Writes under a temporary name in the destination's folder; the destination appears only when
// commit succeeds, complete. Anything left uncommitted is removed.
class SoundWriter
{
public:
    SoundWriter() = default;
    ~SoundWriter();
    SoundWriter (const SoundWriter&) = delete;
    SoundWriter& operator= (const SoundWriter&) = delete;

    std::string create (const std::string& destination, int rate, int channels, int format, bool replace);
    std::string write (const float* interleaved, int64_t frames);
    // Closes, flushes to the disk and moves the file into place.
    std::string commit();

private:
    void discard();

    sf_private_tag* file = nullptr;
    int descriptor = -1;
    std::string destinationPath, temporaryPath;
    bool replaceExisting = false;
};
} // namespace hlr::cli
