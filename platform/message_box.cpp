/*
 * Both kinds of message end in show(), which runs the registered actions first and then either
 * calls the installed sink and returns, or blocks in a modal box. A BeforeEachMessage adds itself
 * to a shared list when built and leaves it when destroyed. That list and the two sinks are
 * process-wide and have no lock.
 */
#include "message_box.h"

#include "session/library_codes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

MessageSink &sink()
{
    static MessageSink installed;
    return installed;
}

// Holds plain pointers without owning them; they stay valid because each object takes itself out
// in its destructor and cannot be copied.
std::vector<BeforeEachMessage *> &beforeEachMessage()
{
    static std::vector<BeforeEachMessage *> registered;
    return registered;
}

MessageDetailSink &detailSink()
{
    static MessageDetailSink installed;
    return installed;
}

const QString BoxTitle = QStringLiteral("MX7730 Demo");

void show(const QString &text, const QString &informative)
{
    // Walked by index with the size read anew each turn: an action that registers another may
    // reallocate the vector, which would invalidate iterators.
    const std::vector<BeforeEachMessage *> &registered = beforeEachMessage();
    for (std::size_t i = 0; i < registered.size(); ++i)
        registered[i]->run();
    if (sink()) {
        sink()(text);
        if (detailSink())
            detailSink()(text, informative);
        return;
    }
    // Deletes the box when exec() returns; left to its parent alone, each closed box would stay
    // alive as long as that window.
    const std::unique_ptr<QMessageBox> box(createMessageBox(text, informative, QApplication::activeWindow()));
    box->exec();
}

} // namespace

BeforeEachMessage::BeforeEachMessage(std::function<void()> action) : m_action(std::move(action))
{
    beforeEachMessage().push_back(this);
}

BeforeEachMessage::~BeforeEachMessage()
{
    auto &registered = beforeEachMessage();
    registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
}

QMessageBox *createMessageBox(const QString &text, const QString &informative, QWidget *parent)
{
    auto *box = new QMessageBox(informative.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning, BoxTitle, text,
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setInformativeText(informative);
    // A short text would leave the box narrower than its title, which the title bar then cuts.
    // The title bar's font and buttons are the window system's: the application's title font and
    // room for three buttons stand in for them.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        const int buttons = 3 * box->style()->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, box);
        // With a title 90 pixels wide, buttons of 20 and an average character of 7, this gives 90
        // + 60 + 28 = 178.
        const int width = title.horizontalAdvance(BoxTitle) + buttons + 4 * title.averageCharWidth();
        // rowCount() is the index of a new last row; a spacer of no height across all columns
        // there widens the grid without making it taller.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

void showMessage(const QString &text)
{
    show(text, QString());
}

void showLibraryError(const QString &text, int32_t code)
{
    // A code whose meaning comes back empty gives a box without the warning icon.
    show(text, libraryCodeMeaning(code));
}

MessageSink setMessageSink(MessageSink replacement)
{
    MessageSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}

MessageDetailSink setMessageDetailSink(MessageDetailSink replacement)
{
    MessageDetailSink previous = std::move(detailSink());
    detailSink() = std::move(replacement);
    return previous;
}
