// Several devices of the simulated board at once in one process, each session on a thread of its
// own: each measures at its own rate, and a device removed mid-run ends only its own run.
#include "mx7730_sim.h"
#include "parameters/measurement_settings.h"
#include "session/library_use.h"
#include "session/measurement_run.h"
#include "session/session_thread.h"
#include "text/number_format.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts the spectra a run hands on, and checks each was fetched for this device.
class SpectrumTally : public SpectrumListener {
public:
    explicit SpectrumTally(std::size_t pixels) : m_pixels(pixels) {}
    void spectrumFetched(const FetchedSpectrum &spectrum) override
    {
        if (spectrum.count != m_pixels || spectrum.hostTime < m_lastHostTime)
            ++wrong;
        m_lastHostTime = spectrum.hostTime;
        ++spectra;
    }
    std::atomic<int> spectra{0};
    std::atomic<int> wrong{0};

private:
    std::size_t m_pixels;
    int64_t m_lastHostTime = 0;
};

struct DeviceRun {
    QString serial;
    std::size_t pixels;
    std::unique_ptr<SessionThread> thread;
    std::unique_ptr<SpectrumTally> tally;
    MeasurementRun::Outcome outcome;
    MeasurementRun::Counts counts;
};

// Activates `serial` on the session and prepares it for the whole detector at `integrationMs`.
bool openDevice(DeviceSession &session, const QString &serial, const QString &integrationMs)
{
    if (!LibraryUse::join(session))
        return false;
    session.updateList();
    for (std::size_t row = 0; row < session.devices().size(); ++row) {
        const DeviceIdentity &entry = session.devices()[row];
        if (textOfField(entry.SerialNumber, sizeof entry.SerialNumber) != serial)
            continue;
        DeviceIdentity identity;
        if (!session.activate(int(row), identity) || !session.readDeviceInformation().pixelCountRead)
            return false;
        MeasurementFields fields;
        fields.texts = startingFieldTexts(session.device().PixelCount);
        fields.texts.integrationTime = integrationMs;
        return session.prepareMeasurement(measurementSettingsFromFields(fields)) == 0;
    }
    return false;
}

TEST(SeveralSessions, FourDevicesMeasureAtOnceAndARemovedOneEndsOnlyItsOwnRun)
{
    QTemporaryDir state;
    qputenv("MX7730_SIM_STATE_DIR", state.path().toLocal8Bit());
    qputenv("MX7730_SIM_DEVICES", "SIDE1:5:3648,SIDE2:10:2048,SIDE3:3:2048,SIDE4:1:256");
    qputenv("MX7730_SIM_TIME_SCALE", "0.05");
    qputenv("MX7730_SIM_SEED", "1");
    mx7730sim::reset();

    constexpr int16_t Measurements = 150;
    std::vector<DeviceRun> runs;
    for (const auto &[serial, pixels] : {std::pair{"SIDE1", 3648}, {"SIDE2", 2048}, {"SIDE3", 2048}, {"SIDE4", 256}}) {
        DeviceRun run{QString::fromLatin1(serial), std::size_t(pixels), std::make_unique<SessionThread>(), nullptr, {}, {}};
        run.tally = std::make_unique<SpectrumTally>(run.pixels);
        // Opened one after the other: the first device's session is the one told of removals.
        ASSERT_TRUE(run.thread->call([&](DeviceSession &session) { return openDevice(session, run.serial, QStringLiteral("100")); }))
            << serial;
        runs.push_back(std::move(run));
    }

    // Each run on its own thread, all at once; SIDE3 is unplugged once it has measured a little.
    std::vector<std::future<void>> done;
    for (DeviceRun &run : runs) {
        done.push_back(std::async(std::launch::async, [&run] {
            run.thread->call([&run](DeviceSession &session) {
                MeasurementRun measurement(session);
                SpectrumRegistration listening = measurement.listen(*run.tally);
                if (measurement.start(Measurements) == 0)
                    run.outcome = measurement.wait();
                run.counts = measurement.counts();
            });
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runs[2].tally->spectra < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(mx7730sim::detachDevice("SIDE3"));
    for (std::future<void> &run : done)
        run.get();

    using End = MeasurementRun::End;
    for (const DeviceRun &run : runs) {
        SCOPED_TRACE(run.serial.toStdString());
        EXPECT_EQ(run.tally->wrong, 0);
        if (run.serial == QLatin1String("SIDE3")) {
            EXPECT_TRUE(run.outcome.end == End::Failed || run.outcome.end == End::DeviceRemoved);
            EXPECT_LT(run.counts.fetched, uint64_t(Measurements));
        } else {
            EXPECT_EQ(int(run.outcome.end), int(End::Done));
            EXPECT_EQ(run.counts.fetched, uint64_t(Measurements));
            EXPECT_EQ(run.counts.missing, 0u);
        }
    }
    runs.clear();   // each session leaves the library on its own thread; the last one releases it
    mx7730sim::reset();
}

} // namespace
