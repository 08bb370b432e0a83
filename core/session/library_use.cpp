/*
 * Keeps one process-wide list of the sessions sharing the library, read and changed under s_mutex.
 * join and adopt add to it; leave and forget remove through takeOff, and when the front session
 * goes, the next one registers for device changes.
 */
#include "session/library_use.h"

#include <algorithm>

std::mutex LibraryUse::s_mutex;
std::vector<DeviceSession *> LibraryUse::s_users;

bool LibraryUse::join(DeviceSession &session)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    // The lock stays held while the library opens, so a concurrent join waits, then finds a user
    // listed or tries opening itself.
    if (s_users.empty() && session.openCommunication() == CommunicationPort::None) {
        session.close();
        return false;
    }
    s_users.push_back(&session);
    return true;
}

void LibraryUse::adopt(DeviceSession &session)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (std::find(s_users.begin(), s_users.end(), &session) == s_users.end())
        s_users.insert(s_users.begin(), &session);
}

bool LibraryUse::takeOff(DeviceSession &session, bool &registered)
{
    // Takes no lock itself: both callers already hold s_mutex, which is not recursive.
    const auto found = std::find(s_users.begin(), s_users.end(), &session);
    if (found == s_users.end())
        return false;
    // Must be read before the erase, which invalidates `found`.
    registered = found == s_users.begin();
    s_users.erase(found);
    return true;
}

void LibraryUse::leave(DeviceSession &session)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    bool registered = false;
    if (!takeOff(session, registered))
        return;
    if (s_users.empty()) {
        session.close();
        return;
    }
    session.releaseDevice();
    if (registered)
        s_users.front()->registerMessages();
}

void LibraryUse::forget(DeviceSession &session)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    bool registered = false;
    if (takeOff(session, registered) && registered && !s_users.empty())
        s_users.front()->registerMessages();
}
