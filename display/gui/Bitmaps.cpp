#include "Bitmaps.h"

#include <QBitmap>
#include <QHash>

#include "Resources.h"

QPixmap LoadBitmap(const QString& name) {
    // Each picture is decoded and masked once: the polling cycle sets trend
    // pictures on every value it shows.
    static QHash<QString, QPixmap> loaded;
    if (const auto it = loaded.constFind(name); it != loaded.constEnd()) return *it;
    InitResources();
    QPixmap pixmap(QStringLiteral(":/bitmaps/") + name);
    if (!pixmap.isNull()) pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    loaded.insert(name, pixmap);
    return pixmap;
}
