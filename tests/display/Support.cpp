/*
 * Compares pictures in one common 32-bit format, so pixmaps stored differently still match when
 * colour and alpha agree.
 */
#include "Support.h"

#include <QImage>
#include <QLabel>

bool SamePicture(const QPixmap& a, const QPixmap& b) {
    // Two null pictures count as the same, a null and a real one do not.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

QPixmap PictureOf(const QLabel* label) {
    return label->pixmap();
}
