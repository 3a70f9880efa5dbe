/*
 * Loads a picture from the program's resources and makes its white pixels transparent.
 */
#include "Bitmaps.h"

#include <QBitmap>

#include "Resources.h"

QPixmap LoadBitmap(const QString& name) {
    InitResources();
    QPixmap pixmap(QStringLiteral(":/bitmaps/") + name);
    if (!pixmap.isNull()) pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    return pixmap;
}
