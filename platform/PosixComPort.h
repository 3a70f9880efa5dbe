// The serial port seam over the device's descriptor, on the event loop's
// notifiers. While a reply of known length is on the wire (a read
// threshold above one), the descriptor leaves the event loop's watch and
// the port looks again when the reply should all have come, from the
// line's rate and what was written before it: the line wakes the program
// once for the reply rather than once a byte.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <string>

#include "ComPort.h"

class PosixComPort : public ComPort {
  public:
    PosixComPort();
    ~PosixComPort() override;
    PosixComPort(const PosixComPort&) = delete;
    PosixComPort& operator=(const PosixComPort&) = delete;

    bool connected() const override;
    void open() override;
    void close() override;
    int write(const std::uint8_t* data, int count) override;
    void clearBuffer(bool input, bool output) override;
    int inputCount() override;
    int read(std::uint8_t* data, int count) override;
    int bytesToWrite() const override;
    void setReadThreshold(int count) override;
    int heldInput() override;

    // True when the device behind the port has gone (hang-up, unplugged).
    bool failed() const { return !faultText_.empty(); }

  private:
    // Moves what the line holds into the input buffer; false on a fault.
    bool pull();
    void readable();
    void writable();
    void holdOver();
    // Tells the new bytes when the threshold is reached.
    void tell();
    // Stops watching the line for a moment, until the rest of `count`
    // bytes should have come.
    void hold(int count);
    void watchReads(bool on);
    void fault(const std::string& text);
    void release();  // closes the descriptor, stopping its notifiers
    bool deviceGone() const;

    int fd_ = -1;
    bool open_ = false;  // open as the program sees it
    std::string faultText_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer holdTimer_;
    std::string input_;  // come from the line, not read yet
    std::size_t inputPos_ = 0;
    std::string output_;  // taken by write(), not on the device yet
    int threshold_ = 1;
    std::int64_t outputGoneNs_ = 0;  // when what was written has left, at the line's rate
};
