#include "Support.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

TempCwd::TempCwd() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

TempCwd::~TempCwd() {
    QDir::setCurrent(previous_);
}

void TempCwd::write(const std::string& name, const std::string& bytes) const {
    const QString file = dir_.filePath(QString::fromStdString(name));
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TempCwd::mkdir(const std::string& name) const {
    QDir().mkpath(dir_.filePath(QString::fromStdString(name)));
}

bool SamePicture(const QPixmap& a, const QPixmap& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

QPixmap PictureOf(const QLabel* label) {
    return label->pixmap();
}
