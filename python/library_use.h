// The library is opened once per process and released when its last user leaves: the sessions
// of the Spectrometers open at once, and the short ones that list the devices. MXS_Done would end
// every other session's measurement, and the library posts device changes to one window only,
// so a session that leaves hands that window on to one that stays.
#pragma once

#include "session/device_session.h"

#include <mutex>
#include <vector>

class LibraryUse {
public:
    // Opens communication for the first user; throws DeviceError when neither port opens.
    static void join(DeviceSession &session);
    // Closes the session; the last user releases the library with it.
    static void leave(DeviceSession &session);

private:
    static std::mutex s_mutex;
    static std::vector<DeviceSession *> s_users;   // the first one gets the device changes
};
