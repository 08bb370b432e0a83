// The spectrum and the picture taken out of the chart: to the clipboard, to a CSV file, to a PNG.
#include "chart_widget.h"

#include "file_dialog.h"
#include "message_box.h"
#include "spectrum_export.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <functional>

namespace {

// Writes through a temporary file that replaces `path` only once all of it is written, so a
// failed save (no permission, disk full) leaves no partial file behind.
void saveFile(const QString &path, const QString &what, const std::function<bool(QSaveFile &)> &write)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && write(file) && file.commit())
        return;
    showMessage(QStringLiteral("Could not save the %1 to %2: %3")
                    .arg(what, QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

void ChartWidget::copySpectrum() const
{
    QGuiApplication::clipboard()->setText(spectrumTabText(m_series->view()));
}

void ChartWidget::saveSpectrumAsCsv()
{
    const QString path = chooseFileToSave(this, QStringLiteral("Save spectrum as CSV"),
                                          QStringLiteral("spectrum.csv"),
                                          QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    const QByteArray text = spectrumCsv(m_series->view(), m_info).toUtf8();
    saveFile(path, QStringLiteral("spectrum"), [&](QSaveFile &file) { return file.write(text) == text.size(); });
}

void ChartWidget::savePictureAsPng()
{
    const QString path = chooseFileToSave(this, QStringLiteral("Save picture as PNG"),
                                          QStringLiteral("spectrum.png"),
                                          QStringLiteral("PNG images (*.png);;All files (*)"));
    if (path.isEmpty())
        return;
    const QImage picture = grab().toImage();
    saveFile(path, QStringLiteral("picture"), [&](QSaveFile &file) { return picture.save(&file, "PNG"); });
}
