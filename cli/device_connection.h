// One device of the board, open for one command: communication opened, the serial number looked
// up in the device list, the device activated and its information read. Closing stops any
// measurement, deactivates the device and releases the library, on every way out; the library
// stays open while the other devices of a command on several use it (LibraryUse).
#pragma once

#include "session/device_session.h"

#include <QJsonObject>
#include <QString>

class DeviceConnection {
public:
    // Throws CommandError: no communication, no device of that serial number, a device that is
    // in use, a failed activation.
    DeviceConnection(DeviceSession &session, const QString &serial);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection &) = delete;
    DeviceConnection &operator=(const DeviceConnection &) = delete;

    const DeviceInformation &information() const { return m_information; }

private:
    DeviceSession &m_session;
    DeviceInformation m_information;
};

// Communication with the library for a command that needs no device; throws CommandError when
// neither port opens. The session's close() releases it.
void openCommunication(DeviceSession &session);

// The shared shapes of a command that measured with `settings` on the connected device:
// serialNumber, detector, pixels (the device's), pixelRange and wavelengthRange (the measured
// pixels').
void putMeasuredDevice(QJsonObject &document, const DeviceSession &session, const DeviceInformation &information,
                       const MeasurementSettings &settings);
