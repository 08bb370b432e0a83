// Counts as the library gives them (double) narrowed to the uint16 a recording stores while every
// value allows it.
#pragma once

#include <cstddef>
#include <cstdint>

// The counts as uint16 into `whole`; false when any is not a whole number in 0..65535 (-0 is
// not: its sign would be lost). `whole` then holds values of no meaning.
bool toWholeCounts(const double *values, std::size_t cells, uint16_t *whole);
