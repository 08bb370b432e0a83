// The size of a picture to save, as the operator chooses it, so that tests can answer in place of
// the modal dialog.
#pragma once

#include <QSize>
#include <functional>

class QWidget;

// Asks for a width and a height in pixels, starting from `suggested`; an empty size when the
// operator cancels.
QSize choosePictureSize(QWidget *parent, const QSize &suggested);

// Replaces the dialog; an empty function restores it. Returns the previous chooser.
using PictureSizeChooser = std::function<QSize(QWidget *parent, const QSize &suggested)>;
PictureSizeChooser setPictureSizeChooser(PictureSizeChooser chooser);
