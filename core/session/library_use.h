// The library is opened once per process and released when its last user leaves: the sessions of
// several devices at once (a command on several devices, the side-by-side window, the Python
// module's spectrometers), and the short ones that only list the devices. MXS_Done would end
// every other session's measurement, and the library posts device changes to one window only, so
// a session that leaves hands that window on to one that stays.
#pragma once

#include "session/device_session.h"

#include <mutex>
#include <vector>

class LibraryUse {
public:
    // Opens communication for the first user (its session is closed again when neither port
    // opens, and false returned); later users share it.
    [[nodiscard]] static bool join(DeviceSession &session);
    // A session that opened communication itself (the main window's) becomes the first user:
    // device changes stay with it, and the library stays open while it is there. No library call.
    static void adopt(DeviceSession &session);
    // Closes the session; the last user releases the library with it (MXS_Done), the others only
    // give back their device.
    static void leave(DeviceSession &session);
    // A session going away without leaving (its own destructor releases the library, as it did
    // before it had company) stops being a user; no library call of its own.
    static void forget(DeviceSession &session);

private:
    // Takes `session` off the users (under s_mutex): false when it was not one; `registered` is
    // whether it had the device changes.
    static bool takeOff(DeviceSession &session, bool &registered);

    static std::mutex s_mutex;
    static std::vector<DeviceSession *> s_users;   // the first one gets the device changes
};
