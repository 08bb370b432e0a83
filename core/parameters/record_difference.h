// Where two copies of the parameter record differ, named for the operator.
#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

// The differing stretches of `expected` and `actual`, each named once, in record order; a
// difference in length is named too. Empty when the two are the same bytes.
QStringList differingRecordFields(const std::vector<uint8_t> &expected, const std::vector<uint8_t> &actual);
