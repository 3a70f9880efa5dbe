#include "QtComPort.h"

#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "SerialOpenError.h"

namespace {

QSerialPort::StopBits StopBitsOf(const std::string& v) {
    if (v == "1.5") return QSerialPort::OneAndHalfStop;
    if (v == "2") return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}

QSerialPort::DataBits DataBitsOf(const std::string& v) {
    switch (std::atoi(v.c_str())) {
        case 5:
            return QSerialPort::Data5;
        case 6:
            return QSerialPort::Data6;
        case 7:
            return QSerialPort::Data7;
        default:
            return QSerialPort::Data8;
    }
}

QSerialPort::Parity ParityOf(const std::string& v) {
    if (strcasecmp(v.c_str(), "Odd") == 0) return QSerialPort::OddParity;
    if (strcasecmp(v.c_str(), "Even") == 0) return QSerialPort::EvenParity;
    if (strcasecmp(v.c_str(), "Mark") == 0) return QSerialPort::MarkParity;
    if (strcasecmp(v.c_str(), "Space") == 0) return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl FlowOf(const std::string& v) {
    if (strcasecmp(v.c_str(), "Hardware") == 0) return QSerialPort::HardwareControl;
    if (strcasecmp(v.c_str(), "Software") == 0) return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

}  // namespace

QtComPort::QtComPort() {
    QObject::connect(&port_, &QSerialPort::readyRead, [this] {
        if (onReadyRead) onReadyRead();
    });
    QObject::connect(&port_, &QSerialPort::bytesWritten, [this](qint64) {
        if (onBytesWritten) onBytesWritten();
    });
    QObject::connect(&port_, &QSerialPort::errorOccurred,
                     [this](QSerialPort::SerialPortError e) { onError(e); });
}

QtComPort::~QtComPort() {
    onReadyRead = nullptr;
    onBytesWritten = nullptr;
    onFault = nullptr;
    if (port_.isOpen()) port_.close();
}

bool QtComPort::connected() const {
    return open_;
}

void QtComPort::open() {
    if (open_) return;
    faultText_.clear();
    port_.setPortName(QString::fromStdString(PortDevicePath(settings_.port)));
    configuring_ = true;
    if (!port_.open(QIODevice::ReadWrite)) {
        configuring_ = false;
        const std::string library = port_.errorString().toStdString();
        port_.clearError();
        const SerialOpenReason why =
            ExplainSerialOpenFailure(PortDevicePath(settings_.port), library);
        throw EComPort(1, why.journalText, why.statusText);
    }
    // Line settings: a device that refuses one (a pseudo-terminal has no
    // modem lines) still works as a byte pipe, so only the open decides.
    port_.setBaudRate(settings_.bitsPerSecond());
    port_.setDataBits(DataBitsOf(settings_.dataBits));
    port_.setStopBits(StopBitsOf(settings_.stopBits));
    port_.setParity(ParityOf(settings_.parity));
    if (strcasecmp(settings_.flowControl.c_str(), "Custom") != 0)
        port_.setFlowControl(FlowOf(settings_.flowControl));
    if (port_.flowControl() == QSerialPort::NoFlowControl) {
        // Held off: some controllers reset when DTR rises.
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(false);
    }
    configuring_ = false;
    port_.clearError();
    minimum_.detach();
    minimumTried_ = false;
    threshold_ = 1;
    open_ = true;
    if (onAfterOpen) onAfterOpen();
}

void QtComPort::close() {
    if (!open_) return;
    open_ = false;
    faultText_.clear();
    if (port_.isOpen()) port_.close();
    port_.clearError();
    if (onAfterClose) onAfterClose();
}

bool QtComPort::deviceGone() const {
    const qintptr fd = port_.handle();
    if (fd < 0) return true;
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void QtComPort::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError) return;
    // Only the error of the operation just done counts; the error state is
    // cleared at once so that nothing reads it later. A pseudo-terminal
    // refuses the modem-line ioctls (ENOTTY) and, read with nothing
    // waiting, gives 0 bytes, which QSerialPort reports as a read error
    // carrying that stale errno text. Neither means the device is gone:
    // only a hang-up or error on the descriptor, or a resource error, does.
    const bool real = !configuring_ && open_ && faultText_.empty() &&
                      error != QSerialPort::TimeoutError &&
                      (error == QSerialPort::ResourceError || deviceGone());
    const std::string why = port_.errorString().toStdString();
    port_.clearError();
    if (!real) return;
    faultText_ = why.empty() ? "device gone" : why;
    // Closing the descriptor stops its notifiers: a hung-up line would
    // otherwise wake the event loop without end. The port stays open as
    // the program sees it until the user closes it.
    port_.close();
    port_.clearError();
    if (onFault) onFault(faultText_);
}

int QtComPort::write(const std::uint8_t* data, int count) {
    if (!open_) throw EComPort(2, "port not open");
    if (failed()) throw EComPort(2, faultText_);
    // Straight to the device when nothing waits before it: through
    // QSerialPort's buffer the bytes would wait for its write notifier, a
    // few more turns of the event loop. What the device does not take now
    // (or a failure, which QSerialPort then reports) goes the usual way,
    // sent from the event loop; nothing waits here.
    int sent = 0;
    if (port_.bytesToWrite() == 0) {
        const ssize_t n =
            ::write(static_cast<int>(port_.handle()), data, static_cast<size_t>(count));
        if (n > 0) sent = static_cast<int>(n);
    }
    if (sent < count) {
        const qint64 n = port_.write(reinterpret_cast<const char*>(data + sent), count - sent);
        if (n > 0) sent += static_cast<int>(n);
    }
    if (failed()) throw EComPort(2, faultText_);
    return sent;
}

void QtComPort::clearBuffer(bool input, bool output) {
    if (!open_) throw EComPort(3, "port not open");
    if (failed()) throw EComPort(3, faultText_);
    QSerialPort::Directions d;
    if (input) d |= QSerialPort::Input;
    if (output) d |= QSerialPort::Output;
    port_.clear(d);
    if (failed()) throw EComPort(3, faultText_);
}

int QtComPort::inputCount() {
    if (!open_ || failed()) return 0;
    return static_cast<int>(port_.bytesAvailable());
}

int QtComPort::read(std::uint8_t* data, int count) {
    if (!open_ || failed()) return 0;
    const qint64 n = port_.read(reinterpret_cast<char*>(data), count);
    return n < 0 ? 0 : static_cast<int>(n);
}

int QtComPort::bytesToWrite() const {
    if (!open_ || failed()) return 0;
    return static_cast<int>(port_.bytesToWrite());
}

void QtComPort::setReadThreshold(int count) {
    count = std::clamp(count, 1, 255);
    if (count == threshold_ || !open_ || failed()) return;
    if (!minimumTried_) {
        minimumTried_ = true;
        minimum_.attach(static_cast<int>(port_.handle()));
    }
    // Without a usable minimum count every byte is told, as before.
    if (minimum_.attached() && minimum_.set(count > 1 ? count : 0)) threshold_ = count;
}

int QtComPort::heldInput() {
    const int fd = static_cast<int>(port_.handle());
    int n = 0;
    if (!open_ || failed() || fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return 0;
    return n;
}
