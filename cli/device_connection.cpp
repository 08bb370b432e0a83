#include "device_connection.h"

#include "session/device_status.h"
#include "session/library_use.h"
#include "exit_codes.h"
#include "detector_names.h"
#include "text/json_vocabulary.h"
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
    // Shared with the other devices' sessions when the command runs on several.
    if (!LibraryUse::join(session))
        throw CommandError{ExitDeviceError, QStringLiteral("Open communication failed")};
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
        LibraryUse::leave(session);
        throw;
    }
}

DeviceConnection::~DeviceConnection()
{
    LibraryUse::leave(m_session);
}

void putMeasuredDevice(QJsonObject &document, const DeviceSession &session, const DeviceInformation &information,
                       const MeasurementSettings &settings)
{
    const ActiveDeviceState &device = session.device();
    json_vocabulary::putSerialNumber(document, session.activeSerialNumber());
    json_vocabulary::putDetector(document, information.parametersRead ? detectorName(information.sensorType) : QString(),
                                 int(information.sensorType));
    json_vocabulary::putPixels(document, int(device.PixelCount));
    json_vocabulary::putPixelRange(document, settings.StartPixel, settings.StopPixel);
    const std::vector<double> &wavelengths = device.Wavelengths;
    if (settings.StopPixel < wavelengths.size())
        json_vocabulary::putWavelengthRange(document, wavelengths[settings.StartPixel], wavelengths[settings.StopPixel]);
}
