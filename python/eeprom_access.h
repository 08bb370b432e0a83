// The device's parameter record by its record paths, for `spectrometer.eeprom`: reads, the
// guarded write, export and comparison, each through the core's record functions.
#pragma once

#include "spectrometer.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The exact values of `path`: one for a field, every entry for an array named without its
// indices. Throws SettingError for a path the record does not have.
QStringList eepromValues(Spectrometer &spectrometer, const QString &path);

// Writes the fields given as texts, converted as the parameter window converts them, through the
// guarded write (backup, write, read-back); returns the backup's path. Throws SettingError for a
// path or value the window would refuse (nothing is written then), DeviceError when the write
// fails.
QString updateEeprom(Spectrometer &spectrometer, const std::vector<std::pair<QString, QString>> &fields);

// The record as JSON text into `file`, whole or not at all; FileError when it cannot be written.
void exportEeprom(Spectrometer &spectrometer, const QString &file);

struct EepromDifference {
    QString path, inFile, onDevice;
};
// The fields in which the record of `file` differs from the device's; FileError for a file that
// holds no record.
std::vector<EepromDifference> diffEeprom(Spectrometer &spectrometer, const QString &file);
