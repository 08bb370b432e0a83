// Recording from the main window on the simulated library, and the recording window over the
// file: a counted run recorded whole and shown spectrum by spectrum, an existing file asked about,
// a file that cannot be made, a file followed while it grows, and files that are not recordings.
#include "chart_widget.h"
#include "live_spectrum_tools.h"
#include "file_dialog.h"
#include "main_window.h"
#include "session/message_window.h"
#include "mx7730_sim.h"
#include "qstring_printer.h"
#include "question_box.h"
#include "recording/recording_reader.h"
#include "recording_window.h"
#include "simulated_board.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Runs the main window on a simulated board, records runs to files in a temporary folder and
// checks them with RecordingReader and in the recording window. The fixture replaces the file
// choosers and the yes/no question by functions that return its answer and yes members, so a test
// sets these before it presses a button. Spectra pass from the simulated device through the
// session to the chart and the file, which finish at different moments; the tests therefore wait
// for Start, for the status panel or for an empty message queue before they compare. Derived and
// later tests add dark and reference spectra, paced playback, a growing file, a full disk and
// files that are refused.
class RecordingEndToEnd : public SimulatedBoardTest {
protected:
    RecordingEndToEnd() : SimulatedBoardTest("REC2048:10:2048", "3") {}

    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so the failure has to
        // be looked for here before going on without a board.
        ASSERT_FALSE(HasFatalFailure());
        // 1.0 is the device's own pace; the small factor keeps the runs short.
        ASSERT_TRUE(mx7730sim::setTimeScale(0.05));
        ASSERT_TRUE(folder.isValid());
        // Has to come before the window is made, since QSettings objects that already exist keep
        // their old path. It keeps the test out of the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        // The setter hands back the chooser it replaces, kept for TearDown. The function reads
        // answer when it is called, so a test can change the path between two clicks.
        m_save = setSaveFileChooser([this](QWidget *, const QString &, const QString &suggested, const QString &) {
            suggestions << suggested;
            return answer;
        });
        // Opening shares answer with saving: a path set for one is also what the other returns
        // next.
        m_open = setOpenFileChooser([this](QWidget *, const QString &, const QString &, const QString &) { return answer; });
        m_question = setQuestionAnswerer([this](const QString &text) {
            questions << text;
            return yes;
        });
        form = std::make_unique<MainWindow>();
        form->btnCommunication->click();
        form->sgShowList->setCurrentCell(0, 0);
        form->btnActivate->click();
        ASSERT_TRUE(form->btnStartMeasurement->isEnabled());
        // Pixels 100 to 1123, both included, make 1123 - 100 + 1 = 1024 points in a spectrum.
        form->edtStartPixel->setText("100");
        form->edtStopPixel->setText("1123");
        form->edtIntegrationTime->setText("2");
    }

    void TearDown() override
    {
        // The window goes first, while the functions it may call are still in place; these capture
        // the fixture and must not stay installed after it.
        form.reset();
        setQuestionAnswerer(std::move(m_question));
        setOpenFileChooser(std::move(m_open));
        setSaveFileChooser(std::move(m_save));
        SimulatedBoardTest::TearDown();
    }

    // A counted run with the record box ticked; true once Start is given back.
    bool recordCountedRun(const char *count)
    {
        control<QCheckBox>(form.get(), "chkRecordRun")->setChecked(true);
        form->edtNrOfScans->setText(count);
        form->btnStartMeasurement->click();
        // Start being enabled again does not say that the file is finished; callers that read the
        // file also wait for the panel's "Recorded:".
        return waitFor([&] { return form->btnStartMeasurement->isEnabled(); });
    }

    // Through the Tools group's button and the window's own, by their names.
    RecordingWindow *openRecordingWindow(const QString &path)
    {
        // The path stays in answer afterwards, so a later save in the same test has to set its
        // own.
        answer = path;
        control<QPushButton>(form.get(), "btnRecordings")->click();
        auto *window = control<RecordingWindow>(form.get(), "frmRecording");
        control<QPushButton>(window, "btnOpenRecording")->click();
        return window;
    }

    static QString infoValue(RecordingWindow *window, const QString &name)
    {
        for (int row = 0; row < window->twRecordingInfo->rowCount(); ++row)
            if (window->twRecordingInfo->item(row, 0)->text() == name)
                return window->twRecordingInfo->item(row, 1)->text();
        // A missing row gives a text that names it, so a failed comparison explains itself, and a
        // test can also check that a row is absent.
        return QStringLiteral("(no row %1)").arg(name);
    }

    // Declared before the window and so destroyed after it, which keeps the folders in place as
    // long as the window exists.
    QTemporaryDir folder;
    QTemporaryDir settingsFolder;
    std::unique_ptr<MainWindow> form;
    QString answer;
    // The default refuses to overwrite; a test that wants a file replaced sets this to true.
    bool yes = false;
    QStringList suggestions;
    QStringList questions;

private:
    SaveFileChooser m_save;
    OpenFileChooser m_open;
    QuestionAnswerer m_question;
};

TEST_F(RecordingEndToEnd, ACountedRunIsRecordedWholeAndOpensInTheRecordingWindow)
{
    form->show();
    processPostedEvents();
    // Taken once the window is shown and its events are handled, so that the later comparison is
    // with the settled width.
    const int width = form->width();
    answer = folder.filePath("run");   // the extension is added
    ASSERT_TRUE(recordCountedRun("40"));
    auto *panel = control<QLabel>(form.get(), "StatusBar1Panel3");
    ASSERT_TRUE(waitFor([&] { return panel->text().startsWith("Recorded: 40 spectra"); })) << panel->text();
    // The panel shows its whole text, and its tool tip too, without widening the window.
    QCoreApplication::processEvents();
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text())) << panel->text();
    EXPECT_TRUE(panel->toolTip().startsWith(panel->text())) << panel->toolTip();
    EXPECT_EQ(form->width(), width);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
    // The name suggested: serial number, date and time.
    ASSERT_EQ(suggestions.size(), 1);
    EXPECT_TRUE(QRegularExpression("^REC2048_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.h5$").match(suggestions[0]).hasMatch())
        << suggestions[0];
    const QString path = folder.filePath("run.h5");
    EXPECT_TRUE(form->StatusBar1Panel3->text().contains(QRegularExpression("\\d kB|\\d MB")));
    EXPECT_FALSE(form->StatusBar1Panel3->text().contains("not stored"));

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    // An end time is present once the recording has been closed; a file still being written has
    // none.
    EXPECT_FALSE(reader.endTime().isEmpty());
    ASSERT_EQ(reader.spectrumCount(), 40u);
    EXPECT_EQ(reader.header().firstPixel, 100);
    ASSERT_EQ(reader.pixels(), 1024u);
    // The last spectrum recorded is the one the main chart drew last.
    RecordedSpectrum last;
    // Rows count from 0, so 39 is the fortieth and last spectrum.
    ASSERT_TRUE(reader.read(39, last));
    ASSERT_EQ(form->Chart1->series()->count(), 1024);
    // Steps of 97 take 11 samples, points 0 to 970, spread over the 1024.
    for (qsizetype i = 0; i < 1024; i += 97)
        EXPECT_EQ(form->Chart1->series()->y(i), last.counts[std::size_t(i)]) << i;
    reader.close();

    // The next run asks again, in the folder of this one.
    RecordingWindow *window = openRecordingWindow(path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->spectrumCount(), 40u);
    EXPECT_EQ(control<QSlider>(window, "sldSpectrum")->maximum(), 39);
    // The chart found by its object name and the one in the member must be the same widget.
    EXPECT_EQ(control<ChartWidget>(window, "chartRecording"), window->chartRecording);
    EXPECT_EQ(window->lblSpectrum->text(), "Spectrum 1 of 40");
    EXPECT_EQ(window->chartRecording->series()->count(), 1024);
    // Point 0 is the first recorded pixel, 100, so its wavelength is the device's entry 100 and
    // not entry 0.
    EXPECT_DOUBLE_EQ(window->chartRecording->series()->x(0), form->session().device().Wavelengths[100]);
    EXPECT_EQ(infoValue(window, "Spectra"), "40");
    EXPECT_EQ(infoValue(window, "Numbers missing"), "0");
    EXPECT_EQ(infoValue(window, "Serial number"), "REC2048");
    // The settings under the main window's captions, in its units: delays and widths in ns.
    const std::pair<const char *, const char *> settings[] = {
        {"Start pixel", "100"}, {"Stop pixel", "1123"}, {"Integration time", "2.00 ms"},
        {"Integration Delay", "0 ns"}, {"Laser width", "10000 ns"}, {"Trigger mode", "Software"},
        {"Laser wavelength", "785.000 nm"},
    };
    for (const auto &[name, value] : settings)
        EXPECT_EQ(infoValue(window, name), value) << name;
    // infoValue answers "(no row ...)" for a name it does not find, which is the wanted result
    // here.
    EXPECT_TRUE(infoValue(window, "IntegrationTime").startsWith("(no row")) << "the record's names are not shown";

    // Stepping and the slider show the spectrum of that row.
    window->btnNextSpectrum->click();
    EXPECT_EQ(window->shownSpectrum(), 1u);
    // The slider counts from 0 and the label from 1: value 39 is "Spectrum 40 of 40".
    window->sldSpectrum->setValue(39);
    EXPECT_EQ(window->lblSpectrum->text(), "Spectrum 40 of 40");
    for (qsizetype i = 0; i < 1024; i += 97)
        EXPECT_EQ(window->chartRecording->series()->y(i), last.counts[std::size_t(i)]) << i;
    window->btnNextSpectrum->click();   // past the end: stays
    EXPECT_EQ(window->shownSpectrum(), 39u);

    // Playing from the start runs to the end of a closed recording and stops there.
    window->sldSpectrum->setValue(30);
    window->btnPlay->click();
    EXPECT_EQ(window->btnPlay->text(), "Pause");
    ASSERT_TRUE(waitFor([&] { return !window->btnPlay->isChecked(); }, 20000));
    EXPECT_EQ(window->shownSpectrum(), 39u);
    EXPECT_EQ(window->btnPlay->text(), "Play");

    // The chart's export writes the spectrum shown, with its time stamp.
    answer = folder.filePath("last.csv");
    window->btnSaveSpectrum->click();
    QFile csv(answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("# time stamp: %1 x 10 us\n").arg(last.timeStamp))) << text.left(400);
    EXPECT_TRUE(text.contains(QStringLiteral("\n100,"))) << "the first recorded pixel";
    // It names the recording and which of its spectra it is.
    EXPECT_TRUE(text.contains(QStringLiteral("# recording: %1\n").arg(QDir::toNativeSeparators(path)))) << text.left(600);
    // The place in the file and the device's number are separate things: the row is counted here
    // from 1, the number comes from the recorded sequence.
    EXPECT_TRUE(text.contains(QStringLiteral("# spectrum: 40 of 40 (number %1)\n").arg(last.sequence))) << text.left(600);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

// The main window's dark (shutter closed) and reference of the run's settings, taken through
// their buttons.
class CorrectedRecording : public RecordingEndToEnd {
protected:
    static constexpr uint8_t ShutterOutput = 9;   // the simulated board's

    void take(StoredKind kind)
    {
        // Output 1 closes the shutter for the dark and 0 opens it for the reference. It is set
        // before the button is pressed, so that the spectra taken already have the right light.
        ASSERT_EQ(form->session().setDigitalOutput(ShutterOutput, kind == StoredKind::Dark ? 1 : 0), 0);
        form->spnTakeSpectra->setValue(3);
        (kind == StoredKind::Dark ? form->btnTakeDark : form->btnTakeReference)->click();
        ASSERT_TRUE(waitFor([&] { return !form->spectrumTools().isTaking() && form->btnStartMeasurement->isEnabled(); }));
        // Waits until no message of this take is left, so that none is handled during the next
        // take or run.
        ASSERT_TRUE(waitFor([&] { return form->session().messageQueue().waiting() == 0; }));
    }

    // Copies what the chart has drawn, undefined points included, so that two charts can be
    // compared after one of them has been redrawn.
    static std::vector<double> values(const ChartWidget *chart)
    {
        std::vector<double> y;
        for (qsizetype i = 0; i < chart->series()->count(); ++i)
            y.push_back(chart->series()->y(i));
        return y;
    }

    static void selectMode(QComboBox *box, SpectrumMode mode)
    {
        // Looks for the mode stored with the row, so the order of the rows in the box does not
        // matter.
        box->setCurrentIndex(box->findData(int(mode)));
        ASSERT_EQ(box->currentData().toInt(), int(mode));
    }
};

TEST_F(CorrectedRecording, ARunWatchedInCountsKeepsItsDarkAndReferenceAndPlaysBackInEveryMode)
{
    take(StoredKind::Dark);
    take(StoredKind::Reference);
    // The run must be made in counts: the test shows that the dark and reference are recorded even
    // when the mode watched does not use them.
    ASSERT_EQ(form->spectrumTools().mode(), SpectrumMode::Counts);
    const QString path = folder.filePath("counts.h5");
    answer = path;
    ASSERT_TRUE(recordCountedRun("12"));
    ASSERT_TRUE(waitFor([&] { return form->StatusBar1Panel3->text().startsWith("Recorded: 12 spectra"); }));
    // Both the queue and the values waiting to be drawn must be empty, or Chart1 might still show
    // an earlier spectrum than the last one recorded.
    ASSERT_TRUE(waitFor([&] { return form->session().messageQueue().waiting() == 0 && !form->liveValuesWaiting(); }));
    const StoredSpectrum &dark = form->spectrumTools().stored(StoredKind::Dark);
    {
        RecordingReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        EXPECT_EQ(reader.header().dark.counts, dark.values);
        EXPECT_EQ(reader.header().reference.counts, form->spectrumTools().stored(StoredKind::Reference).values);
    }

    // The live spectrum in the main window's modes, beside the same spectrum played back.
    std::vector<std::vector<double>> live;
    for (SpectrumMode mode : SpectrumModes) {
        // This box is set by the mode's position in SpectrumModes, so live[m] belongs to
        // SpectrumModes[m] in the comparison below.
        form->cbSpectrumMode->setCurrentIndex(int(std::find(std::begin(SpectrumModes), std::end(SpectrumModes), mode)
                                                  - std::begin(SpectrumModes)));
        // No new run is made: changing the mode redraws the last spectrum, which keeps the results
        // comparable with one recorded row.
        live.push_back(values(form->Chart1));
    }

    // The window opens on the run just made, in the fullest mode its file allows.
    control<QPushButton>(form.get(), "btnRecordings")->click();
    auto *window = control<RecordingWindow>(form.get(), "frmRecording");
    // No file was chosen for this window, so the path shows that it took over the latest recording
    // by itself.
    ASSERT_EQ(window->path(), path);
    auto *modes = control<QComboBox>(window, "cboPlaybackMode");
    EXPECT_EQ(window->playbackMode(), SpectrumMode::Absorbance);
    // Row 11 is the last of the twelve, the same spectrum that the main chart holds.
    control<QSlider>(window, "sldSpectrum")->setValue(11);
    for (std::size_t m = 0; m < std::size(SpectrumModes); ++m) {
        selectMode(modes, SpectrumModes[m]);
        EXPECT_EQ(window->chartRecording->valueTitle(), spectrumModeText(SpectrumModes[m]));
        const std::vector<double> played = values(window->chartRecording);
        ASSERT_EQ(played.size(), live[m].size()) << m;
        std::size_t finite = 0;
        for (std::size_t i = 0; i < played.size(); ++i) {
            // Points without a defined value have to match as such, since a NaN does not compare
            // equal even to itself.
            ASSERT_EQ(std::isfinite(played[i]), std::isfinite(live[m][i])) << m << " " << i;
            if (std::isfinite(played[i])) {
                ++finite;
                ASSERT_DOUBLE_EQ(played[i], live[m][i]) << m << " " << i;
            }
        }
        // Guards against a comparison that passes because nearly nothing was defined: of 1024
        // points at least 513 must be finite.
        EXPECT_GT(finite, played.size() / 2) << m;
    }

    // An export of the absorbance says so.
    answer = folder.filePath("absorbance.csv");
    window->btnSaveSpectrum->click();
    QFile csv(answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains("# mode: Absorbance\n")) << text.left(600);
    // The third column is named after the mode, so the header has to change along with the values.
    EXPECT_TRUE(text.contains("pixel,wavelength_nm,absorbance,saturated\n")) << text.left(600);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

TEST_F(RecordingEndToEnd, ARunWithoutDarkOrReferencePlaysInCountsOnlyAtTheChosenPaceWithItsTimes)
{
    const QString path = folder.filePath("paced.h5");
    answer = path;
    ASSERT_TRUE(recordCountedRun("30"));
    ASSERT_TRUE(waitFor([&] { return form->StatusBar1Panel3->text().startsWith("Recorded: 30 spectra"); }));
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    std::vector<uint32_t> stamps, numbers;
    // Fetches the time stamps and numbers of the whole file, as the independent source for the
    // times the window shows.
    ASSERT_TRUE(reader.readTimeline(stamps, numbers));
    ASSERT_EQ(stamps.size(), 30u);

    control<QPushButton>(form.get(), "btnRecordings")->click();
    auto *window = control<RecordingWindow>(form.get(), "frmRecording");
    ASSERT_EQ(window->path(), path);
    // Only the counts: the other modes are offered greyed out, with why.
    auto *modes = control<QComboBox>(window, "cboPlaybackMode");
    // Whether a row is enabled and its tool tip belong to the item model, not to the combo box.
    auto *model = qobject_cast<QStandardItemModel *>(modes->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(window->playbackMode(), SpectrumMode::Counts);
    EXPECT_EQ(window->chartRecording->valueTitle(), "Counts");
    for (int row = 0; row < modes->count(); ++row) {
        const bool counts = SpectrumMode(modes->itemData(row).toInt()) == SpectrumMode::Counts;
        EXPECT_EQ(model->item(row)->isEnabled(), counts) << row;
        EXPECT_EQ(model->item(row)->toolTip().contains("no dark"), !counts) << row;
    }

    // Each spectrum's time from the first by the device's clock, and its number.
    auto *time = control<QLabel>(window, "lblSpectrumTime");
    // The first, one in between and the last of the 30 rows.
    for (int row : {0, 7, 29}) {
        window->sldSpectrum->setValue(row);
        // The difference is taken in 32 unsigned bits before it becomes a double, so it holds even
        // if the counter wraps: from 4294967290 to 10 is 16 ticks. A tick is 10 us, so 700 ticks
        // are shown as 0.007 s.
        const double seconds = double(stamps[std::size_t(row)] - stamps[0]) * 1e-5;
        EXPECT_EQ(time->text(), QStringLiteral("%1 s, number %2").arg(seconds, 0, 'f', 3).arg(numbers[std::size_t(row)]));
    }

    // The speeds from a quarter to eight times the recorded pace; at a quarter the recorded time
    // shown never runs ahead of a quarter of the time played.
    auto *speed = control<QComboBox>(window, "cboPlaySpeed");
    QStringList speeds;
    for (int row = 0; row < speed->count(); ++row)
        speeds << QString::number(speed->itemData(row).toDouble());
    EXPECT_EQ(speeds, QStringList({"0.25", "0.5", "1", "2", "4", "8"}));
    EXPECT_EQ(speed->currentData().toDouble(), 1.0);
    // Row 0 is the quarter speed; the spectrum is then set back to the first, where
    // spectrumSeconds starts from.
    speed->setCurrentIndex(0);
    window->sldSpectrum->setValue(0);
    QElapsedTimer played;
    // Started before the click, so the time measured is never shorter than the time played and the
    // limit below is not too strict.
    played.start();
    window->btnPlay->click();
    for (int look = 0; look < 10; ++look) {
        // The condition is never met, so this is a pause during which the playback can go on.
        waitFor([] { return false; }, 30);
        const double reached = window->spectrumSeconds(window->shownSpectrum());
        // After 300 ms at a quarter of the pace at most 0.075 s of the recording may have been
        // reached. The position is read before the clock, which can only widen the margin; 1e-9
        // allows for rounding.
        ASSERT_LE(reached, double(played.elapsed()) * 1e-3 * 0.25 + 1e-9) << look;
    }
    // Eight times as fast, from where it was, to the end.
    speed->setCurrentIndex(speed->count() - 1);
    ASSERT_TRUE(waitFor([&] { return !window->btnPlay->isChecked(); }, 20000));
    EXPECT_EQ(window->shownSpectrum(), 29u);
}

TEST_F(RecordingEndToEnd, AnExistingFileIsAskedAboutAndKeptOnNo)
{
    const QString path = folder.filePath("kept.h5");
    {
        // The block closes the file, so its text is on disk before the window looks at it.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier work");
    }
    answer = path;
    yes = false;
    form->chkRecordRun->setChecked(true);
    form->edtNrOfScans->setText("5");
    form->btnStartMeasurement->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QDir::toNativeSeparators(path))) << questions[0];
    // No: nothing started, nothing written, Start can be pressed again.
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    // No scan was counted, which shows that the refusal came before the run and not after it.
    EXPECT_EQ(form->session().run().ScanCount, 0u);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier work");
    kept.close();

    // The same path again, now with a yes: the text file is replaced by a recording of five
    // spectra.
    yes = true;
    ASSERT_TRUE(recordCountedRun("5"));
    ASSERT_TRUE(waitFor([&] { return form->StatusBar1Panel3->text().startsWith("Recorded: 5 spectra"); }))
        << form->StatusBar1Panel3->text();
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_EQ(reader.spectrumCount(), 5u);
}

TEST_F(RecordingEndToEnd, AFileThatCannotBeMadeStartsNoRunAndSaysWhy)
{
    // The folder "missing" does not exist, so no file can be made in it.
    answer = folder.filePath("missing/run.h5");
    form->chkRecordRun->setChecked(true);
    form->edtNrOfScans->setText("5");
    form->btnStartMeasurement->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("cannot be created")) << messages.texts[0];
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(form->session().run().ScanCount, 0u);

    // A cancelled choice starts nothing either, and says nothing.
    answer.clear();
    form->btnStartMeasurement->click();
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(form->session().run().ScanCount, 0u);
}

TEST_F(RecordingEndToEnd, TheRecordingWindowFollowsARunWhileItIsRecorded)
{
    const QString path = folder.filePath("growing.h5");
    answer = path;
    form->chkRecordRun->setChecked(true);
    // -1 runs without an end, until Stop is pressed, so the file keeps growing while it is
    // watched.
    form->edtNrOfScans->setText("-1");
    form->btnStartMeasurement->click();
    DeviceSession &session = form->session();
    ASSERT_TRUE(waitFor([&] { return form->StatusBar1Panel3->text().startsWith("Recording: "); }));
    // Once the writer has flushed some spectra.
    ASSERT_TRUE(waitFor([&] { return session.run().ScanCount >= 30; }));
    QString probeState;
    ASSERT_TRUE(waitFor([&] {
        // Each try opens the file afresh and closes it again. The state of the last try is kept,
        // so that a timeout reports either the reader's error or the count reached.
        RecordingReader probe;
        const bool opened = probe.open(path);
        probeState = opened ? QString::number(probe.spectrumCount()) : probe.error();
        return opened && probe.spectrumCount() >= 5;
    })) << probeState.toStdString();

    RecordingWindow *window = openRecordingWindow(path);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
    const uint64_t first = window->spectrumCount();
    EXPECT_GE(first, 5u);
    // The writer has not closed the file yet, so no end time is recorded.
    EXPECT_EQ(infoValue(window, "End time").left(4), "none");
    ASSERT_TRUE(waitFor([&] {
        // Asks for the new spectra directly on every try, so the test does not depend on when the
        // window looks by itself.
        window->followRecording();
        return window->spectrumCount() > first;
    }));

    form->btnStopMeasurement->click();
    ASSERT_TRUE(waitFor([&] { return form->StatusBar1Panel3->text().startsWith("Recorded: "); }));
    // One more look after the file is finished picks up what was written since the last one, so
    // the two counts can be compared exactly.
    window->followRecording();
    EXPECT_EQ(QString::number(window->spectrumCount()),
              form->StatusBar1Panel3->text().section(' ', 1, 1)) << form->StatusBar1Panel3->text();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

// The process may write no file beyond `bytes` while it lives: a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // SIGXFSZ ends the process by default. When it is ignored, a write beyond the limit fails
        // with an error instead, as it would on a full disk.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        // Only the soft limit is lowered. The hard limit stays, since a process without privileges
        // could not raise it again afterwards.
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handling is put back; the other way round, a write
        // in between could still end the process.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    // Tells whether the limit was accepted; without it the run would record on with no end and the
    // test would wait for a message in vain.
    bool set() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

TEST_F(RecordingEndToEnd, AFullDiskStopsTheRecordingWithAMessageWhileTheRunGoesOn)
{
    // Spectra at the device's pace, so that the file is flushed before it is full.
    ASSERT_TRUE(mx7730sim::setTimeScale(1.0));
    const QString path = folder.filePath("full.h5");
    answer = path;
    DeviceSession &session = form->session();
    {
        // Holds for the whole process and ends with this block, so the wait for the message has to
        // stay inside it.
        FileSizeLimit limit(4u << 20);   // some 1300 spectra of this range, 3 kB each
        ASSERT_TRUE(limit.set());
        form->chkRecordRun->setChecked(true);
        form->edtNrOfScans->setText("-1");
        form->btnStartMeasurement->click();
        ASSERT_TRUE(waitFor([&] { return !messages.texts.isEmpty(); }));
    }
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("is the disk full?")) << messages.texts[0];
    EXPECT_TRUE(form->StatusBar1Panel3->text().contains("stopped")) << form->StatusBar1Panel3->text();
    // The run goes on.
    const uint32_t scans = session.run().ScanCount;
    // Twenty more scans after the message show that the measurement does not depend on the
    // recording.
    ASSERT_TRUE(waitFor([&] { return session.run().ScanCount > scans + 20; }));
    form->btnStopMeasurement->click();
    ASSERT_TRUE(waitFor([&] { return session.messageQueue().waiting() == 0; }));
    // Handles what is still posted, so that a second message about the same failure would be
    // counted below.
    processPostedEvents();
    EXPECT_TRUE(form->StatusBar1Panel3->text().startsWith("Recording stopped: ")) << form->StatusBar1Panel3->text();
    EXPECT_TRUE(form->StatusBar1Panel3->toolTip().contains("is the disk full?")) << form->StatusBar1Panel3->toolTip();
    EXPECT_EQ(messages.texts.size(), 1) << messages.texts.join('|');
    // What was flushed before is there.
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    // The file has to open although its recording was broken off; how many spectra it holds
    // depends on the flushes, so more than none is enough.
    EXPECT_GT(reader.spectrumCount(), 0u);
}

TEST_F(RecordingEndToEnd, TheRecordingWindowRefusesWhatIsNotARecording)
{
    const QString text = folder.filePath("notes.h5");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a recording\n");
    }
    RecordingWindow *window = openRecordingWindow(text);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("is not a recording")) << messages.texts[0];
    // A refused file leaves the window open but empty: no spectra, no playback, no points.
    EXPECT_EQ(window->spectrumCount(), 0u);
    EXPECT_FALSE(window->btnPlay->isEnabled());
    EXPECT_EQ(window->chartRecording->series()->count(), 0);

    window->btnOpenRecording->click();   // the same again: one more message, still no crash
    answer = folder.filePath("nothing.h5");
    window->btnOpenRecording->click();
    // One message for each of the three tries: twice the text file, then the path where no file
    // exists.
    ASSERT_EQ(messages.texts.size(), 3);
    EXPECT_TRUE(messages.texts[2].contains("does not exist")) << messages.texts[2];
}

} // namespace
