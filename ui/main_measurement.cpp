// Measurement set-up, run and results of the main window, and the stand-alone set-up kept in the
// board's parameter record.
#include "main.h"

#include "chart_widget.h"
#include "event_guard.h"
#include "measurement_settings.h"
#include "message_box.h"
#include "message_window.h"
#include "number_format.h"
#include "parameter_record.h"
#include "run_statistics.h"
#include "spectrum_plot.h"
#include "system_clock.h"
#include "text_conversion.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QScopedValueRollback>
#include <QStatusBar>

namespace {

MeasurementFields measurementFields(const TForm1 &form)
{
    MeasurementFields f;
    f.texts.startPixel = form.edtStartPixel->text();
    f.texts.stopPixel = form.edtStopPixel->text();
    f.texts.integrationTime = form.edtIntegrationTime->text();
    f.texts.integrationDelay = form.edtIntegrationDelay->text();
    f.texts.nrOfAverages = form.edtNrOfAverages->text();
    f.texts.saturationLevel = form.edtSaturationLevel->text();
    f.texts.darkHist = form.edtDarkHist->text();
    f.texts.smoothModel = form.edtSmoothModel->text();
    f.texts.smoothPix = form.edtSmoothPix->text();
    f.texts.flashesPerScan = form.edtFlashesPerScan->text();
    f.texts.laserDelay = form.edtLaserDelay->text();
    f.texts.laserWidth = form.edtLaserWidth->text();
    f.texts.laserWavelength = form.edtLaserWavelength->text();
    f.texts.ramSpectra = form.edtRamSpectra->text();
    f.checks.triggerHardware = form.chkTrigModeHw->isChecked();
    f.checks.triggerSynchronized = form.chkTrigSourceSync->isChecked();
    f.checks.triggerLevel = form.chkTrigTypeLevel->isChecked();
    f.checks.darkCorrection = form.chkEnableDarkCorrection->isChecked();
    return f;
}

// In the order the operator reads the form. Each trigger box is set on its own: its pair handler
// sets the partner, so a code above 1 ends with the first box of the pair checked.
void showMeasurementFields(TForm1 &form, const MeasurementSettings &settings, int16_t nrOfMeasurements)
{
    const MeasurementFieldTexts t = fieldTextsOfSettings(settings);
    form.edtStartPixel->setText(t.startPixel);
    form.edtStopPixel->setText(t.stopPixel);
    form.edtIntegrationTime->setText(t.integrationTime);
    form.edtIntegrationDelay->setText(t.integrationDelay);
    form.edtNrOfAverages->setText(t.nrOfAverages);
    form.edtSaturationLevel->setText(t.saturationLevel);
    form.chkTrigModeHw->setChecked(settings.Trigger.Mode == 1);
    form.chkTrigModeSw->setChecked(settings.Trigger.Mode == 0);
    form.chkTrigSourceExtHw->setChecked(settings.Trigger.Source == 0);
    form.chkTrigSourceSync->setChecked(settings.Trigger.Source == 1);
    form.chkTrigTypeEdge->setChecked(settings.Trigger.Type == 0);
    form.chkTrigTypeLevel->setChecked(settings.Trigger.Type == 1);
    form.chkEnableDarkCorrection->setChecked(settings.DarkCorrection.Enable == 1);
    form.edtDarkHist->setText(t.darkHist);
    form.edtSmoothModel->setText(t.smoothModel);
    form.edtSmoothPix->setText(t.smoothPix);
    form.edtFlashesPerScan->setText(t.flashesPerScan);
    form.edtLaserDelay->setText(t.laserDelay);
    form.edtLaserWidth->setText(t.laserWidth);
    form.edtLaserWavelength->setText(t.laserWavelength);
    form.edtRamSpectra->setText(t.ramSpectra);
    form.edtNrOfScans->setText(formatInteger(nrOfMeasurements));
}

QString measureStatusText(int32_t code)
{
    if (code == ResultSuccess)
        return QStringLiteral("Meas.Status: pending");
    if (code == ResultInvalidParameter)
        return QStringLiteral("Meas.Status: invalid parameter");
    return QStringLiteral("Meas.Status: start failed, code: ") + formatInteger(code);
}

// The library writes as many values as its device measures. When it did not report the active
// device's pixel count, PixelCount may be another device's, so the buffers take the most a
// device can have instead.
std::size_t spectrumBufferLength()
{
    constexpr std::size_t MostPixelsOfADevice = 65536;
    return activeDevice.PixelCountConfirmed ? activeDevice.PixelCount : MostPixelsOfADevice;
}

// A spectrum whose successor is already waiting is painted only when the last painted one is
// this old, so that the chart stays live while the library posts faster than a screen shows.
constexpr uint32_t FrameMilliseconds = 20;

// Sets the text only when it changes: most statistics stay as they are from one spectrum to the
// next, and a field lays its text out again on every setText.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

void TForm1::connectMeasurementControls()
{
    connect(btnStartMeasurement, &QPushButton::clicked, this, guarded([this] { btnStartMeasurementClick(); }));
    connect(btnStopMeasurement, &QPushButton::clicked, this, guarded([this] { btnStopMeasurementClick(); }));
    connect(btnReadMeasFromEEProm, &QPushButton::clicked, this, guarded([this] { btnReadMeasFromEEPromClick(); }));
    connect(btnWriteMeasToEEProm, &QPushButton::clicked, this, guarded([this] { btnWriteMeasToEEPromClick(); }));
    connect(chkPreScan, &QCheckBox::toggled, this, guarded([this] { chkPreScanClick(); }));
    connect(chkDisableGraph, &QCheckBox::toggled, this, guarded([this] { chkDisableGraphClick(); }));
    connect(chkTrigModeHw, &QCheckBox::toggled, this, guarded([this] { chkTrigModeHwClick(); }));
    connect(chkTrigModeSw, &QCheckBox::toggled, this, guarded([this] { chkTrigModeSwClick(); }));
    connect(chkTrigSourceExtHw, &QCheckBox::toggled, this, guarded([this] { chkTrigSourceExtHwClick(); }));
    connect(chkTrigSourceSync, &QCheckBox::toggled, this, guarded([this] { chkTrigSourceSyncClick(); }));
    connect(chkTrigTypeEdge, &QCheckBox::toggled, this, guarded([this] { chkTrigTypeEdgeClick(); }));
    connect(chkTrigTypeLevel, &QCheckBox::toggled, this, guarded([this] { chkTrigTypeLevelClick(); }));
}

// Each trigger pair acts like two radio buttons that can also be switched from the checked side.
// Setting the partner to the state it already has emits nothing, so the chain stops there.
void TForm1::chkTrigModeHwClick()
{
    chkTrigModeSw->setChecked(!chkTrigModeHw->isChecked());
}

void TForm1::chkTrigModeSwClick()
{
    chkTrigModeHw->setChecked(!chkTrigModeSw->isChecked());
}

void TForm1::chkTrigSourceExtHwClick()
{
    chkTrigSourceSync->setChecked(!chkTrigSourceExtHw->isChecked());
}

void TForm1::chkTrigSourceSyncClick()
{
    chkTrigSourceExtHw->setChecked(!chkTrigSourceSync->isChecked());
}

void TForm1::chkTrigTypeEdgeClick()
{
    chkTrigTypeLevel->setChecked(!chkTrigTypeEdge->isChecked());
}

void TForm1::chkTrigTypeLevelClick()
{
    chkTrigTypeEdge->setChecked(!chkTrigTypeLevel->isChecked());
}

void TForm1::btnStartMeasurementClick()
{
    btnStartMeasurement->setEnabled(false);
    const MeasurementSettings settings =
        measurementSettingsFromFields(measurementFields(*this), shownSettings());

    const int32_t prepared = MXS_PrepareMeasure(activeDevice.ActiveHandle, &settings);
    if (prepared != 0) {
        // The run starts with whatever the device then holds, so the plotted range stays the
        // one the device was last given.
        showMessage(QStringLiteral("error in MXS_PrepareMeasData, code ") + formatInteger(prepared));
    } else {
        activeDevice.CurrentStartPixel = settings.StartPixel;
        activeDevice.CurrentStopPixel = settings.StopPixel;
    }

    int16_t count = scanCountFromText(edtNrOfScans->text());
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, count)) {
        edtNrOfScans->setText(QStringLiteral("1"));
        count = 1;
        showMessage(ramRuleMessage(settings.Control.RamSpectra));
    }

    // After the box above: the run's time starts when the operator has let it go.
    measurementRun.StartTick = tickCount();
    measurementRun.ScanCount = 0;
    measurementRun.FailureCount = 0;
    for (QLineEdit *field : {edtTotalTime, edtPerformedScans, edtFailures})
        field->setText(QStringLiteral("0"));

    const int32_t started = MXS_Measure(activeDevice.ActiveHandle, messageWindow(), count);
    StatusBar1Panel1->setText(measureStatusText(started));
}

void TForm1::btnStopMeasurementClick()
{
    const int32_t code = MXS_StopMeasure(activeDevice.ActiveHandle);
    if (code != 0)
        showMessage(QStringLiteral("error in MXS_StopMeasure, code ") + formatInteger(code));
    btnStartMeasurement->setEnabled(true);
}

void TForm1::chkPreScanClick()
{
    const int32_t code = MXS_SetPrescanMode(activeDevice.ActiveHandle, chkPreScan->isChecked());
    if (code != 0)
        showMessage(QStringLiteral("Error in MXS_SetPreScanMode, code ") + formatInteger(code));
}

void TForm1::chkDisableGraphClick()
{
    // A spectrum fetched while drawing was on still reaches the chart.
    if (chkDisableGraph->isChecked())
        showFetchedSpectrum(false);
    measurementRun.GraphDisabled = chkDisableGraph->isChecked();
}

void TForm1::sizeSpectrumBuffers()
{
    // Zero-filled, element j for pixel CurrentStartPixel + j; sized again only when the length
    // changes, so that a running measurement allocates nothing.
    const std::size_t length = spectrumBufferLength();
    if (m_spectrum.size() != length) {
        m_spectrumFetched = false;
        m_spectrum.assign(length, 0.0);
        m_saturated.assign(length, 0);
    }
}

void TForm1::OnMeasurementReady(intptr_t wParam, intptr_t)
{
    sizeSpectrumBuffers();
    MeasurementRunState &run = measurementRun;
    const auto code = static_cast<int32_t>(wParam);

    // The time stamp difference to the previous spectrum, shown unless it is 0.
    const auto takeTimeStamp = [this, &run](uint32_t timeStamp) {
        const uint32_t difference = counterDifference(timeStamp, run.LastTimeStamp);
        run.LastTimeStamp = timeStamp;
        if (difference != 0)
            showText(edtLastScanTime, scanIntervalText(difference));
        return difference;
    };
    // The saturation flags are fetched even with drawing off; with drawing on the spectrum waits
    // in the buffers for the chart.
    const auto drawSpectrum = [this, &run] {
        MXS_GetSaturatedPixels(activeDevice.ActiveHandle, m_saturated.data());
        m_spectrumFetched = !run.GraphDisabled;
    };
    const auto showNoData = [this] {
        m_spectrumFetched = false;
        Chart1->series()->clear();
        StatusBar1Panel1->setText(QStringLiteral("Meas.Status: no data avail."));
    };

    if (code == 0) {
        StatusBar1Panel1->setText(QStringLiteral("Meas.Status: success"));
        ++run.ScanCount;   // also a scan without data counts
        uint32_t timeStamp = 0;
        if (MXS_GetScopeData(activeDevice.ActiveHandle, &timeStamp, m_spectrum.data()) != 0) {
            showNoData();
        } else {
            takeTimeStamp(timeStamp);
            drawSpectrum();
        }
        const uint32_t elapsed = counterDifference(tickCount(), run.StartTick);
        showText(edtTotalTime, wholeSecondsText(elapsed));
        showText(edtPerformedScans, formatInteger(run.ScanCount));
        showText(edtAvgTimePerScan, averageScanTimeText(elapsed, run.ScanCount));
        showFetchedSpectrum(newerSpectrumWaiting());

        // Read as Start passed it to the library: the low 16 bits, signed.
        int16_t requested = 0;
        try {
            requested = scanCountFromText(edtNrOfScans->text());
        } catch (const ConversionError &error) {
            // Each box runs its own loop, which handles the next spectra: one box is enough.
            if (!m_scanCountErrorShowing) {
                const QScopedValueRollback<bool> showing(m_scanCountErrorShowing, true);
                showMessage(error.message());
            }
            return;
        }
        if (requested > 0)
            btnStartMeasurement->setEnabled(run.ScanCount == uint32_t(requested));
    } else if (code < 0) {
        StatusBar1Panel1->setText(QStringLiteral("Meas.Status: failed. Error ") + formatInteger(code));
        ++run.FailureCount;
        showFetchedSpectrum(newerSpectrumWaiting());
    } else {
        StatusBar1Panel1->setText(QStringLiteral("Meas.Status: Reading RAM"));
        const uint32_t stored = uint32_t(code) % 65536;
        RamIntervalMean mean;
        for (uint32_t i = 1; i <= stored; ++i) {
            uint32_t timeStamp = 0;
            if (MXS_GetScopeData(activeDevice.ActiveHandle, &timeStamp, m_spectrum.data()) != 0) {
                showNoData();
            } else {
                const uint32_t difference = takeTimeStamp(timeStamp);
                if (mean.add(i, difference))
                    showText(edtAvgTimePerScan, mean.text());
                drawSpectrum();
            }
            showText(edtTotalTime, wholeSecondsText(counterDifference(tickCount(), run.StartTick)));
            showText(edtPerformedScans, formatInteger(i));
            showFetchedSpectrum(i < stored || newerSpectrumWaiting());
        }
        StatusBar1Panel1->setText(QStringLiteral("Finished Reading RAM"));
        btnStartMeasurement->setEnabled(true);
    }
    showText(edtFailures, formatInteger(run.FailureCount));
}

bool TForm1::newerSpectrumWaiting() const
{
    return m_messageWindow->waiting(MeasurementReadyMessage) != 0;
}

// Only the newest of the spectra already waiting needs to be seen: the chart takes a fetched
// spectrum when no newer one waits, and at least once a frame while they keep coming.
void TForm1::showFetchedSpectrum(bool newerWaiting)
{
    if (!m_spectrumFetched)
        return;
    const uint32_t now = tickCount();
    if (newerWaiting && counterDifference(now, m_lastSpectrumPaint) < FrameMilliseconds)
        return;
    m_spectrumFetched = false;
    m_lastSpectrumPaint = now;
    Chart1->series()->setView(m_shownSpectrum.show(activeDevice.CurrentStartPixel, activeDevice.CurrentStopPixel,
                                                   activeDevice.Wavelengths, m_spectrum, m_saturated));
    Chart1->setSpectrumInfo({QString(), edtDetectorname->text(), edtIntegrationTime->text() + QStringLiteral(" ms"),
                             formatInteger(measurementRun.LastTimeStamp) + QStringLiteral(" x 10 us")});
    repaintSpectrumView();
}

// What a drawn spectrum changes, painted at once: the chart, the statistics and the status
// text. A repaint of the whole window would lay out and shape the text of every label, field,
// group box and button again, several times the cost of the spectrum itself; the rest of the
// window keeps to Qt's deferred updates, which it only needs when something else changes.
void TForm1::repaintSpectrumView()
{
    QRegion changed;
    for (QWidget *widget : {static_cast<QWidget *>(Chart1), static_cast<QWidget *>(edtTotalTime),
                            static_cast<QWidget *>(edtPerformedScans), static_cast<QWidget *>(edtAvgTimePerScan),
                            static_cast<QWidget *>(edtLastScanTime), static_cast<QWidget *>(StatusBar1Panel1)})
        changed += QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
    repaint(changed);
}

const ShownMeasurementSettings *TForm1::shownSettings() const
{
    return m_shownSettings ? &*m_shownSettings : nullptr;
}

void TForm1::btnReadMeasFromEEPromClick()
{
    MeasurementSettings settings{};
    int16_t nrOfMeasurements = 0;
    {
        ParameterRecord record;
        const ParameterRecord::ReadResult read = record.read(activeDevice.ActiveHandle);
        if (!read.ok) {
            showMessage(parameterReadErrorText(read.code));
            return;
        }
        settings = record.fields().StandAlone.Meas;
        nrOfMeasurements = record.fields().StandAlone.NrOfMeasurements;
    }
    showMeasurementFields(*this, settings, nrOfMeasurements);
    m_shownSettings = ShownMeasurementSettings{measurementFields(*this), settings};
}

void TForm1::btnWriteMeasToEEPromClick()
{
    const MeasurementFields fields = measurementFields(*this);
    const QString scans = edtNrOfScans->text();
    const ShownMeasurementSettings *shown = shownSettings();
    // The fields are converted only once the record has been read; a field that does not
    // convert leaves the board's record as it was.
    const ParameterUpdateResult result = updateParameters(activeDevice.ActiveHandle, [&](DeviceParameters &p) {
        p.StandAlone.Meas = measurementSettingsFromFields(fields, shown);
        p.StandAlone.NrOfMeasurements = scanCountFromText(scans);   // stored as typed: no RAM rule
    });
    if (!result.ok())
        showMessage(result.errorText());
}
