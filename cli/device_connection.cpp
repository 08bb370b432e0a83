#include "device_connection.h"

#include "session/device_status.h"
#include "exit_codes.h"
#include "text/number_format.h"

void openCommunication(DeviceSession &session)
{
    if (session.openCommunication() == CommunicationPort::None) {
        session.close();
        throw CommandError{ExitDeviceError, QStringLiteral("Open communication failed")};
    }
}

DeviceConnection::DeviceConnection(DeviceSession &session, const QString &serial) : m_session(session)
{
    openCommunication(session);
    try {
        session.updateList();
        int row = -1;
        for (std::size_t i = 0; i < session.devices().size(); ++i) {
            const DeviceIdentity &entry = session.devices()[i];
            if (textOfField(entry.SerialNumber, sizeof entry.SerialNumber) == serial) {
                row = int(i);
                break;
            }
        }
        if (row < 0)
            throw CommandError{ExitDeviceError, QStringLiteral("No device with serial number %1").arg(serial)};
        const uint8_t status = session.entry(row)->Status;
        if (status != StatusAvailable)
            throw CommandError{ExitDeviceError,
                               QStringLiteral("Device %1 is in use: %2").arg(serial, deviceStatusText(status))};
        DeviceIdentity identity;
        if (!session.activate(row, identity))
            throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_Activate: device %1 was not activated").arg(serial)};
        m_information = session.readDeviceInformation();
        if (!m_information.pixelCountRead)
            throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetNumPixels")};
    } catch (...) {
        session.close();
        throw;
    }
}

DeviceConnection::~DeviceConnection()
{
    m_session.close();
}
