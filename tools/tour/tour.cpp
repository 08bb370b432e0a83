// A guided tour of the program on the simulated board, for machines without a display. It runs
// the four windows offscreen, goes through an operator's session step by step (open
// communication, activate the 3648-pixel spectrometer, measure, open the parameter editor and
// the two test windows, zoom into a line and read it off) and saves a screenshot of each step into a folder it names at the end.
//
//   mx7730-tour [folder]     (default: ./tour-screenshots)
//
// The simulated boards of the tour live in a folder of their own, so the tour never changes the
// records of the boards the program itself shows.
#include "chart_widget.h"
#include "live_spectrum_tools.h"
#include "message_box.h"
#include "mx7730_sim.h"
#include "program_identity.h"
#include "program_windows.h"
#include "question_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

class Tour {
public:
    explicit Tour(QDir folder) : m_folder(std::move(folder)) {}

    void shoot(QWidget *window, const QString &name, const QString &caption)
    {
        QCoreApplication::processEvents();
        const QString file = m_folder.filePath(QStringLiteral("%1-%2.png").arg(++m_step, 2, 10, QLatin1Char('0')).arg(name));
        window->grab().save(file);
        out() << "  " << m_step << ". " << caption << " -> " << QFileInfo(file).fileName() << Qt::endl;
    }

    // Runs `inside` once the modal window is up, then closes it; exec() returns afterwards.
    static void whileModal(QDialog *window, const std::function<void()> &inside, QPushButton *opener)
    {
        QTimer::singleShot(200, window, [window, inside] {
            inside();
            window->reject();
        });
        opener->click();
    }

    int steps() const { return m_step; }

private:
    QDir m_folder;
    int m_step = 0;
};

// Processes events until `done` holds or the deadline passes.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Selects the first device row whose activation shows `pixels`; returns whether one did.
bool activateDeviceWith(MainWindow &form, const QString &pixels)
{
    for (int row = 0; row < DeviceListRows; ++row) {
        const QTableWidgetItem *status = form.sgShowList->item(row, 1);
        if (!status || status->text() != QLatin1String("AVAILABLE"))
            continue;
        form.sgShowList->selectRow(row);
        form.btnActivate->click();
        if (form.edtNrOfPixels->text() == pixels)
            return true;
        form.btnDeactivate->click();
    }
    return false;
}

// Zooms the chart around the top of its strongest line with no saturated pixel near it, and
// hovers beside it with Shift held.
bool zoomIntoStrongestLine(ChartWidget &chart)
{
    const LineSeries &line = *chart.series();
    constexpr qsizetype kClear = 40;   // pixels either side without saturation
    qsizetype top = -1;
    for (qsizetype i = kClear; i + kClear < line.count(); ++i) {
        if (line.y(i) < line.y(i - 1) || line.y(i) < line.y(i + 1) || (top >= 0 && line.y(i) <= line.y(top)))
            continue;
        bool clear = true;
        for (qsizetype j = i - kClear; j <= i + kClear && clear; ++j)
            clear = !line.isSaturated(j);
        if (clear)
            top = i;
    }
    if (top < 0)
        return false;
    const double x = line.x(top), y = line.y(top);
    chart.setVisibleRange(x - 6.0, x + 6.0, -0.05 * y, 1.25 * y);
    const QPointF at = chart.mapToPosition(x + 0.3, 0.6 * y);
    QMouseEvent hover(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(&chart, &hover);
    return !chart.readoutText().isEmpty();
}

// The colours of a typical dark desktop theme.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(49, 54, 59));
    palette.setColor(QPalette::WindowText, QColor(239, 240, 241));
    palette.setColor(QPalette::Base, QColor(35, 38, 41));
    palette.setColor(QPalette::AlternateBase, QColor(49, 54, 59));
    palette.setColor(QPalette::Text, QColor(239, 240, 241));
    palette.setColor(QPalette::Button, QColor(49, 54, 59));
    palette.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, QColor(35, 38, 41));
    palette.setColor(QPalette::ToolTipBase, QColor(49, 54, 59));
    palette.setColor(QPalette::ToolTipText, QColor(239, 240, 241));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    return palette;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setProgramIdentity();

    const QStringList arguments = QCoreApplication::arguments();
    QDir folder(arguments.size() > 1 ? arguments[1] : QStringLiteral("tour-screenshots"));
    if (!QDir().mkpath(folder.absolutePath())) {
        std::fprintf(stderr, "Cannot create the folder %s\n", qPrintable(folder.absolutePath()));
        return 1;
    }

    QTemporaryDir boards;
    if (!boards.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary folder for the simulated boards\n");
        return 1;
    }
    mx7730sim::setStateFolder(boards.path().toStdString());
    mx7730sim::setNoiseSeed(7730);

    // Messages go to the terminal instead of modal boxes nobody could close, and so do questions,
    // answered as an operator at the bench would: the entrance is covered, the spectrum kept.
    setMessageSink([](const QString &text) { out() << "  message: " << text << Qt::endl; });
    setQuestionAnswerer([](const QString &text) {
        out() << "  asked: " << text << " yes" << Qt::endl;
        return true;
    });

    ProgramWindows windows;
    MainWindow &Form1 = windows.Form1;
    DigitalIoWindow &frmDigIO = windows.frmDigIO;
    AnalogIoWindow &frmAnIO = windows.frmAnIO;
    ParameterWindow &frmEEprom = windows.frmEEprom;
    Form1.show();

    Tour tour(folder);
    out() << "Guided tour on the simulated board:" << Qt::endl;
    tour.shoot(&Form1, QStringLiteral("start"), QStringLiteral("the main window at start"));

    Form1.btnCommunication->click();
    tour.shoot(&Form1, QStringLiteral("communication"), QStringLiteral("communication open, devices listed"));

    if (!activateDeviceWith(Form1, QStringLiteral("3648"))) {
        std::fprintf(stderr, "The simulated 3648-pixel spectrometer is not attached\n");
        return 1;
    }
    tour.shoot(&Form1, QStringLiteral("activated"), QStringLiteral("the 3648-pixel spectrometer activated"));

    // A long integration lets the strongest emission lines saturate: they are drawn in red.
    Form1.edtIntegrationTime->setText(QStringLiteral("300"));
    Form1.edtNrOfScans->setText(QStringLiteral("3"));
    Form1.btnStartMeasurement->click();
    if (!waitFor([&] { return Form1.btnStartMeasurement->isEnabled(); }, 30000))
        out() << "  (the measurement did not finish in time)" << Qt::endl;
    tour.shoot(&Form1, QStringLiteral("measuring"), QStringLiteral("spectra measured, saturated lines in red"));

    Tour::whileModal(&frmEEprom, [&] {
        tour.shoot(&frmEEprom, QStringLiteral("eeprom-detector"), QStringLiteral("the parameter editor: detector"));
        if (auto *pages = frmEEprom.findChild<QTabWidget *>(QStringLiteral("pcEEprom"))) {
            pages->setCurrentIndex(1);
            tour.shoot(&frmEEprom, QStringLiteral("eeprom-standalone"), QStringLiteral("the parameter editor: stand-alone set-up"));
            pages->setCurrentIndex(0);
        }
    }, Form1.btnShowEEProm);

    Tour::whileModal(&frmDigIO, [&] {
        if (auto *output = frmDigIO.findChild<QCheckBox *>(QStringLiteral("chkDO1")))
            output->setChecked(true);
        if (auto *read = frmDigIO.findChild<QPushButton *>(QStringLiteral("btnGetDigIn")))
            read->click();
        tour.shoot(&frmDigIO, QStringLiteral("digital-io"), QStringLiteral("digital outputs and inputs"));
    }, Form1.btnDigIO);

    Tour::whileModal(&frmAnIO, [&] {
        if (auto *ao1 = frmAnIO.findChild<QLineEdit *>(QStringLiteral("edtAO1")))
            ao1->setText(QStringLiteral("2.5"));
        for (const char *button : {"btnSetAnalogOut", "btnGetAnalogIn", "btnGetOnboardAI"})
            if (auto *control = frmAnIO.findChild<QPushButton *>(QString::fromLatin1(button)))
                control->click();
        tour.shoot(&frmAnIO, QStringLiteral("analog-io"), QStringLiteral("analog output set and read back"));
    }, Form1.btnAnIO);

    // Last, so the earlier screenshots keep their numbers: a short integration keeps the lines
    // below the detector's limit; the strongest is zoomed into, with the read-out and its width
    // as Shift shows them.
    Form1.edtIntegrationTime->setText(QStringLiteral("20"));
    Form1.edtNrOfScans->setText(QStringLiteral("1"));
    Form1.btnStartMeasurement->click();
    waitFor([&] { return Form1.btnStartMeasurement->isEnabled(); }, 30000);
    if (zoomIntoStrongestLine(*Form1.Chart1))
        tour.shoot(&Form1, QStringLiteral("zoomed-line"), QStringLiteral("a line zoomed into, its wavelength and width read off"));
    else
        out() << "  (no unsaturated line to zoom into)" << Qt::endl;

    // A dark desktop theme: the chart takes the palette's colours, saturated stretches stay red.
    QApplication::setPalette(darkPalette());
    Form1.Chart1->resetView();
    Form1.edtIntegrationTime->setText(QStringLiteral("300"));
    Form1.btnStartMeasurement->click();
    waitFor([&] { return Form1.btnStartMeasurement->isEnabled(); }, 30000);
    tour.shoot(&Form1, QStringLiteral("dark-theme"), QStringLiteral("the main window in a dark theme"));

    // Absorbance with a held trace, in the light theme again. The simulated light passes no
    // sample, so the tour stands in for one: its reference is the lamp as it would be seen without
    // a filter of a band around 550 nm in its path, built from a reference taken through the
    // filter-free path, and loaded as an operator loads a reference saved earlier.
    QApplication::setPalette(QApplication::style()->standardPalette());
    // Escape lets go of the line measured before and returns to the program's axes; the mouse
    // and Shift leave the chart.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Form1.Chart1, &escape);
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(Form1.Chart1, &shiftUp);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Form1.Chart1, &leave);
    Form1.edtIntegrationTime->setText(QStringLiteral("20"));
    Form1.edtNrOfScans->setText(QStringLiteral("-1"));
    Form1.spnTakeSpectra->setValue(10);
    LiveSpectrumTools &tools = Form1.spectrumTools();
    const auto takeAndWait = [&](StoredKind kind) {
        Form1.takeStoredSpectrum(kind);
        waitFor([&] { return !tools.isTaking() && Form1.btnStartMeasurement->isEnabled(); }, 30000);
    };
    windows.session.setDigitalOutput(9, 1);   // the simulated board's shutter
    takeAndWait(StoredKind::Dark);
    windows.session.setDigitalOutput(9, 0);
    takeAndWait(StoredKind::Reference);
    StoredSpectrum unfiltered = tools.stored(StoredKind::Reference);
    const StoredSpectrum &dark = tools.stored(StoredKind::Dark);
    for (std::size_t i = 0; i < unfiltered.values.size() && i < dark.values.size(); ++i) {
        const double band = std::exp(-std::pow((unfiltered.wavelengths[i] - 550.0) / 40.0, 2));
        const double transmittance = std::pow(10.0, -0.8 * band);
        unfiltered.values[i] = dark.values[i] + (unfiltered.values[i] - dark.values[i]) / transmittance;
    }
    tools.setStored(StoredKind::Reference, unfiltered);
    Form1.cbSpectrumMode->setCurrentIndex(3);
    Form1.edtNrOfScans->setText(QStringLiteral("1"));
    Form1.btnStartMeasurement->click();
    waitFor([&] { return Form1.btnStartMeasurement->isEnabled(); }, 30000);
    Form1.holdTrace();
    Form1.edtNrOfAverages->setText(QStringLiteral("1"));
    Form1.btnStartMeasurement->click();
    waitFor([&] { return Form1.btnStartMeasurement->isEnabled(); }, 30000);
    tour.shoot(&Form1, QStringLiteral("absorbance"), QStringLiteral("absorbance against a reference, a held trace beside it"));

    Form1.close();
    out() << "Screenshots of " << tour.steps() << " steps are in " << folder.absolutePath() << Qt::endl;
    return 0;
}
