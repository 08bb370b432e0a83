// The spectrum as text: exact CSV and clipboard text for a small spectrum, whatever the locale,
// and the chart's exports through the file chooser, the clipboard and a failing disk.
#include "chart_widget.h"
#include "file_dialog.h"
#include "picture_size.h"
#include "spectrum/spectrum_export.h"
#include "window_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Three pixels from pixel 120 on; the last two saturated.
struct SmallSpectrum {
    // Sums of powers of two, which a double holds exactly, so the four decimals expected below
    // involve no rounding.
    std::vector<double> x{512.25, 512.5, 512.8125};
    std::vector<double> y{1203.5, 16383, 16383};
    std::vector<uint8_t> saturated{0, 1, 1};

    // Hands out pointers into the vectors, so the spectrum must outlive the view and keep its
    // size. The last value numbers the first pixel: the rows come out as 120, 121 and 122.
    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size(), 120}; }
};

SpectrumInfo smallInfo()
{
    SpectrumInfo info{QStringLiteral("SN0042"), QStringLiteral("HAM S11639"), QStringLiteral("12.5 ms"),
                      QStringLiteral("734100 x 10 us")};
    // A fixed offset of 3600 seconds, not local time, so the text ends in +01:00 on a machine in
    // any time zone.
    info.fetched = QDateTime(QDate(2026, 12, 15), QTime(14, 30, 12), Qt::OffsetFromUTC, 3600);
    info.averages = QStringLiteral("10");
    info.darkCorrection = QStringLiteral("on");
    info.smoothing = QStringLiteral("2 pixels, model 0");
    info.programVersion = QStringLiteral("1.4.0");
    return info;
}
const SpectrumInfo info = smallInfo();

const QString expectedCsv = QStringLiteral(
    "# serial number: SN0042\n"
    "# detector: HAM S11639\n"
    "# integration time: 12.5 ms\n"
    "# time stamp: 734100 x 10 us\n"
    "# date and time: 2026-12-15T14:30:12+01:00\n"
    "# averages: 10\n"
    "# dark correction: on\n"
    "# smoothing: 2 pixels, model 0\n"
    "# program version: 1.4.0\n"
    "pixel,wavelength_nm,counts,saturated\n"
    "120,512.2500,1203.5,0\n"
    "121,512.5000,16383,1\n"
    "122,512.8125,16383,1\n");

// The same rows as in the CSV with tabs between the fields, and without the comment lines:
// spectrumTabText is not given the info.
const QString expectedTabText = QStringLiteral(
    "pixel\twavelength_nm\tcounts\tsaturated\n"
    "120\t512.2500\t1203.5\t0\n"
    "121\t512.5000\t16383\t1\n"
    "122\t512.8125\t16383\t1\n");

// Restores the default locale the tests run under.
class LocaleTest : public ::testing::TestWithParam<QLocale::Language> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(GetParam())); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    // A default-constructed QLocale is a copy of the current default. The fixture is constructed
    // before SetUp runs, so this holds the locale from before the change.
    QLocale m_saved;
};

TEST_P(LocaleTest, TextIsExactWithAPointAsDecimalSeparator)
{
    const SmallSpectrum s;
    EXPECT_EQ(spectrumCsv(s.view(), info), expectedCsv);
    EXPECT_EQ(spectrumTabText(s.view()), expectedTabText);
}

// German writes a decimal comma, which would split a CSV field in two if the export followed the
// locale.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleTest, ::testing::Values(QLocale::English, QLocale::German));

TEST(SpectrumExport, WavelengthsToATenThousandthCountsEveryDigitCommentsOnOneLine)
{
    // Values at the edge of the rounding: 799.99995 carries over to 800.0000, and -0.00004 rounds
    // to zero but keeps its sign.
    const double x[] = {0.1 + 0.2, 1234.56789, 799.99995, -0.00004};
    // Counts must read back as the same double, hence the seventeen digits expected for 0.1 + 0.2
    // and the exponent for -1e-7.
    const double y[] = {-1e-7, 0.1 + 0.2, 3, 4};
    // A line break inside a value would end the comment line early and leave the rest looking like
    // data; a space is expected in its place.
    const SpectrumInfo broken{QStringLiteral("A\nB"), {}, {}, {}};
    // No saturation flags and no first pixel given: the last column is then 0 in each row and the
    // pixels count from 0.
    const QString csv = spectrumCsv({x, y, nullptr, 4}, broken);
    EXPECT_TRUE(csv.startsWith(QStringLiteral("# serial number: A B\n# detector: \n")));
    EXPECT_TRUE(csv.contains(QStringLiteral("\n# date and time: \n")));   // no time known
    EXPECT_TRUE(csv.endsWith(QStringLiteral("\n0,0.3000,-1e-07,0\n1,1234.5679,0.30000000000000004,0\n"
                                            "2,800.0000,3,0\n3,-0.0000,4,0\n")))
        << csv.toStdString();
}

TEST(SpectrumExport, SuggestedNameIsTheSerialAndTheTimeWithNothingThatNamesAFolder)
{
    const QDateTime time(QDate(2026, 12, 15), QTime(14, 30, 12));
    // Separators and other awkward characters each become one underscore, so "A B\C:*" gives
    // "A_B_C__". Dots may stay within a longer name, but an empty serial or a bare ".." falls back
    // to "spectrum".
    const struct {
        const char *serial;
        const char *name;
    } cases[] = {
        {"2301001U1", "2301001U1-20261215-143012.csv"},
        {"", "spectrum-20261215-143012.csv"},
        {"../../etc/x", ".._.._etc_x-20261215-143012.csv"},
        {"..", "spectrum-20261215-143012.csv"},
        {"A B\\C:*", "A_B_C__-20261215-143012.csv"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suggestedExportName(QString::fromLatin1(c.serial), time, QStringLiteral("csv")),
                  QString::fromLatin1(c.name));
    EXPECT_EQ(suggestedExportName(QStringLiteral("SN1"), time, QStringLiteral("png")), "SN1-20261215-143012.png");
}

// The chart with the small spectrum, saving to a temporary folder through a chooser that answers
// with the name given.
class ChartExportTest : public ::testing::Test {
protected:
    ChartExportTest()
    {
        // The remembered folder and size stay out of the user's settings and apart from tests
        // running at the same time.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder.path());
        chart.resize(320, 220);
        chart.series()->setView(spectrum.view());
        chart.setSpectrumInfo(info);
        m_previous = setSaveFileChooser([this](QWidget *, const QString &, const QString &suggested, const QString &) {
            ++asked;
            suggestions << suggested;
            return answer;
        });
        m_previousSize = setPictureSizeChooser([this](QWidget *, const QSize &suggested) {
            suggestedSizes << suggested;
            return pictureSize;
        });
        QObject::connect(&chart, &ChartWidget::exportSaved, [this](const QString &text) { saved << text; });
    }
    // The installed choosers capture this fixture, so they have to be replaced before its members
    // are destroyed.
    ~ChartExportTest() override
    {
        setSaveFileChooser(std::move(m_previous));
        setPictureSizeChooser(std::move(m_previousSize));
    }

    // The tests look at files and messages straight after this call, so they rely on the export
    // being finished when trigger returns.
    void trigger(const char *action) { control<QAction>(&chart, action)->trigger(); }

    // Declared before the chart and therefore destroyed after it, as the chart was given a view
    // into these vectors.
    SmallSpectrum spectrum;
    ChartWidget chart;
    QTemporaryDir folder;
    // Empty until a test sets it, which stands for a cancelled file dialog.
    QString answer;
    int asked = 0;
    QStringList suggestions;
    // Valid from the start, so that a picture export goes on to ask for a file unless a test
    // clears it.
    QSize pictureSize{640, 360};
    QList<QSize> suggestedSizes;
    QStringList saved;   // the status bar's texts
    MessageCapture messages;

private:
    QTemporaryDir m_settingsFolder;
    SaveFileChooser m_previous;
    PictureSizeChooser m_previousSize;
};

// A file that cannot be opened gives empty bytes, which differ from the non-empty text the callers
// expect, so a missing file shows up as a mismatch.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ChartExportTest, CopyPutsTheTabSeparatedSpectrumOnTheClipboard)
{
    // Text left by an earlier test must not satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    trigger("actCopySpectrum");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expectedTabText);
}

TEST_F(ChartExportTest, SaveWritesTheCsvUnderACommaLocaleToo)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    answer = folder.filePath(QStringLiteral("lamp.csv"));
    trigger("actSaveCsv");
    // Put back before the checks, so the comma locale covers the export alone.
    QLocale::setDefault(before);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(contents(answer), expectedCsv.toUtf8());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ChartExportTest, SavePictureWritesAPngAtTheChosenSize)
{
    answer = folder.filePath(QStringLiteral("lamp.png"));
    trigger("actSavePng");
    // With no size remembered yet, 1600 by 900 is suggested.
    EXPECT_EQ(suggestedSizes, QList<QSize>{QSize(1600, 900)});
    // Decoding the file again shows that it is a readable image and that its size is the chosen
    // one, not the 320 by 220 of the widget.
    EXPECT_EQ(QImage(answer).size(), QSize(640, 360));
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(saved, QStringList{"Picture saved to " + QDir::toNativeSeparators(answer)});

    // The size chosen is suggested next time.
    trigger("actSavePng");
    EXPECT_EQ(suggestedSizes.value(1), QSize(640, 360));
}

// The picture is the same whether the mouse is over the chart or not: no read-out in it.
TEST_F(ChartExportTest, ThePictureLeavesOutTheReadOut)
{
    const QImage before = chart.picture(QSize(400, 300));
    // Aims at the middle pixel of the small spectrum, a real data point, so that the move brings
    // up a read-out.
    const QPoint at = chart.mapToPosition(512.5, 16383).toPoint();
    QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    // Without a read-out on the chart, the equality below would prove nothing.
    ASSERT_FALSE(chart.readoutText().isEmpty());
    EXPECT_EQ(chart.picture(QSize(400, 300)), before);
    // Drawing at another size must not resize the widget itself.
    EXPECT_EQ(chart.size(), QSize(320, 220));
}

TEST_F(ChartExportTest, TheNameGetsItsExtensionAndTheFolderIsRemembered)
{
    // An extension is added only where none was typed: "lamp" gets one, "lamp.txt" stays although
    // it is a CSV, and "lamp.PNG" does not become "lamp.PNG.png".
    const struct {
        const char *action;
        const char *typed;
        const char *written;
    } cases[] = {
        {"actSaveCsv", "lamp", "lamp.csv"},
        {"actSaveCsv", "lamp.txt", "lamp.txt"},
        {"actSavePng", "lamp", "lamp.png"},
        {"actSavePng", "lamp.PNG", "lamp.PNG"},
    };
    for (const auto &c : cases) {
        answer = folder.filePath(QString::fromLatin1(c.typed));
        trigger(c.action);
        EXPECT_TRUE(QFile::exists(folder.filePath(QString::fromLatin1(c.written)))) << c.action << " " << c.typed;
    }
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("lamp.csv"))), expectedCsv.toUtf8());
    // One file for each case; a further name such as "lamp.txt.csv" would raise the count.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    // The first dialog suggests the serial number and the spectrum's time; later ones the folder
    // saved to last.
    EXPECT_EQ(suggestions.value(0), QStringLiteral("SN0042-20261215-143012.csv"));
    // Index 2 is the first picture, after two CSV saves: the folder carries over from one kind of
    // export to the other.
    EXPECT_EQ(suggestions.value(2), QDir(folder.path()).filePath(QStringLiteral("SN0042-20261215-143012.png")));
    EXPECT_EQ(saved.value(0), "Spectrum saved to " + QDir::toNativeSeparators(folder.filePath("lamp.csv")));
}

TEST_F(ChartExportTest, CancellingTheChooserSavesNothing)
{
    trigger("actSaveCsv");
    trigger("actSavePng");
    EXPECT_EQ(asked, 2);
    // The size is asked for before the file, so an invalid size ends the export early and the
    // count of file dialogs stays at 2.
    pictureSize = QSize();   // the size cancelled: no file asked for
    trigger("actSavePng");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(ChartExportTest, AFailedSaveIsToldAndLeavesNoFile)
{
    // A folder that is not there, and a name that is taken by a folder.
    const QString missing = folder.filePath(QStringLiteral("gone/lamp.csv"));
    const QString taken = folder.filePath(QStringLiteral("taken.csv"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.csv")));
    for (const QString &path : {missing, taken}) {
        for (const char *action : {"actSaveCsv", "actSavePng"}) {
            // Cleared for each attempt, so that the size of 1 below counts this attempt's message
            // alone.
            messages.texts.clear();
            answer = path;
            trigger(action);
            ASSERT_EQ(messages.texts.size(), 1) << action;
            EXPECT_TRUE(messages.texts.front().startsWith(QStringLiteral("Could not save the ")))
                << messages.texts.front().toStdString();
            EXPECT_TRUE(messages.texts.front().contains(QDir::toNativeSeparators(path)));
        }
    }
    // Hidden entries are listed too, so that a temporary file left behind by a failed save would
    // be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("taken.csv")});
    EXPECT_TRUE(QDir(taken).isEmpty());
    EXPECT_TRUE(saved.isEmpty());
}

} // namespace
