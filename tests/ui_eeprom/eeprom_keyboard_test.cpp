// The parameter window from the keyboard: Tab leaves a memo instead of typing into it.
#include "eeprom_window_fixture.h"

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

} // namespace
