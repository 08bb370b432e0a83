#include "files/device_path.h"

#include <QFileInfo>

QString pathForDevice(const QString &path, const QString &serial)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    // The extension is what follows the last dot of the name, not of a folder before it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString own = dot > 0 ? name.left(dot) + QLatin1Char('-') + serial + name.mid(dot)
                                : name + QLatin1Char('-') + serial;
    return path.left(path.size() - name.size()) + own;
}
