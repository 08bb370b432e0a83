#include "event_guard.h"

#include "message_box.h"
#include "text_conversion.h"

#include <exception>
#include <new>

void reportHandlerException()
{
    try {
        throw;
    } catch (const ConversionError &error) {
        showMessage(error.message());
    } catch (const std::bad_alloc &) {
        showMessage(QStringLiteral("Out of memory"));
    } catch (const std::exception &error) {
        showMessage(QString::fromLocal8Bit(error.what()));
    }
}
