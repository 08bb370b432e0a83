/*
 * Turns a library return code into an exception whose text names the call, the code and, where it
 * is known, the meaning.
 */
#include "device_errors.h"

#include "session/library_codes.h"

namespace {

std::string messageOf(const std::string &operation, int32_t code, const QString &message)
{
    QString text = message.isEmpty() ? QStringLiteral("Error in %1, code %2").arg(QString::fromStdString(operation)).arg(code)
                                     : message;
    const QString meaning = libraryCodeMeaning(code);
    // A message that already spells out the meaning does not get it twice.
    if (!meaning.isEmpty() && !text.contains(meaning))
        text += QStringLiteral(": ") + meaning;
    return text.toStdString();
}

} // namespace

// The base class is initialized first, so messageOf() reads operation before the move empties it.
DeviceError::DeviceError(std::string operation, int32_t code, const QString &message)
    : std::runtime_error(messageOf(operation, code, message)), m_operation(std::move(operation)), m_code(code),
      m_meaning(libraryCodeMeaning(code).toStdString())
{
}

void checkCode(const char *operation, int32_t code)
{
    if (code != 0)
        throw DeviceError(operation, code, QString());
}
