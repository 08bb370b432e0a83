#include "question_box.h"

#include <QMessageBox>

namespace {
QuestionSink &sink()
{
    static QuestionSink installed;
    return installed;
}
} // namespace

bool askYesNo(QWidget *parent, const QString &text)
{
    if (sink())
        return sink()(text);
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

QuestionSink setQuestionSink(QuestionSink replacement)
{
    QuestionSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}
