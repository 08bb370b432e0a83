// A process killed while it writes the EEPROM record leaves the old record or the new one on
// disk, never a mixture or a damaged image.
#include "sim_test_support.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace simtest;
using namespace mx7730sim;

namespace {

constexpr char Signature[] = "writer ";

// Generation n: the name says n, and every correction value and tail byte carries it, so
// that a record put together from two writes shows.
void stamp(std::vector<uint8_t> &record, uint32_t generation)
{
    auto &p = *reinterpret_cast<DeviceParameters *>(record.data());
    std::memset(p.UserFriendlyName, 0, sizeof(p.UserFriendlyName));
    const std::string name = Signature + std::to_string(generation);
    std::memcpy(p.UserFriendlyName, name.data(), name.size());
    const std::vector<float> correction(CalibrationTableLength, static_cast<float>(generation));
    std::memcpy(p.SpectrumCorrection, correction.data(), sizeof(p.SpectrumCorrection));
    for (std::size_t i = sizeof(DeviceParameters) + 64; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(generation);
}

// The generation of a consistent record; -1 for anything else.
long generationOf(const std::vector<uint8_t> &record)
{
    if (record.size() <= sizeof(DeviceParameters) + 64)
        return -1;
    const auto &p = *reinterpret_cast<const DeviceParameters *>(record.data());
    const std::string name(p.UserFriendlyName, strnlen(p.UserFriendlyName, sizeof(p.UserFriendlyName)));
    if (name.compare(0, sizeof(Signature) - 1, Signature) != 0)
        return -1;
    const long generation = std::stol(name.substr(sizeof(Signature) - 1));
    std::vector<float> correction(CalibrationTableLength);
    std::memcpy(correction.data(), p.SpectrumCorrection, sizeof(p.SpectrumCorrection));
    for (float value : correction) {
        if (value != static_cast<float>(generation))
            return -1;
    }
    for (std::size_t i = sizeof(DeviceParameters) + 64; i < record.size(); ++i) {
        if (record[i] != static_cast<uint8_t>(generation))
            return -1;
    }
    return generation;
}

using WriterKill = SimFixture;

TEST_F(WriterKill, RecordIsAlwaysTheOldOrTheNewOne)
{
    const int32_t handle = activate(Serial3648);
    ASSERT_NE(handle, InvalidDeviceHandle);
    std::vector<uint8_t> record = readRecord(handle);
    stamp(record, 0);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(MXS_SetParameter(handle, reinterpret_cast<DeviceParameters *>(record.data())), 0);
    // Kills fall anywhere within the next two writes' time (each with its fsyncs).
    const auto writeTime = std::max<std::chrono::steady_clock::duration>(std::chrono::steady_clock::now() - before,
                                                                         std::chrono::milliseconds(1));
    std::mt19937 random(20240517);
    std::uniform_int_distribution<long> delay(0, 2 * writeTime.count());

    long last = 0;
    uint32_t next = 1;
    for (int round = 0; round < 24; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const uint32_t first = next;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes new generations, reporting each finished one, until it is killed.
            ::close(pipeEnds[0]);
            for (uint32_t generation = first;; ++generation) {
                stamp(record, generation);
                if (MXS_SetParameter(handle, reinterpret_cast<DeviceParameters *>(record.data())) == 0 &&
                    ::write(pipeEnds[1], &generation, sizeof(generation)) != sizeof(generation))
                    ::_exit(1);
            }
        }
        ::close(pipeEnds[1]);
        uint32_t reported = 0;
        // Every other round the child first finishes one write; the others may kill it sooner.
        if (round % 2 == 0) {
            ASSERT_EQ(::read(pipeEnds[0], &reported, sizeof(reported)), ssize_t(sizeof(reported)));
        }
        std::this_thread::sleep_for(std::chrono::steady_clock::duration(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (uint32_t value = 0; ::read(pipeEnds[0], &value, sizeof(value)) == ssize_t(sizeof(value));)
            reported = value;
        ::close(pipeEnds[0]);

        ::testing::internal::CaptureStderr();
        setStateFolder(m_folder.path());   // load the image from disk again
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "round " << round;
        const long generation = generationOf(readRecord(handle));
        ASSERT_GE(generation, last) << "round " << round;
        // A write that returned is on disk, and nothing later than the one begun last.
        if (reported > 0) {
            ASSERT_GE(generation, long(reported)) << "round " << round;
        }
        ASSERT_LE(generation, long(reported > 0 ? reported + 1 : first)) << "round " << round;
        last = generation;
        next = static_cast<uint32_t>(generation) + 1000;   // the next child's generations are new
    }
    EXPECT_GT(last, 0);

    // Loading cleared the temporary files of the killed writers.
    for (const auto &entry : std::filesystem::directory_iterator(m_folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

}  // namespace
