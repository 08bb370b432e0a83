// The controls of the main window and their initial state: the device column on the left, the
// set-up column in the middle, the measure column on the right, the status bar along the bottom.
#include "main_window.h"

#include "chart_widget.h"
#include "spectrum/spectrum_modes.h"
#include "field_controls.h"
#include "field_grid.h"
#include "named_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The widest texts the fields show: a time in ns beyond seven digits, in exponent form; and a
// version number.
const QString WidestNumber = QStringLiteral("9.999999E7");
const QString WidestInformation = QStringLiteral("000.000.000");

QPushButton *makeButton(const char *name, const QString &caption, bool enabled, QWidget *parent)
{
    auto *button = named(new QPushButton(caption, parent), name);
    button->setEnabled(enabled);
    return button;
}

QLineEdit *makeField(const char *name, const QString &text, QWidget *parent)
{
    auto *field = named(new QLineEdit(text, parent), name);
    fitWidthToText(field, WidestNumber);
    return field;
}

// A read-only field in the button-face colour: information, not input.
QLineEdit *makeInfoField(const char *name, QWidget *parent)
{
    auto *field = named(new QLineEdit(parent), name);
    makeReadOnlyResult(field);
    fitWidthToText(field, WidestInformation);
    followButtonFace(field);
    return field;
}

QLineEdit *withText(QLineEdit *field, const char *text)
{
    field->setText(QString::fromLatin1(text));
    return field;
}

QCheckBox *makeCheckBox(const char *name, const QString &caption, bool checked, QWidget *parent)
{
    auto *box = named(new QCheckBox(caption, parent), name);
    box->setChecked(checked);
    return box;
}

QGroupBox *makeGroup(const char *name, const QString &caption, QWidget *parent)
{
    return named(new QGroupBox(caption, parent), name);
}

// The window's fixed size holds every control only with tight margins.
template <class Layout>
Layout *compact(Layout *layout)
{
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    return layout;
}

} // namespace

void MainWindow::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 4, 4, 0);
    columns->setSpacing(6);
    columns->addLayout(buildDeviceColumn(central));

    // Set-up column: the settings group on top, the chart below
    auto *setupColumn = new QVBoxLayout;
    setupColumn->setSpacing(4);
    // Only the chart takes the room a larger window gives; the settings keep their size.
    setupColumn->addWidget(buildSettingsGroup(central), 0, Qt::AlignLeft);
    buildSpectrumView(central);
    setupColumn->addWidget(Chart1, 1);
    // The switch at the row's start as before, the record box to its right; the spectrum's mode
    // at the row's other end.
    auto *belowChart = new QHBoxLayout;
    belowChart->setSpacing(6);
    belowChart->addWidget(chkDisableGraph, 0, Qt::AlignLeft);
    belowChart->addWidget(chkRecordRun);
    belowChart->addStretch(1);
    setupColumn->addLayout(belowChart);
    columns->addLayout(setupColumn, 1);

    columns->addLayout(buildMeasureColumn(central));
    buildStatusBar();
    buildSpectrumTools(belowChart);
}

// The device column: communication, the device list, activation, the device's information and
// the buttons of the secondary windows.
QVBoxLayout *MainWindow::buildDeviceColumn(QWidget *central)
{
    auto *deviceColumn = new QVBoxLayout;
    deviceColumn->setSpacing(4);
    btnCommunication = makeButton("btnCommunication", QStringLiteral("Open Communication"), true, central);
    btnUpdateList = makeButton("btnUpdateList", QStringLiteral("Update List"), false, central);
    deviceColumn->addWidget(btnCommunication);
    deviceColumn->addWidget(btnUpdateList);

    sgShowList = named(new QTableWidget(DeviceListRows, 2, central), "sgShowList");
    sgShowList->setHorizontalHeaderLabels({QString(), QString()});
    sgShowList->verticalHeader()->hide();
    sgShowList->verticalHeader()->setMinimumSectionSize(16);
    sgShowList->verticalHeader()->setDefaultSectionSize(16);
    sgShowList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgShowList->horizontalHeader()->setHighlightSections(false);
    sgShowList->setColumnWidth(0, 94);
    sgShowList->setColumnWidth(1, 145);
    sgShowList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgShowList->setSelectionMode(QAbstractItemView::SingleSelection);
    sgShowList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgShowList->setShowGrid(true);
    sgShowList->setWordWrap(false);
    for (int row = 0; row < DeviceListRows; ++row)
        for (int column = 0; column < 2; ++column)
            sgShowList->setItem(row, column, new QTableWidgetItem);
    sgShowList->setCurrentCell(0, 0);
    sgShowList->setTabKeyNavigation(false);   // the arrow keys move between rows; Tab moves on
    // As tall as all rows where the screen allows, shorter with a scroll bar where it does not;
    // wide enough for both columns beside that bar.
    sgShowList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgShowList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frames = 2 * sgShowList->frameWidth();
    const int header = sgShowList->horizontalHeader()->sizeHint().height();
    sgShowList->setFixedWidth(94 + 145 + frames + sgShowList->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    sgShowList->setMinimumHeight(header + 4 * 16 + frames);
    sgShowList->setMaximumHeight(header + DeviceListRows * 16 + frames);
    sgShowList->horizontalHeader()->setStretchLastSection(true);
    deviceColumn->addWidget(sgShowList, 1);

    auto *activation = new QHBoxLayout;
    btnActivate = makeButton("btnActivate", QStringLiteral("Activate"), false, central);
    btnDeactivate = makeButton("btnDeactivate", QStringLiteral("Deactivate"), false, central);
    activation->addWidget(btnActivate);
    activation->addWidget(btnDeactivate);
    deviceColumn->addLayout(activation);

    gbInfo = makeGroup("gbInfo", QStringLiteral("Selected Device Info"), central);
    FieldGrid info(compact(new QGridLayout(gbInfo)), WidestInformation);
    edtDetectorname = makeInfoField("edtDetectorname", gbInfo);
    edtNrOfPixels = makeInfoField("edtNrOfPixels", gbInfo);
    edtFPGAver = makeInfoField("edtFPGAver", gbInfo);
    edtFWver = makeInfoField("edtFWver", gbInfo);
    edtDLLver = makeInfoField("edtDLLver", gbInfo);
    info.addRow(QStringLiteral("Detector"), edtDetectorname);
    info.addRow(QStringLiteral("Nr Of Pixels"), edtNrOfPixels);
    info.addRow(QStringLiteral("FPGA Version"), edtFPGAver);
    info.addRow(QStringLiteral("MX7730 FW Version"), edtFWver);
    info.addRow(QStringLiteral("MX7730 DLL Version"), edtDLLver);
    deviceColumn->addWidget(gbInfo);

    btnDigIO = makeButton("btnDigIO", QStringLiteral("Digital IO..."), false, central);
    btnAnIO = makeButton("btnAnIO", QStringLiteral("Analog IO..."), false, central);
    btnShowEEProm = makeButton("btnShowEEProm", QStringLiteral("Show EEProm parameters"), false, central);
    deviceColumn->addWidget(btnDigIO);
    deviceColumn->addWidget(btnAnIO);
    deviceColumn->addWidget(btnShowEEProm);
    deviceColumn->addStretch(0);   // takes what the full list leaves
    return deviceColumn;

}

// "Prepare Measurement Settings": the general fields, trigger, dark correction, smoothing and
// control settings, and the two buttons of the stand-alone set-up.
QGroupBox *MainWindow::buildSettingsGroup(QWidget *central)
{
    using namespace settings_rows;
    gbPrepareMeasSettings = makeGroup("gbPrepareMeasSettings", QStringLiteral("Prepare Measurement Settings"), central);
    auto *settings = compact(new QGridLayout(gbPrepareMeasSettings));

    // The fields with the values a new run starts from.
    auto *general = new QGridLayout;
    general->setSpacing(3);
    FieldGrid generalRows(general, WidestNumber);
    QLineEdit **generalFields[] = {&edtStartPixel, &edtStopPixel, &edtIntegrationTime, &edtIntegrationDelay,
                                   &edtNrOfAverages, &edtSaturationLevel};
    const char *generalTexts[] = {"0", "2047", "100", "0", "1", "0"};
    for (std::size_t i = 0; i < std::size(General); ++i)
        *generalFields[i] = withText(generalRows.edit(General[i]), generalTexts[i]);
    generalRows.finish();
    settings->addLayout(general, 0, 0);

    gbTriggerSettings = makeGroup("gbTriggerSettings", captionOf(TriggerTitle), gbPrepareMeasSettings);
    auto *trigger = compact(new QGridLayout(gbTriggerSettings));
    QCheckBox **triggerBoxes[][2] = {{&chkTrigModeHw, &chkTrigModeSw},
                                     {&chkTrigSourceExtHw, &chkTrigSourceSync},
                                     {&chkTrigTypeEdge, &chkTrigTypeLevel}};
    const bool triggerChecked[][2] = {{false, true}, {true, false}, {true, false}};
    // Each caption above its two boxes: the settings group is the widest part of the window.
    for (int row = 0; row < 3; ++row) {
        const SettingsPairRow &pair = Trigger[row];
        *triggerBoxes[row][0] = makeCheckBox(pair.first.name, captionOf(pair.first.caption), triggerChecked[row][0], gbTriggerSettings);
        *triggerBoxes[row][1] = makeCheckBox(pair.second.name, captionOf(pair.second.caption), triggerChecked[row][1], gbTriggerSettings);
        trigger->addWidget(new QLabel(captionOf(pair.caption)), 2 * row, 0, 1, 2);
        trigger->addWidget(*triggerBoxes[row][0], 2 * row + 1, 0);
        trigger->addWidget(*triggerBoxes[row][1], 2 * row + 1, 1);
    }
    settings->addWidget(gbTriggerSettings, 1, 0);

    // The box, the percentage and its unit on one line.
    gbDarkCorrectionSettings = makeGroup("gbDarkCorrectionSettings", captionOf(DarkCorrectionTitle), gbPrepareMeasSettings);
    auto *dark = compact(new QGridLayout(gbDarkCorrectionSettings));
    chkEnableDarkCorrection = makeCheckBox(DarkCorrectionEnable.name, captionOf(DarkCorrectionEnable.caption), false, gbDarkCorrectionSettings);
    edtDarkHist = makeField(DarkCorrectionPercent.name, QStringLiteral("100"), gbDarkCorrectionSettings);
    dark->addWidget(chkEnableDarkCorrection, 0, 0);
    dark->addWidget(edtDarkHist, 0, 1);
    auto *percent = new QLabel(captionOf(DarkCorrectionPercent.unit));
    percent->setBuddy(edtDarkHist);
    dark->addWidget(percent, 0, 2);
    dark->setColumnStretch(3, 1);

    gbSmoothingSettings = makeGroup("gbSmoothingSettings", captionOf(SmoothingTitle), gbPrepareMeasSettings);
    auto *smoothing = compact(new QGridLayout(gbSmoothingSettings));
    FieldGrid smoothingRows(smoothing, WidestNumber);
    edtSmoothModel = withText(smoothingRows.edit(Smoothing[0]), "0");
    edtSmoothPix = withText(smoothingRows.edit(Smoothing[1]), "0");
    smoothing->setColumnStretch(2, 1);

    // The dark correction and smoothing groups share the column beside the general fields.
    auto *darkAndSmoothing = new QVBoxLayout;
    darkAndSmoothing->setSpacing(4);
    darkAndSmoothing->addWidget(gbDarkCorrectionSettings);
    darkAndSmoothing->addWidget(gbSmoothingSettings);
    darkAndSmoothing->addStretch(1);
    settings->addLayout(darkAndSmoothing, 0, 1);

    gbControlSettings = makeGroup("gbControlSettings", captionOf(ControlTitle), gbPrepareMeasSettings);
    auto *control = compact(new QGridLayout(gbControlSettings));
    FieldGrid controlRows(control, WidestNumber);
    QLineEdit **controlFields[] = {&edtFlashesPerScan, &edtLaserDelay, &edtLaserWidth, &edtLaserWavelength};
    const char *controlTexts[] = {"0", "0", "10000", "785"};
    for (std::size_t i = 0; i < std::size(Control); ++i)
        *controlFields[i] = withText(controlRows.edit(Control[i]), controlTexts[i]);
    edtRamSpectra = withText(controlRows.edit(RamSpectra), "0");
    settings->addWidget(gbControlSettings, 1, 1);

    // One above the other: side by side their captions would set the group's width.
    auto *eepromButtons = new QVBoxLayout;
    btnReadMeasFromEEProm = makeButton("btnReadMeasFromEEProm", QStringLiteral("Read Measurement Settings from EEPROM"), false, gbPrepareMeasSettings);
    btnWriteMeasToEEProm = makeButton("btnWriteMeasToEEProm", QStringLiteral("Write Measurement Settings to EEPROM"), false, gbPrepareMeasSettings);
    eepromButtons->addWidget(btnReadMeasFromEEProm);
    eepromButtons->addWidget(btnWriteMeasToEEProm);
    settings->addLayout(eepromButtons, 2, 0, 1, 2);
    return gbPrepareMeasSettings;
}

// The spectrum chart and its switch.
void MainWindow::buildSpectrumView(QWidget *central)
{
    Chart1 = named(new ChartWidget(central), "Chart1");
    // The axes named on screen in every mode, counts too.
    const ModeDescription counts = describeMode(SpectrumMode::Counts);
    Chart1->setValueAxis(counts.text, counts.unit, true);
    chkDisableGraph = makeCheckBox("chkDisableGraph", QStringLiteral("Disable Graphical Output"), false, central);
    chkRecordRun = makeCheckBox("chkRecordRun", QStringLiteral("Record Next Run to File"), false, central);
    chkRecordRun->setToolTip(QStringLiteral("Start asks for the file; every spectrum of the run goes into it."));
}

// The measure column: the run's count, Start and Stop, the prescan box and the statistics.
QVBoxLayout *MainWindow::buildMeasureColumn(QWidget *central)
{
    auto *measureColumn = new QVBoxLayout;
    measureColumn->setSpacing(4);
    gbMeasure = makeGroup("gbMeasure", QStringLiteral("Measure"), central);
    auto *measure = compact(new QGridLayout(gbMeasure));
    edtNrOfScans = makeField("edtNrOfScans", QStringLiteral("-1"), gbMeasure);
    auto *scansLabel = new QLabel(QStringLiteral("Nr Of Scans"));
    scansLabel->setBuddy(edtNrOfScans);
    measure->addWidget(scansLabel, 0, 0);
    measure->addWidget(edtNrOfScans, 0, 1);
    measure->addWidget(new QLabel(QStringLiteral("(-1 = infinite)")), 1, 1);
    btnStartMeasurement = makeButton("btnStartMeasurement", QStringLiteral("Start Measurement"), false, gbMeasure);
    btnStopMeasurement = makeButton("btnStopMeasurement", QStringLiteral("Stop Measurement"), false, gbMeasure);
    measure->addWidget(btnStartMeasurement, 2, 0, 1, 2);
    measure->addWidget(btnStopMeasurement, 3, 0, 1, 2);
    chkPreScan = makeCheckBox("chkPreScan", QStringLiteral("Quellin-3648 PreScan"), false, gbMeasure);
    chkPreScan->hide();
    measure->addWidget(chkPreScan, 4, 0, 1, 2);
    measureColumn->addWidget(gbMeasure);

    gbOutput = makeGroup("gbOutput", QStringLiteral("Measurement Statistics"), central);
    FieldGrid output(compact(new QGridLayout(gbOutput)), WidestNumber);
    edtTotalTime = makeField("edtTotalTime", QString(), gbOutput);
    edtPerformedScans = makeField("edtPerformedScans", QString(), gbOutput);
    edtFailures = makeField("edtFailures", QString(), gbOutput);
    edtAvgTimePerScan = makeField("edtAvgTimePerScan", QString(), gbOutput);
    edtLastScanTime = makeField("edtLastScanTime", QString(), gbOutput);
    for (QLineEdit *field : {edtTotalTime, edtPerformedScans, edtFailures, edtAvgTimePerScan, edtLastScanTime})
        makeReadOnlyResult(field);
    output.addRow(QStringLiteral("Time Since Start"), edtTotalTime, QStringLiteral("s"));
    output.addRow(QStringLiteral("Nr Of Scans"), edtPerformedScans);
    output.addRow(QStringLiteral("Nr Of Failures"), edtFailures);
    output.addRow(QStringLiteral("Avg Time /Scan"), edtAvgTimePerScan, QStringLiteral("ms"));
    output.addRow(QStringLiteral("Last scan in"), edtLastScanTime, QStringLiteral("ms"));
    measureColumn->addWidget(gbOutput);

    // The program's own tools beyond the board's controls, in the room below the statistics so
    // that no control above moves. Each tool adds its button with addToolButton().
    gbTools = makeGroup("gbTools", QStringLiteral("Tools"), central);
    toolButtons = compact(new QVBoxLayout(gbTools));
    gbTools->hide();
    measureColumn->addWidget(gbTools);
    btnRecordings = addToolButton("btnRecordings", QStringLiteral("Recordings..."), true);
    btnCalibration = addToolButton("btnCalibration", QStringLiteral("Wavelength Calibration..."), true);
    btnAcceptance = addToolButton("btnAcceptance", QStringLiteral("Acceptance Test..."), false);
    btnResults = addToolButton("btnResults", QStringLiteral("Results..."), true);
    btnSideBySide = addToolButton("btnSideBySide", QStringLiteral("Devices side by side..."), false);
    measureColumn->addStretch(1);
    return measureColumn;

}

// A button of the tools group, enabled as given; the group shows once it holds one.
QPushButton *MainWindow::addToolButton(const char *name, const QString &caption, bool enabled)
{
    auto *button = makeButton(name, caption, enabled, gbTools);
    toolButtons->addWidget(button);
    gbTools->show();
    return button;
}

// Three fixed panels: communication state, the last device event or measurement status, the
// saturated pixels of the spectrum drawn last.
void MainWindow::buildStatusBar()
{
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    QLabel **panels[] = {&StatusBar1Panel0, &StatusBar1Panel1, &StatusBar1Panel2};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(200);
        StatusBar1->addWidget(panel);
        *panels[i] = panel;
    }
    // After the fixed three: what the recording of the run holds, as wide as its text up to a
    // width the window always has room for (showRecordingFigures), so that the panel beside it
    // cannot squeeze it and it never widens the window; its tool tip holds the whole text.
    StatusBar1Panel3 = named(new QLabel(StatusBar1), "StatusBar1Panel3");
    StatusBar1Panel3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    StatusBar1Panel3->setFixedWidth(0);
    StatusBar1->addWidget(StatusBar1Panel3);
    setStatusBar(StatusBar1);
}
