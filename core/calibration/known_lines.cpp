/*
 * Supplies the reference wavelengths for a calibration and keeps the operator's own list in a JSON
 * file. Loading falls back to the built-in table only when no file exists; a file that exists but
 * cannot be used gives an error and no lines. Loading and saving pass the same validation and sort
 * by wavelength, so a list that saves is also one that loads by these rules. The store holds
 * nothing but the path, and each call works on the file as it is then.
 */
#include "calibration/known_lines.h"

#include "files/whole_file.h"
#include "files/file_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// Both limits are themselves allowed, and the error text quotes them from here.
constexpr double ShortestWavelength = 100.0;
constexpr double LongestWavelength = 20000.0;
// A list file larger than this is not a list of lines.
constexpr qint64 LargestFile = 1024 * 1024;

// Shared by load and save, so that the written and the expected names cannot drift apart.
const QString ListKey = QStringLiteral("knownLines");
const QString WavelengthKey = QStringLiteral("wavelength");
const QString SourceKey = QStringLiteral("source");

void sortByWavelength(std::vector<KnownLine> &lines)
{
    std::sort(lines.begin(), lines.end(),
              [](const KnownLine &a, const KnownLine &b) { return a.wavelength < b.wavelength; });
}

}  // namespace

std::vector<KnownLine> builtInKnownLines()
{
    const QString hg = QStringLiteral("Hg");
    const QString ar = QStringLiteral("Ar");
    // Air wavelengths of the lines commonly tabulated for mercury-argon calibration lamps.
    return {
        {253.652, hg}, {296.728, hg}, {302.150, hg}, {313.155, hg}, {334.148, hg}, {365.015, hg},
        {404.656, hg}, {407.783, hg}, {435.833, hg}, {546.074, hg}, {576.960, hg}, {579.066, hg},
        {696.543, ar}, {706.722, ar}, {710.748, ar}, {727.294, ar}, {738.398, ar}, {750.387, ar},
        {763.511, ar}, {772.376, ar}, {794.818, ar}, {800.616, ar}, {811.531, ar}, {826.452, ar},
        {842.465, ar}, {852.144, ar}, {866.794, ar}, {912.297, ar}, {922.450, ar},
    };
}

QString knownLinesProblem(const std::vector<KnownLine> &lines)
{
    if (lines.empty())
        return QStringLiteral("The list of known lines is empty");
    std::vector<double> wavelengths;
    for (const KnownLine &line : lines) {
        // NaN compares false with both limits, so without the isfinite test it would pass here and
        // then upset the ordering that the sorts rely on.
        if (!std::isfinite(line.wavelength) || line.wavelength < ShortestWavelength
            || line.wavelength > LongestWavelength)
            return QStringLiteral("%1 is not a wavelength from %2 to %3 nm")
                .arg(line.wavelength)
                .arg(ShortestWavelength)
                .arg(LongestWavelength);
        wavelengths.push_back(line.wavelength);
    }
    // Sorting a copy brings equal values side by side, where one scan finds them, and leaves the
    // caller's order alone. Only exactly equal numbers count as duplicates: 546.074 and 546.075
    // may both be listed.
    std::sort(wavelengths.begin(), wavelengths.end());
    const auto twice = std::adjacent_find(wavelengths.begin(), wavelengths.end());
    if (twice != wavelengths.end())
        return QStringLiteral("%1 nm is listed twice").arg(*twice);
    return {};
}

KnownLineStore::KnownLineStore(QString path) : m_path(std::move(path)) {}

QString KnownLineStore::defaultPath()
{
    // One list for every program of the board, like the record's backups.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/mx7730/known-lines.json");
}

KnownLineStore::Loaded KnownLineStore::load() const
{
    Loaded loaded;
    QFile file(m_path);
    // A missing file is the normal state before the first save, not an error.
    if (!file.exists()) {
        loaded.lines = builtInKnownLines();
        return loaded;
    }
    // Set before the file is examined, so a caller sees that an operator's list exists even when
    // it comes with an error.
    loaded.fromFile = true;
    // The lines stay empty on each failure because they are moved into the result only after the
    // last check.
    const auto fail = [&](const QString &why) {
        loaded.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), why);
        return loaded;
    };
    // Tested before readAll, so that an oversized file is never brought into memory.
    if (file.size() > LargestFile)
        return fail(QStringLiteral("larger than a list of lines can be"));
    if (const QString problem = openFileToRead(file, m_path); !problem.isEmpty())
        return fail(problem);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (document.isNull())
        return fail(parseError.errorString());
    // A document whose top level is an array gives an empty object here, and so ends in the same
    // error as a missing key.
    const QJsonValue list = document.object().value(ListKey);
    if (!list.isArray())
        return fail(QStringLiteral("no \"%1\" list").arg(ListKey));
    std::vector<KnownLine> lines;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonValue wavelength = entry.toObject().value(WavelengthKey);
        const QJsonValue source = entry.toObject().value(SourceKey);
        // The source may be absent and then becomes an empty text, but a null or a number is
        // refused. The entry is counted from 1: with two entries already read, the message names
        // entry 3.
        if (!wavelength.isDouble() || !(source.isString() || source.isUndefined()))
            return fail(QStringLiteral("entry %1 is not {\"wavelength\": number, \"source\": text}").arg(lines.size() + 1));
        lines.push_back({wavelength.toDouble(), source.toString()});
    }
    if (const QString problem = knownLinesProblem(lines); !problem.isEmpty())
        return fail(problem);
    sortByWavelength(lines);
    loaded.lines = std::move(lines);
    return loaded;
}

QString KnownLineStore::save(std::vector<KnownLine> lines) const
{
    // Checked before anything touches the disk, so a refused list leaves the existing file as it
    // was.
    if (const QString problem = knownLinesProblem(lines); !problem.isEmpty())
        return problem;
    sortByWavelength(lines);
    QJsonArray list;
    for (const KnownLine &line : lines)
        list.append(QJsonObject{{WavelengthKey, line.wavelength}, {SourceKey, line.source}});
    const QByteArray content = QJsonDocument(QJsonObject{{ListKey, list}}).toJson();

    // The folder may not exist before the first save; mkpath also succeeds when it is already
    // there.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return QStringLiteral("Cannot create the folder of %1").arg(QDir::toNativeSeparators(m_path));
    const QString error = writeWholeFile(m_path, content);
    if (!error.isEmpty())
        return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_path), error);
    return {};
}

QString KnownLineStore::reset() const
{
    // With no file there is nothing to undo, so that counts as success.
    if (QFile::exists(m_path) && !QFile::remove(m_path))
        return QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(m_path));
    return {};
}
