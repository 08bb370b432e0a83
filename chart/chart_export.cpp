// The spectrum and the picture taken out of the chart: to the clipboard, to a CSV file, to a PNG.
#include "chart_widget.h"

#include "file_dialog.h"
#include "files/whole_file.h"
#include "message_box.h"
#include "picture_size.h"
#include "spectrum/spectrum_export.h"
#include "session/system_clock.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QSettings>

#include <functional>

namespace {

// Writes whole or not at all, so a failed save (no permission, disk full) leaves no partial file
// behind.
bool saveFile(const QString &path, const QString &what, const QByteArray &bytes)
{
    const QString error = writeWholeFile(path, bytes);
    if (error.isEmpty())
        return true;
    showMessage(QStringLiteral("Could not save the %1 to %2: %3").arg(what, QDir::toNativeSeparators(path), error));
    return false;
}

// Where the operator saved last, and where the next dialog starts.
const QString FolderKey = QStringLiteral("export/folder");
const QString PictureSizeKey = QStringLiteral("export/pictureSize");
const QSize DefaultPictureSize(1600, 900);

} // namespace

void ChartWidget::copySpectrum() const
{
    QGuiApplication::clipboard()->setText(spectrumTabText(m_series->view(), m_info.valueColumn));
}

// Asks for the file, starting in the folder saved to last with a name from the serial number and
// the spectrum's time; adds `.<extension>` to a name without one. Empty when cancelled.
QString ChartWidget::chooseExportPath(const QString &caption, const QString &extension, const QString &filter)
{
    const QDateTime time = m_info.fetched.isValid() ? m_info.fetched : localDateTime();
    const QString name = suggestedExportName(m_info.serialNumber, time, extension);
    const QString folder = QSettings().value(FolderKey).toString();
    QString path = chooseFileToSave(this, caption, folder.isEmpty() ? name : QDir(folder).filePath(name), filter);
    if (path.isEmpty())
        return path;
    const QFileInfo chosen(path);
    if (chosen.suffix().isEmpty() && !chosen.fileName().endsWith(QLatin1Char('.')))
        path += QLatin1Char('.') + extension;
    return path;
}

// After a save that succeeded: the folder is remembered and the status bar tells of it.
void ChartWidget::reportSaved(const QString &what, const QString &path)
{
    QSettings().setValue(FolderKey, QFileInfo(path).absolutePath());
    emit exportSaved(QStringLiteral("%1 saved to %2").arg(what, QDir::toNativeSeparators(path)));
}

void ChartWidget::saveSpectrumAsCsv()
{
    const QString path = chooseExportPath(QStringLiteral("Save spectrum as CSV"), QStringLiteral("csv"),
                                          QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    std::vector<HeldColumn> held;
    for (std::size_t i = 0; i < m_overlays.size(); ++i)
        held.push_back({QStringLiteral("held_%1").arg(i + 1), m_overlays[i].label, m_overlays[i].view});
    const QByteArray text = spectrumCsv(m_series->view(), m_info, held).toUtf8();
    if (saveFile(path, QStringLiteral("spectrum"), text))
        reportSaved(QStringLiteral("Spectrum"), path);
}

void ChartWidget::savePictureAsPng()
{
    QSettings settings;
    const QSize size = choosePictureSize(this, settings.value(PictureSizeKey, DefaultPictureSize).toSize());
    if (size.isEmpty())
        return;
    settings.setValue(PictureSizeKey, size);
    const QString path = chooseExportPath(QStringLiteral("Save picture as PNG"), QStringLiteral("png"),
                                          QStringLiteral("PNG images (*.png);;All files (*)"));
    if (path.isEmpty())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture(size).save(&buffer, "PNG")) {
        showMessage(QStringLiteral("Could not save the %1 to %2: %3")
                        .arg(QStringLiteral("picture"), QDir::toNativeSeparators(path), QStringLiteral("the picture could not be made")));
        return;
    }
    if (saveFile(path, QStringLiteral("picture"), png))
        reportSaved(QStringLiteral("Picture"), path);
}

QImage ChartWidget::picture(const QSize &size) const
{
    // A copy drawn off screen at the picture's size: this chart keeps its own size, its zoom and
    // the operator's mouse, whose read-out a picture does not show.
    ChartWidget copy;
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    copy.setFont(font());
    copy.setPalette(palette());
    copy.setLocale(locale());
    copy.m_axisTitles = true;
    copy.m_series->setView(m_series->view());
    copy.m_leftMinimum = m_leftMinimum;
    copy.m_leftMaximum = m_leftMaximum;
    copy.m_bottomMinimum = m_bottomMinimum;
    copy.m_bottomMaximum = m_bottomMaximum;
    copy.m_bottomAutomatic = m_bottomAutomatic;
    copy.m_leftAutomatic = m_leftAutomatic;
    copy.m_valueTitle = m_valueTitle;
    copy.m_valueUnit = m_valueUnit;
    copy.setOverlays(m_overlays, m_liveLabel);
    copy.m_peakLabels = m_peakLabels;
    copy.m_zoomed = m_zoomed;
    copy.m_viewBottomMinimum = m_viewBottomMinimum;
    copy.m_viewBottomMaximum = m_viewBottomMaximum;
    copy.m_viewLeftMinimum = m_viewLeftMinimum;
    copy.m_viewLeftMaximum = m_viewLeftMaximum;
    copy.resize(size);
    QImage image(size, QImage::Format_RGB32);
    copy.render(&image);
    return image;
}
