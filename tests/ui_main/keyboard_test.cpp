// The main window from the keyboard: the measurement keys, and where Tab goes.
#include "main_window_fixture.h"
#include "program_windows.h"
#include "tab_chain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

class MainWindowKeyboardTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        form->show();
        QApplication::setActiveWindow(form.get());
    }

    std::size_t measureCalls() { return lib().callsOf("MXS_Measure").size(); }
    std::size_t stopCalls() { return lib().callsOf("MXS_StopMeasure").size(); }
};

TEST_F(MainWindowKeyboardTest, F5StartsAndShiftF5StopsOnlyWhileTheButtonsAreEnabled)
{
    EXPECT_EQ(form->btnStartMeasurement->toolTip(), "F5");
    EXPECT_EQ(form->btnStopMeasurement->toolTip(), "Shift+F5");

    attach("SN1");
    openCommunication();   // not yet active: both buttons disabled
    QTest::keyClick(form.get(), Qt::Key_F5);
    QTest::keyClick(form.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(measureCalls(), 0u);
    EXPECT_EQ(stopCalls(), 0u);

    form->btnActivate->click();
    form->edtNrOfScans->setText("1");
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_EQ(measureCalls(), 1u);
    ASSERT_TRUE(form->btnStopMeasurement->isEnabled());
    const std::size_t stopsBefore = stopCalls();
    QTest::keyClick(form.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(stopCalls(), stopsBefore + 1);
}

TEST_F(MainWindowKeyboardTest, TabLeavesTheDeviceListAndSkipsTheResults)
{
    form->sgShowList->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(form->sgShowList->currentRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), form->sgShowList);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), form->sgShowList);

    for (QLineEdit *field : {form->edtTotalTime, form->edtPerformedScans, form->edtFailures, form->edtAvgTimePerScan,
                             form->edtLastScanTime, form->edtDetectorname, form->edtDLLver}) {
        EXPECT_TRUE(field->isReadOnly()) << field->objectName();
        EXPECT_EQ(field->focusPolicy(), Qt::ClickFocus) << field->objectName();
    }
}

// The message is shown as before; the operator is taken to the field at fault, ready to type.
TEST_F(MainWindowKeyboardTest, AFieldThatDoesNotConvertGetsTheFocusWithItsTextSelected)
{
    attach("SN1");
    activateFirst();
    const struct {
        QLineEdit *field;
        QPushButton *button;
    } cases[] = {
        {form->edtLaserWidth, form->btnStartMeasurement},
        {form->edtIntegrationTime, form->btnWriteMeasToEEProm},
        {form->edtNrOfScans, form->btnStartMeasurement},
        {form->edtNrOfScans, form->btnWriteMeasToEEProm},
    };
    for (const auto &c : cases) {
        const QString shown = c.field->text();
        c.field->setText("12x");
        form->btnDeactivate->setFocus();
        messages.texts.clear();
        c.button->setEnabled(true);
        c.button->click();
        const std::string what = c.field->objectName().toStdString() + " by " + c.button->objectName().toStdString();
        ASSERT_EQ(messages.texts.size(), 1) << what;
        EXPECT_TRUE(messages.texts[0].startsWith("'12x' is not a valid")) << what;
        EXPECT_EQ(QApplication::focusWidget(), c.field) << what;
        EXPECT_EQ(c.field->selectedText(), "12x") << what;
        c.field->setText(shown);
    }
}

// The window opens on "Open Communication"; Tab then reads the window column by column, top to
// bottom, the chart and the tools included, skipping what is disabled and the results.
TEST_F(MainWindowKeyboardTest, OpensOnOpenCommunicationAndTabsColumnByColumn)
{
    EXPECT_EQ(QApplication::focusWidget(), form->btnCommunication);
    attach("SN1");
    openCommunication();
    activateFirst();
    form->btnCommunication->setFocus();
    const QStringList expected = {
        "btnCommunication", "btnUpdateList", "sgShowList", "btnDeactivate", "btnDigIO", "btnAnIO", "btnShowEEProm",
        "edtStartPixel", "edtStopPixel", "edtIntegrationTime", "edtIntegrationDelay", "edtNrOfAverages",
        "edtSaturationLevel", "chkTrigModeHw", "chkTrigModeSw", "chkTrigSourceExtHw", "chkTrigSourceSync",
        "chkTrigTypeEdge", "chkTrigTypeLevel", "chkEnableDarkCorrection", "edtDarkHist", "edtSmoothModel",
        "edtSmoothPix", "edtFlashesPerScan", "edtLaserDelay", "edtLaserWidth", "edtLaserWavelength", "edtRamSpectra",
        "btnReadMeasFromEEProm", "btnWriteMeasToEEProm", "Chart1", "chkDisableGraph", "chkRecordRun", "cbSpectrumMode",
        "edtNrOfScans", "btnStartMeasurement", "btnStopMeasurement", "btnRecordings", "btnCalibration", "btnAcceptance", "btnResults",
        "btnSideBySide",
        "spnTakeSpectra",
        "btnTakeDark", "btnTakeReference", "btnPeakList"};
    EXPECT_EQ(tabChain(), expected);
}

// Assistive technology names a field by the label whose buddy it is, or by its own accessible
// name where one caption serves a column or a group's title serves a memo: no field goes unnamed.
TEST(ProgramWindowsTest, EveryFieldIsNamed)
{
    ProgramWindows windows;
    QSet<const QWidget *> labelled;
    for (const QLabel *label : windows.Form1.findChildren<QLabel *>())
        labelled << label->buddy();
    for (const QWidget *widget : windows.Form1.findChildren<QWidget *>()) {
        if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
            qobject_cast<const QComboBox *>(widget)) {
            EXPECT_TRUE(labelled.contains(widget) || !widget->accessibleName().isEmpty())
                << widget->window()->objectName() << " " << widget->objectName();
        }
    }
}

} // namespace
