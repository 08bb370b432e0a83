/*
 * Puts a question to the operator in a modal box, or to an installed function that stands in for
 * both kinds of box. That function gets the text alone, so the call does not tell it which buttons
 * would have been shown.
 */
#include "question_box.h"

#include <QMessageBox>

namespace {
QuestionAnswerer &answerer()
{
    static QuestionAnswerer installed;
    return installed;
}
} // namespace

bool askQuestion(QWidget *parent, const QString &title, const QString &text)
{
    if (answerer())
        return answerer()(text);
    // Escape counts as No.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool askToProceed(QWidget *parent, const QString &title, const QString &text)
{
    if (answerer())
        return answerer()(text);
    return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

QuestionAnswerer setQuestionAnswerer(QuestionAnswerer replacement)
{
    QuestionAnswerer previous = std::move(answerer());
    answerer() = std::move(replacement);
    return previous;
}
