#include "HistorySettingsWatch.h"

#include <QDir>
#include <QFileInfo>

#include "HistoryIni.h"
#include "IniFile.h"

HistorySettingsWatch::HistorySettingsWatch(std::string path, Reader reader, QObject* parent)
    : QObject(parent), path_(std::move(path)), reader_(std::move(reader)) {
    if (!reader_) reader_ = [](const std::string& p) { return ReadHistorySettings(IniFile(p)); };
    settle_.setSingleShot(true);
    // A save comes as several notifications (truncated, written, renamed);
    // the file is read once they have settled, not half written.
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &HistorySettingsWatch::reread);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    const QFileInfo info(QString::fromStdString(path_));
    if (info.absoluteDir().exists()) watcher_.addPath(info.absolutePath());
    watchFile();
    current_ = reader_(path_);
}

void HistorySettingsWatch::watchFile() {
    // A file renamed over, or made after a start without one, is watched
    // anew.
    const QString file = QFileInfo(QString::fromStdString(path_)).absoluteFilePath();
    if (QFileInfo::exists(file) && !watcher_.files().contains(file)) watcher_.addPath(file);
}

void HistorySettingsWatch::reread() {
    watchFile();
    const HistorySettings next = reader_(path_);
    if (next == current_) return;
    current_ = next;
    Q_EMIT changed();
}
