// Shared pieces of the simulator tests: a message window that queues what the library posts,
// a temporary state folder per test, and a fixture that opens the board on it.
#pragma once

#include "U_Usb.h"
#include "mx7730.h"
#include "mx7730_sim.h"
#include "mx7730_sim_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

struct Message {
    uint32_t message;
    intptr_t wParam;
    intptr_t lParam;
};

// post() may come from the library's threads; the test thread waits on the queue.
class QueueWindow {
public:
    QueueWindow();
    MessageWindow *window() { return &m_bridge.base; }

    std::optional<Message> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Every message that arrives within `quiet`.
    std::vector<Message> drain(std::chrono::milliseconds quiet);
    std::size_t pending();

private:
    struct Bridge {
        MessageWindow base;
        QueueWindow *owner;
    };
    static void post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam);

    Bridge m_bridge;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Message> m_queue;
};

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

constexpr const char *Serial3648 = "2301001U1";
constexpr const char *Serial2048 = "2301002U2";

DeviceIdentity identityFor(const std::string &serial);
std::vector<DeviceIdentity> listDevices();
std::vector<uint8_t> readRecord(int32_t handle);

// Files in the state folder.
std::string imagePath(const std::string &folder, const std::string &serial);
std::vector<char> fileBytes(const std::string &path);
void writeFile(const std::string &path, const std::vector<char> &bytes);
// Damaged images kept beside the images, by path, sorted.
std::vector<std::string> keptDamagedImages(const std::string &folder);

// Settings of a short measurement over the whole detector.
MeasurementSettings quickSettings(uint16_t pixels, float integrationMs = 1.0f);

// The default board (two spectrometers over USB) on a fresh state folder, communication open,
// time running 100 times faster.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int32_t activate(const std::string &serial);

    TempFolder m_folder;
    QueueWindow m_window;
};

}  // namespace simtest
