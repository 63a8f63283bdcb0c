// The audio thread allocates nothing and locks nothing, under every host pattern at once: block
// sizes that change on every call, parameters and tempo that move, and the state saved and
// restored from another thread.
//
// This file replaces the global allocation functions and the pthread locks of the whole test
// program. Every call still goes straight to the C library; only a thread that has raised its
// flag is counted, so the other tests see no difference. Sanitizer builds own these functions
// themselves: there the hooks stay out and the tests are skipped.
#include "ProcessorHarness.h"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define HLR_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define HLR_SANITIZED 1
#endif
#ifndef HLR_SANITIZED
 #define HLR_COUNTING_HOOKS 1
#else
 #define HLR_COUNTING_HOOKS 0
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#if HLR_COUNTING_HOOKS
extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
// Static TLS of the executable: reading it never allocates, even inside malloc.
__attribute__ ((tls_model ("initial-exec"))) thread_local int counting = 0;
std::atomic<long> allocations { 0 }, locks { 0 };
std::atomic<long long> liveBytes { 0 }; // net bytes on a counting thread, by usable size

inline void noteAllocation (void* p)
{
    if (counting != 0)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        if (p != nullptr)
            liveBytes.fetch_add ((long long) malloc_usable_size (p), std::memory_order_relaxed);
    }
}

inline void noteFree (void* p)
{
    if (counting != 0 && p != nullptr)
        liveBytes.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
}

inline void noteLock()
{
    if (counting != 0)
        locks.fetch_add (1, std::memory_order_relaxed);
}

// The C library's own function of that name, looked up on first use: a static initialiser elsewhere
// may lock before this file's initialisers have run.
template <typename F>
F real (std::atomic<F>& cache, const char* name)
{
    F f = cache.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
        cache.store (f, std::memory_order_relaxed);
    }
    return f;
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
std::atomic<MutexFn> realMutexLock { nullptr }, realMutexTryLock { nullptr };
std::atomic<RwFn> realRdLock { nullptr }, realWrLock { nullptr }, realTryRdLock { nullptr }, realTryWrLock { nullptr };

// Counts what the calling thread does between construction and destruction.
struct Counting
{
    Counting() { ++counting; }
    ~Counting() { --counting; }
};
} // namespace

//==============================================================================
extern "C" {
void* malloc (size_t n)
{
    void* p = __libc_malloc (n);
    noteAllocation (p);
    return p;
}

void* calloc (size_t n, size_t size)
{
    void* p = __libc_calloc (n, size);
    noteAllocation (p);
    return p;
}

void* realloc (void* old, size_t n)
{
    noteFree (old);
    void* p = __libc_realloc (old, n);
    noteAllocation (p);
    return p;
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    return real (realMutexLock, "pthread_mutex_lock") (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    return real (realMutexTryLock, "pthread_mutex_trylock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    return real (realRdLock, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    return real (realWrLock, "pthread_rwlock_wrlock") (l);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
{
    noteLock();
    return real (realTryRdLock, "pthread_rwlock_tryrdlock") (l);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
{
    noteLock();
    return real (realTryWrLock, "pthread_rwlock_trywrlock") (l);
}
}

// operator new and delete go through malloc and free above; aligned forms through memalign.
void* operator new (size_t n)
{
    if (void* p = malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n) { return operator new (n); }
void* operator new (size_t n, const std::nothrow_t&) noexcept { return malloc (n == 0 ? 1 : n); }
void* operator new[] (size_t n, const std::nothrow_t&) noexcept { return malloc (n == 0 ? 1 : n); }
void* operator new (size_t n, std::align_val_t a)
{
    void* p = __libc_memalign ((size_t) a, n == 0 ? 1 : n);
    noteAllocation (p);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[] (size_t n, std::align_val_t a) { return operator new (n, a); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { free (p); }

//==============================================================================
namespace
{
// A play head whose tempo the host side moves from block to block.
struct MovingPlayHead : juce::AudioPlayHead
{
    std::atomic<double> bpm { 120.0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        return info;
    }
};

// Every stage engaged, so every code path of the engine runs.
void engageEverything (HLRAudioProcessor& p)
{
    setPlain (p, pathOf ("Device"), 1.0f);
    setPlain (p, pathOf ("Stretch_On"), 1.0f);
    setPlain (p, pathOf ("Stretch"), 1.5f);
    setPlain (p, pathOf ("Mode"), 1.0f);
    setPlain (p, pathOf ("Repitch"), 5.0f);
    setPlain (p, pathOf ("Tape_Machine"), 5.0f);
    setPlain (p, pathOf ("Tape_Drive"), 0.8f);
    setPlain (p, pathOf ("Tape_Wear"), 0.5f);
    setPlain (p, pathOf ("Wow_Flutter"), 0.5f);
    setPlain (p, pathOf ("Loop"), 1.0f);
}
} // namespace

TEST (Realtime, CountersSeeAllocationsAndLocksOnACountingThreadOnly)
{
    // The instrument itself: a broken hook would let every other check pass.
    const long a0 = allocations.load(), l0 = locks.load();
    std::mutex m;
    {
        auto uncounted = std::make_unique<int> (1);
        std::lock_guard<std::mutex> g (m);
    }
    EXPECT_EQ (allocations.load(), a0);
    EXPECT_EQ (locks.load(), l0);
    {
        const Counting c;
        auto counted = std::make_unique<int> (2);
        void* raw = std::malloc (16);
        std::free (raw);
        std::lock_guard<std::mutex> g (m);
        juce::CriticalSection cs;
        const juce::ScopedLock sl (cs);
    }
    EXPECT_EQ (allocations.load() - a0, 2);
    EXPECT_EQ (locks.load() - l0, 2);
}

TEST (Realtime, OneInstanceTakesAtMostSixteenAndAHalfMebibytes)
{
    const long long before = liveBytes.load();
    long long held = 0;
    {
        const Counting c;
        auto p = std::make_unique<HLRAudioProcessor>();
        p->prepareToPlay (48000.0, 512);
        held = liveBytes.load() - before;
        p.reset();
    }
    // Some of JUCE's shared pools are filled by the first instance and kept for later ones.
    RecordProperty ("bytes", std::to_string (held));
    EXPECT_LE (held, (long long) (16.5 * 1024 * 1024));
    EXPECT_GE (held, (long long) sizeof (HLRDSP));
}

TEST (Realtime, ProcessBlockNeverAllocatesOrLocksUnderEveryHostPattern)
{
    HLRAudioProcessor p;
    MovingPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);
    engageEverything (p);

    constexpr int maxBlock = 2048; // above the scratch size: the processor runs the engine in chunks
    const int sizes[] = { 1, 17, 64, 512, 2048, 37, 500, 128, 1000, 3, 256, 511, 513 };
    std::atomic<bool> stop { false };

    // The host's other thread: automation of every kind, and the state saved and restored.
    std::thread host ([&] {
        const char* leaves[] = { "Device", "Repitch", "Stretch", "Tape_Machine", "Tape_Drive", "Input_Gain",
                                 "Stop_Time", "Tape_Stop", "Stretch_On", "Grain_Size", "Mute", "Tape_Variant" };
        juce::Random r (7);
        for (int i = 0; ! stop.load(); ++i)
        {
            auto* param = paramByID (p, pathOf (leaves[i % (int) std::size (leaves)]));
            param->setValueNotifyingHost (r.nextFloat());
            if (i % 16 == 0)
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                p.setStateInformation (state.getData(), (int) state.getSize());
            }
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    juce::Random r (3);
    long blocks = 0, samples = 0;
    const long a0 = allocations.load(), l0 = locks.load();
    for (int i = 0; i < 4000; ++i)
    {
        const int k = sizes[i % (int) std::size (sizes)];
        buffer.setSize (2, k, false, false, true); // never reallocates: maxBlock is the capacity
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < k; ++s)
                buffer.setSample (ch, s, 0.5f * (2.0f * r.nextFloat() - 1.0f));
        head.bpm = 60.0 + (i % 200);
        {
            const Counting c;
            p.processBlock (buffer, midi);
        }
        ++blocks;
        samples += k;
    }
    stop = true;
    host.join();

    EXPECT_EQ (blocks, 4000);
    EXPECT_GT (samples, 48000L * 4);
    EXPECT_EQ (allocations.load() - a0, 0) << "allocations inside processBlock";
    EXPECT_EQ (locks.load() - l0, 0) << "locks taken inside processBlock";
    p.setPlayHead (nullptr);
}
#else
TEST (Realtime, AllocationAndLockCountingNeedsABuildWithoutSanitizers)
{
    GTEST_SKIP() << "the sanitizer owns malloc and the locks in this build";
}
#endif // HLR_COUNTING_HOOKS
