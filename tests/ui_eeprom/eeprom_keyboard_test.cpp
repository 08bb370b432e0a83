// The parameter window from the keyboard: where Tab goes, and that it leaves a memo instead of
// typing into it.
#include "eeprom_window_fixture.h"
#include "tab_chain.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

namespace {

TEST_F(EEpromWindowTest, TabMovesOnFromEveryMemo)
{
    showWindow();
    QApplication::setActiveWindow(&window);
    auto *pages = control<QTabWidget>(&window, "pcEEprom");
    for (const char *name : {"mmIrradConversion", "mmReflectanceConversion", "mmCorrection"}) {
        QPlainTextEdit *field = memo(name);
        const QString before = field->toPlainText();
        for (int page = 0; page < pages->count(); ++page) {
            if (pages->widget(page)->isAncestorOf(field))
                pages->setCurrentIndex(page);
        }
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), field) << name;
        EXPECT_EQ(field->toPlainText(), before) << name;
    }
}

// Each showing opens on the record's name; Tab goes to the page tabs, through the page shown and
// on to Save and Cancel, then the record's file buttons. The record's length, version and time
// stamp are results, not stops.
TEST_F(EEpromWindowTest, OpensOnTheNameAndTabsThroughThePageShownToSaveAndCancel)
{
    showWindow();
    QApplication::setActiveWindow(&window);
    auto *pages = control<QTabWidget>(&window, "pcEEprom");
    const QStringList head = {"edtUserFriendly", "qt_tabwidget_tabbar"};
    const QStringList tail = {"btnSaveToEEProm", "btnCancel", "btnCompare", "btnBackups", "btnExport", "btnImport"};
    const struct {
        int page;
        QStringList fields;
    } cases[] = {
        {1, {"chkEnableStandAlone", "edtStartPixel", "edtStopPixel", "edtIntegrationTime", "edtIntegrationDelay",
             "edtNrOfAverages", "edtSaturationLevel", "chkTrigModeHw", "chkTrigModeSw", "chkTrigSourceExtHw",
             "chkTrigSourceSync", "chkTrigTypeEdge", "chkTrigTypeLevel", "chkEnableDarkCorrection", "edtDarkHist",
             "edtSmoothModel", "edtSmoothPix", "edtNrOfMeas", "edtFlashesPerScan", "edtLaserDelay", "edtLaserWidth",
             "edtLaserWavelength", "chkEnableSDCard", "edtSpectrumType", "edtFileRootName", "chkGetTimeStampFromPC"}},
        {4, {"mmCorrection"}},
        {6, {"chkEnableTec", "edtSetPoint", "edtTecX0", "edtTecX1"}},
    };
    for (const auto &c : cases) {
        window.btnCancel->setFocus();
        showWindow();
        QApplication::setActiveWindow(&window);
        EXPECT_EQ(QApplication::focusWidget(), edit("edtUserFriendly")) << c.page;
        pages->setCurrentIndex(c.page);
        EXPECT_EQ(tabChain(), head + c.fields + tail) << c.page;
    }
}

} // namespace
