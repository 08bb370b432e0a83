// The newest spectrum handed from a device's thread to the window: coalesced, copied, whole.
#include "devices/latest_spectrum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The result only points into the two vectors, so they must live until it has been used. Empty
// flags become a null pointer, which stands for a library that gives none. The sequence is added
// to hostTime, so the time also shows which spectrum was taken.
FetchedSpectrum fetched(const std::vector<double> &values, const std::vector<uint8_t> &flags, uint32_t sequence)
{
    FetchedSpectrum spectrum;
    spectrum.values = values.data();
    spectrum.saturated = flags.empty() ? nullptr : flags.data();
    spectrum.count = values.size();
    spectrum.firstPixel = 100;
    spectrum.sequence = sequence;
    spectrum.hostTime = 1700000000000000000 + sequence;
    return spectrum;
}

TEST(LatestSpectrum, TellsOnceUntilTakenAndHandsOverTheNewest)
{
    int told = 0;
    LatestSpectrum latest([&] { ++told; });
    LiveSpectrum taken;
    EXPECT_FALSE(latest.take(taken));

    std::vector<double> values{1.0, 2.0, 3.0};
    const std::vector<uint8_t> flags{0, 1, 1};
    // Three spectra arrive with no take between them, so the later ones replace the first without
    // telling again, and only number 3 can be taken.
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
        values[0] = sequence;
        latest.spectrumFetched(fetched(values, flags, sequence));
    }
    EXPECT_EQ(told, 1);
    values[0] = -1.0;   // the session's buffer is refilled: the slot kept its own copy

    ASSERT_TRUE(latest.take(taken));
    EXPECT_EQ(taken.sequence, 3u);
    EXPECT_EQ(taken.values, (std::vector<double>{3.0, 2.0, 3.0}));
    EXPECT_EQ(taken.saturated, flags);
    EXPECT_EQ(taken.saturatedPixels, 2u);
    EXPECT_EQ(taken.firstPixel, 100u);
    EXPECT_EQ(taken.hostTime, 1700000000000000003);
    // A spectrum can be taken once; the next take returns false until another is fetched.
    EXPECT_FALSE(latest.take(taken));
    EXPECT_EQ(taken.sequence, 3u) << "a take without a new spectrum leaves what was taken";

    latest.spectrumFetched(fetched(values, {}, 4));
    EXPECT_EQ(told, 2) << "told again once the window took the one before";
    ASSERT_TRUE(latest.take(taken));
    EXPECT_EQ(taken.saturated, (std::vector<uint8_t>{0, 0, 0})) << "no flags from the library: none saturated";
    EXPECT_EQ(taken.saturatedPixels, 0u);

    latest.spectrumFetched(fetched(values, {}, 5));
    latest.clear();
    EXPECT_FALSE(latest.take(taken)) << "a new run forgets the old run's spectrum";
}

TEST(LatestSpectrum, AnEmptySpectrumIsTakenEmpty)
{
    LatestSpectrum latest([] {});
    FetchedSpectrum none;
    none.count = 5;   // a count without values is not believed
    latest.spectrumFetched(none);
    LiveSpectrum taken;
    // Filled beforehand, so that values left over from an earlier take would show.
    taken.values = {1.0};
    ASSERT_TRUE(latest.take(taken));
    EXPECT_TRUE(taken.values.empty());
    EXPECT_TRUE(taken.saturated.empty());
}

// A device's thread fetching while the window takes: every spectrum taken is one whole spectrum,
// newer than the one before, and the last one reaches the window.
TEST(LatestSpectrum, SpectraTakenWhileFetchedAreWholeAndInOrder)
{
    constexpr uint32_t Spectra = 5000;
    std::atomic<int> waiting{0};
    LatestSpectrum latest([&] { ++waiting; });
    std::thread device([&] {
        std::vector<double> values(512);
        for (uint32_t sequence = 1; sequence <= Spectra; ++sequence) {
            // Each value equals the sequence number, so a single value from another spectrum gives
            // a mix away.
            values.assign(values.size(), double(sequence));
            latest.spectrumFetched(fetched(values, {}, sequence));
        }
    });
    LiveSpectrum taken;
    uint32_t last = 0;
    int takes = 0;
    // Numbers may be skipped when the device is faster, but the loop ends only once number 5000
    // has been taken, so losing the last spectrum would hang the test.
    while (last < Spectra) {
        if (!latest.take(taken))
            continue;
        ++takes;
        ASSERT_GT(taken.sequence, last);
        last = taken.sequence;
        ASSERT_EQ(taken.values.size(), 512u);
        for (double value : taken.values)
            ASSERT_EQ(value, double(taken.sequence)) << "a spectrum mixed with another";
    }
    // The count is final only after the thread has ended.
    device.join();
    // One telling may come before the first take, and after that at most one for each take: 3
    // takes allow no more than 4.
    EXPECT_LE(waiting.load(), takes + 1) << "told more often than the window took";
}

} // namespace
