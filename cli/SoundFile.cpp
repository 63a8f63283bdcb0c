/*
 * Reads input sound files and writes results through libsndfile. SoundReader takes openLock while
 * opening, because libsndfile keeps its last opening error in globals. It then accepts only
 * WAV-family, AIFF or FLAC containers with one or two channels that can be seeked, and records
 * their AudioInfo. outputFormat keeps the input's container and byte order and changes only the
 * sample encoding, checking the result with sf_format_check. SoundWriter must be driven as create,
 * then write any number of times, then commit. The data goes to a hidden temporary file beside the
 * destination, which is renamed into place only after it is closed and flushed; any failure or
 * destruction before that removes the temporary file.
 */
#include "SoundFile.h"

#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace hlr::cli
{
namespace
{
// libsndfile keeps the last opening error, and its log, in globals: files are opened one at a time.
std::mutex& openLock()
{
    // A function-local static: it is built on first use and then shared by every reader and
    // writer, across threads.
    static std::mutex lock;
    return lock;
}

// It reads errno when called, so it must be called before any other call that could change errno.
std::string systemError (const char* what) { return std::string (what) + ": " + std::strerror (errno); }

std::string describeOpenFailure (const std::string& path)
{
    // stat runs first, so a missing file or a folder is named as such before libsndfile's format
    // error is blamed.
    struct stat st {};
    if (::stat (path.c_str(), &st) != 0)
        return systemError ("cannot read it");
    if (S_ISDIR (st.st_mode))
        return "is a folder";
    if (::access (path.c_str(), R_OK) != 0)
        return systemError ("cannot read it");
    // sf_strerror (nullptr) returns libsndfile's global last-open error, so this runs only inside
    // open while openLock is still held.
    return std::string ("not a sound file this program reads (WAV, AIFF or FLAC): ") + sf_strerror (nullptr);
}
} // namespace

SoundReader::~SoundReader()
{
    if (file != nullptr)
        sf_close (file);
}

// If a check fails after sf_open succeeded, file stays open and the destructor closes it.
std::string SoundReader::open (const std::string& path)
{
    SF_INFO sfinfo {};
    {
        const std::lock_guard<std::mutex> hold (openLock());
        file = sf_open (path.c_str(), SFM_READ, &sfinfo);
        if (file == nullptr)
            return describeOpenFailure (path);
    }

    // WAVEX and RF64 are WAV variants and are accepted alongside plain WAV.
    const int major = sfinfo.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF && major != SF_FORMAT_FLAC
        && major != SF_FORMAT_RF64)
        return "not a WAV, AIFF or FLAC file";
    // A six-channel file, for example, is refused with "6 channels: the plug-in takes mono or
    // stereo".
    if (sfinfo.channels < 1 || sfinfo.channels > 2)
        return std::to_string (sfinfo.channels) + " channels: the plug-in takes mono or stereo";
    // Every input is read twice (its length is planned first), which a pipe cannot give.
    if (! sfinfo.seekable)
        return "not a file that can be read again from its start (a pipe or a terminal?)";
    information = { sfinfo.samplerate, sfinfo.channels, (int64_t) sfinfo.frames, sfinfo.format };
    return {};
}

int64_t SoundReader::read (float* interleaved, int64_t frames)
{
    // The count is what sf_readf_float reports; a short count means the end of the file was
    // reached.
    return (int64_t) sf_readf_float (file, interleaved, (sf_count_t) frames);
}

std::string outputFormat (const AudioInfo& input, SampleFormat wanted, int& format)
{
    // Only the sample subtype changes. A 24-bit big-endian AIFF asked for as 16-bit becomes AIFF |
    // PCM_16 | big-endian.
    const int major = input.format & SF_FORMAT_TYPEMASK;
    const int endian = input.format & SF_FORMAT_ENDMASK;
    int sub = input.format & SF_FORMAT_SUBMASK;
    switch (wanted)
    {
        case SampleFormat::keep: break;
        case SampleFormat::float32: sub = SF_FORMAT_FLOAT; break;
        case SampleFormat::pcm16: sub = SF_FORMAT_PCM_16; break;
        case SampleFormat::pcm24: sub = SF_FORMAT_PCM_24; break;
    }
    // format is set even when the check below fails.
    format = major | sub | endian;
    SF_INFO check {};
    check.samplerate = input.rate;
    check.channels = input.channels;
    check.format = format;
    if (sf_format_check (&check))
        return {};
    // For example, a FLAC input with --format float yields FLAC | FLOAT, which sf_format_check
    // refuses, so this message is returned.
    if (major == SF_FORMAT_FLAC && sub == SF_FORMAT_FLOAT)
        return "FLAC holds no float samples: use --format 16 or 24";
    return "this file's format cannot be written back: use --format float, 16 or 24";
}

SoundWriter::~SoundWriter() { discard(); }

// Each resource is reset after release, so a second call does nothing. commit clears temporaryPath
// after the rename so this leaves the moved file in place.
void SoundWriter::discard()
{
    if (file != nullptr)
        sf_close (file);
    file = nullptr;
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
    if (! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());
    temporaryPath.clear();
}

std::string SoundWriter::create (const std::string& destination, int rate, int channels, int format, bool replace)
{
    // Atomic because concurrent jobs may create writers at the same time. The process id plus the
    // serial keeps names distinct across processes and threads: with process id 1234, "out/a.wav"
    // first becomes "out/.a.wav.1234-0.part".
    static std::atomic<int> serial { 0 };
    destinationPath = destination;
    replaceExisting = replace;

    const auto slash = destination.rfind ('/');
    // folder keeps its trailing slash, so plain concatenation lands in the same folder; with no
    // slash the current directory is used.
    const std::string folder = slash == std::string::npos ? std::string() : destination.substr (0, slash + 1);
    const std::string name = slash == std::string::npos ? destination : destination.substr (slash + 1);
    temporaryPath = folder + "." + name + "." + std::to_string (::getpid()) + "-" + std::to_string (serial++) + ".part";

    // A replaced file keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0666;
    struct stat existing {};
    if (replace && ::stat (destination.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    // O_EXCL never opens an existing file. On failure temporaryPath is cleared, so discard cannot
    // unlink a file this writer did not make.
    descriptor = ::open (temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0)
    {
        temporaryPath.clear();
        return systemError ("cannot write in its output folder");
    }
    // The mode given to open is reduced by the umask; fchmod gives the replaced file its exact
    // bits. The default 0666 is left to the umask.
    if (mode != 0666)
        ::fchmod (descriptor, mode);

    SF_INFO sfinfo {};
    sfinfo.samplerate = rate;
    sfinfo.channels = channels;
    sfinfo.format = format;
    std::string why;
    {
        const std::lock_guard<std::mutex> hold (openLock());
        // SF_FALSE keeps libsndfile from closing the descriptor; this class closes it itself in
        // commit or discard.
        file = sf_open_fd (descriptor, SFM_WRITE, &sfinfo, SF_FALSE);
        if (file == nullptr)
            why = sf_strerror (nullptr);
    }
    if (file == nullptr)
    {
        discard();
        return "cannot write the result: " + why;
    }
    // Integer formats clip at full scale rather than wrap around.
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return {};
}

std::string SoundWriter::write (const float* interleaved, int64_t frames)
{
    if (sf_writef_float (file, interleaved, (sf_count_t) frames) != (sf_count_t) frames)
    {
        const int code = sf_error (file);
        // System errors carry their reason in sf_strerror (file); other codes get libsndfile's
        // generic text for the number.
        std::string why = code == SF_ERR_SYSTEM ? std::string (sf_strerror (file)) : std::string (sf_error_number (code));
        // libsndfile words a system error as "System error : <reason>."
        if (const auto colon = why.find (" : "); code == SF_ERR_SYSTEM && colon != std::string::npos)
            why = why.substr (colon + 3);
        // Dropping the final period gives messages such as "writing failed (No space left on
        // device); ...".
        if (! why.empty() && why.back() == '.')
            why.pop_back();
        discard();
        return "writing failed (" + why + "); nothing was left behind";
    }
    return {};
}

std::string SoundWriter::commit()
{
    // The header and the encoder's last frames go out at close; the disk may refuse any of it.
    const int closed = sf_close (file);
    // file is cleared before any discard so it is not closed twice.
    file = nullptr;
    if (closed != 0)
    {
        discard();
        return std::string ("writing failed (") + sf_error_number (closed) + "); nothing was left behind";
    }
    if (::fsync (descriptor) != 0 || ::close (descriptor) != 0)
    {
        descriptor = -1;
        // errno is captured here, before discard's calls can overwrite it.
        const auto why = systemError ("writing failed");
        discard();
        return why + "; nothing was left behind";
    }
    descriptor = -1;

    int moved = -1;
    // Plain rename replaces an existing destination in one step.
    if (replaceExisting)
        moved = ::rename (temporaryPath.c_str(), destinationPath.c_str());
    else
    {
        // RENAME_NOREPLACE fails with EEXIST when a file took the destination name during the
        // render.
        moved = ::renameat2 (AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, destinationPath.c_str(), RENAME_NOREPLACE);
        // The fallback checks with stat and then renames. A file already present is reported
        // through the same EEXIST message.
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) // a file system without the flag
        {
            struct stat st {};
            if (::stat (destinationPath.c_str(), &st) == 0)
                errno = EEXIST;
            else
                moved = ::rename (temporaryPath.c_str(), destinationPath.c_str());
        }
    }
    if (moved != 0)
    {
        const auto why = errno == EEXIST ? std::string ("appeared while rendering; kept (use --force to replace it)")
                                         : systemError ("cannot move the result into place");
        discard();
        return why;
    }
    // Cleared so the destructor's discard leaves the committed file alone.
    temporaryPath.clear();
    return {};
}
} // namespace hlr::cli
