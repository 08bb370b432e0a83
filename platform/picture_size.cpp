/*
 * Asks for a picture size through whichever chooser is installed, or through a modal form when
 * none is. The chooser sits in one function-local static that the asking and the replacing
 * function both reach, so a replacement holds for the whole process until the next one.
 */
#include "picture_size.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace {

PictureSizeChooser &installedPictureSizeChooser()
{
    static PictureSizeChooser installed;
    return installed;
}

// Large enough for a poster, small enough that the picture's memory stays modest.
constexpr int SmallestSide = 100;
constexpr int LargestSide = 8000;

QSpinBox *sideBox(const char *name, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(SmallestSide, LargestSide);
    box->setSuffix(QStringLiteral(" px"));
    // The range has to be set first: a spin box starts with 0 to 99 and would cut 640 down to 99.
    // A value outside the range is clamped, so 12000 opens as 8000.
    box->setValue(value);
    return box;
}

} // namespace

QSize choosePictureSize(QWidget *parent, const QSize &suggested)
{
    // An installed chooser's answer is returned as it is, without the limits of the form.
    if (installedPictureSizeChooser())
        return installedPictureSizeChooser()(parent, suggested);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgPictureSize"));
    dialog.setWindowTitle(QStringLiteral("Picture size"));
    auto *form = new QFormLayout(&dialog);
    QSpinBox *width = sideBox("spnPictureWidth", suggested.width(), &dialog);
    QSpinBox *height = sideBox("spnPictureHeight", suggested.height(), &dialog);
    form->addRow(QStringLiteral("&Width:"), width);
    form->addRow(QStringLiteral("&Height:"), height);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Escape ends here too. The default QSize is -1 by -1, which isEmpty() reports as empty.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return {width->value(), height->value()};
}

PictureSizeChooser setPictureSizeChooser(PictureSizeChooser replacement)
{
    // Taken out before the assignment overwrites it, so the caller can hand it back later.
    PictureSizeChooser previous = std::move(installedPictureSizeChooser());
    installedPictureSizeChooser() = std::move(replacement);
    return previous;
}
