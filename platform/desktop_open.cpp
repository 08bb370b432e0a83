/*
 * Hands a path to the installed opener, or to QDesktopServices as a local file URL when the opener
 * is empty.
 */
#include "desktop_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
DesktopOpener &opener()
{
    static DesktopOpener installed;
    return installed;
}
} // namespace

bool openOnDesktop(const QString &path)
{
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DesktopOpener setDesktopOpener(DesktopOpener replacement)
{
    // Taken out first, because the assignment below overwrites it.
    DesktopOpener previous = std::move(opener());
    opener() = std::move(replacement);
    return previous;
}
