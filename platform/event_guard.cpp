/*
 * Must be called inside a catch block, while an exception is being handled.
 */
#include "event_guard.h"

#include "session/handler_failure.h"
#include "message_box.h"

void reportHandlerException()
{
    showMessage(currentExceptionMessage());
}
