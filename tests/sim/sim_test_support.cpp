/*
 * Connects the simulator tests to the library: what it posts is queued under a mutex and handed to
 * the test thread in order of arrival, and small helpers turn the MXS_ calls and the image files
 * into vectors and strings. The fixture gives each test a new folder and window, opens the board
 * on them and closes it before they are destroyed.
 */
#include "sim_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace simtest {

QueueWindow::QueueWindow() : m_bridge{{&QueueWindow::post}, this} {}

void QueueWindow::post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    // The cast back to Bridge holds only while base is its first member, since window() hands out
    // the address of base.
    QueueWindow *self = reinterpret_cast<Bridge *>(window)->owner;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_queue.push_back({message, wParam, lParam});
    }
    self->m_arrived.notify_all();
}

std::optional<Message> QueueWindow::next(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also catches a message queued before the wait began, and a zero timeout just
    // polls.
    if (!m_arrived.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
        return std::nullopt;
    const Message message = m_queue.front();
    m_queue.pop_front();
    return message;
}

// The wait starts afresh after each message: with quiet at 50 ms, messages 40 ms apart are all
// collected, and it returns 50 ms after the last.
std::vector<Message> QueueWindow::drain(std::chrono::milliseconds quiet)
{
    std::vector<Message> messages;
    while (const auto message = next(quiet))
        messages.push_back(*message);
    return messages;
}

std::size_t QueueWindow::pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "mx7730-sim-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

DeviceIdentity identityFor(const std::string &serial)
{
    DeviceIdentity identity{};
    // A short serial stays zero-padded; one that fills the field has no terminator.
    std::memcpy(identity.SerialNumber, serial.data(), std::min(serial.size(), sizeof(identity.SerialNumber)));
    return identity;
}

std::vector<DeviceIdentity> listDevices()
{
    const int32_t count = MXS_GetNrOfDevices();
    if (count <= 0)
        return {};
    std::vector<DeviceIdentity> list(static_cast<std::size_t>(count));
    uint32_t required = 0;
    const int32_t filled = MXS_GetList(static_cast<uint32_t>(count * sizeof(DeviceIdentity)), &required, list.data());
    list.resize(filled > 0 ? static_cast<std::size_t>(filled) : 0);
    return list;
}

std::vector<uint8_t> readRecord(int32_t handle)
{
    uint32_t required = 0;
    // A size of 0 must be refused as too small, which yields the size needed; an empty result
    // means failure.
    if (MXS_GetParameter(handle, 0, &required, nullptr) != mx7730sim::CodeBufferTooSmall)
        return {};
    std::vector<uint8_t> record(required);
    if (MXS_GetParameter(handle, required, &required, reinterpret_cast<DeviceParameters *>(record.data())) != 0)
        return {};
    return record;
}

std::string imagePath(const std::string &folder, const std::string &serial)
{
    return folder + "/" + serial + ".eeprom";
}

std::vector<char> fileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::vector<char> &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> keptDamagedImages(const std::string &folder)
{
    std::vector<std::string> kept;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".eeprom.damaged-") != std::string::npos)
            kept.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order.
    std::sort(kept.begin(), kept.end());
    return kept;
}

MeasurementSettings quickSettings(uint16_t pixels, float integrationMs)
{
    MeasurementSettings s{};
    s.StartPixel = 0;
    // The last pixel is included: 3648 pixels run from 0 to 3647. Passing 0 would wrap to 65535.
    s.StopPixel = static_cast<uint16_t>(pixels - 1);
    s.IntegrationTime = integrationMs;
    s.IntegrationDelay = 1;
    s.NrOfAverages = 1;
    s.DarkCorrection = {0, 100};
    return s;
}

void SimFixture::SetUp()
{
    mx7730sim::reset();
    mx7730sim::setStateFolder(m_folder.path());
    mx7730sim::setTimeScale(0.01);
    ASSERT_GT(MXS_Init(0), 0);
    ASSERT_EQ(MXS_Register(m_window.window()), 0);
}

void SimFixture::TearDown()
{
    // Runs even when an assertion in SetUp failed.
    MXS_Done();
    mx7730sim::reset();
}

int32_t SimFixture::activate(const std::string &serial)
{
    DeviceIdentity identity = identityFor(serial);
    return MXS_Activate(&identity);
}

}  // namespace simtest
