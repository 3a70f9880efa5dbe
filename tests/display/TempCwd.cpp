/*
 * Makes a new temporary directory the current one and returns to the former at the end; files are
 * written by full path inside it.
 */
#include "TempCwd.h"

#include <QFile>
#include <QFileInfo>

TempCwd::TempCwd() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

TempCwd::~TempCwd() {
    // Runs before the members are destroyed, so the directory is no longer the current one when
    // QTemporaryDir removes it.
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
