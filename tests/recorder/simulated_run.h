// A device session on the simulated library, ready to measure: communication open, the first
// listed device activated with its information and wavelengths read, and the fastest settings
// over the whole detector accepted. Shared by the end-to-end tests and the recording child.
#pragma once

#include "session/device_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>

// Delivers posted messages until `done` or `timeoutMs` has passed.
template <class Condition>
bool deliverUntil(Condition done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return done();
}

inline MeasurementSettings fastestSettings(uint16_t pixels, float integrationTimeMs = 0.01f)
{
    MeasurementSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.StartPixel = 0;
    settings.StopPixel = uint16_t(pixels - 1);
    settings.IntegrationTime = integrationTimeMs;
    settings.IntegrationDelay = 1;
    settings.NrOfAverages = 1;
    settings.DarkCorrection.HistPercent = 100;
    settings.SaturationDetection = 1;
    return settings;
}

// False when any step fails; the session is then not usable for a run. A longer integration
// time gives a test that must not lose a spectrum the slack of the library's 64 unread spectra
// on a loaded machine.
inline bool prepareSimulatedRun(DeviceSession &session, float integrationTimeMs = 0.01f)
{
    if (session.openCommunication() == CommunicationPort::None)
        return false;
    session.updateList();
    DeviceIdentity identity;
    if (!session.activate(0, identity))
        return false;
    const DeviceInformation information = session.readDeviceInformation();
    double minimum = 0, maximum = 0;
    if (!information.pixelCountRead || !session.readWavelengths(minimum, maximum))
        return false;
    return session.prepareMeasurement(fastestSettings(session.device().PixelCount, integrationTimeMs)) == 0;
}
