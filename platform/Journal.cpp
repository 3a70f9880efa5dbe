/*
 * Formats each event as a single line and passes it to the receivers that are switched on: a
 * standard error stream, a log file and registered sinks. The time stamp is built before the mutex
 * is taken; writing and the swapping of receivers then share that mutex. Whether the stream is the
 * system journal is decided when it is set, not per line, and selects the priority prefix over the
 * stamp. The free functions forward to one program-wide instance.
 */
#include "Journal.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace journal {

namespace {

// One event, one line: line breaks become spaces.
void AppendOneLine(std::string& out, std::string_view text) {
    for (char c : text) {
        // A carriage return is dropped, so "a\r\nb" becomes "a b" with one space.
        if (c == '\r') continue;
        out += c == '\n' ? ' ' : c;
    }
}

}  // namespace

Journal::Journal(const Clock& clock) : clock_(clock), systemJournal_(IsSystemJournal(2)) {}

Journal::~Journal() {
    closeFile();
}

void Journal::setStderr(bool on) {
    std::lock_guard lock(mutex_);
    stderr_ = on;
}

void Journal::setStderrStream(std::FILE* stream) {
    const bool journal = IsSystemJournal(fileno(stream));
    std::lock_guard lock(mutex_);
    stderrStream_ = stream;
    systemJournal_ = journal;
}

bool Journal::IsSystemJournal(int fd) {
    // "device:inode" of the stream systemd connected, as sd_journal_stream_fd
    // documents; a child that inherited the variable but not the stream
    // (redirected output) must not take it.
    const char* value = std::getenv("JOURNAL_STREAM");
    if (!value || !*value) return false;
    unsigned long long dev = 0, ino = 0;
    char tail = 0;
    // Exactly two conversions must succeed: "8:1234x" also fills `tail`, returns 3 and is
    // rejected.
    if (std::sscanf(value, "%llu:%llu%c", &dev, &ino, &tail) != 2) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return static_cast<unsigned long long>(st.st_dev) == dev &&
           static_cast<unsigned long long>(st.st_ino) == ino;
}

std::string Journal::journalLine(Level level, std::string_view text) {
    std::string out(1, '<');
    // One digit is enough because the levels run from 3 to 6; Warning gives "<4>".
    out += static_cast<char>('0' + static_cast<int>(level));
    out += '>';
    AppendOneLine(out, text);
    return out;
}

bool Journal::openFile(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "ae");  // append, close on exec
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    // The new file is already open here, so a failed open leaves file_ untouched.
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = file;
    return true;
}

void Journal::closeFile() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int Journal::addSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sinks_.emplace_back(++nextSink_, std::move(sink));
    return nextSink_;
}

void Journal::removeSink(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

std::string Journal::line(std::int64_t when, std::string_view text) {
    const time_t t = static_cast<time_t>(when);
    struct tm local {};
    // Stays as the stamp when the time cannot be converted.
    char stamp[32] = "0000-00-00 00:00:00";
    if (localtime_r(&t, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string out = stamp;
    out += ' ';
    AppendOneLine(out, text);
    return out;
}

void Journal::log(std::string_view text) {
    log(Level::Info, text);
}

void Journal::log(Level level, std::string_view text) {
    const std::string l = line(clock_.now(), text);
    std::lock_guard lock(mutex_);
    if (stderr_)
        std::fprintf(stderrStream_, "%s\n",
                     systemJournal_ ? journalLine(level, text).c_str() : l.c_str());
    if (file_) std::fprintf(file_, "%s\n", l.c_str());
    // Sinks run with the mutex held, so a sink that logs or adds or removes a sink would deadlock.
    for (const auto& [id, sink] : sinks_) sink(l);
}

Journal& program() {
    // Constructed before the journal and so destroyed after it, since the journal keeps a
    // reference to it.
    static SystemClock clock;
    static Journal journal(clock);
    return journal;
}

void log(std::string_view text) {
    program().log(text);
}

void log(Level level, std::string_view text) {
    program().log(level, text);
}

}  // namespace journal
