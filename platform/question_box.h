// A yes-or-no question to the operator, so that tests can answer in place of the modal box.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// True when the operator answers Yes; No is the default button.
bool askYesNo(QWidget *parent, const QString &text);

// Replaces the box; an empty function restores it. Returns the previous one.
using QuestionSink = std::function<bool(const QString &text)>;
QuestionSink setQuestionSink(QuestionSink sink);
