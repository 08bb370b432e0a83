/*
 * Keeps copies of a device's record on disk, in a folder named after the serial number, and finds
 * and verifies them later. save() builds the file name from serial number, UTC time and a counter,
 * then writes the record and a checksum file beside it. list() recovers the same parts from the
 * names through parseFileName(). The naming in save(), TimeFormat and the pattern in
 * parseFileName() describe one format and must change together.
 */
#include "parameters/parameter_backup.h"

#include "files/whole_file.h"
#include "files/file_target.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Writes the whole of `bytes` to `path` or nothing: the file appears only once complete on disk.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString &error)
{
    error = writeWholeFile(path, bytes);
    return error.isEmpty();
}

// T and Z are quoted, so they are plain characters here. parseFileName() expects exactly 8 digits,
// T, 9 digits and Z.
const QString TimeFormat = QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'");

QString safeName(const QString &serialNumber)
{
    QString name;
    // Anything but ASCII letters, digits and the hyphen becomes an underscore: A/1.5-B turns into
    // A_1_5-B.
    for (const QChar c : serialNumber)
        name += c.isLetterOrNumber() && c.unicode() < 128 ? c : (c == u'-' ? c : QChar(u'_'));
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

}  // namespace

ParameterBackups::ParameterBackups(QString root) : m_root(std::move(root)) {}

QString ParameterBackups::defaultRoot()
{
    // One place for every program of the board, not one per executable name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/mx7730/parameter-backups");
}

QString ParameterBackups::folderOf(const QString &serialNumber) const
{
    return m_root + QLatin1Char('/') + safeName(serialNumber);
}

ParameterBackups::Saved ParameterBackups::save(const QString &serialNumber, const std::vector<uint8_t> &bytes,
                                               const QDateTime &time) const
{
    Saved saved;
    const QString folder = folderOf(serialNumber);
    const QString stem = safeName(serialNumber) + QLatin1Char('-')
                         + time.toUTC().toString(TimeFormat);
    // Two writes within a millisecond keep both copies.
    QString name = stem + QStringLiteral(".eeprom");
    // The first copy has no number and the next gets -2, which parseFileName() reads back as
    // sequences 1 and 2.
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name); ++n)
        name = stem + QStringLiteral("-%1.eeprom").arg(n);
    saved.path = folder + QLatin1Char('/') + name;

    if (!QDir().mkpath(folder)) {
        saved.error = QStringLiteral("cannot create the folder");
        return saved;
    }
    const QByteArray content(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (!writeAtomically(saved.path, content, saved.error))
        return saved;
    // The name goes in without its folder, so sha256sum can check the pair from inside that
    // folder.
    if (!writeAtomically(saved.path + QStringLiteral(".sha256"), checksumLine(content, name), saved.error)) {
        QFile::remove(saved.path);   // a copy without its checksum is not a backup to trust
        return saved;
    }
    saved.ok = true;
    return saved;
}

QByteArray checksumLine(const QByteArray &bytes, const QString &fileName)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + fileName.toUtf8() + "\n";
}

QString ParameterBackups::nameOf(const QString &serialNumber)
{
    return safeName(serialNumber);
}

bool ParameterBackups::parseFileName(const QString &fileName, QString &serialName, QDateTime &time, int *sequence)
{
    // The first group is greedy and may itself hold hyphens: in A-1-<time>-2.eeprom it takes A-1,
    // and the last group takes the sequence 2.
    static const QRegularExpression pattern(QStringLiteral("^(.+)-(\\d{8}T\\d{9}Z)(?:-(\\d+))?\\.eeprom$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return false;
    time = QDateTime::fromString(match.captured(2), TimeFormat);
    // The Z was matched as plain text, so the parsed time counts as local until this relabels it
    // as UTC, without shifting the clock reading.
    time.setTimeSpec(Qt::UTC);
    serialName = match.captured(1);
    if (sequence)
        *sequence = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
    // The pattern checks digits, not ranges: a month of 13 matches it and is refused here.
    return time.isValid();
}

std::vector<ParameterBackups::Backup> ParameterBackups::list(const QString &serialNumber) const
{
    std::vector<Backup> backups;
    const QDir folder(folderOf(serialNumber));
    for (const QString &name : folder.entryList({QStringLiteral("*.eeprom")}, QDir::Files)) {
        QString serialName;
        QDateTime time;
        int sequence = 1;
        // A file that came from another device's folder fails the serial number comparison and is
        // left out.
        if (parseFileName(name, serialName, time, &sequence) && serialName == safeName(serialNumber))
            backups.push_back({folder.filePath(name), time, sequence});
    }
    std::sort(backups.begin(), backups.end(), [](const Backup &a, const Backup &b) {
        return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
    });
    return backups;
}

QString ParameterBackups::checksumProblem(const QString &path, const QByteArray &bytes)
{
    QFile file;
    if (!openFileToRead(file, path + QStringLiteral(".sha256")).isEmpty())
        return QStringLiteral("it has no checksum file %1.sha256").arg(QFileInfo(path).fileName());
    const QByteArray line = file.read(4096).trimmed();
    const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    // The file name after the two spaces is not compared, so a renamed copy still matches. The
    // digits must be lower case, as toHex() writes them.
    if (!line.startsWith(expected + "  "))
        return QStringLiteral("its checksum does not match: the file was changed or damaged");
    return {};
}
