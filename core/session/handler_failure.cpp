/*
 * Rethrows the exception being handled and lets the catch order pick its text; std::bad_alloc must
 * precede its base std::exception.
 */
#include "session/handler_failure.h"

#include "text/text_conversion.h"

#include <exception>
#include <new>

QString currentExceptionMessage()
{
    try {
        throw;
    } catch (const ConversionError &error) {
        return error.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}
