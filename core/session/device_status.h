// The status of a listed device as the program names it.
#pragma once

#include <QString>
#include <cstdint>

// AVAILABLE, IN_USE_BY_APPLICATION, IN_USE_BY_OTHER, UNKNOWN; "??????" for a code the library
// does not document.
QString deviceStatusText(uint8_t status);
