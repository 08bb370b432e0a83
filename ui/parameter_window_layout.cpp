// The controls of the device parameter window and their arrangement: the fields above the
// pages, and one builder per page.
#include "parameter_window.h"

#include "detector_names.h"
#include "field_controls.h"
#include "field_grid.h"
#include "tab_order.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The widest texts of the number fields: a scientific value, and a part of a time stamp.
const QString WidestNumber = QStringLiteral("-8.2000000E-10");
// The packed date and time are the longest parts. Each is a 16-bit FAT word of at most five digits
// (65535), so six zeros leave a digit of room.
const QString WidestStampPart = QStringLiteral("000000");

// The fields of a page, below `parent`.
FieldGrid fieldGrid(QWidget *parent)
{
    // The grid layout installs itself on `parent`, so `parent` must be a widget that has no layout
    // yet; the builders below pass a fresh one each time.
    return FieldGrid(new QGridLayout(parent), WidestNumber);
}

// Created without a parent, like the other widgets built here: the layout or container that
// receives it later takes ownership.
QGroupBox *group(const QString &title)
{
    return new QGroupBox(title);
}

// Shown only, never typed into: the time-stamp parts, on a fixed light background with dark text
// whatever the desktop's theme.
void makeShownOnly(QLineEdit *edit, const QColor &background)
{
    makeReadOnlyResult(edit);
    // The palette is copied after makeReadOnlyResult, so whatever colours that call set stay in
    // force, apart from the two roles replaced here.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, Qt::black);
    edit->setPalette(palette);
}

// The name must match the one in the field table, because bindFieldControls finds the memo by it
// and throws when it is absent.
QPlainTextEdit *memo(const char *name)
{
    auto *control = new QPlainTextEdit;
    control->setObjectName(QString::fromLatin1(name));
    // Without wrapping, one entry stays one visible line, which fits the line numbers that
    // focusFailedControl uses to select a bad entry.
    control->setLineWrapMode(QPlainTextEdit::NoWrap);
    control->setTabChangesFocus(true);   // one entry a line: a tab character has no place
    // A bar that is always present keeps the text area the same width whether the memo is empty or
    // holds thousands of lines.
    control->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return control;
}

QWidget *memoGroup(const QString &title, QPlainTextEdit *memo)
{
    auto *box = group(title);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(memo);
    memo->setAccessibleName(title);   // a memo has no label; its group's title names it
    return box;
}

// Builds a titled group with one edit per coefficient. `labels` needs at least as many entries as
// `names`, since both are read with the same index.
QWidget *calibrationPolynomial(const QString &title, const QStringList &names, const QStringList &labels)
{
    auto *box = group(title);
    FieldGrid grid = fieldGrid(box);
    // The byte array from toLatin1() lives only until the end of this statement, so the pointer is
    // good for this one call and must not be kept.
    for (qsizetype i = 0; i < names.size(); ++i)
        grid.edit(names[i].toLatin1().constData(), labels[i]);
    grid.finish();
    return box;
}

// A page that scrolls where the screen is smaller than the page.
QScrollArea *scrolling(QWidget *page)
{
    auto *area = new QScrollArea;
    // Lets the page grow with the area, so stretches and memos use the spare room; scroll bars
    // appear only when the page's minimum size no longer fits.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);   // Tab goes to the page's fields; the area follows them
    area->viewport()->setAutoFillBackground(false);   // the tab page's own background
    area->setWidget(page);
    // This has to follow setWidget, which switches the page's background filling on; set earlier,
    // it would be undone and the page would cover the tab's background.
    page->setAutoFillBackground(false);
    return area;
}

// Numbers start at 0: the stem edtWLX with count 5 gives edtWLX0 to edtWLX4. These are object
// names, so they have to agree with the field table.
QStringList numbered(const QString &stem, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << stem + QString::number(i);
    return names;
}

// The label at index i belongs to the coefficient numbered i: count 5 gives Intercept, X1, X2, X3,
// X4. The intercept is there even for a count of 0.
QStringList coefficientLabels(int count)
{
    QStringList labels{QStringLiteral("Intercept")};
    for (int i = 1; i < count; ++i)
        labels << QStringLiteral("X%1").arg(i);
    return labels;
}

// Three columns: the sensor with its general values, the nonlinearity coefficients, and the
// defective pixels. No pointers are kept here; the window finds the controls afterwards by object
// name.
QWidget *detectorPage()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);

    auto *left = new QWidget;
    FieldGrid general = fieldGrid(left);
    auto *sensor = new QComboBox;
    sensor->setObjectName(QStringLiteral("cbDetectorType"));
    sensor->addItems(detectorListNames());
    // Adding items to an empty combo box selects the first one. Clearing the selection keeps the
    // window from naming a sensor before a record was read, and FormShow leaves it clear when the
    // record's code is not in the list.
    sensor->setCurrentIndex(-1);
    general.addRow(QStringLiteral("Sensor"), sensor);
    general.edit("edtNrOfPixels", QStringLiteral("Nr Of Pixels"));
    // The polynomial is a group with a grid of its own, set across the outer grid as a single wide
    // row between the pixel count and the gains.
    general.addWide(calibrationPolynomial(QStringLiteral("WaveLength Calibration"), numbered(QStringLiteral("edtWLX"), 5),
                                          coefficientLabels(5)));
    general.edit("edtGain1", QStringLiteral("Gain1"));
    general.edit("edtGain2", QStringLiteral("Gain2"), QStringLiteral("(only used for SU512LDB detector)"));
    general.edit("edtOffset1", QStringLiteral("Offset1"));
    general.edit("edtOffset2", QStringLiteral("Offset2"), QStringLiteral("(only used for SU512LDB detector)"));
    general.edit("edtExtOffset", QStringLiteral("Ext. Offset"));
    general.finish();
    columns->addWidget(left);

    auto *nonLinearity = group(QStringLiteral("Nonlinearity Calibration"));
    FieldGrid coefficients = fieldGrid(nonLinearity);
    const QStringList labels = coefficientLabels(8);
    // Names run from edtNLX0 to edtNLX7, beside the labels Intercept and X1 to X7. The 8 here and
    // the 8 passed to coefficientLabels must change together.
    for (int i = 0; i < 8; ++i)
        coefficients.edit(QStringLiteral("edtNLX%1").arg(i).toLatin1().constData(), labels[i]);
    coefficients.edit("edtNLLow", QStringLiteral("LoCounts"));
    coefficients.edit("edtNLHigh", QStringLiteral("HiCounts"));
    coefficients.check("chkEnableNL", QStringLiteral("Enable NonLinearity Correction"));
    coefficients.finish();
    // Top alignment keeps the group at its natural height. The memo beside it is added without
    // alignment and so fills the height of the page.
    columns->addWidget(nonLinearity, 0, Qt::AlignTop);

    columns->addWidget(memoGroup(QStringLiteral("Defective Pixels"), memo("mmDefPixels")));
    return page;
}

// Lays out the trigger boxes from the shared settings table. Nothing makes the two boxes of a pair
// exclusive here: connectControls does that with pairCheckBoxes once all controls exist.
QWidget *triggerSettings()
{
    auto *box = group(captionOf(settings_rows::TriggerTitle));
    auto *grid = new QGridLayout(box);
    // Each caption beside its two boxes.
    int row = 0;
    for (const SettingsPairRow &pair : settings_rows::Trigger) {
        grid->addWidget(new QLabel(captionOf(pair.caption)), row, 0);
        int column = 1;
        // The first box of a pair lands in column 1 and the second in column 2, to the right of
        // the caption in column 0.
        for (const SettingsRow &side : {pair.first, pair.second}) {
            auto *sideBox = new QCheckBox(captionOf(side.caption));
            sideBox->setObjectName(QString::fromLatin1(side.name));
            grid->addWidget(sideBox, row, column++);
        }
        ++row;
    }
    return box;
}

// The eight fields take no typing. While the check box is on, Timer1Timer fills them from the
// computer's clock.
QWidget *timeStamp()
{
    auto *box = group(QStringLiteral("TimeStamp"));
    auto *grid = new QGridLayout(box);
    auto *fromPC = new QCheckBox(QStringLiteral("Get TimeStamp From PC"));
    fromPC->setObjectName(QStringLiteral("chkGetTimeStampFromPC"));
    grid->addWidget(fromPC, 0, 0, 1, 4);
    // The outer index is the column pair, date then time, and the inner one the row. Each column
    // starts with the packed number, followed by the parts it is made of. Years count from 1980,
    // so 2024 shows as 44, and seconds are halved, so 44 seconds show as 22.
    const struct {
        const char *name;
        const char *label;
    } parts[2][4] = {
        {{"edtDateNr", "DateNr"}, {"edtDays", "Day (0-31)"}, {"edtMonths", "Month (1-12)"}, {"edtYears", "Years -/- 1980"}},
        {{"edtTimeNr", "TimeNr"}, {"edtSeconds", "0.5*Sec (0-30)"}, {"edtMinutes", "Minutes (0-59)"}, {"edtHours", "Hours (0-23)"}},
    };
    const QColor silver(192, 192, 192);
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 4; ++row) {
            auto *edit = new QLineEdit;
            edit->setObjectName(QString::fromLatin1(parts[column][row].name));
            fitWidthToText(edit, WidestStampPart);
            makeShownOnly(edit, silver);
            auto *label = new QLabel(QString::fromLatin1(parts[column][row].label));
            // The buddy link ties the label to its field for accessibility tools, which otherwise
            // would find an edit without a name.
            label->setBuddy(edit);
            // Row 0 belongs to the check box, which spans all four columns, so the parts start one
            // row lower. For example, edtMinutes is parts[1][2]: its label goes to row 3, column
            // 2, and its edit to row 3, column 3.
            grid->addWidget(label, row + 1, column * 2);
            grid->addWidget(edit, row + 1, column * 2 + 1);
        }
    }
    return box;
}

// Two columns of groups. The measurement rows take their names and captions from the settings_rows
// tables, while the SD card fields and the number of measurements are named here.
QWidget *standAlonePage()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    auto *enable = new QCheckBox(QStringLiteral("Enable"));
    enable->setObjectName(QStringLiteral("chkEnableStandAlone"));
    leftLayout->addWidget(enable);

    auto *settings = group(QStringLiteral("Measurement Settings"));
    auto *settingsLayout = new QVBoxLayout(settings);
    auto *basics = new QWidget;
    FieldGrid measurement = fieldGrid(basics);
    // One edit per table row, in table order, so a row added to the table appears here without a
    // change to this loop.
    for (const SettingsRow &row : settings_rows::General)
        measurement.edit(row);
    settingsLayout->addWidget(basics);
    settingsLayout->addWidget(triggerSettings());

    // The box above the percentage and its unit.
    auto *dark = group(captionOf(settings_rows::DarkCorrectionTitle));
    FieldGrid darkGrid = fieldGrid(dark);
    darkGrid.check(settings_rows::DarkCorrectionEnable);
    darkGrid.edit(settings_rows::DarkCorrectionPercent);
    settingsLayout->addWidget(dark);

    auto *smoothing = group(captionOf(settings_rows::SmoothingTitle));
    FieldGrid smoothingGrid = fieldGrid(smoothing);
    for (const SettingsRow &row : settings_rows::Smoothing)
        smoothingGrid.edit(row);
    settingsLayout->addWidget(smoothing);

    leftLayout->addWidget(settings);

    // The count stands in a widget of its own below the settings group, with its own grid, because
    // it is not one of the rows in that group.
    auto *measurements = new QWidget;
    FieldGrid count = fieldGrid(measurements);
    count.edit("edtNrOfMeas", QStringLiteral("Nr Of Measurements"));
    leftLayout->addWidget(measurements);
    // The stretch takes the spare height, so the groups keep their size and stay at the top when
    // the other column is taller.
    leftLayout->addStretch(1);
    columns->addWidget(left);

    // The right column: the rest of the measurement settings, then the SD card.
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    auto *control = group(captionOf(settings_rows::ControlTitle));
    FieldGrid controlGrid = fieldGrid(control);
    for (const SettingsRow &row : settings_rows::Control)
        controlGrid.edit(row);
    // The board's RAM spectra are not a stand-alone setting: always 0, not editable.
    QLineEdit *ramSpectra = controlGrid.edit(settings_rows::RamSpectra);
    ramSpectra->setEnabled(false);
    // lastCaption() refers to the row added last, so this must come before another row joins the
    // grid; otherwise a different caption would be greyed.
    controlGrid.lastCaption()->setEnabled(false);
    rightLayout->addWidget(control);

    auto *sdCard = group(QStringLiteral("SDCard Settings"));
    auto *sdLayout = new QVBoxLayout(sdCard);
    auto *sdFields = new QWidget;
    FieldGrid sdGrid = fieldGrid(sdFields);
    sdGrid.check("chkEnableSDCard", QStringLiteral("Enable"));
    sdGrid.edit("edtSpectrumType", QStringLiteral("Spectrum Type"));
    // The limit also cuts text set by the program. FormShow notes the text as the edit holds it
    // after the cut, so a longer stored name still counts as unedited and is not shortened by a
    // save.
    sdGrid.edit("edtFileRootName", QStringLiteral("FileRootName"))->setMaxLength(6);
    sdLayout->addWidget(sdFields);
    sdLayout->addWidget(timeStamp());
    rightLayout->addWidget(sdCard);
    rightLayout->addStretch(1);
    columns->addWidget(right);
    return page;
}

// The irradiance and reflectance pages: the conversion table beside its smoothing and
// integration time, and whatever else the section holds below them.
QWidget *calibrationPage(const QString &conversionTitle, const char *memoName, const char *modelName,
                         const char *pixelsName, const char *intTimeName, QWidget *moreFields = nullptr)
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    // The memo comes first and takes the full height; the smaller groups to its right are kept at
    // the top.
    columns->addWidget(memoGroup(conversionTitle, memo(memoName)));

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    auto *smoothing = group(QStringLiteral("Calibration Smoothing Settings"));
    FieldGrid smoothingGrid = fieldGrid(smoothing);
    smoothingGrid.edit(modelName, QStringLiteral("Model"));
    smoothingGrid.edit(pixelsName, QStringLiteral("Nr Of Pixels"));
    rightLayout->addWidget(smoothing);
    auto *intTime = new QWidget;
    FieldGrid intTimeGrid = fieldGrid(intTime);
    // The line break in the caption keeps the caption column narrow, leaving more width for the
    // conversion table.
    intTimeGrid.edit(intTimeName, QStringLiteral("Calibration\nIntegrationtime"), QStringLiteral("ms"));
    rightLayout->addWidget(intTime);
    // Optional: the irradiance page passes a widget with its type and fiber diameter, and the
    // reflectance page passes nothing. Once added, the widget belongs to the page.
    if (moreFields)
        rightLayout->addWidget(moreFields);
    columns->addWidget(right, 0, Qt::AlignTop);
    return page;
}

// The extra fields are built first and handed to calibrationPage, which places them under the
// integration time.
QWidget *irradiancePage()
{
    auto *type = new QWidget;
    FieldGrid grid = fieldGrid(type);
    grid.edit("edtIrradCalibrationType", QStringLiteral("Irradiance Calibration Type"));
    grid.edit("edtIrradFiberDiameter", QStringLiteral("Irradiance Fiber Diameter"), QStringLiteral("micron"));
    return calibrationPage(QStringLiteral("Scope to Irradiance Conversion"), "mmIrradConversion",
                           "edtIrradSmoothModel", "edtIrradSmoothPixels", "edtIrradInttime", type);
}

QWidget *reflectancePage()
{
    return calibrationPage(QStringLiteral("Scope to Reflectance Conversion"), "mmReflectanceConversion",
                           "edtReflectanceSmoothModel", "edtReflectanceSmoothPixels", "edtReflectanceInttime");
}

QWidget *correctionPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(memoGroup(QStringLiteral("Pixel Correction Values"), memo("mmCorrection")));
    // The memo has no stretch factor, so this spacer takes the spare width and the memo stays at
    // its preferred width on the left.
    layout->addStretch(1);
    return page;
}

QWidget *temperaturePage()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    // The three sensors share one list of labels, since each polynomial has five coefficients,
    // numbered 0 to 4 in the object names.
    const QStringList labels = coefficientLabels(5);
    columns->addWidget(calibrationPolynomial(QStringLiteral("NTC1 Calibration"), numbered(QStringLiteral("edtNTC1X"), 5), labels),
                       0, Qt::AlignTop);
    columns->addWidget(calibrationPolynomial(QStringLiteral("NTC2 Calibration"), numbered(QStringLiteral("edtNTC2X"), 5), labels),
                       0, Qt::AlignTop);
    columns->addWidget(calibrationPolynomial(QStringLiteral("Thermistor Calibration"),
                                             numbered(QStringLiteral("edtThermistorX"), 5), labels),
                       0, Qt::AlignTop);
    columns->addStretch(1);
    return page;
}

QWidget *tecPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *fields = new QWidget;
    FieldGrid grid = fieldGrid(fields);
    grid.check("chkEnableTec", QStringLiteral("Enable"));
    grid.edit("edtSetPoint", QStringLiteral("SetPoint"), QStringLiteral("degree C"));
    // Left alignment holds the fields at their natural width instead of spreading them over the
    // page; the DAC group below is treated the same way.
    layout->addWidget(fields, 0, Qt::AlignLeft);
    auto *dac = group(QStringLiteral("DAC Coefficients"));
    FieldGrid dacGrid = fieldGrid(dac);
    dacGrid.edit("edtTecX0", QStringLiteral("X0"));
    dacGrid.edit("edtTecX1", QStringLiteral("X1"));
    layout->addWidget(dac, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return page;
}

} // namespace

// Must run before bindFieldControls and connectControls, as the constructor does: the first looks
// controls up by name, and the second uses the button, timer and trigger pointers set here.
void ParameterWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *record = new QWidget;
    FieldGrid recordGrid = fieldGrid(record);
    edtLength = recordGrid.edit("edtLength", QStringLiteral("Structure Length"), QStringLiteral("bytes"));
    // The structure length and version are shown for information, so both are made read-only while
    // remaining ordinary edits that FormShow can fill.
    makeReadOnlyResult(edtLength);
    followButtonFace(edtLength);
    edtVersion = recordGrid.edit("edtVersion", QStringLiteral("Structure Version"));
    makeReadOnlyResult(edtVersion);
    followButtonFace(edtVersion);
    edtUserFriendly = new QLineEdit;
    edtUserFriendly->setObjectName(QStringLiteral("edtUserFriendly"));
    // As with the file root name, the edit cuts longer text even when the program sets it, and the
    // last showing is compared in that cut form.
    edtUserFriendly->setMaxLength(64);
    edtUserFriendly->setMinimumWidth(420);
    recordGrid.addWideRow(QStringLiteral("Information"), edtUserFriendly);
    header->addWidget(record);
    header->addStretch(1);

    auto *buttons = new QVBoxLayout;
    btnSaveToEEProm = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save To EEProm"));
    btnSaveToEEProm->setObjectName(QStringLiteral("btnSaveToEEProm"));
    // Return in a single-line field presses Save. The other buttons switch autoDefault off, so
    // none of them becomes the default by taking the focus.
    btnSaveToEEProm->setDefault(true);
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnSaveToEEProm);
    buttons->addWidget(btnCancel);
    header->addLayout(buttons);
    // The record as a whole against files, beside the editor's own buttons and no taller.
    auto *recordButtons = new QGridLayout;
    // Creates a button and puts it into the grid at the given cell. The grid pointer is captured
    // by value, and the button gets its parent when the grid joins the window's layout.
    const auto recordButton = [recordButtons](const char *name, const QString &caption, int row, int column) {
        auto *button = new QPushButton(caption);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        recordButtons->addWidget(button, row, column);
        return button;
    };
    btnCompare = recordButton("btnCompare", QStringLiteral("Compare..."), 0, 0);
    btnBackups = recordButton("btnBackups", QStringLiteral("Backups..."), 1, 0);
    btnExport = recordButton("btnExport", QStringLiteral("Export..."), 0, 1);
    btnImport = recordButton("btnImport", QStringLiteral("Import..."), 1, 1);
    // The empty third row takes the spare height and holds the two rows of buttons at the top,
    // level with Save and Cancel.
    recordButtons->setRowStretch(2, 1);
    buttons->addStretch(1);
    header->addLayout(recordButtons);
    layout->addLayout(header);

    pcEEprom = new QTabWidget;
    pcEEprom->setObjectName(QStringLiteral("pcEEprom"));
    pcEEprom->setUsesScrollButtons(false);   // every page's tab in sight
    // Every page goes in wrapped by scrolling(), and focusFailedControl relies on it: it casts the
    // current page to a scroll area to bring a failed field into view. It finds the page by
    // ancestry, not by index, so the order of the tabs may change.
    pcEEprom->addTab(scrolling(detectorPage()), QStringLiteral("Detector"));
    pcEEprom->addTab(scrolling(standAlonePage()), QStringLiteral("StandAlone"));
    pcEEprom->addTab(scrolling(irradiancePage()), QStringLiteral("Irradiance Calibration"));
    pcEEprom->addTab(scrolling(reflectancePage()), QStringLiteral("Reflectance Calibration"));
    pcEEprom->addTab(scrolling(correctionPage()), QStringLiteral("Spectrum Correction"));
    pcEEprom->addTab(scrolling(temperaturePage()), QStringLiteral("Temperature Sensors"));
    pcEEprom->addTab(scrolling(tecPage()), QStringLiteral("Tec Control"));
    pcEEprom->setCurrentIndex(0);
    // The stretch factor gives all extra height to the pages, while the header keeps its own.
    // Adding the tab widget here also makes it a child of the window, which the searches by name
    // below depend on.
    layout->addWidget(pcEEprom, 1);
    // The name, the page tabs and the page's fields, then Save and Cancel, then the record's files.
    chainTabOrder({lastTabStopIn(pcEEprom), btnSaveToEEProm, btnCancel, btnCompare, btnBackups, btnExport, btnImport});

    // Only created here, not started: chkGetTimeStampFromPCClick starts and stops it. The window
    // owns it as its parent.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // In milliseconds. The first tick comes one interval after the start, so the stamp fields
    // change about two seconds after the box is checked.
    Timer1->setInterval(2000);

    // Handlers use these by name.
    cbDetectorType = findChild<QComboBox *>(QStringLiteral("cbDetectorType"));
    // The names of the trigger boxes come from the settings_rows::Trigger table, so a name changed
    // there must be changed here too, or pairCheckBoxes receives a null pointer.
    chkTrigModeHw = findChild<QCheckBox *>(QStringLiteral("chkTrigModeHw"));
    chkTrigModeSw = findChild<QCheckBox *>(QStringLiteral("chkTrigModeSw"));
    chkTrigSourceExtHw = findChild<QCheckBox *>(QStringLiteral("chkTrigSourceExtHw"));
    chkTrigSourceSync = findChild<QCheckBox *>(QStringLiteral("chkTrigSourceSync"));
    chkTrigTypeEdge = findChild<QCheckBox *>(QStringLiteral("chkTrigTypeEdge"));
    chkTrigTypeLevel = findChild<QCheckBox *>(QStringLiteral("chkTrigTypeLevel"));
    chkGetTimeStampFromPC = findChild<QCheckBox *>(QStringLiteral("chkGetTimeStampFromPC"));
    // These eight names repeat the ones in timeStamp(). Timer1Timer uses the pointers without a
    // check, so both places have to stay in step.
    edtDateNr = findChild<QLineEdit *>(QStringLiteral("edtDateNr"));
    edtDays = findChild<QLineEdit *>(QStringLiteral("edtDays"));
    edtMonths = findChild<QLineEdit *>(QStringLiteral("edtMonths"));
    edtYears = findChild<QLineEdit *>(QStringLiteral("edtYears"));
    edtTimeNr = findChild<QLineEdit *>(QStringLiteral("edtTimeNr"));
    edtSeconds = findChild<QLineEdit *>(QStringLiteral("edtSeconds"));
    edtMinutes = findChild<QLineEdit *>(QStringLiteral("edtMinutes"));
    edtHours = findChild<QLineEdit *>(QStringLiteral("edtHours"));
}
