// Recording runs of the device session on the simulated library: a counted run in the file bit for
// bit as fetched, and a recording followed by a reader in another process and then killed.
#include "session/device_session.h"
#include "session/measurement_run.h"
#include "mx7730_sim.h"
#include "recording_fixture.h"
#include "recording/run_recorder.h"
#include "simulated_run.h"

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

class SimulatedRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stateFolder.isValid());
        qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(stateFolder.path()));
        qputenv("MX7730_SIM_DEVICES", "REC3648:5:3648");
        qputenv("MX7730_SIM_PORT", "usb");
        qputenv("MX7730_SIM_SEED", "1");
        mx7730sim::reset();
    }
    void TearDown() override { mx7730sim::reset(); }

    QTemporaryDir stateFolder;
    QTemporaryDir recordings;
};

// Keeps a copy of every spectrum the session hands over and passes it on to the recorder.
class Tee : public SpectrumListener {
public:
    explicit Tee(SpectrumListener &next) : m_next(next) {}
    void spectrumFetched(const FetchedSpectrum &spectrum) override
    {
        fetched.add(std::vector<double>(spectrum.values, spectrum.values + spectrum.count), spectrum.timeStamp,
                    spectrum.sequence);
        // The library's flags, not the fixture's made-up ones.
        std::copy(spectrum.saturated, spectrum.saturated + spectrum.count, fetched.flags.end() - std::ptrdiff_t(spectrum.count));
        m_next.spectrumFetched(spectrum);
    }
    SpectrumRows fetched;

private:
    SpectrumListener &m_next;
};

TEST_F(SimulatedRecording, CountedRunIsInTheFileAsFetched)
{
    DeviceSession session;
    ASSERT_TRUE(prepareSimulatedRun(session, 5.0f));
    const QString path = recordings.filePath(QStringLiteral("counted.h5"));
    RunRecorder recorder;
    QString error;
    const RecordingHeader header = recordingHeaderOf(session);
    ASSERT_TRUE(recorder.start(path, header, RecordingWriter::Existing::Refuse, error)) << error.toStdString();
    Tee tee(recorder);
    MeasurementRun run(session);
    SpectrumRegistration teeListens = run.listen(tee);
    constexpr int16_t Count = 300;
    ASSERT_EQ(run.start(Count), 0);
    ASSERT_TRUE(deliverUntil([&] { return !run.running(); }));
    EXPECT_EQ(run.outcome()->end, MeasurementRun::End::Done);
    teeListens.reset();
    ASSERT_TRUE(recorder.finish(error)) << error.toStdString();
    EXPECT_EQ(recorder.figures().notStored, 0u);

    // Whatever the library delivered: without a gap, rising in time, as fetched.
    const SpectrumRows &fetched = tee.fetched;
    ASSERT_EQ(fetched.rows(), std::size_t(Count));
    for (std::size_t r = 0; r < fetched.rows(); ++r) {
        EXPECT_EQ(fetched.sequence[r], r + 1);
        if (r > 0) {
            EXPECT_GT(fetched.timeStamps[r] - fetched.timeStamps[r - 1], 0u);
        }
    }
    expectRecorded(path, fetched);

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_TRUE(reader.countsAreWhole());
    const std::vector<double> &lambda = session.device().Wavelengths;   // from MXS_GetLambda
    ASSERT_EQ(reader.header().wavelengths.size(), lambda.size());
    EXPECT_TRUE(sameBits(reader.header().wavelengths.data(), lambda.data(), lambda.size()));
    EXPECT_EQ(reader.header().serialNumber, QStringLiteral("REC3648"));
    EXPECT_EQ(reader.header().detectorName, QStringLiteral("TCD1304"));
    EXPECT_EQ(reader.header().pixelCount, 3648);
    EXPECT_EQ(0, std::memcmp(&reader.header().settings, session.acceptedSettings(), sizeof(MeasurementSettings)));
    EXPECT_EQ(reader.header().parameterRecord, session.deviceInformation().parameterRecord);
    EXPECT_FALSE(reader.header().parameterRecord.empty());
}

// A recording child on the same board writes an endless run; this process follows the file as it
// grows, then the child is killed.
TEST_F(SimulatedRecording, ReaderFollowsAGrowingFileAndAKillKeepsIt)
{
    const QString path = recordings.filePath(QStringLiteral("killed.h5"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(RECORDING_CHILD), {path});
    ASSERT_TRUE(child.waitForReadyRead(60000)) << "the child did not start recording";
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("recording"));

    RecordingReader reader;
    ASSERT_TRUE(deliverUntil([&] { return reader.open(path) && reader.spectrumCount() > 0; }))
        << reader.error().toStdString();
    uint64_t seen = reader.spectrumCount();
    int grown = 0;
    while (grown < 3) {   // the file grows while it is open here
        ASSERT_TRUE(deliverUntil([&] { return reader.refresh() && reader.spectrumCount() > seen; }));
        seen = reader.spectrumCount();
        ++grown;
    }
    RecordedSpectrum before;
    ASSERT_TRUE(reader.read(seen - 1, before)) << reader.error().toStdString();
    reader.close();

    child.kill();   // SIGKILL: no closing step runs
    ASSERT_TRUE(child.waitForFinished(60000));

    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    ASSERT_GE(reader.spectrumCount(), seen);
    EXPECT_TRUE(reader.endTime().isEmpty());
    RecordedSpectrum after;
    ASSERT_TRUE(reader.read(seen - 1, after));
    EXPECT_TRUE(sameBits(after.counts.data(), before.counts.data(), before.counts.size()));
    EXPECT_EQ(after.saturated, before.saturated);
    EXPECT_EQ(after.sequence, before.sequence);
    std::vector<uint32_t> stamps, numbers;
    ASSERT_TRUE(reader.readTimeline(stamps, numbers));
    for (std::size_t r = 1; r < numbers.size(); ++r) {
        EXPECT_GT(numbers[r], numbers[r - 1]);
        EXPECT_GT(stamps[r] - stamps[r - 1], 0u);
    }
    EXPECT_EQ(numbers.front(), 1u);
}

}  // namespace
