/*
 * Runs several devices at once, a DeviceRunner for each, and shows their spectra in a chart per
 * device or together on one. A refresh lists the devices through the window's own library session
 * and opens a runner for each newly listed one that is free. Start and Record both end in
 * startAll. The runners' signals bring opening, spectra and the end of a run back to this window,
 * while a timer polls the counts. The charts only view the buffers kept in each Device, so they
 * are cleared before a Device is destroyed. Closing the window gives up the devices and the
 * session; showing it again lists them anew.
 */
#include "side_by_side_window.h"

#include "chart_widget.h"
#include "devices/device_runner.h"
#include "event_guard.h"
#include "field_controls.h"
#include "file_dialog.h"
#include "files/device_path.h"
#include "message_box.h"
#include "named_widget.h"
#include "parameters/measurement_settings.h"
#include "question_box.h"
#include "recording/run_recorder.h"
#include "session/device_status.h"
#include "session/library_use.h"
#include "session/system_clock.h"
#include "text/number_format.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int FiguresIntervalMs = 500;
// The values are indexes into cbSideBySideView, so they must follow the order in which the
// constructor adds its items.
enum View { ChartPerDevice = 0, OneChart = 1 };

// The devices' colours on the one chart, in the order they are listed; the first is the live line's.
const QColor DeviceColours[] = {Qt::black, QColor(0, 90, 200), QColor(0, 150, 60), QColor(220, 120, 0),
                                QColor(150, 0, 170), QColor(0, 160, 170), QColor(120, 80, 40), QColor(90, 90, 90)};

// The serial keeps the names of repeated controls apart: "lblRate" for serial A1 becomes
// "lblRate_A1".
QString objectNameFor(const char *name, const QString &serial)
{
    return QLatin1String(name) + QLatin1Char('_') + serial;
}

template <class Widget>
Widget *namedFor(Widget *widget, const char *name, const QString &serial)
{
    widget->setObjectName(objectNameFor(name, serial));
    return widget;
}

// The view holds bare pointers into both arguments, so it is good only while neither the spectrum
// nor the axis is changed or destroyed. With firstPixel 100 and 50 values the axis needs at least
// 150 entries; with fewer, the view comes back empty with a count of 0, which showCombined takes
// as nothing to draw.
SeriesView viewOf(const LiveSpectrum &spectrum, const std::vector<double> &x)
{
    // A spectrum that does not fit the axis of its device is not drawn.
    if (spectrum.values.empty() || spectrum.firstPixel + spectrum.values.size() > x.size())
        return {};
    SeriesView view;
    // The axis covers the whole device and the values only the measured range, so x is moved on to
    // the first measured pixel to keep the two in step.
    view.x = x.data() + spectrum.firstPixel;
    view.y = spectrum.values.data();
    view.saturated = spectrum.saturated.data();
    view.count = spectrum.values.size();
    view.firstPixel = spectrum.firstPixel;
    return view;
}

} // namespace

SideBySideWindow::SideBySideWindow(const DeviceSession &mainSession, QWidget *parent)
    : QWidget(parent, Qt::Window), m_mainSession(mainSession)
{
    setObjectName(QStringLiteral("frmSideBySide"));
    setWindowTitle(QStringLiteral("Devices side by side"));
    resize(1100, 700);
    auto *layout = new QVBoxLayout(this);

    auto *controls = new QHBoxLayout;
    cbSideBySideView = named(new QComboBox(this), "cbSideBySideView");
    cbSideBySideView->addItem(QStringLiteral("One chart per device"));
    cbSideBySideView->addItem(QStringLiteral("One chart, a colour per device"));
    btnSideBySideRefresh = makeToolButton("btnSideBySideRefresh", QStringLiteral("Refresh"), this);
    btnSideBySideStart = makeToolButton("btnSideBySideStart", QStringLiteral("Start"), this);
    btnSideBySideStop = makeToolButton("btnSideBySideStop", QStringLiteral("Stop"), this);
    edtSideBySideFile = named(new QLineEdit(this), "edtSideBySideFile");
    edtSideBySideFile->setPlaceholderText(QStringLiteral("recording.h5: one file per device, -SERIAL added"));
    btnSideBySideRecord = makeToolButton("btnSideBySideRecord", QStringLiteral("Record"), this);
    controls->addWidget(new QLabel(QStringLiteral("View:"), this));
    controls->addWidget(cbSideBySideView);
    controls->addWidget(btnSideBySideRefresh);
    controls->addSpacing(12);
    controls->addWidget(btnSideBySideStart);
    controls->addWidget(btnSideBySideStop);
    controls->addSpacing(12);
    controls->addWidget(edtSideBySideFile, 1);
    controls->addWidget(btnSideBySideRecord);
    layout->addLayout(controls);

    m_columns = new QGridLayout;
    layout->addLayout(m_columns, 1);
    chartSideBySide = named(new ChartWidget(this), "chartSideBySide");
    chartSideBySide->setBottomAxisAutomatic();
    // Hidden to match the drop-down, which starts at its first item, a chart per device.
    chartSideBySide->hide();
    layout->addWidget(chartSideBySide, 1);
    lblSideBySideStatus = named(new QLabel(this), "lblSideBySideStatus");
    layout->addWidget(lblSideBySideStatus);

    // Created here but started only by startAll; updateButtons stops it once no device is running.
    m_figures = new QTimer(this);
    connect(m_figures, &QTimer::timeout, this, &SideBySideWindow::showFigures);
    connect(cbSideBySideView, &QComboBox::currentIndexChanged, this, guarded([this] { cbSideBySideViewChange(); }));
    connect(btnSideBySideRefresh, &QPushButton::clicked, this, guarded([this] { btnSideBySideRefreshClick(); }));
    connect(btnSideBySideStart, &QPushButton::clicked, this, guarded([this] { btnSideBySideStartClick(); }));
    connect(btnSideBySideStop, &QPushButton::clicked, this, guarded([this] { btnSideBySideStopClick(); }));
    connect(btnSideBySideRecord, &QPushButton::clicked, this, guarded([this] { btnSideBySideRecordClick(); }));
    // With no devices yet this leaves Refresh as the only enabled button.
    updateButtons();
}

// Releasing in the destructor's body matters: releaseDevices still uses the charts, the status
// label and the buttons, which are child widgets that QWidget's own destructor deletes later.
SideBySideWindow::~SideBySideWindow()
{
    releaseDevices();
}

QStringList SideBySideWindow::serialNumbers() const
{
    QStringList serials;
    for (const std::unique_ptr<Device> &device : m_devices)
        serials << device->serial;
    return serials;
}

// True only once the runner has its device open. A device that is still opening, failed to open or
// was listed as not available does not count.
bool SideBySideWindow::isOffered(const QString &serial) const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const std::unique_ptr<Device> &device) {
                           return device->serial == serial && device->runner && device->runner->isOpen();
                       });
}

// Wider than isOffered: a runner counts from the moment it is created, so a device that is still
// opening is already held, and one whose opening failed stays held until a refresh or a close
// drops its runner.
bool SideBySideWindow::holdsDevice(const QString &serial) const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const std::unique_ptr<Device> &device) { return device->serial == serial && device->runner; });
}

void SideBySideWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No lister means a first showing, a showing after a close, or a library that could not be
    // joined last time. In other cases, such as the window coming back after being hidden, the
    // devices stay as they are.
    if (!m_lister)
        runGuarded([this] { btnSideBySideRefreshClick(); });
}

void SideBySideWindow::closeEvent(QCloseEvent *event)
{
    // Closed, the window holds no device: the main window may take any of them.
    releaseDevices();
    event->accept();
}

// The order matters: the charts let go of the spectra first, then each runner ends before the box
// with the labels its signals write to is deleted, and the library is left last, when no runner
// uses a device any more. It can be called twice, from closeEvent and then from the destructor;
// the second call finds no devices and no lister.
void SideBySideWindow::releaseDevices()
{
    m_figures->stop();
    chartSideBySide->series()->clear();
    chartSideBySide->setOverlays({}, QString());
    for (std::unique_ptr<Device> &device : m_devices) {
        device->chart->series()->clear();
        device->runner.reset();   // ends its run and gives the device back, on its thread
        // The box is a child of the window, and Device keeps a plain pointer to it, so it has to
        // be deleted by hand; its fields, labels and chart go with it.
        delete device->box;
    }
    m_devices.clear();
    if (m_lister) {
        LibraryUse::leave(*m_lister);
        m_lister.reset();
    }
    lblSideBySideStatus->clear();
    updateButtons();
}

// Brings the columns in line with the library's list. Devices already open and still listed keep
// their runner, their settings and their last spectrum; the others are dropped, and what the list
// holds is added again, which also gives a failed opening another try.
void SideBySideWindow::btnSideBySideRefreshClick()
{
    if (std::any_of(m_devices.begin(), m_devices.end(),
                    [](const std::unique_ptr<Device> &device) { return device->runner && device->runner->isRunning(); }))
        return;
    if (!m_lister) {
        // Kept in a local until the library is joined, so that m_lister is set only for a session
        // that releaseDevices has to leave.
        auto lister = std::make_unique<DeviceSession>();
        if (!LibraryUse::join(*lister)) {
            lblSideBySideStatus->setText(QStringLiteral("Open communication failed"));
            return;
        }
        m_lister = std::move(lister);
    }
    m_lister->updateList();
    // Entry i belongs to m_lister->devices()[i]; the loop that adds devices relies on the two
    // lists running in parallel.
    QStringList listed;
    for (const DeviceIdentity &entry : m_lister->devices())
        listed << textOfField(entry.SerialNumber, sizeof entry.SerialNumber);

    // Devices gone from the list, and those not available before, are looked at afresh.
    chartSideBySide->series()->clear();
    // The combined chart may view the buffers of a device that the loop below destroys, so it is
    // emptied beforehand.
    chartSideBySide->setOverlays({}, QString());
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        Device &device = **it;
        if (device.runner && device.runner->isOpen() && listed.contains(device.serial)) {
            ++it;
            continue;
        }
        device.chart->series()->clear();
        device.runner.reset();
        delete device.box;
        it = m_devices.erase(it);
    }
    // Left empty when the main window has no device active, so that an old serial number does not
    // block a device here.
    const QString mainSerial =
        m_mainSession.activeHandle() != InvalidDeviceHandle ? m_mainSession.activeSerialNumber() : QString();
    for (std::size_t i = 0; i < m_lister->devices().size(); ++i) {
        const QString &serial = listed[qsizetype(i)];
        // Passes over the devices kept above, and also a serial number listed twice: its first
        // entry is in m_devices by then.
        if (!serialNumbers().contains(serial)) {
            const uint8_t status = m_lister->devices()[i].Status;
            QString unavailable;
            // Checked before the status, so the operator reads which window has the device instead
            // of a general status text.
            if (serial == mainSerial)
                unavailable = QStringLiteral("Not available: active in the main window");
            else if (status != StatusAvailable)
                unavailable = QStringLiteral("Not available: ") + deviceStatusText(status);
            addDevice(serial, unavailable);
        }
    }
    // The library's order, each device in its column.
    std::stable_sort(m_devices.begin(), m_devices.end(), [&](const auto &a, const auto &b) {
        return listed.indexOf(a->serial) < listed.indexOf(b->serial);
    });
    // Devices that came or went may have shifted the others, so each box is taken out of the grid
    // and placed again at its index. The colours follow the index too and repeat after eight: a
    // ninth device, at index 8, gets the first colour again.
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        m_columns->removeWidget(m_devices[i]->box);
        m_columns->addWidget(m_devices[i]->box, 0, int(i));
        m_devices[i]->colour = DeviceColours[i % std::size(DeviceColours)];
    }
    lblSideBySideStatus->setText(listed.isEmpty() ? QStringLiteral("No device is attached") : QString());
    // Applies the chosen view to the charts just created, which would otherwise show even when the
    // single chart is selected.
    cbSideBySideViewChange();
    updateButtons();
}

// Builds one device's column. With a reason in `unavailable` the column only shows that text and
// gets no runner, and the rest of the window passes over such a device by testing the runner; with
// an empty reason, a runner is created and begins to open the device.
void SideBySideWindow::addDevice(const QString &serial, const QString &unavailable)
{
    auto device = std::make_unique<Device>();
    device->serial = serial;
    device->box = namedFor(new QGroupBox(serial, this), "gbDevice", serial);
    auto *column = new QVBoxLayout(device->box);
    auto *form = new QFormLayout;
    device->integrationTime = namedFor(new QLineEdit(QStringLiteral("10"), device->box), "edtIntegrationTime", serial);
    device->averages = namedFor(new QLineEdit(QStringLiteral("1"), device->box), "edtNrOfAverages", serial);
    device->spectra = namedFor(new QLabel(QStringLiteral("0"), device->box), "lblSpectra", serial);
    device->rate = namedFor(new QLabel(QStringLiteral("0.0 /s"), device->box), "lblRate", serial);
    device->withoutSpectrum = namedFor(new QLabel(QStringLiteral("0"), device->box), "lblWithoutSpectrum", serial);
    device->saturated = namedFor(new QLabel(QStringLiteral("0"), device->box), "lblSaturated", serial);
    form->addRow(QStringLiteral("Integration time [ms]"), device->integrationTime);
    form->addRow(QStringLiteral("Averages"), device->averages);
    form->addRow(QStringLiteral("Spectra received"), device->spectra);
    form->addRow(QStringLiteral("Rate"), device->rate);
    form->addRow(QStringLiteral("Without spectrum"), device->withoutSpectrum);
    form->addRow(QStringLiteral("Saturated pixels"), device->saturated);
    column->addLayout(form);
    device->state = namedFor(new QLabel(device->box), "lblState", serial);
    device->state->setWordWrap(true);
    column->addWidget(device->state);
    device->chart = namedFor(new ChartWidget(device->box), "chartDevice", serial);
    column->addWidget(device->chart, 1);

    // The handlers below keep this plain pointer. It stays good when m_devices grows or is sorted,
    // because only the unique_ptrs move and not the Device they own.
    Device *own = device.get();
    if (!unavailable.isEmpty()) {
        device->state->setText(unavailable);
        for (QWidget *control : {static_cast<QWidget *>(device->integrationTime), static_cast<QWidget *>(device->averages)})
            control->setEnabled(false);
    } else {
        device->state->setText(QStringLiteral("Opening"));
        device->runner = std::make_unique<DeviceRunner>(serial);
        DeviceRunner *runner = device->runner.get();
        // The signals are connected before open() is called, so an early result cannot be missed.
        connect(runner, &DeviceRunner::opened, this, [this, own] { runGuarded([&] { deviceOpened(*own); }); });
        connect(runner, &DeviceRunner::openFailed, this, [this, own](const QString &message) {
            own->state->setText(QStringLiteral("Not available: ") + message);
            updateButtons();
        });
        // Only "Starting" is replaced: during a recording the label keeps the name of the file,
        // and a message already set by the end of the run is not overwritten.
        connect(runner, &DeviceRunner::started, this, [own] {
            if (own->state->text() == QLatin1String("Starting"))
                own->state->setText(QStringLiteral("Measuring"));
        });
        connect(runner, &DeviceRunner::spectrumWaiting, this, [this, own] { runGuarded([&] { showSpectrum(*own); }); });
        connect(runner, &DeviceRunner::ended, this, [this, own](const QString &message, bool failed) {
            runGuarded([&] { deviceEnded(*own, message, failed); });
        });
        runner->open();
    }
    m_devices.push_back(std::move(device));
}

// Sets up the x axis that viewOf measures spectra against. Wavelengths are used when there is
// exactly one per pixel; otherwise the axis is the pixel number, so 3 pixels give 0, 1, 2.
void SideBySideWindow::deviceOpened(Device &device)
{
    const DeviceRunner &runner = *device.runner;
    const std::vector<double> &wavelengths = runner.wavelengths();
    if (wavelengths.size() == runner.pixelCount()) {
        device.x = wavelengths;
    } else {
        device.x.resize(runner.pixelCount());
        for (std::size_t i = 0; i < device.x.size(); ++i)
            device.x[i] = double(i);
    }
    // min_element and max_element return the end of an empty range, which must not be
    // dereferenced, so a device with no pixels leaves the axis range alone.
    if (!device.x.empty())
        device.chart->setBottomAxisRange(*std::min_element(device.x.begin(), device.x.end()),
                                         *std::max_element(device.x.begin(), device.x.end()));
    device.state->setText(QStringLiteral("Ready: %1 pixels").arg(runner.pixelCount()));
    updateButtons();
}

void SideBySideWindow::deviceEnded(Device &device, const QString &message, bool failed)
{
    // Fetched once more, since the counts on screen may be up to one timer interval old and
    // updateButtons stops the timer when this was the last device running.
    showFigures();
    device.state->setText(message);
    // The empty style sheet takes away the red that an earlier failed run may have left.
    device.state->setStyleSheet(failed ? QStringLiteral("color: #b00000") : QString());
    updateButtons();
}

// Takes the waiting spectrum into device.shown and points the device's chart and the combined one
// at it within the same call, so that neither is left with a view of the buffer that was just
// given up. When there is nothing to take, the charts stay as they are.
void SideBySideWindow::showSpectrum(Device &device)
{
    if (!device.runner || !device.runner->takeSpectrum(device.shown))
        return;
    // Both charts at once: the buffers the charts viewed before went back to the device's thread.
    device.chart->series()->setView(viewOf(device.shown, device.x));
    device.saturated->setText(formatInteger(uint64_t(device.shown.saturatedPixels)));
    showCombined();
}

// Rebuilds the single chart from the last spectrum of each device. The first device in column
// order that has something to draw becomes the chart's own series, and the others become overlays
// in their colours. If only the second and third devices have spectra, the second is the series
// and the third an overlay.
void SideBySideWindow::showCombined()
{
    std::vector<ChartOverlay> overlays;
    const Device *live = nullptr;
    for (const std::unique_ptr<Device> &device : m_devices) {
        const SeriesView view = viewOf(device->shown, device->x);
        if (view.count == 0)
            continue;
        if (!live) {
            live = device.get();
            chartSideBySide->series()->setView(view);
            continue;
        }
        SeriesView plain = view;
        // Overlays carry no saturation flags; only the chart's own series keeps them.
        plain.saturated = nullptr;
        overlays.push_back({plain, device->colour, device->serial});
    }
    if (!live)
        chartSideBySide->series()->clear();
    chartSideBySide->setOverlays(std::move(overlays), live ? live->serial : QString());
}

void SideBySideWindow::showFigures()
{
    for (const std::unique_ptr<Device> &device : m_devices) {
        if (!device->runner)
            continue;
        const DeviceRunFigures figures = device->runner->figures();
        device->spectra->setText(formatInteger(figures.spectra));
        device->rate->setText(QStringLiteral("%1 /s").arg(figures.spectraPerSecond, 0, 'f', 1));
        device->withoutSpectrum->setText(formatInteger(figures.withoutSpectrum));
    }
}

// Only the visibility changes. showSpectrum feeds both kinds of chart whichever is visible, so a
// switch during a run shows the current spectra straight away.
void SideBySideWindow::cbSideBySideViewChange()
{
    const bool one = cbSideBySideView->currentIndex() == OneChart;
    for (const std::unique_ptr<Device> &device : m_devices)
        device->chart->setVisible(!one);
    chartSideBySide->setVisible(one);
}

void SideBySideWindow::btnSideBySideStartClick()
{
    startAll(QString());
}

void SideBySideWindow::btnSideBySideRecordClick()
{
    QString path = edtSideBySideFile->text().trimmed();
    if (path.isEmpty()) {
        path = chooseFileToSave(this, QStringLiteral("Record the devices to"),
                                suggestedRecordingName(QStringLiteral("devices"), localDateTime()),
                                QStringLiteral("HDF5 recordings (*.h5);;All files (*)"), false);
        // Still empty means that no file was chosen, and nothing starts.
        if (path.isEmpty())
            return;
    }
    // "run" becomes "run.h5", while "run.dat" and "run." are left as typed: a closing dot is the
    // way to ask for a name without an extension.
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        path += QStringLiteral(".h5");
    startAll(path);
}

// Starts every open, idle device, recording to a file of its own when a path is given and only
// measuring when it is empty. It works in two passes: the first collects settings and file names
// and may still give up, the second starts the runners.
void SideBySideWindow::startAll(const QString &recordingPath)
{
    struct Start {
        Device *device;
        MeasurementSettings settings;
        QString path;
    };
    std::vector<Start> starts;
    QStringList existing;
    // Every device's settings are checked before any device starts: all start, or none.
    for (const std::unique_ptr<Device> &device : m_devices) {
        if (!device->runner || !device->runner->isOpen() || device->runner->isRunning())
            continue;
        MeasurementFields fields;
        // Only the integration time and the averages have fields in this window; the other
        // settings take the starting texts for this device's pixel count.
        fields.texts = startingFieldTexts(device->runner->pixelCount());
        fields.texts.integrationTime = device->integrationTime->text();
        fields.texts.nrOfAverages = device->averages->text();
        MeasurementSettings settings{};
        try {
            settings = measurementSettingsFromFields(fields);
        } catch (const FieldConversionError &error) {
            // The error names the main form's control, which is matched here to this device's own
            // field so that the wrong value is selected under the message.
            const QString control = QLatin1String(error.control());
            if (control == QLatin1String("edtIntegrationTime"))
                selectForRetyping(device->integrationTime);
            else if (control == QLatin1String("edtNrOfAverages"))
                selectForRetyping(device->averages);
            showMessage(device->serial + QStringLiteral(": ") + error.message());
            return;
        }
        const QString path = recordingPath.isEmpty() ? QString() : pathForDevice(recordingPath, device->serial);
        if (!path.isEmpty() && QFileInfo::exists(path))
            existing << QDir::toNativeSeparators(path);
        starts.push_back({device.get(), settings, path});
    }
    if (starts.empty()) {
        lblSideBySideStatus->setText(QStringLiteral("No device to start"));
        return;
    }
    // One question covers the existing files of all devices. Without a yes nothing starts, and
    // Overwrite is passed on only after it.
    RecordingWriter::Existing replace = RecordingWriter::Existing::Refuse;
    if (!existing.isEmpty()) {
        if (!askQuestion(this, QString(), QStringLiteral("%1 already exist.\nReplace them with the recordings of this run?")
                                              .arg(existing.join(QStringLiteral(", ")))))
            return;
        replace = RecordingWriter::Existing::Overwrite;
    }
    for (Start &start : starts) {
        // The last run's spectrum is dropped so that it is not taken for a new one; showCombined
        // after the loop then removes it from the combined chart as well.
        start.device->shown = LiveSpectrum();
        start.device->chart->series()->clear();
        start.device->saturated->setText(QStringLiteral("0"));
        start.device->state->setStyleSheet(QString());
        start.device->state->setText(start.path.isEmpty() ? QStringLiteral("Starting")
                                                          : QStringLiteral("Recording to ") + QFileInfo(start.path).fileName());
        start.device->runner->start(start.settings, start.path, replace);
    }
    showCombined();
    lblSideBySideStatus->clear();
    // Has to come after the runners are started and before updateButtons, which stops the timer
    // again if no device is running.
    m_figures->start(FiguresIntervalMs);
    updateButtons();
}

// The buttons are not touched here: they change in deviceEnded, as each run reports its end.
void SideBySideWindow::btnSideBySideStopClick()
{
    for (const std::unique_ptr<Device> &device : m_devices)
        if (device->runner && device->runner->isRunning())
            device->runner->stop();
}

// Derives the buttons and fields from the state of the open runners, so it is called after each
// change to them. Start and Record need an idle device and none running: with one of two devices
// still measuring, both wait for it to end. Refresh waits as well, because it may destroy devices.
void SideBySideWindow::updateButtons()
{
    bool anyReady = false;
    bool anyRunning = false;
    for (const std::unique_ptr<Device> &device : m_devices) {
        // Devices that are not open are passed over, so the fields addDevice disabled for an
        // unavailable one stay disabled.
        if (!device->runner || !device->runner->isOpen())
            continue;
        const bool running = device->runner->isRunning();
        anyRunning = anyRunning || running;
        anyReady = anyReady || !running;
        device->integrationTime->setEnabled(!running);
        device->averages->setEnabled(!running);
    }
    btnSideBySideStart->setEnabled(anyReady && !anyRunning);
    btnSideBySideRecord->setEnabled(anyReady && !anyRunning);
    btnSideBySideStop->setEnabled(anyRunning);
    btnSideBySideRefresh->setEnabled(!anyRunning);
    if (!anyRunning)
        m_figures->stop();
}
