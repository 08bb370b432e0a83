/*
 * Fits a wavelength polynomial to the spectrum of a line lamp and writes it into the device's
 * parameter record. The spectrum comes from a measurement started here or from the one the main
 * window shows; both paths fill m_values, m_saturated and m_firstPixel and meet in calibrate().
 * That reads the current polynomial, fits, and leaves the outcome in m_calibration, from which
 * showCalibration() fills the table, plots, chart and Write button. Writing uses the same stored
 * outcome. An empty m_values means there is no spectrum, and nothing is refitted then.
 */
#include "calibration_window.h"

#include "chart_widget.h"

#include "session/device_session.h"
#include "event_guard.h"
#include "known_lines_dialog.h"
#include "parameters/measurement_settings.h"
#include "message_box.h"
#include "named_widget.h"
#include "text/number_format.h"
#include "residual_plot.h"
#include "screen_fit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Without group separators: a wavelength is read and copied as a number.
QString nm(double value, int decimals = 3)
{
    // nm(546.0742) gives "546.074" and nm(0.01234, 4) gives "0.0123".
    return QString::number(value, 'f', decimals);
}

// The settings of one spectrum over the whole detector: the main window's defaults, with the
// integration time and averages typed here.
MeasurementSettings spectrumSettings(const QString &integrationTime, const QString &averages, uint16_t pixels)
{
    MeasurementFields fields;
    // The defaults are set first, as assigning the whole set of texts would overwrite the two
    // typed values.
    fields.texts = startingFieldTexts(pixels);
    fields.texts.integrationTime = integrationTime;
    fields.texts.nrOfAverages = averages;
    return measurementSettingsFromFields(fields);   // throws the field's message
}

}  // namespace

// Either callback may be empty; each is tested before it is called.
CalibrationWindow::CalibrationWindow(DeviceSession &session, KnownLineStore lines,
                                     std::function<SeriesView()> shownSpectrum, std::function<void()> wavelengthsWritten,
                                     QWidget *parent)
    : QDialog(parent), m_session(session), m_store(std::move(lines)), m_shownSpectrum(std::move(shownSpectrum)),
      m_wavelengthsWritten(std::move(wavelengthsWritten)), m_run(session)
{
    fitToScreenOnFirstShow(this);
    setObjectName(QStringLiteral("frmCalibration"));
    setWindowTitle(QStringLiteral("Wavelength Calibration"));

    auto *spectrumGroup = named(new QGroupBox(QStringLiteral("Spectrum of a line lamp"), this), "gbCalSpectrum");
    auto *spectrumGrid = new QGridLayout(spectrumGroup);
    edtCalIntegrationTime = named(new QLineEdit(QStringLiteral("10"), spectrumGroup), "edtCalIntegrationTime");
    edtCalAverages = named(new QLineEdit(QStringLiteral("1"), spectrumGroup), "edtCalAverages");
    btnTakeSpectrum = makeToolButton("btnTakeSpectrum", QStringLiteral("Take Spectrum"), spectrumGroup);
    btnUseShownSpectrum = makeToolButton("btnUseShownSpectrum", QStringLiteral("Use Shown Spectrum"), spectrumGroup);
    lblSpectrum = named(new QLabel(QStringLiteral("No spectrum yet"), spectrumGroup), "lblSpectrum");
    auto *timeLabel = new QLabel(QStringLiteral("Integration Time [ms]"), spectrumGroup);
    timeLabel->setBuddy(edtCalIntegrationTime);
    auto *averagesLabel = new QLabel(QStringLiteral("Nr Of Averages"), spectrumGroup);
    averagesLabel->setBuddy(edtCalAverages);
    spectrumGrid->addWidget(timeLabel, 0, 0);
    spectrumGrid->addWidget(edtCalIntegrationTime, 0, 1);
    spectrumGrid->addWidget(averagesLabel, 1, 0);
    spectrumGrid->addWidget(edtCalAverages, 1, 1);
    spectrumGrid->addWidget(btnTakeSpectrum, 0, 2);
    spectrumGrid->addWidget(btnUseShownSpectrum, 1, 2);
    spectrumGrid->addWidget(lblSpectrum, 2, 0, 1, 3);

    auto *fitGroup = named(new QGroupBox(QStringLiteral("Fit"), this), "gbCalFit");
    auto *fitGrid = new QGridLayout(fitGroup);
    cbOrder = named(new QComboBox(fitGroup), "cbOrder");
    // Each item carries its order as data, which calibrate() reads, so the fit does not depend on
    // the item's position.
    for (int order = LowestFitOrder; order <= HighestFitOrder; ++order)
        cbOrder->addItem(QString::number(order), order);
    // The index of order 2 is its distance from the lowest order: with a lowest order of 1 it
    // would be index 1.
    cbOrder->setCurrentIndex(2 - LowestFitOrder);
    auto *orderLabel = new QLabel(QStringLiteral("Order of the polynomial"), fitGroup);
    orderLabel->setBuddy(cbOrder);
    btnKnownLines = makeToolButton("btnKnownLines", QStringLiteral("Known Lines..."), fitGroup);
    lblKnownLines = named(new QLabel(fitGroup), "lblKnownLines");
    lblRms = named(new QLabel(fitGroup), "lblRms");
    lblFitResult = named(new QLabel(fitGroup), "lblFitResult");
    lblFitResult->setWordWrap(true);
    fitGrid->addWidget(orderLabel, 0, 0);
    fitGrid->addWidget(cbOrder, 0, 1);
    fitGrid->addWidget(btnKnownLines, 1, 0);
    fitGrid->addWidget(lblKnownLines, 1, 1);
    fitGrid->addWidget(lblRms, 2, 0, 1, 2);
    fitGrid->addWidget(lblFitResult, 3, 0, 1, 2);

    tblCalLines = named(new QTableWidget(0, 6, this), "tblCalLines");
    tblCalLines->setHorizontalHeaderLabels({QStringLiteral("Known [nm]"), QStringLiteral("Source"),
                                            QStringLiteral("Centroid [px]"), QStringLiteral("Before [nm]"),
                                            QStringLiteral("Fitted [nm]"), QStringLiteral("Residual [nm]")});
    tblCalLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCalLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblCalLines->verticalHeader()->hide();
    tblCalLines->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    plotResiduals = named(new ResidualPlot(ResidualPlot::Style::Dots, QStringLiteral("known wavelength [nm]"),
                                           QStringLiteral("residual [nm]"), this),
                          "plotResiduals");
    plotAxisChange = named(new ResidualPlot(ResidualPlot::Style::Curve, QStringLiteral("pixel"),
                                            QStringLiteral("new - old [nm]"), this),
                           "plotAxisChange");
    lblAxis = named(new QLabel(this), "lblAxis");
    lstNotUsed = named(new QListWidget(this), "lstNotUsed");
    lstNotUsed->setMaximumHeight(80);
    btnWriteCalibration = makeToolButton("btnWriteCalibration", QStringLiteral("Write to Device"), this);
    // Stays disabled until showCalibration() has a successful fit to show.
    btnWriteCalibration->setEnabled(false);
    lblWritten = named(new QLabel(this), "lblWritten");
    lblWritten->setWordWrap(true);
    btnClose = makeToolButton("btnClose", QStringLiteral("Close"), this);
    chartCalSpectrum = named(new ChartWidget(this), "chartCalSpectrum");
    chartCalSpectrum->setValueAxis(QStringLiteral("Counts"), QStringLiteral("counts"), true);
    chartCalSpectrum->setToolTip(QStringLiteral("Lines matched are labelled with their known wavelength; "
                                                "lines not used with why"));
    lblMainRun = named(new QLabel(this), "lblMainRun");
    lblMainRun->setWordWrap(true);
    lblMainRun->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(spectrumGroup);
    top->addWidget(fitGroup, 1);
    auto *plots = new QHBoxLayout;
    plots->addWidget(plotResiduals);
    plots->addWidget(plotAxisChange);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnWriteCalibration);
    bottom->addWidget(lblWritten, 1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblMainRun);
    layout->addWidget(chartCalSpectrum, 1);
    layout->addWidget(tblCalLines, 1);
    layout->addLayout(plots);
    layout->addWidget(lblAxis);
    layout->addWidget(new QLabel(QStringLiteral("Lines not used"), this));
    layout->addWidget(lstNotUsed);
    layout->addLayout(bottom);
    resize(760, 900);

    // Connected after the widgets have their starting values, so choosing order 2 above does not
    // run cbOrderChange.
    connect(btnTakeSpectrum, &QPushButton::clicked, this, guarded([this] { btnTakeSpectrumClick(); }));
    connect(btnUseShownSpectrum, &QPushButton::clicked, this, guarded([this] { btnUseShownSpectrumClick(); }));
    connect(cbOrder, &QComboBox::currentIndexChanged, this, guarded([this] { cbOrderChange(); }));
    connect(btnKnownLines, &QPushButton::clicked, this, guarded([this] { btnKnownLinesClick(); }));
    connect(btnWriteCalibration, &QPushButton::clicked, this, guarded([this] { btnWriteCalibrationClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // This connection lasts as long as the window, while the spectra themselves arrive only during
    // the time m_listens is held.
    connect(&m_run, &MeasurementRun::ended, this, &CalibrationWindow::takeFinished);
}

// Ends the listening while the members and child widgets still exist; stopListening also touches a
// button, which the base class destroys later.
CalibrationWindow::~CalibrationWindow()
{
    stopListening();
}

void CalibrationWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loaded before the fit below, which matches against m_knownLines.
    loadKnownLines();
    // Opened again after a write: the table compares with what the record holds now.
    if (m_written && !m_values.empty())
        calibrate();
}

// An empty text hides the label, so it takes no room in the layout.
void CalibrationWindow::setMainRunNote(const QString &text)
{
    lblMainRun->setText(text);
    lblMainRun->setVisible(!text.isEmpty());
}

void CalibrationWindow::loadKnownLines()
{
    const KnownLineStore::Loaded loaded = m_store.load();
    if (!loaded.error.isEmpty()) {
        // The list and its label are set before the message is shown, so the window already has
        // lines to fit with. This replaces any list loaded earlier.
        m_knownLines = builtInKnownLines();
        lblKnownLines->setText(QStringLiteral("built-in (%1 lines)").arg(m_knownLines.size()));
        showMessage(loaded.error + QStringLiteral("\nThe built-in lines are used."));
        return;
    }
    // Without an error the lines may still be the built-in ones; fromFile tells which, and no
    // message is needed.
    m_knownLines = loaded.lines;
    lblKnownLines->setText(QStringLiteral("%1 (%2 lines)")
                               .arg(loaded.fromFile ? QStringLiteral("your list") : QStringLiteral("built-in"))
                               .arg(m_knownLines.size()));
}

void CalibrationWindow::btnTakeSpectrumClick()
{
    if (m_session.activeHandle() == InvalidDeviceHandle) {
        showMessage(QStringLiteral("No device is active"));
        return;
    }
    // The typed texts are converted before the device is prepared, so a bad one changes neither
    // the device nor the spectrum held here.
    const MeasurementSettings settings =
        spectrumSettings(edtCalIntegrationTime->text(), edtCalAverages->text(), m_session.device().PixelCount);
    if (const int32_t code = m_session.prepareMeasurement(settings); code != 0) {
        showLibraryError(QStringLiteral("Error in MXS_PrepareMeasure, code = ") + QString::number(code), code);
        return;
    }
    // Listening begins before the run starts, so that its spectrum cannot arrive unheard. It also
    // comes after the preparation, whose failure therefore has nothing to undo.
    m_listens = m_run.listen(*this);
    // Drops the earlier spectrum: a change of order or known lines during the measurement then
    // starts no fit, and takeFinished can tell that nothing arrived.
    m_values.clear();
    btnTakeSpectrum->setEnabled(false);
    lblSpectrum->setText(QStringLiteral("Measuring..."));
    // Composed now because the field can be edited while the device measures. With "10" typed,
    // calibrate() later shows it as "Spectrum taken at 10 ms: pixels 0 to 2047" for 2048 values
    // from pixel 0.
    m_spectrumText = QStringLiteral("Spectrum taken at %1 ms").arg(edtCalIntegrationTime->text().trimmed());
    // A run that did not start is cleaned up here: the listener is dropped and the button enabled
    // again before the error is shown.
    if (const int32_t code = m_run.start(1); code != 0) {
        stopListening();
        showLibraryError(QStringLiteral("Error in MXS_Measure, code = ") + QString::number(code), code);
        lblSpectrum->setText(QStringLiteral("No spectrum"));
    }
}

// Copies the values and flags, so the fit can be repeated with another order or other lines
// without measuring again. Should a second spectrum arrive, it replaces the first.
void CalibrationWindow::spectrumFetched(const FetchedSpectrum &spectrum)
{
    m_values.assign(spectrum.values, spectrum.values + spectrum.count);
    m_saturated.assign(spectrum.saturated, spectrum.saturated + spectrum.count);
    m_firstPixel = spectrum.firstPixel;
}

// Can be called when nothing is listening, as the destructor may do; resetting an empty m_listens
// has no effect.
void CalibrationWindow::stopListening()
{
    m_listens.reset();
    btnTakeSpectrum->setEnabled(true);
}

void CalibrationWindow::takeFinished(const MeasurementRun::Outcome &outcome)
{
    // Comes first so that Take Spectrum can be pressed again whatever the outcome was.
    stopListening();
    if (outcome.end == MeasurementRun::End::Failed) {
        lblSpectrum->setText(QStringLiteral("The measurement delivered no spectrum"));
        showLibraryError(QStringLiteral("Measurement failed, code = ") + QString::number(outcome.code), outcome.code);
        return;
    }
    // The count of fetched spectra is tested as well as m_values, because Use Shown Spectrum can
    // fill m_values while a measurement runs.
    if (outcome.end != MeasurementRun::End::Done || m_run.counts().fetched == 0 || m_values.empty()) {
        lblSpectrum->setText(QStringLiteral("The measurement delivered no spectrum"));
        return;
    }
    calibrate();
}

void CalibrationWindow::btnUseShownSpectrumClick()
{
    const SeriesView shown = m_shownSpectrum ? m_shownSpectrum() : SeriesView{};
    if (shown.count == 0 || shown.y == nullptr) {
        showMessage(QStringLiteral("No spectrum is shown"));
        return;
    }
    // The view only points at data held elsewhere, so the values are copied before that data can
    // change.
    m_values.assign(shown.y, shown.y + shown.count);
    // Sized first, so that the loop can write by index; the flags are then asked for one pixel at
    // a time and kept as 0 or 1.
    m_saturated.assign(shown.count, 0);
    for (std::size_t i = 0; i < shown.count; ++i)
        m_saturated[i] = shown.isSaturated(i) ? 1 : 0;
    // Keeps positions true to the detector when only a part is shown: with first pixel 100, value
    // 5 belongs to pixel 105.
    m_firstPixel = shown.firstPixel;
    m_spectrumText = QStringLiteral("The spectrum shown");
    calibrate();
}

// Before a spectrum is held, the choice is only kept in the combo box, and the next fit reads it
// there.
void CalibrationWindow::cbOrderChange()
{
    if (!m_values.empty())
        calibrate();
}

void CalibrationWindow::btnKnownLinesClick()
{
    KnownLinesDialog editor(m_store, m_knownLines, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // The lines are read back from the store and not taken from the editor, so the list and its
    // label match what the next opening will load.
    loadKnownLines();
    if (!m_values.empty())
        calibrate();
}

// Needs a non-empty m_values, which each caller checks: the last pixel in the label is first +
// size - 1, so no values would give a number before the first pixel.
void CalibrationWindow::calibrate()
{
    // A new fit ends the state after a write, and the next showing then does not refit by itself.
    m_written = false;
    lblSpectrum->setText(QStringLiteral("%1: pixels %2 to %3")
                             .arg(m_spectrumText)
                             .arg(m_firstPixel)
                             .arg(m_firstPixel + m_values.size() - 1));
    // The polynomial as the device holds it now, not as it was when the window opened.
    ParameterRecord record;
    if (const ParameterRecord::ReadResult read = m_session.readParameters(record); !read.ok) {
        // Replaces the earlier outcome as a whole, so that no lines or polynomial of a previous
        // fit stay beside the error.
        m_calibration = Calibration{};
        m_calibration.error = parameterReadErrorText(read.code);
        showCalibration();
        return;
    }
    WavelengthPolynomial current{};
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i] = record.fields().Detector.WaveLengthCalibration[i];
    CalibrationSettings settings;
    settings.order = cbOrder->currentData().toInt();
    // The wavelength pointer is null because the fit works from pixel positions and `current`. The
    // view refers to the member vectors without copying them.
    const SeriesView spectrum{nullptr, m_values.data(), m_saturated.data(), m_values.size(), m_firstPixel};
    m_calibration = calibrateWavelengths(spectrum, m_session.device().PixelCount, current, m_knownLines, settings);
    showCalibration();
}

// Shows m_calibration whether the fit succeeded or not. After a failure the matched and skipped
// lines are still listed, while everything that depends on the new polynomial is blank.
void CalibrationWindow::showCalibration()
{
    const Calibration &c = m_calibration;
    tblCalLines->setRowCount(int(c.lines.size()));
    std::vector<QPointF> residuals;
    for (int row = 0; row < int(c.lines.size()); ++row) {
        const CalibratedLine &line = c.lines[std::size_t(row)];
        // Six texts in the order of the header. The position before the fit is known in either
        // case; the fitted value and residual only exist after a successful fit.
        const QString texts[] = {nm(line.known), line.source, nm(line.pixel, 2), nm(line.before),
                                 c.ok ? nm(line.fitted) : QString(), c.ok ? nm(line.residual, 4) : QString()};
        for (int column = 0; column < 6; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // Column 1, the source, is text and keeps the default alignment; the numbers are set
            // to the right.
            if (column != 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            tblCalLines->setItem(row, column, item);
        }
        if (c.ok)
            residuals.emplace_back(line.known, line.residual);
    }
    plotResiduals->setPoints(std::move(residuals));

    lstNotUsed->clear();
    for (const SkippedLine &line : c.skipped)
        lstNotUsed->addItem(QStringLiteral("pixel %1 (about %2 nm): %3").arg(nm(line.pixel, 2), nm(line.guess), line.reason));

    const std::size_t pixels = m_session.device().PixelCount;
    std::vector<QPointF> change;
    // A single pixel gives no curve, and with no pixels the unsigned pixels - 1 would wrap to a
    // huge number.
    if (c.ok && pixels > 1) {
        // Thins the curve on large detectors. With 2048 pixels the step is 8: the loop adds 256
        // points, 0 to 2040, and the last pixel, 2047, follows on its own. With 100 pixels the
        // division gives 0, which max raises to 1, so the loop still advances.
        const std::size_t step = std::max<std::size_t>(1, pixels / 256);
        const double last = double(pixels - 1);
        const auto changeAt = [&](double p) { return wavelengthOfPixel(c.after, p) - wavelengthOfPixel(c.before, p); };
        for (std::size_t p = 0; p < pixels - 1; p += step)
            change.emplace_back(double(p), changeAt(double(p)));
        // The loop stops short of the last pixel, so this point is never doubled, and the curve
        // reaches the end of the detector whatever the step.
        change.emplace_back(last, changeAt(last));
        lblAxis->setText(QStringLiteral("Axis before: %1 to %2 nm; after: %3 to %4 nm")
                             .arg(nm(wavelengthOfPixel(c.before, 0)), nm(wavelengthOfPixel(c.before, last)),
                                  nm(wavelengthOfPixel(c.after, 0)), nm(wavelengthOfPixel(c.after, last))));
    } else {
        lblAxis->clear();
    }
    plotAxisChange->setPoints(std::move(change));

    if (c.ok) {
        lblRms->setText(QStringLiteral("RMS residual: %1 nm over %2 lines").arg(nm(c.rms, 4)).arg(c.lines.size()));
        lblFitResult->setText(QStringLiteral("Order %1 fitted; the lines allow up to order %2")
                                  .arg(c.order)
                                  .arg(c.highestSupportedOrder));
        lblFitResult->setStyleSheet(QString());
    } else {
        lblRms->clear();
        lblFitResult->setText(c.error);
        lblFitResult->setStyleSheet(QStringLiteral("color: #a00000"));
    }
    btnWriteCalibration->setEnabled(c.ok);
    // The note about a write belongs to the previous fit.
    lblWritten->clear();
    showSpectrumLines();
}

// The spectrum on the axis the fit started from, each line found labelled: a matched one with its
// known wavelength, one not used with why.
void CalibrationWindow::showSpectrumLines()
{
    const Calibration &c = m_calibration;
    // With all coefficients zero, every pixel would fall on 0 nm, so there is no axis to draw on
    // and the chart is emptied instead.
    const bool axis = std::any_of(c.before.begin(), c.before.end(), [](double k) { return k != 0.0; });
    if (m_values.empty() || !axis) {
        m_wavelengths.clear();
        chartCalSpectrum->series()->clear();
        chartCalSpectrum->setPeakLabels({});
        return;
    }
    // Kept in a member, not a local, because the view given to the chart only points at the
    // wavelengths.
    m_wavelengths.resize(m_values.size());
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_wavelengths[i] = wavelengthOfPixel(c.before, double(m_firstPixel + i));
    const SeriesView view{m_wavelengths.data(), m_values.data(), m_saturated.data(), m_values.size(), m_firstPixel};
    chartCalSpectrum->series()->setView(view);
    chartCalSpectrum->setBottomAxisAutomatic();
    chartCalSpectrum->setLeftAxisAutomatic();
    // The value at the pixel nearest a centroid.
    const auto valueAt = [&](double pixel) {
        // The offset is clamped to the spectrum and then rounded by adding 0.5 and truncating.
        // With first pixel 100, centroid 105.6 gives offset 5.6 and index 6; centroid 98 gives
        // index 0. At the upper end, size - 1 plus 0.5 truncates back to the last value.
        const double offset = std::clamp(pixel - double(m_firstPixel), 0.0, double(m_values.size() - 1));
        return m_values[std::size_t(offset + 0.5)];
    };
    // The labels are placed with the polynomial from before the fit, as the curve is. Placed with
    // the new one, they would stand beside their peaks by the amount the fit moved the axis.
    std::vector<ChartPeakLabel> labels;
    for (const CalibratedLine &line : c.lines)
        labels.push_back({wavelengthOfPixel(c.before, line.pixel), valueAt(line.pixel), nm(line.known)});
    for (const SkippedLine &line : c.skipped)
        labels.push_back({wavelengthOfPixel(c.before, line.pixel), valueAt(line.pixel),
                          QStringLiteral("not used: %1").arg(line.reason)});
    chartCalSpectrum->setPeakLabels(std::move(labels));
}

void CalibrationWindow::btnWriteCalibrationClick()
{
    // The button is enabled only after a successful fit, but this method can also be called
    // directly.
    if (!m_calibration.ok)
        return;
    const WavelengthPolynomial polynomial = m_calibration.after;
    // Only the wavelength coefficients are changed; the other fields keep the values the session
    // passes in.
    const ParameterUpdateResult result = m_session.updateParameters([&](DeviceParameters &fields) {
        // The record holds single precision, so a coefficient read back can differ slightly from
        // the fitted one: 0.1 comes back as about 0.100000001.
        for (std::size_t i = 0; i < polynomial.size(); ++i)
            fields.Detector.WaveLengthCalibration[i] = static_cast<float>(polynomial[i]);
    });
    // After a failure the fit and the enabled button remain, so the write can be tried again.
    if (!result.ok()) {
        showMessage(result.errorText());
        return;
    }
    // Called only once the write has succeeded, so whoever rereads the record here finds the new
    // polynomial.
    if (m_wavelengthsWritten)
        m_wavelengthsWritten();
    // Before and after stay on show, side by side, as they were when written: compared with the
    // new record they would show no change.
    m_written = true;
    // The same fit cannot be written twice; the next successful fit enables the button again
    // through showCalibration().
    btnWriteCalibration->setEnabled(false);
    lblWritten->setText(QStringLiteral("Written; the record as it was is kept in %1. Before and after stay shown "
                                       "until the window is opened again.")
                            .arg(result.backupPath));
}
