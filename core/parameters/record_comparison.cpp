/*
 * Finds where two parameter records differ and words the result for display. The comparison is
 * done on the raw bytes; a field whose bytes differ is turned into text first in the window's
 * format and then, if both texts agree, in the exact JSON form. Bytes behind the known fields
 * follow as hexadecimal stretches, and a difference in length comes last. The summary shortens
 * that list to one line.
 */
#include "parameters/record_comparison.h"

#include "mx7730.h"
#include "parameters/record_json.h"
#include "parameters/record_paths.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qsizetype MostBytesShown = 16;

// Gives the bytes from first up to but not including end, cut to MostBytesShown: a stretch of 20
// bytes shows 16 of them and then " ...".
QString bytesText(const std::vector<uint8_t> &record, std::size_t first, std::size_t end)
{
    const QByteArray bytes(reinterpret_cast<const char *>(record.data()) + first,
                           qsizetype(std::min<std::size_t>(end - first, MostBytesShown)));
    return QString::fromLatin1(bytes.toHex(' ')) + (end - first > MostBytesShown ? QStringLiteral(" ...") : QString());
}

} // namespace

std::vector<FieldComparison> compareRecords(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second)
{
    std::vector<FieldComparison> differences;
    const std::size_t common = std::min(first.size(), second.size());
    for (const record_paths::RecordField &field : record_paths::recordFields()) {
        const std::size_t offset = field.field.offset;
        const std::size_t end = offset + parameter_fields::sizeOf(field.field);
        // The size test must come first, since the iterators and fieldText would otherwise run
        // past the shorter record. A field that does not fit in both is left to the length entry.
        if (end > common || std::equal(first.begin() + long(offset), first.begin() + long(end), second.begin() + long(offset)))
            continue;
        FieldComparison difference{field.path, record_paths::fieldText(field, first.data()),
                                    record_paths::fieldText(field, second.data())};
        if (difference.first == difference.second) {
            difference.first = exactValueText(field, first.data());
            difference.second = exactValueText(field, second.data());
        }
        differences.push_back(std::move(difference));
    }
    for (std::size_t i = MinimumParameterRecordSize; i < common;) {
        if (first[i] == second[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < common && first[end] != second[end])
            ++end;
        // With i = 700 and end = 703 the path reads "bytes 700 to 702", since end is one past the
        // last differing byte.
        const QString path = end - i == 1 ? QStringLiteral("byte %1").arg(i) : QStringLiteral("bytes %1 to %2").arg(i).arg(end - 1);
        differences.push_back({path, bytesText(first, i, end), bytesText(second, i, end)});
        i = end;
    }
    if (first.size() != second.size())
        differences.push_back({QStringLiteral("length"), QStringLiteral("%1 bytes").arg(first.size()),
                               QStringLiteral("%1 bytes").arg(second.size())});
    return differences;
}

QString comparisonSummary(const std::vector<FieldComparison> &differences, int named)
{
    if (differences.empty())
        return QStringLiteral("no field differs");
    QStringList paths;
    for (std::size_t i = 0; i < differences.size() && i < std::size_t(named); ++i)
        paths << differences[i].path;
    if (differences.size() > std::size_t(named))
        paths << QStringLiteral("...");
    return (differences.size() == 1 ? QStringLiteral("1 field differs: ") : QStringLiteral("%1 fields differ: ").arg(differences.size()))
           + paths.join(QStringLiteral(", "));
}
