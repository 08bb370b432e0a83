/*
 * Opens the library for a command and ties one activated device to the life of a DeviceConnection.
 * The constructor joins and activates through joinAndActivate() and keeps its own copy of the
 * device information; the destructor hands the session back through LibraryUse::leave().
 * putMeasuredDevice() then describes the device in the command's JSON, from the session's state
 * and the settings measured with.
 */
#include "device_connection.h"

#include "devices/device_runner.h"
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
    if (const QString error = joinAndActivate(session, serial); !error.isEmpty())
        throw CommandError{ExitDeviceError, error};
    m_information = session.deviceInformation();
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
    // StopPixel is an inclusive index: with 2048 wavelengths 2047 passes and 2048 leaves the range
    // out, as does an empty list. StartPixel relies on being no greater than StopPixel.
    if (settings.StopPixel < wavelengths.size())
        json_vocabulary::putWavelengthRange(document, wavelengths[settings.StartPixel], wavelengths[settings.StopPixel]);
}
