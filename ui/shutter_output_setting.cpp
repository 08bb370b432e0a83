#include "shutter_output_setting.h"

#include "session/board_facts.h"
#include "session/io_names.h"

#include <QSettings>

namespace {

const QString ShutterKey = QStringLiteral("shutterOutput");
// Where the acceptance window kept it before the main window shared it.
const QString AcceptanceShutterKey = QStringLiteral("acceptance/shutterOutput");
constexpr int NoShutter = -1;

}  // namespace

std::optional<uint8_t> shutterOutputSetting()
{
    QSettings settings;
    bool ok = false;
    const int port = settings.value(ShutterKey, settings.value(AcceptanceShutterKey, int(mxboard::ShutterOutput))).toInt(&ok);
    if (ok && port == NoShutter)
        return std::nullopt;
    // A value edited by hand out of the board's range falls back to the board's own output.
    if (!ok || port < 0 || port > mxboard::LastDigitalOutput)
        return mxboard::ShutterOutput;
    return uint8_t(port);
}

void setShutterOutputSetting(std::optional<uint8_t> port)
{
    QSettings().setValue(ShutterKey, port ? int(*port) : NoShutter);
}

std::vector<std::optional<uint8_t>> shutterOutputChoices()
{
    std::vector<std::optional<uint8_t>> choices{std::nullopt};
    for (uint8_t port = 0; port < mxboard::DigitalOutputCount; ++port)
        choices.emplace_back(port);
    return choices;
}

QString shutterOutputChoiceText(std::optional<uint8_t> port)
{
    return port ? digitalOutputName(*port) : QStringLiteral("none: ask me");
}
