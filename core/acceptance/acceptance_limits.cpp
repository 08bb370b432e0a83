/*
 * Builds one set of limits from JSON in two passes: the shipped resource first, then an optional
 * override laid over the result by the same steps, readObject for bytes, checksum and parsing,
 * applyFile for checking and storing. Everything gathers in a local LimitsFile that replaces the
 * caller's only at the very end, so a failed load leaves the caller's limits as they were. A
 * detector's entry is a complete AcceptanceLimits, not a list of differences, so looking one up
 * needs no merging, but a later default has to be written into each of them.
 */
#include "acceptance/acceptance_limits.h"

#include "files/file_target.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

struct LimitField {
    const char *name;
    double AcceptanceLimits::*member;
};

// A JSON key reaches a member through this table alone, so a limit without a row here is refused
// as unknown when a file names it. The pointer type admits only double members, which is why whole
// counts such as linesMin are doubles too.
constexpr LimitField Fields[] = {
    {"darkOffsetMaxCounts", &AcceptanceLimits::darkOffsetMaxCounts},
    {"temporalNoiseMaxCounts", &AcceptanceLimits::temporalNoiseMaxCounts},
    {"dsnuMaxCounts", &AcceptanceLimits::dsnuMaxCounts},
    {"hotPixelExcessPerMs", &AcceptanceLimits::hotPixelExcessPerMs},
    {"hotPixelsMax", &AcceptanceLimits::hotPixelsMax},
    {"linearityErrorMaxPercent", &AcceptanceLimits::linearityErrorMaxPercent},
    {"gainMinCountsPerElectron", &AcceptanceLimits::gainMinCountsPerElectron},
    {"gainMaxCountsPerElectron", &AcceptanceLimits::gainMaxCountsPerElectron},
    {"fullScaleCounts", &AcceptanceLimits::fullScaleCounts},
    {"fullScaleMinCounts", &AcceptanceLimits::fullScaleMinCounts},
    {"lagMaxPercent", &AcceptanceLimits::lagMaxPercent},
    {"lagWithoutPrescanMaxPercent", &AcceptanceLimits::lagWithoutPrescanMaxPercent},
    {"wavelengthResidualMaxNm", &AcceptanceLimits::wavelengthResidualMaxNm},
    {"wavelengthRmsMaxNm", &AcceptanceLimits::wavelengthRmsMaxNm},
    {"linesMin", &AcceptanceLimits::linesMin},
    {"lineSearchNm", &AcceptanceLimits::lineSearchNm},
    {"lineClearOfNoise", &AcceptanceLimits::lineClearOfNoise},
    {"resolutionMaxNm", &AcceptanceLimits::resolutionMaxNm},
    {"wavelengthMinNm", &AcceptanceLimits::wavelengthMinNm},
    {"wavelengthMaxNm", &AcceptanceLimits::wavelengthMaxNm},
    {"periodErrorMaxPercent", &AcceptanceLimits::periodErrorMaxPercent},
    {"lostSpectraMax", &AcceptanceLimits::lostSpectraMax},
    {"shortestIntegrationMs", &AcceptanceLimits::shortestIntegrationMs},
    {"analogToleranceVolts", &AcceptanceLimits::analogToleranceVolts},
};

// Keys that describe an entry and set nothing.
bool isDescription(const QString &key)
{
    return key == QLatin1String("name") || key == QLatin1String("source") || key == QLatin1String("comment") ||
           key == QLatin1String("version");
}

// Overwrites just the limits the entry names and leaves the rest, which is what lets files be
// layered; an empty entry succeeds and changes nothing. Keys ahead of a bad one are already
// written when this returns false, so pass limits that can be thrown away.
bool applyEntry(const QJsonObject &entry, AcceptanceLimits &limits, const QString &where, QString &error)
{
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (isDescription(it.key()))
            continue;
        const LimitField *field = nullptr;
        for (const LimitField &candidate : Fields)
            if (it.key() == QLatin1String(candidate.name))
                field = &candidate;
        if (!field) {
            error = QStringLiteral("%1: unknown limit '%2'").arg(where, it.key());
            return false;
        }
        if (!it.value().isDouble() || !std::isfinite(it.value().toDouble())) {
            error = QStringLiteral("%1: '%2' is not a number").arg(where, it.key());
            return false;
        }
        limits.*(field->member) = it.value().toDouble();
    }
    return true;
}

bool readObject(const QString &path, QJsonObject &object, QString &sha256, QString &error)
{
    QFile file;
    if (const QString problem = openFileToRead(file, path); !problem.isEmpty()) {
        error = QStringLiteral("Cannot read %1: %2").arg(path, problem);
        return false;
    }
    QJsonParseError parseError;
    const QByteArray bytes = file.readAll();
    // Taken over the raw bytes, so a change of whitespace alone gives another checksum.
    sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A failed parse gives a null document, so this one test catches broken JSON as well as a
    // top-level array.
    if (!document.isObject()) {
        error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    object = document.object();
    return true;
}

// Lays `object` over `limits`: "default" over the defaults and every detector, then each detector.
bool applyFile(const QJsonObject &object, const QString &path, LimitsFile &limits, QString &error)
{
    // All top-level keys are checked before any limit is applied, so a misspelt "detector" is an
    // error and not a section silently passed over.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String("default") && it.key() != QLatin1String("detectors") && !isDescription(it.key())) {
            error = QStringLiteral("%1: unknown entry '%2'").arg(path, it.key());
            return false;
        }
    }
    const QJsonObject defaults = object.value(QLatin1String("default")).toObject();
    if (!applyEntry(defaults, limits.defaults, path + QStringLiteral(" default"), error))
        return false;
    // Entries left by an earlier file are full copies and would not notice a new default. If the
    // shipped file gives detector 5 a lagMaxPercent of 0.3 and the override's default says 0.4,
    // detector 5 ends at 0.4 unless the override names it again below.
    for (auto &entry : limits.detectors)
        if (!applyEntry(defaults, entry.second, path + QStringLiteral(" default"), error))
            return false;
    const QJsonObject detectors = object.value(QLatin1String("detectors")).toObject();
    for (auto it = detectors.begin(); it != detectors.end(); ++it) {
        bool ok = false;
        const int code = it.key().toInt(&ok);
        if (!ok || code < 1 || code > 18) {
            error = QStringLiteral("%1: '%2' is not a detector code (1 to 18)").arg(path, it.key());
            return false;
        }
        if (!it.value().isObject()) {
            error = QStringLiteral("%1: detector %2 is not an object").arg(path, it.key());
            return false;
        }
        auto found = limits.detectors.find(code);
        // A detector met for the first time starts from the defaults, which by now include this
        // file's own; one already present keeps the values it has. This is why "default" must be
        // applied before the detectors.
        if (found == limits.detectors.end())
            found = limits.detectors.emplace(code, limits.defaults).first;
        if (!applyEntry(it.value().toObject(), found->second, QStringLiteral("%1 detector %2").arg(path, it.key()), error))
            return false;
    }
    return true;
}

}  // namespace

// A code without an entry gets the defaults. The reference points into this LimitsFile, so it must
// not outlive it.
const AcceptanceLimits &LimitsFile::forDetector(int code) const
{
    const auto found = detectors.find(code);
    return found != detectors.end() ? found->second : defaults;
}

bool loadLimits(const QString &overridePath, LimitsFile &limits, QString &error)
{
    LimitsFile loaded;
    QJsonObject object;
    if (!readObject(QString::fromLatin1(ShippedLimitsPath), object, loaded.sha256, error) ||
        !applyFile(object, QString::fromLatin1(ShippedLimitsPath), loaded, error))
        return false;
    loaded.name = BuiltInLimitsName;
    loaded.version = object.value(QLatin1String("version")).toString();
    if (!overridePath.isEmpty()) {
        // Reuses `object` and loaded.sha256, so name, checksum and version all end up describing
        // the override, although limits it does not mention still come from the shipped file.
        if (!readObject(overridePath, object, loaded.sha256, error) || !applyFile(object, overridePath, loaded, error))
            return false;
        loaded.name = overridePath;
        // The file's own version, if it states one; the built-in one does not describe it.
        loaded.version = object.value(QLatin1String("version")).toString();
    }
    limits = std::move(loaded);
    return true;
}
