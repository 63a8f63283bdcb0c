// Makes test sound files of any container, sample format, rate and channel count, and describes
// files, through libsndfile: the renderer's tests need both without any other audio tool.
//   soundtool make PATH wav|aiff|flac 16|24|float RATE CHANNELS SECONDS
//   soundtool info PATH      prints "container sample-format rate channels frames"
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 8)
    {
        // An unrecognised container falls through to FLAC, and an unrecognised sample format to
        // float.
        const std::string container = argv[3], sample = argv[4];
        SF_INFO info {};
        info.format = (container == "wav" ? SF_FORMAT_WAV : container == "aiff" ? SF_FORMAT_AIFF : SF_FORMAT_FLAC)
                    | (sample == "16" ? SF_FORMAT_PCM_16 : sample == "24" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
        info.samplerate = std::atoi (argv[5]);
        info.channels = std::atoi (argv[6]);
        // Seconds times rate, truncated: 1.5 s at 44100 gives 66150 frames.
        const auto frames = (sf_count_t) (std::atof (argv[7]) * info.samplerate);
        SNDFILE* f = sf_open (argv[2], SFM_WRITE, &info);
        // sf_strerror with no handle reports why the open failed.
        if (f == nullptr)
            return std::fprintf (stderr, "soundtool: %s\n", sf_strerror (nullptr)), 1;
        std::vector<float> frame ((size_t) info.channels);
        for (sf_count_t i = 0; i < frames; ++i)
        {
            const double t = (double) i / info.samplerate;
            // Every channel gets the same sample. The envelope restarts every 0.25 s and falls
            // from 0.5 to about 0.025 (0.5·e⁻³) by each restart. The sine runs at 600 rad/s, about
            // 95.5 Hz.
            std::fill (frame.begin(), frame.end(), (float) (0.5 * std::exp (-12.0 * std::fmod (t, 0.25)) * std::sin (600.0 * t)));
            // One frame per call, in step with the sample computed above.
            sf_writef_float (f, frame.data(), 1);
        }
        // A failure to close also fails the tool.
        return sf_close (f) == 0 ? 0 : 1;
    }
    if (verb == "info" && argc == 3)
    {
        SF_INFO info {};
        SNDFILE* f = sf_open (argv[2], SFM_READ, &info);
        if (f == nullptr)
            return std::fprintf (stderr, "soundtool: %s\n", sf_strerror (nullptr)), 1;
        // Containers and sample formats outside the three listed print as "other".
        const int major = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
        std::printf ("%s %s %d %d %lld\n",
                     major == SF_FORMAT_WAV ? "wav" : major == SF_FORMAT_AIFF ? "aiff" : major == SF_FORMAT_FLAC ? "flac" : "other",
                     sub == SF_FORMAT_PCM_16 ? "16" : sub == SF_FORMAT_PCM_24 ? "24" : sub == SF_FORMAT_FLOAT ? "float" : "other",
                     info.samplerate, info.channels, (long long) info.frames);
        sf_close (f);
        return 0;
    }
    std::fprintf (stderr, "usage: soundtool make PATH wav|aiff|flac 16|24|float RATE CHANNELS SECONDS | info PATH\n");
    // Usage errors exit with 2; file errors exit with 1.
    return 2;
}
