// The main window at start, the three window buttons, and closing.
#include "main_window_fixture.h"

#include "chart_widget.h"
#include "program_identity.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>

namespace {

// Checks the main window on the scripted library, from its state at construction through its
// secondary windows and palette to what closing does. Most tests use MainWindowTest, whose call
// log and captured message texts let a test compare the exact sequence that a click or a close
// produced. CloseWithActiveDevice repeats one closing test for two results of MXS_StopMeasure. The
// ProgramIdentityTest cases do without the fixture: they call setProgramIdentity() and read the
// values back from the application object, and one also builds a window to check its icon.
TEST_F(MainWindowTest, StartsWithOnlyOpenCommunicationEnabledAndNoDevice)
{
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "MainForm");
    EXPECT_EQ(form->size(), QSize(1022, 743));
    EXPECT_TRUE(form->menuWidget() == nullptr);

    EXPECT_EQ(form->session().device().ActiveHandle, InvalidDeviceHandle);
    EXPECT_TRUE(form->session().device().Wavelengths.empty());
    EXPECT_EQ(form->session().run().ScanCount, 0u);

    EXPECT_TRUE(form->btnCommunication->isEnabled());
    EXPECT_FALSE(form->btnUpdateList->isEnabled());
    EXPECT_EQ(deviceButtonStates(), NoDeviceButtons);
    EXPECT_TRUE(form->chkPreScan->isHidden());
    EXPECT_FALSE(form->chkPreScan->isChecked());
    EXPECT_TRUE(form->Chart1->isBottomAxisAutomatic());
    // Building the window must not touch the library; the first call is left to the operator's
    // click on btnCommunication.
    EXPECT_TRUE(lib().calls.empty());

    for (QLabel *panel : {form->StatusBar1Panel0, form->StatusBar1Panel1, form->StatusBar1Panel2}) {
        EXPECT_EQ(panel->width(), 200) << panel->objectName().toStdString();
        EXPECT_TRUE(panel->text().isEmpty());
        EXPECT_EQ(panel->parentWidget(), form->StatusBar1);
    }
}

TEST_F(MainWindowTest, DeviceGridHasTwentyFourFixedRowsAndAnEmptyHeader)
{
    QTableWidget *grid = control<QTableWidget>(form.get(), "sgShowList");
    EXPECT_EQ(grid->rowCount(), 24);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(header(0), "");
    EXPECT_EQ(header(1), "");
    EXPECT_TRUE(grid->verticalHeader()->isHidden());
    EXPECT_EQ(grid->rowHeight(0), 16);
    EXPECT_EQ(grid->rowHeight(23), 16);
    EXPECT_EQ(grid->columnWidth(0), 94);
    EXPECT_EQ(grid->columnWidth(1), 145);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // activateFirst() selects no row before it clicks Activate, so it depends on the first row
    // being the current one.
    EXPECT_EQ(grid->currentRow(), 0);
}

// The texts the operator sees at start, by control name.
TEST_F(MainWindowTest, SettingsAndStatisticsFieldsShowTheirDefaults)
{
    const struct {
        const char *name;
        const char *text;
    } fields[] = {
        {"edtStartPixel", "0"},       {"edtStopPixel", "2047"},     {"edtIntegrationTime", "100"},
        {"edtIntegrationDelay", "0"}, {"edtNrOfAverages", "1"},     {"edtSaturationLevel", "0"},
        {"edtDarkHist", "100"},       {"edtSmoothModel", "0"},      {"edtSmoothPix", "0"},
        {"edtFlashesPerScan", "0"},   {"edtLaserDelay", "0"},       {"edtLaserWidth", "10000"},
        {"edtLaserWavelength", "785"}, {"edtRamSpectra", "0"},      {"edtNrOfScans", "-1"},
        {"edtTotalTime", ""},         {"edtPerformedScans", ""},    {"edtFailures", ""},
        {"edtAvgTimePerScan", ""},    {"edtLastScanTime", ""},      {"edtDetectorname", ""},
        {"edtNrOfPixels", ""},        {"edtFPGAver", ""},           {"edtFWver", ""},
        {"edtDLLver", ""},
    };
    // The loop goes on after a mismatch, and the streamed name tells which control failed.
    for (const auto &field : fields)
        EXPECT_EQ(control<QLineEdit>(form.get(), field.name)->text(), field.text) << field.name;

    const struct {
        const char *name;
        bool checked;
    } boxes[] = {
        {"chkTrigModeHw", false},     {"chkTrigModeSw", true},    {"chkTrigSourceExtHw", true},
        {"chkTrigSourceSync", false}, {"chkTrigTypeEdge", true},  {"chkTrigTypeLevel", false},
        {"chkEnableDarkCorrection", false}, {"chkDisableGraph", false},
    };
    for (const auto &box : boxes)
        EXPECT_EQ(control<QCheckBox>(form.get(), box.name)->isChecked(), box.checked) << box.name;

    for (const char *name : {"edtDetectorname", "edtNrOfPixels", "edtFPGAver", "edtFWver", "edtDLLver"})
        EXPECT_TRUE(control<QLineEdit>(form.get(), name)->isReadOnly()) << name;
}

TEST_F(MainWindowTest, ClosingRightAfterStartOnlyReleasesTheLibrary)
{
    form->close();
    // With no active handle there is nothing to stop or deactivate, so MXS_Done is the whole list.
    EXPECT_EQ(lib().calls, std::vector<std::string>{"MXS_Done()"});
    EXPECT_TRUE(messages.texts.isEmpty());

    // The closing steps run once, also when the window goes away afterwards.
    form->close();
    // The log is not cleared after the first close, so a second MXS_Done, from closing again or
    // from the destructor, would show up as an extra entry.
    form.reset();
    EXPECT_EQ(lib().calls, std::vector<std::string>{"MXS_Done()"});
}

// The parameter is the code the fake returns from MXS_StopMeasure: 0 for success, -3 for a failure
// that the operator must be told of.
class CloseWithActiveDevice : public MainWindowTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CloseWithActiveDevice, StopsDeactivatesAndReleasesInThatOrder)
{
    const int32_t stopResult = GetParam();
    attach("SN1");
    activateFirst();
    // 7 is the handle the fake hands out; it returns as the argument in the expected calls below.
    ASSERT_EQ(form->session().device().ActiveHandle, 7);
    ASSERT_FALSE(form->edtFPGAver->text().isEmpty());
    // Opening and activating have already filled both records. Emptying them here leaves just what
    // close() causes.
    lib().calls.clear();
    messages.texts.clear();
    lib().script("MXS_StopMeasure", {stopResult});

    form->close();

    // The stop comes while the handle is still active, and the library is released last. The same
    // list is expected for -3: a failed stop is reported but must not keep the device from being
    // deactivated or the library from being released.
    const std::vector<std::string> expected = {"MXS_StopMeasure(7)", "MXS_Deactivate(7)", "MXS_Done()"};
    EXPECT_EQ(lib().calls, expected);
    if (stopResult == 0)
        EXPECT_TRUE(messages.texts.isEmpty());
    else
        EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Error in MXS_StopMeasure, code = %1").arg(stopResult)});
    EXPECT_TRUE(form->edtFPGAver->text().isEmpty());
    EXPECT_TRUE(form->edtDetectorname->text().isEmpty());
    EXPECT_TRUE(form->session().device().Wavelengths.empty());
    // Closing does not bring back the automatic axis of a fresh window. With the wavelengths gone,
    // the axis stays fixed and its range shrinks to 0 to 0.
    EXPECT_FALSE(form->Chart1->isBottomAxisAutomatic());
    EXPECT_EQ(form->Chart1->bottomAxisMinimum(), 0.0);
    EXPECT_EQ(form->Chart1->bottomAxisMaximum(), 0.0);
    EXPECT_EQ(form->session().device().ActiveHandle, 7);   // not reset by closing
}

INSTANTIATE_TEST_SUITE_P(StopResults, CloseWithActiveDevice, ::testing::Values(0, -3));

// Each button shows its own window modally, and the same instance every time.
TEST_F(MainWindowTest, WindowButtonsShowTheSecondaryWindowsModally)
{
    QDialog digIO, anIO, eeprom;
    form->setSecondaryWindows(&digIO, &anIO, &eeprom);
    attach("SN1");
    activateFirst();

    // btnDigIO is listed twice on purpose: its second click must bring up the same dialog again
    // after it has been rejected once.
    const struct {
        QPushButton *button;
        QDialog *window;
    } cases[] = {{form->btnDigIO, &digIO}, {form->btnAnIO, &anIO}, {form->btnShowEEProm, &eeprom},
                 {form->btnDigIO, &digIO}};
    for (const auto &c : cases) {
        QWidget *shown = nullptr;
        // The timer has to be armed before the click, because click() does not return while the
        // modal dialog is open. It fires inside the dialog's own event loop, notes which window is
        // modal and rejects it, which lets click() return. Without the reject the test would hang
        // here.
        QTimer::singleShot(0, [&shown] {
            shown = QApplication::activeModalWidget();
            if (shown)
                static_cast<QDialog *>(shown)->reject();
        });
        c.button->click();
        EXPECT_EQ(shown, c.window) << c.button->objectName().toStdString();
        EXPECT_FALSE(c.window->isVisible());
    }
}

TEST_F(MainWindowTest, InformationFieldsFollowTheThemesButtonFace)
{
    // Button and Base get different colours, (49, 54, 59) and (35, 38, 41), so the checks below
    // can tell a field that follows the button face from one that keeps the ordinary edit
    // background.
    QPalette dark = form->palette();
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(35, 38, 41));
    // The palette changes on a window that already exists, so the fields must follow a theme
    // switch at run time and not just take their colours at construction.
    form->setPalette(dark);
    for (QLineEdit *field : {form->edtDetectorname, form->edtNrOfPixels, form->edtFPGAver}) {
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(49, 54, 59)) << field->objectName().toStdString();
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(239, 240, 241)) << field->objectName().toStdString();
    }
}

// A display name would be appended to every title bar ("MainForm — ..."): the program names
// itself without one.
TEST(ProgramIdentityTest, LeavesTheCaptionsAsTheWindowsGiveThem)
{
    setProgramIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), ProgramName);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), ProgramName);   // not set: follows the name
    EXPECT_FALSE(QCoreApplication::applicationVersion().isEmpty());
}

// The desktop matches the windows to the installed entry by its name; without an icon theme
// holding the program's icon (as here) the bundled one stands in.
TEST(ProgramIdentityTest, NamesTheDesktopEntryAndGivesEveryWindowTheIcon)
{
    setProgramIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("mx7730-demo"));
    EXPECT_FALSE(programIcon().isNull());
    // An icon made from a file name is not null even if the file cannot be loaded; asking for a
    // pixmap shows that there is an image behind it.
    EXPECT_FALSE(programIcon().pixmap(32).isNull());
    MainWindow form;
    // A widget without an icon of its own reports the application's, so the identity has to be set
    // for this window to have one.
    EXPECT_FALSE(form.windowIcon().isNull());
}

} // namespace
