/*
 * Compares two records byte by byte and lists each run of unequal bytes by its offsets, then a
 * difference in length. Equal records give an empty list.
 */
#include "record_difference.h"

#include <algorithm>

QStringList differingRecordFields(const std::vector<uint8_t> &expected, const std::vector<uint8_t> &actual)
{
    QStringList names;
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common;) {
        if (expected[i] == actual[i]) {
            ++i;
            continue;
        }
        // One past the run's last byte: if 4, 5 and 6 differ, end is 7 and the text "bytes 4 to
        // 6".
        std::size_t end = i + 1;
        while (end < common && expected[end] != actual[end])
            ++end;
        names << (end - i == 1 ? QStringLiteral("byte %1").arg(i)
                               : QStringLiteral("bytes %1 to %2").arg(i).arg(end - 1));
        i = end;
    }
    if (expected.size() != actual.size())
        names << QStringLiteral("the length (%1 bytes, read back %2)").arg(expected.size()).arg(actual.size());
    return names;
}
