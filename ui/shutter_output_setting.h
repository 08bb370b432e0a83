// The digital output that closes the shutter in front of the light while it is high: one setting
// for the main window's dark and the acceptance test, the board's own output until the operator
// chooses another; none when the operator covers the entrance by hand.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

std::optional<uint8_t> shutterOutputSetting();
void setShutterOutputSetting(std::optional<uint8_t> port);

// The choices in the order the drop-downs and menus list them: none first, then every output.
std::vector<std::optional<uint8_t>> shutterOutputChoices();
QString shutterOutputChoiceText(std::optional<uint8_t> port);   // "none: ask me", "DO10 (port 9)"
