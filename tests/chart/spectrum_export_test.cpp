// The spectrum as text: exact CSV and clipboard text for a small spectrum, whatever the locale,
// and the chart's exports through the file chooser, the clipboard and a failing disk.
#include "chart_widget.h"
#include "file_dialog.h"
#include "spectrum_export.h"
#include "window_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Three pixels from pixel 120 on; the last two saturated.
struct SmallSpectrum {
    std::vector<double> x{512.25, 512.5, 512.8125};
    std::vector<double> y{1203.5, 16383, 16383};
    std::vector<uint8_t> saturated{0, 1, 1};

    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size(), 120}; }
};

const SpectrumInfo info{QStringLiteral("SN0042"), QStringLiteral("HAM S11639"),
                        QStringLiteral("12.5 ms"), QStringLiteral("734100 x 10 us")};

const QString expectedCsv = QStringLiteral(
    "# serial number: SN0042\n"
    "# detector: HAM S11639\n"
    "# integration time: 12.5 ms\n"
    "# time stamp: 734100 x 10 us\n"
    "pixel,wavelength_nm,counts,saturated\n"
    "120,512.25,1203.5,0\n"
    "121,512.5,16383,1\n"
    "122,512.8125,16383,1\n");

const QString expectedTabText = QStringLiteral(
    "pixel\twavelength_nm\tcounts\tsaturated\n"
    "120\t512.25\t1203.5\t0\n"
    "121\t512.5\t16383\t1\n"
    "122\t512.8125\t16383\t1\n");

// Restores the default locale the tests run under.
class LocaleTest : public ::testing::TestWithParam<QLocale::Language> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(GetParam())); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_P(LocaleTest, TextIsExactWithAPointAsDecimalSeparator)
{
    const SmallSpectrum s;
    EXPECT_EQ(spectrumCsv(s.view(), info), expectedCsv);
    EXPECT_EQ(spectrumTabText(s.view()), expectedTabText);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleTest, ::testing::Values(QLocale::English, QLocale::German));

TEST(SpectrumExport, RoundTripsEveryDigitAndKeepsCommentsOnOneLine)
{
    const double x[] = {0.1 + 0.2};
    const double y[] = {-1e-7};
    const SpectrumInfo broken{QStringLiteral("A\nB"), {}, {}, {}};
    const QString csv = spectrumCsv({x, y, nullptr, 1}, broken);
    EXPECT_TRUE(csv.startsWith(QStringLiteral("# serial number: A B\n# detector: \n")));
    EXPECT_TRUE(csv.endsWith(QStringLiteral("\n0,0.30000000000000004,-1e-07,0\n")));
}

// The chart with the small spectrum, saving to a temporary folder through a chooser that answers
// with the name given.
class ChartExportTest : public ::testing::Test {
protected:
    ChartExportTest()
    {
        chart.resize(320, 220);
        chart.series()->setView(spectrum.view());
        chart.setSpectrumInfo(info);
        m_previous = setSaveFileChooser([this](QWidget *, const QString &, const QString &, const QString &) {
            ++asked;
            return answer;
        });
    }
    ~ChartExportTest() override { setSaveFileChooser(std::move(m_previous)); }

    void trigger(const char *action) { control<QAction>(&chart, action)->trigger(); }

    SmallSpectrum spectrum;
    ChartWidget chart;
    QTemporaryDir folder;
    QString answer;
    int asked = 0;
    MessageCapture messages;

private:
    SaveFileChooser m_previous;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ChartExportTest, CopyPutsTheTabSeparatedSpectrumOnTheClipboard)
{
    QGuiApplication::clipboard()->clear();
    trigger("actCopySpectrum");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expectedTabText);
}

TEST_F(ChartExportTest, SaveWritesTheCsvUnderACommaLocaleToo)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    answer = folder.filePath(QStringLiteral("lamp.csv"));
    trigger("actSaveCsv");
    QLocale::setDefault(saved);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(contents(answer), expectedCsv.toUtf8());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ChartExportTest, SavePictureWritesAPngOfTheChart)
{
    answer = folder.filePath(QStringLiteral("lamp.png"));
    trigger("actSavePng");
    const QImage picture(answer);
    EXPECT_EQ(picture.size(), chart.size() * chart.devicePixelRatio());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ChartExportTest, CancellingTheChooserSavesNothing)
{
    trigger("actSaveCsv");
    trigger("actSavePng");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ChartExportTest, AFailedSaveIsToldAndLeavesNoFile)
{
    // A folder that is not there, and a name that is taken by a folder.
    const QString missing = folder.filePath(QStringLiteral("gone/lamp.csv"));
    const QString taken = folder.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken")));
    for (const QString &path : {missing, taken}) {
        for (const char *action : {"actSaveCsv", "actSavePng"}) {
            messages.texts.clear();
            answer = path;
            trigger(action);
            ASSERT_EQ(messages.texts.size(), 1) << action;
            EXPECT_TRUE(messages.texts.front().startsWith(QStringLiteral("Could not save the ")))
                << messages.texts.front().toStdString();
            EXPECT_TRUE(messages.texts.front().contains(QDir::toNativeSeparators(path)));
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("taken")});
    EXPECT_TRUE(QDir(taken).isEmpty());
}

} // namespace
