// What the operator is told when a handler stops on an exception: the conversion error's own
// message, "Out of memory", or the exception's text.
#pragma once

#include <QString>

// Only inside a catch block: the message of the exception being handled.
QString currentExceptionMessage();
