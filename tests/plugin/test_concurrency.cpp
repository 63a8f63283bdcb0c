// The audio thread against everything else a host does at the same time: parameters moving, the
// state saved and restored, the tempo changing. Built with ThreadSanitizer it also proves the
// absence of data races; in the sanitizer builds it counts allocations made on the audio thread.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define HLR_SANITIZER_ALLOCATOR 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define HLR_SANITIZER_ALLOCATOR 1
#endif

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> countedAllocations { 0 };
} // namespace

// The sanitizers' allocators call these hooks for every allocation. A build without sanitizers
// counts the audio thread's allocations in test_realtime.cpp, which replaces malloc itself.
#if HLR_SANITIZER_ALLOCATOR
 #include <sanitizer/allocator_interface.h>

namespace
{
void mallocHook (const volatile void*, size_t)
{
    if (countingThisThread)
        countedAllocations.fetch_add (1, std::memory_order_relaxed);
}
void freeHook (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace
#endif

namespace
{
void* volatile allocationSink = nullptr;

// A play head whose tempo another thread moves; at times it has no position at all.
struct MovingTempo : juce::AudioPlayHead
{
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> present { true };

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present.load())
            return {};
        PositionInfo info;
        info.setBpm (bpm.load());
        return info;
    }
};

juce::MemoryBlock saved (HLRAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The XML text of a state block, which is what differs if anything does.
juce::String xmlOf (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
                               : juce::String();
}
} // namespace

TEST (Concurrency, AllocationCounterSeesMallocAndNew)
{
   #ifndef HLR_SANITIZER_ALLOCATOR
    GTEST_SKIP() << "counted by the sanitizer builds' allocator hooks only";
   #endif
    countedAllocations = 0;
    countingThisThread = true;
    allocationSink = std::malloc (64);
    std::free (allocationSink);
    allocationSink = new int[16];
    delete[] static_cast<int*> (allocationSink);
    countingThisThread = false;
    EXPECT_GE (countedAllocations.load(), 2);
}

TEST (Concurrency, AudioRunsCleanWhileParametersStateAndTempoMove)
{
    HLRAudioProcessor p;
    MovingTempo head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000, 512);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, badSamples { 0 }, moves { 0 }, restores { 0 }, tempos { 0 };
    countedAllocations = 0;

    std::thread audio ([&] {
        // Blocks of varying size, some larger than prepared and some empty, on preallocated storage.
        const int sizes[] = { 512, 1, 37, 0, 256, 2048, 128, 511, 64, 3 };
        juce::AudioBuffer<float> storage (2, 2048);
        juce::MidiBuffer midi;
        juce::Random random (1);
        countingThisThread = true;
        for (long i = 0; ! stop.load(); ++i)
        {
            const int n = sizes[i % (long) std::size (sizes)];
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < n; ++s)
                    storage.setSample (c, s, 0.5f * (2.0f * random.nextFloat() - 1.0f));
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < n; ++s)
                    if (const float x = block.getSample (c, s); ! std::isfinite (x) || std::abs (x) > 4.0f)
                        ++badSamples;
            ++blocks;
        }
        countingThisThread = false;
    });

    std::thread automation ([&] {
        juce::Random random (2);
        const auto& params = p.getParameters();
        while (! stop.load())
        {
            for (auto* param : params)
                param->setValueNotifyingHost (random.nextFloat());
            ++moves;
        }
    });

    std::thread state ([&] {
        const auto first = saved (p);
        while (! stop.load())
        {
            const auto now = saved (p);
            p.setStateInformation (first.getData(), (int) first.getSize());
            p.setStateInformation (now.getData(), (int) now.getSize());
            ++restores;
        }
    });

    std::thread tempo ([&] {
        const double steps[] = { 90, 174.5, 20, 500, 0, -1, std::nan (""), 128 };
        for (long i = 0; ! stop.load(); ++i)
        {
            head.bpm = steps[i % (long) std::size (steps)];
            head.present = i % 5 != 0;
            ++tempos;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::this_thread::sleep_for (std::chrono::seconds (3));
    stop = true;
    for (auto* t : { &audio, &automation, &state, &tempo })
        t->join();

    EXPECT_EQ (countedAllocations.load(), 0) << "allocations on the audio thread"; // 0 unless counted
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (moves.load(), 10);
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (tempos.load(), 10);
    const float slot = *p.getBpmSlot();
    EXPECT_TRUE (slot >= 30.0f && slot <= 300.0f) << slot;

    // Afterwards the state comes back exactly: another instance restoring it holds the same values,
    // and its own block restores to the very same block again.
    for (const auto* leaf : { "Tape_Stop", "Stretch_On" })
        setPlain (p, pathOf (leaf), 0.0f);
    const auto block = saved (p);
    HLRAudioProcessor restored, again;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    const auto plain = [] (juce::AudioProcessorParameter* param) {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        return ranged->convertFrom0to1 (ranged->getValue());
    };
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_EQ (plain (restored.getParameters()[i]), plain (p.getParameters()[i])) << i;
    const auto second = saved (restored);
    again.setStateInformation (second.getData(), (int) second.getSize());
    EXPECT_EQ (xmlOf (saved (again)), xmlOf (second));

    // And the engine takes the values over at the next block.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (const auto& b : p.getBindings())
        EXPECT_EQ (*b.zone, b.rawValue->load()) << b.paramID;
    p.setPlayHead (nullptr);
}
