// mx7730-cli calibrate as a process on the simulated board, whose lamp has its mercury and argon
// lines at their true wavelengths whatever the record says: a record whose polynomial is off is
// calibrated and written, after which the lines' centroids on the axis the library gives lie on
// their tabulated wavelengths. Too few lines in view refuse the orders they cannot support.
#include "cli_process.h"
#include "qstring_printer.h"

#include "mx7730.h"
#include "spectrum/peak_measure.h"
#include "spectrum/series_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Pixel, wavelength and counts of the first spectrum of a measure CSV file.
struct Csv {
    std::vector<double> wavelengths, counts;
    std::vector<uint8_t> saturated;
};

Csv readCsv(const QString &path)
{
    Csv csv;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> cells = line.split(',');
        if (line.startsWith('#') || cells.size() != 4 || line.startsWith("pixel"))
            continue;
        csv.wavelengths.push_back(cells[1].toDouble());
        csv.counts.push_back(cells[2].toDouble());
        csv.saturated.push_back(uint8_t(cells[3].toInt()));
    }
    return csv;
}

QJsonObject jsonOf(const CliResult &result)
{
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

class Calibrate : public CliProcessTest {
protected:
    Calibrate()
    {
        // Backups of the record and the known-line list stay in this test's folder.
        extraEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), stateFolder.filePath(QStringLiteral("data")));
        extraEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), stateFolder.filePath(QStringLiteral("config")));
    }

    // The record's polynomial replaced by `polynomial` (dumped, patched, loaded back).
    void storePolynomial(const char *serial, const std::vector<float> &polynomial)
    {
        const QString file = stateFolder.filePath(QStringLiteral("record.bin"));
        ASSERT_EQ(run({"eeprom", serial, "dump", file}).status, 0);
        QFile record(file);
        ASSERT_TRUE(record.open(QIODevice::ReadWrite));
        QByteArray bytes = record.readAll();
        std::memcpy(bytes.data() + offsetof(DeviceParameters, Detector.WaveLengthCalibration), polynomial.data(),
                    polynomial.size() * sizeof(float));
        record.seek(0);
        record.write(bytes);
        record.close();
        const CliResult loaded = run({"eeprom", serial, "load", file});
        ASSERT_EQ(loaded.status, 0) << loaded.err.toStdString();
    }

    // The record's polynomial, from the bytes of a dump.
    std::vector<double> storedPolynomial(const char *serial)
    {
        const QString file = stateFolder.filePath(QStringLiteral("record.bin"));
        EXPECT_EQ(run({"eeprom", serial, "dump", file}).status, 0);
        QFile record(file);
        EXPECT_TRUE(record.open(QIODevice::ReadOnly));
        const QByteArray bytes = record.readAll();
        float stored[5] = {};
        if (std::size_t(bytes.size()) >= sizeof(DeviceParameters))
            std::memcpy(stored, bytes.constData() + offsetof(DeviceParameters, Detector.WaveLengthCalibration), sizeof stored);
        return std::vector<double>(std::begin(stored), std::end(stored));
    }

    // The centroid (nm) of the line nearest `nm`, measured as the chart's read-out measures it,
    // on the wavelengths the library gives for each pixel.
    double centroidNear(const Csv &csv, double nm)
    {
        std::size_t nearest = 0;
        for (std::size_t i = 0; i < csv.wavelengths.size(); ++i)
            if (std::abs(csv.wavelengths[i] - nm) < std::abs(csv.wavelengths[nearest] - nm))
                nearest = i;
        const SeriesView view{csv.wavelengths.data(), csv.counts.data(), csv.saturated.data(), csv.counts.size()};
        const PeakMeasurement line = measurePeak(view, nearest > 3 ? nearest - 3 : 0, nearest + 3);
        EXPECT_TRUE(line.found) << nm;
        EXPECT_FALSE(line.saturated) << nm;
        return line.centroid;
    }
};

TEST_F(Calibrate, PolynomialOffByShiftAndStretchIsCorrectedAndWritten)
{
    // Shifted by 1.5 nm and stretched by 0.3 %.
    const std::vector<double> factory = storedPolynomial(Serial2048);
    ASSERT_EQ(factory.size(), 5u);
    std::vector<float> off;
    for (const double c : factory)
        off.push_back(float(c * 1.003));
    off[0] = float(factory[0] * 1.003 + 1.5);
    storePolynomial(Serial2048, off);

    // 10 ms: the strong lines stay below the converter's limit.
    const CliResult calibrated = run({"calibrate", Serial2048, "--integration-time", "10", "--order", "2", "--write", "--json"});
    ASSERT_EQ(calibrated.status, 0) << calibrated.err.toStdString();
    const QJsonObject report = jsonOf(calibrated);
    EXPECT_LT(report.value(QStringLiteral("rms")).toDouble(), 0.05);
    EXPECT_GE(report.value(QStringLiteral("lines")).toArray().size(), 20);
    EXPECT_TRUE(report.value(QStringLiteral("written")).toBool());
    EXPECT_TRUE(QFile::exists(report.value(QStringLiteral("backup")).toString()));
    const QJsonArray after = report.value(QStringLiteral("after")).toArray();
    const std::vector<double> stored = storedPolynomial(Serial2048);
    ASSERT_EQ(after.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored[std::size_t(i)], after[i].toDouble()) << "coefficient " << i;

    const QString spectrum = stateFolder.filePath(QStringLiteral("lamp.csv"));
    ASSERT_EQ(run({"measure", Serial2048, "--integration-time", "10", "-o", spectrum}).status, 0);
    const Csv csv = readCsv(spectrum);
    ASSERT_EQ(csv.wavelengths.size(), 2048u);
    for (const double nm : {404.656, 435.833, 546.074, 763.511})
        EXPECT_NEAR(centroidNear(csv, nm), nm, 0.05);

    // Before the calibration the same lines were well off.
    storePolynomial(Serial2048, off);
    ASSERT_EQ(run({"measure", Serial2048, "--integration-time", "10", "-o", spectrum}).status, 0);
    EXPECT_GT(std::abs(centroidNear(readCsv(spectrum), 546.074 * 1.003 + 1.5) - 546.074), 1.0);
}

TEST_F(Calibrate, OrdersBeyondTheLinesInViewAreRefused)
{
    // Pixels 430 to 800 of the 2048-pixel device: 404.66, 435.83 and 546.07 nm only.
    const auto calibrate = [&](const char *order) {
        return run({"calibrate", Serial2048, "--integration-time", "10", "--start-pixel", "430", "--stop-pixel", "800",
                    "--order", order, "--json"});
    };
    const CliResult quadratic = calibrate("2");
    EXPECT_EQ(quadratic.status, 0) << quadratic.err.toStdString();
    EXPECT_EQ(jsonOf(quadratic).value(QStringLiteral("lines")).toArray().size(), 3);
    EXPECT_FALSE(jsonOf(quadratic).value(QStringLiteral("written")).toBool());
    for (const char *order : {"3", "4"}) {
        const CliResult refused = calibrate(order);
        EXPECT_EQ(refused.status, 5);
        const QString message = QStringLiteral("Order %1 needs at least %2 matched lines; 3 matched")
                                    .arg(QLatin1String(order))
                                    .arg(QString::number(QByteArray(order).toInt() + 1));
        EXPECT_EQ(refused.err, QStringLiteral("mx7730-cli: ") + message + QLatin1Char('\n'));
        EXPECT_EQ(jsonOf(refused).value(QStringLiteral("error")).toString(), message);
        EXPECT_EQ(jsonOf(refused).value(QStringLiteral("highestSupportedOrder")).toInt(), 2);
    }
}

TEST_F(Calibrate, BadOptionsAndListsAreRefusedBeforeTheDevice)
{
    const CliResult order = run({"calibrate", Serial2048, "--order", "5"});
    EXPECT_EQ(order.status, 2);
    EXPECT_EQ(order.err, QStringLiteral("mx7730-cli: --order: '5' is not a number from 1 to 4\n"));

    const CliResult missing = run({"calibrate", Serial2048, "--lines", stateFolder.filePath(QStringLiteral("none.json"))});
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(missing.err.contains(QLatin1String("no such file"))) << missing.err.toStdString();

    const QString bad = stateFolder.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"knownLines": [{"wavelength": 5}]})");
    file.close();
    const CliResult refused = run({"calibrate", Serial2048, "--lines", bad});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, QStringLiteral("mx7730-cli: %1: 5 is not a wavelength from 100 to 20000 nm\n").arg(bad));

    // A list of the operator's own is used: argon only, so no mercury line is matched.
    QFile argon(bad);
    ASSERT_TRUE(argon.open(QIODevice::WriteOnly));
    argon.write(R"({"knownLines": [{"wavelength": 696.543}, {"wavelength": 763.511}, {"wavelength": 811.531},
                                    {"wavelength": 912.297}]})");
    argon.close();
    const CliResult own = run({"calibrate", Serial2048, "--integration-time", "10", "--order", "1", "--lines", bad, "--json"});
    EXPECT_EQ(own.status, 0) << own.err.toStdString();
    EXPECT_EQ(jsonOf(own).value(QStringLiteral("lines")).toArray().size(), 4);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
