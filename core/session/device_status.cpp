/*
 * Turns the status byte of a listed device into fixed text through one switch, keeping no state;
 * unlisted bytes reach the default.
 */
#include "session/device_status.h"

#include "mx7730.h"

QString deviceStatusText(uint8_t status)
{
    switch (status) {
    case StatusUnknown: return QStringLiteral("UNKNOWN");
    case StatusAvailable: return QStringLiteral("AVAILABLE");
    case StatusInUseByApplication: return QStringLiteral("IN_USE_BY_APPLICATION");
    case StatusInUseByOther: return QStringLiteral("IN_USE_BY_OTHER");
    default: return QStringLiteral("??????");
    }
}
