/*
 * Names the places where two copies of a record differ, without their values. It marks the
 * differing bytes, lets each known field claim its own bytes, and then reports what is left over
 * as byte ranges, so the field pass has to run before the range pass. Unequal lengths are added at
 * the end.
 */
#include "parameters/record_difference.h"

#include "parameters/record_paths.h"

#include <algorithm>

namespace {

// A stretch that belongs to no named field (reserved bytes, the record's tail).
QString byteRange(std::size_t first, std::size_t last)
{
    return first == last ? QStringLiteral("byte %1").arg(first) : QStringLiteral("bytes %1 to %2").arg(first).arg(last);
}

}  // namespace

QStringList differingRecordFields(const std::vector<uint8_t> &expected, const std::vector<uint8_t> &actual)
{
    const std::size_t common = std::min(expected.size(), actual.size());
    std::vector<bool> differs(common);
    for (std::size_t i = 0; i < common; ++i)
        differs[i] = expected[i] != actual[i];

    QStringList names;
    // Set for a byte that belongs to a field, whether it differs or not, so that the range pass
    // skips it.
    std::vector<bool> named(common);
    // Record order: the fields first, each once however many of its bytes differ.
    for (const record_paths::RecordField &field : record_paths::recordFields()) {
        const std::size_t first = field.field.offset;
        // Clipped to the common length: a field that starts beyond it gives an empty loop and no
        // name.
        const std::size_t end = std::min(first + parameter_fields::sizeOf(field.field), common);
        bool any = false;
        for (std::size_t i = first; i < end; ++i) {
            any = any || differs[i];
            named[i] = true;
        }
        if (any)
            names << field.path;
    }
    for (std::size_t i = 0; i < common;) {
        if (!differs[i] || named[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < common && differs[end] && !named[end])
            ++end;
        names << byteRange(i, end - 1);
        i = end;
    }
    if (expected.size() != actual.size())
        names << QStringLiteral("the length (%1 bytes, read back %2)").arg(expected.size()).arg(actual.size());
    return names;
}
