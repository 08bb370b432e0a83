#include "event_guard.h"

#include "handler_failure.h"
#include "message_box.h"

void reportHandlerException()
{
    showMessage(currentExceptionMessage());
}
