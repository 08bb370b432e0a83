/*
 * Keeps the state of the simulated board and answers the library's and the control interface's
 * calls on it. The configuration builds the attached devices; activating one adds a handle and a
 * claim that processes sharing the state folder can see, and later calls go from the handle
 * through resolve() to the device. An unplugged device leaves the attached list but stays in the
 * handle map, so both containers share ownership. Helpers such as resolve() and findAttached()
 * expect the lock to be held and must not call a public operation, because the mutex is not
 * recursive.
 */
#include "board.h"

#include "U_Usb.h"
#include "mx7730_sim_codes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace mx7730sim {

namespace {

// LParam of every device-change message; lives as long as the library is loaded.
const DEV_BROADCAST_HDR DeviceInterfaceHeader = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};

// The SplitMix64 step. Each of its operations can be undone on 64 bits, so two different inputs
// never give the same output.
uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string serialOf(const DeviceIdentity &identity)
{
    // A serial number may fill the whole field without a terminating zero, so the length is
    // bounded by the field's size.
    const char *text = identity.SerialNumber;
    return std::string(text, strnlen(text, sizeof(identity.SerialNumber)));
}

// A state folder that cannot be used must not make the device unusable too: the activation goes
// on, and says what other processes will not see.
void reportUnclaimed(const std::string &error, const std::string &serial)
{
    std::fprintf(stderr, "mx7730 simulator: %s; other processes will not see %s in use\n", error.c_str(),
                 serial.c_str());
}

}  // namespace

Board &Board::instance()
{
    // Never destroyed: a program that exits without MXS_Done must not find the board gone under
    // a running acquisition thread.
    static Board *board = new Board;
    return *board;
}

Board::Board()
{
    configure();
}

void Board::configure()
{
    // Callers with a running board must stop everything first: the device list is rebuilt from
    // scratch here, and handles to the old devices would answer CodeDeviceGone.
    m_config = configFromEnvironment();
    m_clock.setScale(m_config.timeScale);
    m_faults.clear();
    for (const FaultSpec &fault : m_config.faults)
        m_faults.add(fault.operation, fault.code, fault.calls);
    // Without a configured seed, two 32-bit draws fill the upper and lower half of a random one,
    // so the noise differs from one configuration to the next.
    m_seed = m_config.seed ? *m_config.seed : (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    m_attached.clear();
    for (const DeviceDescription &description : m_config.devices)
        m_attached.push_back(std::make_shared<Device>(description, m_config.stateFolder, deriveSeed(description.serial, 0),
                                                     m_config.shutterOutput, m_config.defects, m_faults));
}

// Gives each device and purpose its own seed. Stream 0 is the device's own, fixed when it is
// built; its measurements use streams 1, 2 and so on. For one serial and board seed, different
// streams never collide, since every step is a mix() that can be undone.
uint64_t Board::deriveSeed(const std::string &serial, uint64_t stream) const
{
    uint64_t x = mix(m_seed ^ mix(stream));
    for (unsigned char c : serial)
        x = mix(x ^ c);
    return x;
}

void Board::stopEverything()
{
    // The handles may include unplugged devices that are no longer in m_attached, so both
    // containers are walked. Measurements end before the handles go, as clearing the map may
    // destroy a device.
    for (auto &entry : m_handles)
        entry.second->stopMeasurement();
    for (auto &device : m_attached)
        device->stopMeasurement();
    m_handles.clear();
    m_claims.clear();
}

// An unplugged device is nobody's: its stale handles keep answering CodeDeviceGone here, while
// other processes may take it.
void Board::releaseClaimsOf(const Device &device)
{
    // Claims are stored by handle, so the device's handles must still be in the map when this
    // runs.
    for (const auto &entry : m_handles) {
        if (entry.second.get() == &device)
            m_claims.erase(entry.first);
    }
}

Device *Board::resolve(int32_t handle, int32_t &code)
{
    if (!m_open) {
        code = CodeNotInitialised;
        return nullptr;
    }
    const auto it = m_handles.find(handle);
    if (it == m_handles.end()) {
        code = CodeUnknownHandle;
        return nullptr;
    }
    // The comparison is by object, not by serial number: if a device is unplugged and one with the
    // same serial is attached again, the old handle still answers CodeDeviceGone and the new
    // device needs its own activation.
    if (std::find(m_attached.begin(), m_attached.end(), it->second) == m_attached.end()) {
        code = CodeDeviceGone;
        return nullptr;
    }
    return it->second.get();
}

std::shared_ptr<Device> Board::findAttached(const std::string &serial)
{
    for (auto &device : m_attached) {
        if (device->serial() == serial)
            return device;
    }
    return nullptr;
}

bool Board::isActive(const Device &device) const
{
    for (const auto &entry : m_handles) {
        if (entry.second.get() == &device)
            return true;
    }
    return false;
}

// The first rule that applies wins: a forced status, then the simulated use by another
// application, then a handle of this process. The state folder is consulted only for a device that
// none of these covers.
uint8_t Board::listedStatus(const Device &device) const
{
    if (device.forcedStatus >= 0)
        return static_cast<uint8_t>(device.forcedStatus);
    if (device.inUseByOther)
        return StatusInUseByOther;
    if (isActive(device))
        return StatusInUseByApplication;
    return activatedElsewhere(m_config.stateFolder, device.serial()) ? StatusInUseByOther : StatusAvailable;
}

// Does nothing while communication is closed or no window is registered; such an event is not kept
// for later.
void Board::notifyDeviceChange(intptr_t event)
{
    if (m_open && m_registered)
        m_registered->post(m_registered, WM_DEVICECHANGE, event, reinterpret_cast<intptr_t>(&DeviceInterfaceHeader));
}

int32_t Board::init(int16_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Port 0 asks for USB and any other number for the serial port. A mismatch with the configured
    // port leaves the open state as it was.
    const Port wanted = port == 0 ? Port::Usb : Port::Serial;
    if (m_config.port != wanted)
        return CodeNoInterface;
    m_open = true;
    return 1;
}

int32_t Board::registerWindow(MessageWindow *window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registered = window;
    return CodeSuccess;
}

int32_t Board::done()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return CodeNotInitialised;
    // Measurements are stopped while the board still counts as open and the window is still
    // registered. The attached devices stay, so a later init() finds them again, but they must be
    // activated anew.
    stopEverything();
    m_open = false;
    m_registered = nullptr;
    return CodeSuccess;
}

int32_t Board::deviceCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return CodeNotInitialised;
    return static_cast<int32_t>(m_attached.size());
}

int32_t Board::list(uint32_t listSize, uint32_t &requiredSize, DeviceIdentity *entries)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return CodeNotInitialised;
    const uint64_t required = uint64_t(m_attached.size()) * sizeof(DeviceIdentity);
    // Set before the size check, so that a caller may pass a size of 0 to learn how much room it
    // needs. With no device attached the required size is 0, and a null `entries` is accepted.
    requiredSize = static_cast<uint32_t>(required);
    if (listSize < required)
        return CodeBufferTooSmall;
    if (!entries && !m_attached.empty())
        return CodeNullPointer;
    for (std::size_t i = 0; i < m_attached.size(); ++i) {
        const Device &device = *m_attached[i];
        DeviceIdentity identity{};
        std::memcpy(identity.SerialNumber, device.serial().data(),
                    std::min(device.serial().size(), sizeof(identity.SerialNumber)));
        // The user text is the record's friendly name, always ending within the field.
        const char *name = reinterpret_cast<const char *>(device.record().data()) +
                           offsetof(DeviceParameters, UserFriendlyName);
        std::memcpy(identity.UserText, name, strnlen(name, sizeof(identity.UserText) - 1));
        identity.Status = listedStatus(device);
        std::memcpy(&entries[i], &identity, sizeof(identity));
    }
    return static_cast<int32_t>(m_attached.size());
}

int32_t Board::activate(const DeviceIdentity &identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return InvalidDeviceHandle;
    const std::shared_ptr<Device> device = findAttached(serialOf(identity));
    if (!device)
        return InvalidDeviceHandle;
    // A forced status replaces the simulated use by another application: forced to
    // StatusAvailable, a device can be activated even with inUseByOther set. This check precedes
    // the search for an existing handle, so a blocked device yields no handle even if it is
    // already active here.
    const bool available = device->forcedStatus >= 0 ? device->forcedStatus == StatusAvailable
                                                     : !device->inUseByOther;
    if (!available)
        return InvalidDeviceHandle;
    for (const auto &entry : m_handles) {
        if (entry.second == device)
            return entry.first;   // already ours
    }
    ActivationClaim claim;
    std::string error;
    switch (claim.take(m_config.stateFolder, device->serial(), error)) {
    case ActivationClaim::Result::Taken:
        break;
    case ActivationClaim::Result::HeldByOther:
        return InvalidDeviceHandle;
    case ActivationClaim::Result::Failed:
        reportUnclaimed(error, device->serial());
        break;
    }
    // Handles are never reused, so a stale one cannot reach a later activation.
    const int32_t handle = m_nextHandle;
    // The counter goes on across done() and reset(). After INT32_MAX it continues at 1, passing
    // over the invalid value and handles still in the map.
    do {
        m_nextHandle = m_nextHandle == INT32_MAX ? 1 : m_nextHandle + 1;
    } while (m_nextHandle == InvalidDeviceHandle || m_handles.count(m_nextHandle));
    m_handles.emplace(handle, device);
    // Kept also when it could not be taken, as a folder change keeps it: the next folder takes it.
    m_claims.emplace(handle, std::move(claim));
    return handle;
}

int32_t Board::deactivate(int32_t handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return CodeNotInitialised;
    // Looks in the handle map directly instead of calling resolve(), so that the handle of an
    // unplugged device can be given back too.
    const auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return CodeUnknownHandle;
    // The measurement ends before the claim is dropped, so no other process can take the device
    // while it still measures here.
    it->second->stopMeasurement();
    m_claims.erase(handle);
    m_handles.erase(it);
    return CodeSuccess;
}

int32_t Board::measure(int32_t handle, MessageWindow *window, int16_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t code = 0;
    Device *device = resolve(handle, code);
    if (!device)
        return code;
    // The run count goes up before the device decides, so a refused start also uses up a stream.
    // The first call after seeding gets stream 1, the second stream 2.
    return device->measure(window, count, m_clock, m_config.triggerHz,
                           deriveSeed(device->serial(), ++device->runsSinceSeed));
}

int32_t Board::digitalIn(int32_t handle, uint8_t port, uint8_t &level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t code = 0;
    Device *device = resolve(handle, code);
    if (!device)
        return code;
    // The input level depends on simulated time, which is why this call needs the board's clock
    // and does not go through withDevice().
    return device->io().digitalIn(port, m_clock.secondsAt(SteadyClock::now()), level);
}

void Board::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Must come before configure(), which replaces the devices the running measurements belong to.
    stopEverything();
    m_open = false;
    m_registered = nullptr;
    configure();
}

bool Board::attach(const DeviceDescription &description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Serial numbers are the key for every control call, so a second device with an attached
    // serial is refused. Communication need not be open.
    if (!isValidSerial(description.serial) || !isDetectorCode(description.detectorCode) || description.pixels == 0 ||
        description.pixels > MaxPixels || findAttached(description.serial))
        return false;
    m_attached.push_back(std::make_shared<Device>(description, m_config.stateFolder, deriveSeed(description.serial, 0),
                                                     m_config.shutterOutput, m_config.defects, m_faults));
    notifyDeviceChange(DBT_DEVICEARRIVAL);
    return true;
}

bool Board::detach(const std::string &serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Device> device = findAttached(serial);
    if (!device)
        return false;
    // The local shared pointer keeps the device alive from here on, even if it was never activated
    // and the list held its only other reference.
    m_attached.erase(std::find(m_attached.begin(), m_attached.end(), device));
    device->unplug();
    releaseClaimsOf(*device);
    notifyDeviceChange(DBT_DEVICEREMOVECOMPLETE);
    return true;
}

bool Board::setInUseByOther(const std::string &serial, bool inUse)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Device> device = findAttached(serial);
    if (!device)
        return false;
    device->inUseByOther = inUse;
    return true;
}

bool Board::forceListedStatus(const std::string &serial, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Device> device = findAttached(serial);
    // The status is listed as one byte, so 256 and above are refused. Any negative value, such as
    // -7, is stored as -1 and lifts the forcing.
    if (!device || status > 255)
        return false;
    device->forcedStatus = status < 0 ? -1 : status;
    return true;
}

void Board::sendTriggerPulses(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &device : m_attached)
        device->acquisition().addTriggerPulses(count);
}

int64_t Board::emptyFetches(const std::string &serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Device> device = findAttached(serial);
    // -1 tells an unknown serial number from a device that has counted nothing.
    return device ? static_cast<int64_t>(device->acquisition().emptyFetches()) : -1;
}

int64_t Board::droppedSpectra(const std::string &serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Device> device = findAttached(serial);
    return device ? static_cast<int64_t>(device->acquisition().droppedSpectra()) : -1;
}

void Board::setTriggerRate(double hertz)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A rate out of range, or NaN, is ignored and the old one stays. The new rate is handed over
    // when a measurement starts.
    if (hertz >= 0.0 && hertz <= 1e6)
        m_config.triggerHz = hertz;
}

bool Board::setTimeScale(double scale)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!isValidTimeScale(scale))
        return false;
    // Only the clock changes, not m_config. A reset returns to the scale in the environment.
    m_clock.setScale(scale);
    return true;
}

void Board::setNoiseSeed(uint64_t seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seed = seed;
    // Restarting the count makes the next measurement use stream 1 again, so setting the same seed
    // twice repeats the same run seeds.
    for (auto &device : m_attached)
        device->runsSinceSeed = 0;
}

void Board::setStateFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.stateFolder = folder;
    // The activated devices' claims move along, so that this folder's other users see them.
    for (auto &entry : m_claims) {
        // Every claim has its handle in m_handles, as both are removed together or the claim goes
        // first, so at() finds it.
        const std::string &serial = m_handles.at(entry.first)->serial();
        if (entry.second.isOn(lockFilePath(folder, serial)))
            continue;
        std::string error;
        ActivationClaim moved;
        switch (moved.take(folder, serial, error)) {
        case ActivationClaim::Result::Taken:
            break;
        case ActivationClaim::Result::HeldByOther:
            std::fprintf(stderr, "mx7730 simulator: %s stays activated here but is in use by another process of %s\n",
                         serial.c_str(), folder.c_str());
            break;
        case ActivationClaim::Result::Failed:
            reportUnclaimed(error, serial);
            break;
        }
        // The new claim replaces the old one whatever the outcome, because the old folder no
        // longer counts for this board.
        entry.second = std::move(moved);
    }
    for (auto &device : m_attached)
        device->loadRecord(folder);
}

std::string Board::stateFolder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config.stateFolder;
}

void Board::setPort(Port port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked at only by the next init(); communication that is already open stays open.
    m_config.port = port;
}

}  // namespace mx7730sim
