#include "Journal.h"

#include <time.h>

#include <cerrno>
#include <cstring>

namespace journal {

Journal::Journal(const Clock& clock) : clock_(clock) {}

Journal::~Journal() {
    closeFile();
}

void Journal::setStderr(bool on) {
    std::lock_guard lock(mutex_);
    stderr_ = on;
}

bool Journal::openFile(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "ae");  // append, close on exec
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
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
    char stamp[32] = "0000-00-00 00:00:00";
    if (localtime_r(&t, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string out = stamp;
    out += ' ';
    for (char c : text) {
        if (c == '\r') continue;
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

void Journal::log(std::string_view text) {
    const std::string l = line(clock_.now(), text);
    std::lock_guard lock(mutex_);
    if (stderr_) std::fprintf(stderr, "%s\n", l.c_str());
    if (file_) std::fprintf(file_, "%s\n", l.c_str());
    for (const auto& [id, sink] : sinks_) sink(l);
}

Journal& program() {
    static SystemClock clock;
    static Journal journal(clock);
    return journal;
}

void log(std::string_view text) {
    program().log(text);
}

}  // namespace journal
