// The message box itself: a library code's meaning below the text, a warning icon, and room for
// the title however short the text.
#include "message_box.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>

#include <memory>

namespace {

TEST(MessageBox, ALibraryErrorKeepsItsTextAndExplainsTheCode)
{
    // With a null parent no other object owns the box, so the unique_ptr deletes it.
    const std::unique_ptr<QMessageBox> box(
        createMessageBox(QStringLiteral("error, code -11"), QStringLiteral("The port does not exist."), nullptr));
    EXPECT_EQ(box->text(), "error, code -11");
    EXPECT_EQ(box->informativeText(), "The port does not exist.");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), "MX7730 Demo");

    // The icon follows the explanation: an empty one gives a box without an icon.
    const std::unique_ptr<QMessageBox> plain(createMessageBox(QStringLiteral("x"), QString(), nullptr));
    EXPECT_EQ(plain->icon(), QMessageBox::NoIcon);
    EXPECT_TRUE(plain->informativeText().isEmpty());
}

TEST(MessageBox, IsWiderThanItsTitleForAShortText)
{
    const std::unique_ptr<QMessageBox> box(createMessageBox(QStringLiteral("-5"), QString(), nullptr));
    box->show();
    // The width is settled by showing the box and letting its pending events run, so it is
    // measured after that.
    QCoreApplication::processEvents();
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    // The margin asks for more than 60 pixels beyond the title's own text width.
    EXPECT_GT(box->width(), title.horizontalAdvance(box->windowTitle()) + 60);
    box->hide();
}

TEST(MessageBox, TheSinkGetsTheTextAndTheCodesMeaning)
{
    MessageCapture messages;
    showLibraryError(QStringLiteral("error, code -5"), -5);
    // A code without a known meaning still shows its text, with an empty explanation in the same
    // position, so both lists stay aligned.
    showLibraryError(QStringLiteral("error, code -77"), -77);
    showMessage(QStringLiteral("plain"));
    EXPECT_EQ(messages.texts, (QStringList{"error, code -5", "error, code -77", "plain"}));
    EXPECT_EQ(messages.informativeTexts, (QStringList{"The device was unplugged.", "", ""}));
}

} // namespace
