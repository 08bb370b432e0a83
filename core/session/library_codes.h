// What the library's result codes mean, in words an operator can act on.
#pragma once

#include <QString>
#include <cstdint>

// The meaning of a code from the library's list; empty for success and for a code the list does
// not hold (the library's own, unexplained).
QString libraryCodeMeaning(int32_t code);
