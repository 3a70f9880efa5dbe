#include "PosixComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "LineSettings.h"
#include "SerialOpenError.h"

namespace {

// Nanoseconds one character takes on the line.
std::int64_t CharacterNs(const SerialSettings& s) {
    return std::int64_t{CharacterBits(s)} * 1'000'000'000 / std::max(1, s.bitsPerSecond());
}

std::int64_t NowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

PosixComPort::PosixComPort() {
    holdTimer_.setSingleShot(true);
    holdTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&holdTimer_, &QTimer::timeout, [this] { holdOver(); });
}

PosixComPort::~PosixComPort() {
    onReadyRead = nullptr;
    onBytesWritten = nullptr;
    onFault = nullptr;
    holdTimer_.stop();
    readNotifier_.reset();
    writeNotifier_.reset();
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
}

bool PosixComPort::connected() const {
    return open_;
}

void PosixComPort::open() {
    if (open_) return;
    faultText_.clear();
    const std::string path = PortDevicePath(settings_.port);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const SerialOpenReason why = SerialOpenReasonOf(path, errno);
        throw EComPort(1, why.journalText, why.statusText);
    }
    // One program on a line: the lock keeps out another copy (and root,
    // whom the line's exclusive mode lets through).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        const SerialOpenReason why = SerialOpenReasonOf(path, error);
        throw EComPort(1, why.journalText, why.statusText);
    }
    ::ioctl(fd, TIOCEXCL);
    // Line settings: a device that refuses one (a pseudo-terminal has no
    // modem lines) still works as a byte pipe, so only the open decides.
    ApplyLineSettings(fd, settings_);
    if (strcasecmp(settings_.flowControl.c_str(), "None") == 0) {
        // Held off: some controllers reset when DTR rises.
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMBIC, &lines);
    }
    fd_ = fd;
    readNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { writable(); });
    input_.clear();
    inputPos_ = 0;
    output_.clear();
    threshold_ = 1;
    open_ = true;
    if (onAfterOpen) onAfterOpen();
}

void PosixComPort::close() {
    if (!open_) return;
    open_ = false;
    faultText_.clear();
    release();
    input_.clear();
    inputPos_ = 0;
    output_.clear();
    if (onAfterClose) onAfterClose();
}

void PosixComPort::release() {
    holdTimer_.stop();
    // The notifiers may be the ones whose signal runs now: they go once the
    // event loop is back.
    for (auto* n : {&readNotifier_, &writeNotifier_}) {
        if (!*n) continue;
        (*n)->setEnabled(false);
        n->release()->deleteLater();
    }
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
}

bool PosixComPort::deviceGone() const {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void PosixComPort::fault(const std::string& text) {
    if (!faultText_.empty()) return;
    faultText_ = text.empty() ? "device gone" : text;
    // Closing the descriptor stops its notifiers: a hung-up line would
    // otherwise wake the event loop without end. The port stays open as
    // the program sees it until the user closes it.
    release();
    input_.clear();
    inputPos_ = 0;
    output_.clear();
    if (onFault) onFault(faultText_);
}

bool PosixComPort::pull() {
    if (fd_ < 0) return false;
    if (inputPos_ == input_.size()) {
        input_.clear();
        inputPos_ = 0;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            input_.append(chunk, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof chunk) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // End of file or an error: only a hung-up or failed line is a fault
        // (a line set to return at once gives 0 with nothing waiting).
        const int error = n < 0 ? errno : 0;
        if (n == 0 && !deviceGone()) return true;
        fault(error != 0 ? std::strerror(error) : "device gone");
        return false;
    }
}

void PosixComPort::readable() {
    if (pull()) tell();
}

void PosixComPort::tell() {
    const int waiting = static_cast<int>(input_.size() - inputPos_);
    if (waiting > 0 && waiting >= threshold_ && onReadyRead) onReadyRead();
}

void PosixComPort::watchReads(bool on) {
    if (readNotifier_ && readNotifier_->isEnabled() != on) readNotifier_->setEnabled(on);
}

void PosixComPort::hold(int count) {
    // Set as the bytes before are read, so the line is empty now; bytes
    // already waiting there would only make the look come later. A reply
    // cannot come before what was written has gone.
    const int need = count - static_cast<int>(input_.size() - inputPos_);
    const std::int64_t now = NowNs();
    const std::int64_t due =
        std::max(now, outputGoneNs_) + std::int64_t{std::max(need, 0)} * CharacterNs(settings_);
    const std::int64_t ms = (due - now) / 1'000'000;
    if (need <= 0 || ms < 1) {
        holdTimer_.stop();
        threshold_ = 1;
        watchReads(true);
        tell();
        return;
    }
    // Looks again when the last of them should be in; what has come then is
    // told, and each byte after it, so a reply late or shorter than
    // expected is told as it comes.
    watchReads(false);
    holdTimer_.start(static_cast<int>(ms));
}

void PosixComPort::holdOver() {
    if (!pull()) return;
    threshold_ = 1;
    watchReads(true);
    tell();
}

void PosixComPort::writable() {
    if (fd_ < 0) return;
    if (!output_.empty()) {
        const ssize_t n = ::write(fd_, output_.data(), output_.size());
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return fault(std::strerror(errno));
        if (n > 0) output_.erase(0, static_cast<std::size_t>(n));
    }
    if (output_.empty() && writeNotifier_) writeNotifier_->setEnabled(false);
    if (onBytesWritten) onBytesWritten();
}

int PosixComPort::write(const std::uint8_t* data, int count) {
    if (!open_) throw EComPort(2, "port not open");
    if (failed()) throw EComPort(2, faultText_);
    if (count <= 0) return 0;
    // Straight to the device when nothing waits before it; what it does
    // not take now goes out from the event loop. Nothing waits here.
    const std::int64_t now = NowNs();
    outputGoneNs_ = std::max(now, outputGoneNs_) + std::int64_t{count} * CharacterNs(settings_);
    int sent = 0;
    if (output_.empty()) {
        const ssize_t n = ::write(fd_, data, static_cast<std::size_t>(count));
        if (n > 0) {
            sent = static_cast<int>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fault(std::strerror(errno));
            throw EComPort(2, faultText_);
        }
    }
    if (sent < count) {
        output_.append(reinterpret_cast<const char*>(data + sent),
                       static_cast<std::size_t>(count - sent));
        writeNotifier_->setEnabled(true);
    }
    return count;
}

void PosixComPort::clearBuffer(bool input, bool output) {
    if (!open_) throw EComPort(3, "port not open");
    if (failed()) throw EComPort(3, faultText_);
    if (!FlushLine(fd_, input, output) && deviceGone()) {
        fault(std::strerror(errno));
        throw EComPort(3, faultText_);
    }
    if (input) {
        input_.clear();
        inputPos_ = 0;
    }
    if (output) {
        output_.clear();
        outputGoneNs_ = 0;
        writeNotifier_->setEnabled(false);
    }
}

int PosixComPort::inputCount() {
    if (!open_ || failed()) return 0;
    return static_cast<int>(input_.size() - inputPos_);
}

int PosixComPort::read(std::uint8_t* data, int count) {
    if (!open_ || failed() || count <= 0) return 0;
    const std::size_t n = std::min(input_.size() - inputPos_, static_cast<std::size_t>(count));
    std::memcpy(data, input_.data() + inputPos_, n);
    inputPos_ += n;
    return static_cast<int>(n);
}

int PosixComPort::bytesToWrite() const {
    if (!open_ || failed()) return 0;
    return static_cast<int>(output_.size());
}

void PosixComPort::setReadThreshold(int count) {
    if (!open_ || failed()) return;
    const int was = threshold_;
    threshold_ = std::clamp(count, 1, 255);
    if (threshold_ > 1) return hold(threshold_);
    if (was == 1) return;
    holdTimer_.stop();
    watchReads(true);
    if (pull()) tell();
}

int PosixComPort::heldInput() {
    if (!open_ || failed()) return 0;
    int kernel = 0;
    if (::ioctl(fd_, FIONREAD, &kernel) != 0) kernel = 0;
    return static_cast<int>(input_.size() - inputPos_) + kernel;
}
