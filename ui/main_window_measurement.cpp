// Measurement set-up, run and results of the main window, and the stand-alone set-up kept in the
// board's parameter record.
#include "main_window.h"

#include "chart_widget.h"
#include "event_guard.h"
#include "field_controls.h"
#include "live_spectrum_tools.h"
#include "parameters/measurement_settings.h"
#include "message_box.h"
#include "session/message_window.h"
#include "text/number_format.h"
#include "parameter_record.h"
#include "session/run_statistics.h"
#include "screen_pacer.h"
#include "session/system_clock.h"
#include "text/text_conversion.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStatusBar>

#include <iterator>

namespace {

template <class Control>
Control *fieldControl(const MainWindow &form, const char *name)
{
    return form.findChild<Control *>(QLatin1String(name));
}

MeasurementFields measurementFields(const MainWindow &form)
{
    MeasurementFields fields;
    for (const MeasurementSettingsField &row : measurementSettingsFields()) {
        if (row.text)
            fields.texts.*row.text = fieldControl<QLineEdit>(form, row.field.control)->text();
        else
            fields.checks.*row.check = fieldControl<QCheckBox>(form, row.field.control)->isChecked();
    }
    return fields;
}

void showMeasurementFields(MainWindow &form, const MeasurementSettings &settings, int16_t nrOfMeasurements)
{
    const auto *record = reinterpret_cast<const uint8_t *>(&settings);
    for (const MeasurementSettingsField &row : measurementSettingsFields()) {
        const parameter_fields::Field &field = row.field;
        if (row.text) {
            auto *edit = fieldControl<QLineEdit>(form, field.control);
            edit->setText(parameter_fields::editText(field, record));
            edit->setCursorPosition(0);   // a long number shows its start
        } else {
            QCheckBox *partner = field.partner ? fieldControl<QCheckBox>(form, field.partner) : nullptr;
            showCheckField(field, fieldControl<QCheckBox>(form, field.control), partner, record);
        }
    }
    form.edtNrOfScans->setText(formatInteger(nrOfMeasurements));
    form.edtNrOfScans->setCursorPosition(0);
}

QString measureStatusText(int32_t code)
{
    if (code == ResultSuccess)
        return QStringLiteral("Meas.Status: pending");
    if (code == ResultInvalidParameter)
        return QStringLiteral("Meas.Status: invalid parameter");
    return QStringLiteral("Meas.Status: start failed, code: ") + formatInteger(code);
}

} // namespace

void MainWindow::connectMeasurementControls()
{
    connect(btnStartMeasurement, &QPushButton::clicked, this, guarded([this] { btnStartMeasurementClick(); }));
    connect(btnStopMeasurement, &QPushButton::clicked, this, guarded([this] { btnStopMeasurementClick(); }));
    // F5 and Shift+F5 press the buttons, and only while they can be pressed.
    const struct {
        QPushButton *button;
        QKeySequence keys;
    } shortcuts[] = {{btnStartMeasurement, QKeySequence(Qt::Key_F5)},
                     {btnStopMeasurement, QKeySequence(Qt::SHIFT | Qt::Key_F5)}};
    for (const auto &[button, keys] : shortcuts) {
        button->setToolTip(keys.toString(QKeySequence::NativeText));
        connect(new QShortcut(keys, this), &QShortcut::activated, button, [target = button] {
            if (target->isEnabled())
                target->click();
        });
    }
    connect(btnReadMeasFromEEProm, &QPushButton::clicked, this, guarded([this] { btnReadMeasFromEEPromClick(); }));
    connect(btnWriteMeasToEEProm, &QPushButton::clicked, this, guarded([this] { btnWriteMeasToEEPromClick(); }));
    connect(chkPreScan, &QCheckBox::toggled, this, guarded([this] { chkPreScanClick(); }));
    connect(chkDisableGraph, &QCheckBox::toggled, this, guarded([this] { chkDisableGraphClick(); }));
    pairCheckBoxes(chkTrigModeHw, chkTrigModeSw);
    pairCheckBoxes(chkTrigSourceExtHw, chkTrigSourceSync);
    pairCheckBoxes(chkTrigTypeEdge, chkTrigTypeLevel);

    // A save from the chart is told briefly over the status panels.
    connect(Chart1, &ChartWidget::exportSaved, this,
            [this](const QString &text) { StatusBar1->showMessage(text, 5000); });
    connect(&m_session, &DeviceSession::scanFinished, this, &MainWindow::showScan);
    connect(&m_session, &DeviceSession::scanFailed, this, &MainWindow::showFailedScan);
    connect(&m_session, &DeviceSession::ramReadingStarted, this, &MainWindow::showRamReadingStarted);
    connect(&m_session, &DeviceSession::ramSpectrumRead, this, &MainWindow::showRamSpectrum);
    connect(&m_session, &DeviceSession::ramReadingFinished, this, &MainWindow::showRamReadingFinished);
}

// Takes the operator to a field whose text did not convert, ready to type over it; the error
// goes on to be shown as before.
template <class Convert>
auto MainWindow::focusingFaultyField(Convert convert)
{
    try {
        return convert();
    } catch (const FieldConversionError &error) {
        if (auto *field = findChild<QLineEdit *>(QString::fromLatin1(error.control())))
            selectForRetyping(field);
        throw;
    }
}

void MainWindow::btnStartMeasurementClick()
{
    // What waits from the run before is drawn now, not over this run's first values.
    m_pacer->drawNow();
    btnStartMeasurement->setEnabled(false);
    // A field that does not convert or fit starts nothing, so Start can be pressed again.
    const auto enableStartOnError = [this](auto convert) {
        try {
            return convert();
        } catch (const ConversionError &) {
            btnStartMeasurement->setEnabled(true);
            throw;
        }
    };
    const MeasurementSettings settings = enableStartOnError([this] {
        return focusingFaultyField(
            [this] { return measurementSettingsFromFields(measurementFields(*this), shownSettings()); });
    });

    // A refused record: the run starts with whatever the device then holds.
    const int32_t prepared = m_session.prepareMeasurement(settings);
    if (prepared != 0)
        showLibraryError(QStringLiteral("error in MXS_PrepareMeasData, code ") + formatInteger(prepared), prepared);

    int16_t count = enableStartOnError([this] { return convertFieldText(edtNrOfScans, scanCountFromText); });
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, count)) {
        edtNrOfScans->setText(QStringLiteral("1"));
        count = 1;
        showMessage(ramRuleMessage(settings.Control.RamSpectra));
    }

    // The recorder listens before the library is asked to measure; no file, no run.
    if (chkRecordRun->isChecked() && !startRecording()) {
        btnStartMeasurement->setEnabled(true);
        return;
    }

    // After the box above: the run's time starts when the operator has let it go.
    for (QLineEdit *field : {edtTotalTime, edtPerformedScans, edtFailures})
        field->setText(QStringLiteral("0"));
    const int32_t started = m_session.startMeasurement(count);
    if (started != 0)
        finishRecording();   // no run: the file holds its header only
    StatusBar1Panel1->setText(measureStatusText(started));
    m_runActive = true;
}

void MainWindow::btnStopMeasurementClick()
{
    m_runActive = false;
    m_pacer->drawNow();
    const int32_t code = m_session.stopMeasurement();
    if (code != 0)
        showLibraryError(QStringLiteral("error in MXS_StopMeasure, code ") + formatInteger(code), code);
    btnStartMeasurement->setEnabled(true);
    finishRecordingAfterRun();
}

void MainWindow::chkPreScanClick()
{
    const int32_t code = m_session.setPrescanMode(chkPreScan->isChecked());
    if (code != 0)
        showLibraryError(QStringLiteral("Error in MXS_SetPreScanMode, code ") + formatInteger(code), code);
}

void MainWindow::chkDisableGraphClick()
{
    // A spectrum fetched while drawing was on still reaches the chart.
    if (chkDisableGraph->isChecked()) {
        m_pacer->drawNow();
        StatusBar1Panel2->clear();   // tells of drawn spectra only
    }
    m_session.setGraphDisabled(chkDisableGraph->isChecked());
}

void MainWindow::showLive(LiveText which, const QString &text)
{
    m_liveTexts[std::size_t(which)] = text;
}

void MainWindow::liveValuesChanged()
{
    const QtMessageWindow &queue = m_session.messageQueue();
    if (!m_runActive && queue.waiting(MeasurementReadyMessage) == 0 && !queue.continuing())
        drawLiveValuesNow();
    else
        m_pacer->request();
}

void MainWindow::drawLiveValuesNow()
{
    m_pacer->request();
    m_pacer->drawNow();
    finishRecordingAfterRun();
}

void MainWindow::showNoData()
{
    m_chartEmptied = true;
    showLive(Saturated, QString());
    showLive(Status, QStringLiteral("Meas.Status: no data avail."));
}

void MainWindow::showTimeStampInterval(const ScanReport &report)
{
    if (report.fetched && report.interval != 0)
        showLive(LastScanTime, scanIntervalText(report.interval));
}

void MainWindow::showFailureCount()
{
    showLive(Failures, formatInteger(m_session.run().FailureCount));
}

void MainWindow::showScan(const ScanReport &report)
{
    showLive(Status, QStringLiteral("Meas.Status: success"));
    if (!report.fetched)
        showNoData();
    showTimeStampInterval(report);
    showLive(TotalTime, wholeSecondsText(report.elapsedMs));
    showLive(PerformedScans, formatInteger(report.scanNumber));
    showLive(AvgTimePerScan, averageScanTimeText(report.elapsedMs, report.scanNumber));

    // Read as Start passed it to the library.
    int16_t requested = 0;
    try {
        requested = scanCountFromText(edtNrOfScans->text());
    } catch (const ConversionError &error) {
        // Each box runs its own loop, which handles the next spectra: one box is enough.
        if (!m_scanCountErrorShowing) {
            const QScopedValueRollback<bool> showing(m_scanCountErrorShowing, true);
            showMessage(error.message());
        }
        liveValuesChanged();
        return;
    }
    const bool countReached = requested > 0 && report.scanNumber == uint32_t(requested);
    if (requested > 0)
        btnStartMeasurement->setEnabled(countReached);
    showFailureCount();
    if (countReached) {
        m_runActive = false;
        drawLiveValuesNow();
    } else {
        liveValuesChanged();
    }
}

void MainWindow::showFailedScan(int32_t code)
{
    showLive(Status, QStringLiteral("Meas.Status: failed. Error ") + formatInteger(code));
    showFailureCount();
    liveValuesChanged();
}

void MainWindow::showRamReadingStarted()
{
    showLive(Status, QStringLiteral("Meas.Status: Reading RAM"));
    liveValuesChanged();
}

void MainWindow::showRamSpectrum(const ScanReport &report, bool)
{
    if (!report.fetched)
        showNoData();
    showTimeStampInterval(report);
    if (report.ramMeanShown)
        showLive(AvgTimePerScan, report.ramMeanText);
    showLive(TotalTime, wholeSecondsText(report.elapsedMs));
    showLive(PerformedScans, formatInteger(report.scanNumber));
    liveValuesChanged();
}

void MainWindow::showRamReadingFinished()
{
    showLive(Status, QStringLiteral("Finished Reading RAM"));
    btnStartMeasurement->setEnabled(true);
    showFailureCount();
    m_runActive = false;
    drawLiveValuesNow();
}

// Brings what the messages changed to the screen, painted at once: the statistics, the status
// texts and the newest spectrum fetched with drawing on. A repaint of the whole window would lay
// out and shape the text of every label, field, group box and button again, several times the
// cost of the spectrum itself; the rest of the window keeps to Qt's deferred updates.
void MainWindow::drawLiveValues()
{
    QLineEdit *const fields[] = {edtLastScanTime, edtAvgTimePerScan, edtTotalTime, edtPerformedScans, edtFailures};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        // A field lays its text out again on every setText: only a changed text is set.
        if (std::optional<QString> &text = m_liveTexts[i]; text && fields[i]->text() != *text)
            fields[i]->setText(*text);
    }
    QLabel *const panels[] = {StatusBar1Panel1, StatusBar1Panel2};
    for (std::size_t i = 0; i < std::size(panels); ++i) {
        if (const std::optional<QString> &text = m_liveTexts[Status + i])
            panels[i]->setText(*text);
    }
    m_liveTexts.fill(std::nullopt);

    QRegion changed;
    const auto include = [&](QWidget *widget) { changed += QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()); };
    if (m_session.spectrumWaiting()) {
        const SeriesView shown = m_session.showFetchedSpectrum();
        showSpectrum(shown);
        std::size_t saturated = 0;
        for (std::size_t i = 0; i < shown.count; ++i)
            saturated += shown.isSaturated(i) ? 1 : 0;
        StatusBar1Panel2->setText(QStringLiteral("Saturated: %1 px").arg(saturated));
        SpectrumInfo info;
        info.serialNumber = m_session.activeSerialNumber();
        info.detector = edtDetectorname->text();
        info.timeStamp = formatInteger(m_session.run().LastTimeStamp) + QStringLiteral(" x 10 us");
        if (const std::optional<MeasurementSettings> &settings = m_session.shownSpectrumSettings())
            describeRunSettings(info, *settings);
        // Drawn within a frame of its fetch: the computer's clock now is the spectrum's time.
        info.fetched = localDateTime();
        info.programVersion = QCoreApplication::applicationVersion();
        info.mode = Chart1->spectrumInfo().mode;
        info.valueColumn = Chart1->spectrumInfo().valueColumn;
        Chart1->setSpectrumInfo(info);
        include(Chart1);
    } else if (m_chartEmptied) {
        showSpectrum({});
        include(Chart1);
    }
    m_chartEmptied = false;
    // A dark or reference being taken ends with the run that delivers it.
    if (m_tools->isTaking() && !m_runActive)
        m_tools->finishTaking();
    else if (m_tools->isTaking())
        showSpectrumToolsState();

    for (QWidget *widget : {static_cast<QWidget *>(edtTotalTime), static_cast<QWidget *>(edtPerformedScans),
                            static_cast<QWidget *>(edtAvgTimePerScan), static_cast<QWidget *>(edtLastScanTime),
                            static_cast<QWidget *>(edtFailures), static_cast<QWidget *>(StatusBar1Panel1),
                            static_cast<QWidget *>(StatusBar1Panel2), static_cast<QWidget *>(StatusBar1Panel4)})
        include(widget);
    repaint(changed);
}

const ShownMeasurementSettings *MainWindow::shownSettings() const
{
    return m_shownSettings ? &*m_shownSettings : nullptr;
}

void MainWindow::btnReadMeasFromEEPromClick()
{
    MeasurementSettings settings{};
    int16_t nrOfMeasurements = 0;
    {
        ParameterRecord record;
        const ParameterRecord::ReadResult read = m_session.readParameters(record);
        if (!read.ok) {
            showLibraryError(parameterReadErrorText(read.code), read.code);
            return;
        }
        settings = record.fields().StandAlone.Meas;
        nrOfMeasurements = record.fields().StandAlone.NrOfMeasurements;
    }
    showMeasurementFields(*this, settings, nrOfMeasurements);
    m_shownSettings = ShownMeasurementSettings{measurementFields(*this), settings};
}

void MainWindow::btnWriteMeasToEEPromClick()
{
    const MeasurementFields fields = measurementFields(*this);
    const ShownMeasurementSettings *shown = shownSettings();
    // The fields are converted only once the record has been read; a field that does not
    // convert leaves the board's record as it was.
    const ParameterUpdateResult result = m_session.updateParameters([&](DeviceParameters &p) {
        p.StandAlone.Meas = focusingFaultyField([&] { return measurementSettingsFromFields(fields, shown); });
        // Stored as typed: no RAM rule.
        p.StandAlone.NrOfMeasurements = convertFieldText(edtNrOfScans, scanCountFromText);
    });
    if (!result.ok())
        showLibraryError(result.errorText(), result.code);
}
