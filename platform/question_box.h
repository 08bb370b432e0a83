// A yes-or-no question to the operator, so that tests can answer in place of the modal box.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Shows `text` with Yes and No, No the default; true for Yes.
bool askQuestion(QWidget *parent, const QString &title, const QString &text);

// Shows `text` with OK and Cancel, OK the default: an instruction to carry out before going on.
// True for OK. The answerer below answers it too.
bool askToProceed(QWidget *parent, const QString &title, const QString &text);

// Replaces the box; an empty function restores it. Returns the previous answerer.
using QuestionAnswerer = std::function<bool(const QString &text)>;
QuestionAnswerer setQuestionAnswerer(QuestionAnswerer answerer);
