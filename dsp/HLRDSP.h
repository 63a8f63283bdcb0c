#pragma once

#include "Controls.h"
#include "Rate.h"
#include "DspInterfaces.h"
#include "Smoother.h"
#include "Tick.h"
#include "stages/Converter.h"
#include "stages/Repitch.h"
#include "stages/Stretch.h"
#include "stages/TapeElectronics.h"
#include "stages/TapeStop.h"
#include "stages/TapeTransport.h"
#include "tables/Tables.h"

#include <cstdint>

// The whole signal chain as one flat object: control slots, rate constants and every stage's state
// inline (about 16 MiB), so compute never allocates. Always heap-allocated, never on a stack.
class alignas (64) HLRDSP : public dsp
{
public:
    HLRDSP() = default; // contents are undefined until init
    HLRDSP (const HLRDSP&) = default;
    HLRDSP& operator= (const HLRDSP&) = delete;
    ~HLRDSP() override = default;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface (UI* ui) override;
    int getSampleRate() override { return sampleRate; }
    void init (int sampleRate) override;
    void instanceInit (int sampleRate) override;
    void instanceConstants (int sampleRate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    dsp* clone() override;
    void metadata (Meta* m) override;
    void compute (int count, float** inputs, float** outputs) override;
    using dsp::compute;

    static void classInit (int sampleRate);

    // Class-wide tables: converter kernel, band-limited step, sine.
    static inline float (&ftbl3HLRDSPSIG1)[2049] = hlr::tables::kernelTable;
    static inline float (&ftbl4HLRDSPSIG2)[2049] = hlr::tables::stepTable;
    static inline float (&ftbl5HLRDSPSIG3)[65536] = hlr::tables::sineTable;

    // The chunk loop's compiled copies: baseline x86-64, AVX2 and AVX-512 (same output, bit for
    // bit). init picks the widest the processor has; tests and benches may pick any.
    enum class Kernel : int { baseline, avx2, avx512 };
    static bool kernelAvailable (Kernel) noexcept;
    void selectKernel (Kernel) noexcept; // an unavailable one gives the baseline
    Kernel selectedKernel() const noexcept { return kernel; }

    // Read access for tests and tools.
    const Controls& controls() const noexcept { return ctl; }
    Controls& controls() noexcept { return ctl; }
    float workingRate() const noexcept { return fs; }

    // Samples from input to output at a host rate: the converter's delay and the tape's dry path
    // (the electronics' and the transport's base delay). The host is told this.
    static int latencySamples (int sampleRate) noexcept
    {
        return int (hlr::converter::delay) + hlr::tape::dryDelay (hlr::workingRate (sampleRate));
    }

    static constexpr int tapeRingSize = int (hlr::tape::inputRingSize);
    // Samples the stages run one after another: short of the ring's reach back, and long enough
    // that each pass's code, loaded once a chunk, serves many samples.
    static constexpr int chunkSize = 256;
    static_assert (chunkSize + hlr::tape::dryDelay (float (hlr::maxWorkingRate)) <= tapeRingSize,
                   "a chunk written ahead must not overwrite what the dry path has still to read");
    static_assert (chunkSize <= TapeElectronics::maxChunk, "the electronics keep what playback needs of a whole chunk");

    // Stages, exposed for white-box tests of the frame.
    const Converter& converterStage() const noexcept { return converter; }
    const Stretch& stretchStage() const noexcept { return stretch; }
    const Repitch& repitchStage() const noexcept { return repitch; }
    const TapeElectronics& tapeElectronicsStage() const noexcept { return tapeElectronics; }
    const TapeTransport& tapeTransportStage() const noexcept { return tapeTransport; }
    const TapeStop& tapeStopStage() const noexcept { return tapeStop; }

private:
    void computeChunk (const Controls& c, int k, const float* in0, const float* in1, float* out0, float* out1);
    void computeChunkBaseline (const Controls& c, int k, const float* in0, const float* in1, float* out0, float* out1);
    void computeChunkAvx2 (const Controls& c, int k, const float* in0, const float* in1, float* out0, float* out1);
    void computeChunkAvx512 (const Controls& c, int k, const float* in0, const float* in1, float* out0, float* out1);

    Controls ctl;
    int sampleRate;
    float fs;
    Kernel kernel;

    // Frame state
    int firstSampleDone;  // previous copy of the first-sample flag
    int32_t sampleCounter; // n
    int32_t runCounter;    // previous copy of c
    Smoother inputGainSmoother, outputGainSmoother, volumeSmoother, muteSmoother;
    hlr::DbGainCache inputGain, outputGain;
    float tapeRing[tapeRingSize];
    float chunkSignal[chunkSize]; // one stage's output for the next
    float chunkDepth[chunkSize];  // wow and flutter depth target per sample
    float chunkGain[chunkSize], chunkGainOut[chunkSize]; // Input and Output Gain factors per sample
    // Each stage step's results for the next, a sample at a time
    float chunkConverterIn[chunkSize], chunkConverterOut[chunkSize], chunkConverted[chunkSize];
    float chunkStretched[chunkSize], chunkPlayed[chunkSize];

    Converter converter;
    Stretch stretch;
    Repitch repitch;
    TapeElectronics tapeElectronics;
    TapeTransport tapeTransport;
    TapeStop tapeStop;
    float spare[4] = {}; // no tail padding: whole engines compare and copy bytewise
};
// Every instance starts on a cache line, so every instance lays its state out the same way over
// the lines: at an odd place in the heap an instance ran measurably slower.
static_assert (alignof (HLRDSP) == 64 && sizeof (HLRDSP) % 64 == 0, "no tail padding after the last member");
