// The history's settings kept in memory: section History of the settings
// file is read once and again only when the file changes, so the history,
// which asks for them at every state exchange and every web request, never
// reads the file on the way.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "HistorySettings.h"

class HistorySettingsWatch : public QObject {
    Q_OBJECT
  public:
    // The file is read again this long after the last notification.
    static constexpr int kSettleMs = 200;

    // Reads the settings from the file at `path` (tests count the reads).
    using Reader = std::function<HistorySettings(const std::string& path)>;

    // Reads the file at once; `reader` defaults to ReadHistorySettings().
    explicit HistorySettingsWatch(std::string path, Reader reader = {}, QObject* parent = nullptr);

    HistorySettings current() const { return current_; }

  Q_SIGNALS:
    // The file was read again and gave other settings.
    void changed();

  private:
    void reread();
    void watchFile();

    std::string path_;
    Reader reader_;
    HistorySettings current_;
    // The file and its directory: editors save by writing a new file and
    // renaming it over the old one, which the file's own watch misses.
    QFileSystemWatcher watcher_;
    QTimer settle_;  // restarted by each notification
};
