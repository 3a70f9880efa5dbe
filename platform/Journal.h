// The program's journal: one line per event that matters ("YYYY-MM-DD
// HH:MM:SS text", local time), written to standard error, so a service
// manager's journal keeps it, and to a log file when one is set. When
// standard error is systemd's journal (JOURNAL_STREAM names it), the lines
// there carry a "<N>" priority prefix instead of the time stamp, which the
// journal adds itself.
//
// Never give it a secret: no password, no key, no protected form of a
// password, no raw stanza that may carry one. Log the names of settings and
// devices, never the value of a credential.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"

namespace journal {

// Priorities as syslog numbers them (sd-daemon(3) prefixes).
enum class Level { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// Receives each finished line (with its time stamp, without a newline).
using Sink = std::function<void(std::string_view line)>;

class Journal {
  public:
    explicit Journal(const Clock& clock);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Standard error is on by default.
    void setStderr(bool on);
    // Writes the standard error lines to `stream` instead (tests); whether it
    // is the system journal is looked up again for it.
    void setStderrStream(std::FILE* stream);
    bool toSystemJournal() const { return systemJournal_; }
    // Appends to `path` from now on (line-buffered, so every line is in the
    // file as soon as it is logged). False, with a reason in `error`, when
    // the file cannot be opened; the journal then goes on without a file.
    bool openFile(const std::string& path, std::string& error);
    void closeFile();

    // Extra receivers of every line (tests); the id removes it again.
    int addSink(Sink sink);
    void removeSink(int id);

    // Logs one event. Line breaks inside `text` become spaces, so one event
    // is always one line.
    void log(std::string_view text);
    void log(Level level, std::string_view text);

    // The line for `text` at `when` (seconds since the epoch), in local time.
    static std::string line(std::int64_t when, std::string_view text);
    // The line for the system journal: "<N>text", no time stamp.
    static std::string journalLine(Level level, std::string_view text);
    // True when JOURNAL_STREAM names the device and inode of `fd`.
    static bool IsSystemJournal(int fd);

  private:
    const Clock& clock_;
    std::mutex mutex_;
    bool stderr_ = true;
    std::FILE* stderrStream_ = stderr;
    bool systemJournal_ = false;
    std::FILE* file_ = nullptr;
    int nextSink_ = 0;
    std::vector<std::pair<int, Sink>> sinks_;
};

// The program-wide journal (system clock, standard error). `main` points
// it at the --log-file; every part of the program logs through `log`.
Journal& program();
void log(std::string_view text);
void log(Level level, std::string_view text);

}  // namespace journal
