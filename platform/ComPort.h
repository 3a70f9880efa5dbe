// Serial port seam: the operations the station link uses, with the port
// component's error codes. Nothing here waits: replies arrive through
// onReadyRead and faults through onFault, on the event loop. The real port
// is PosixComPort; tests use FakeComPort or a pseudo-terminal with the
// station simulator behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "SerialSettings.h"

// A fault of the port. Codes: 1 open failed, 2 write failed, 3 read failed;
// other codes for anything else the device reports.
// what() is English, for the journal; statusText() the same reason in
// Polish, for the status strip (empty when there is none).
class EComPort : public std::runtime_error {
  public:
    EComPort(int code, const std::string& what, std::string statusText = {})
        : std::runtime_error(what), code_(code), statusText_(std::move(statusText)) {}
    int code() const { return code_; }
    const std::string& statusText() const { return statusText_; }

  private:
    int code_;
    std::string statusText_;
};

class ComPort {
  public:
    virtual ~ComPort() = default;

    SerialSettings& settings() { return settings_; }
    const SerialSettings& settings() const { return settings_; }
    const std::string& port() const { return settings_.port; }

    // True from a successful open until close(); a port that has failed
    // since (onFault) still counts as open until the user closes it.
    virtual bool connected() const = 0;
    // Opens the port with the current settings; runs onAfterOpen before it
    // returns. Throws EComPort (code 1) when the device cannot be opened.
    virtual void open() = 0;
    // Closes an open port and runs onAfterClose; does nothing when closed.
    virtual void close() = 0;
    // Hands the bytes to the port for sending and returns at once; returns
    // how many were taken (fewer is a failed write). Throws EComPort when
    // the port is not open or has failed.
    virtual int write(const std::uint8_t* data, int count) = 0;
    // Throws away pending input and output.
    virtual void clearBuffer(bool input, bool output) = 0;
    // Bytes waiting in the input buffer.
    virtual int inputCount() = 0;
    // Reads up to count waiting bytes; returns how many were read.
    virtual int read(std::uint8_t* data, int count) = 0;
    // Bytes taken by write() that have not gone to the device yet.
    virtual int bytesToWrite() const { return 0; }
    // Expects `count` bytes: the port may keep quiet until they have come,
    // or until the line's rate says they should have (counted from when
    // what was written has gone), so that a reply of known length wakes the
    // program once rather than once a byte. A port that looks by the clock
    // then tells what has come and every byte after it. 1 reports every
    // byte at once; a port that cannot hold goes on reporting every byte.
    virtual void setReadThreshold(int count) { (void)count; }
    // Bytes that have come but are held, unreported.
    virtual int heldInput() { return 0; }

    std::function<void()> onAfterOpen;
    std::function<void()> onAfterClose;
    // New bytes are waiting (run from the event loop).
    std::function<void()> onReadyRead;
    // Some written bytes went to the device (run from the event loop).
    std::function<void()> onBytesWritten;
    // The device failed while open (unplugged, hung up), with the error's
    // text; run once per fault. The port reads nothing afterwards.
    std::function<void(const std::string&)> onFault;

  protected:
    SerialSettings settings_;
};
