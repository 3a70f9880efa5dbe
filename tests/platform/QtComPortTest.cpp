// The real serial port on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "QtComPort.h"

namespace {

// Drives QtComPort over a pseudo-terminal: the port opens the slave side by its name, and the test
// plays the device on the master side. Raw mode keeps the terminal from echoing bytes, changing
// line ends or waiting for a full line. Each test declares the Pty before the port, so the port is
// destroyed first, while the line still exists.
struct Pty {
    Pty() {
        EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    char name[128] = {};
};

}  // namespace

TEST(QtComPort, OpensWritesAndReadsAPseudoTerminal) {
    Pty pty;
    QtComPort port;
    port.settings().port = pty.name;
    int opened = 0;
    port.onAfterOpen = [&] { ++opened; };
    port.open();
    ASSERT_TRUE(port.connected());
    EXPECT_EQ(opened, 1);

    const std::uint8_t cmd[] = {'a', 't', '+'};
    EXPECT_EQ(port.write(cmd, 3), 3);
    char got[8] = {};
    // No event loop has run since write(), so the bytes must already have gone out by now; this
    // read blocks until something comes.
    EXPECT_EQ(::read(pty.master, got, sizeof got), 3);
    EXPECT_EQ(std::string(got, 3), "at+");

    // The device has sent nothing yet, so the wait has to run out and say so.
    EXPECT_FALSE(port.waitForRxChar(50));
    ASSERT_EQ(::write(pty.master, "\x02\x10\x20\x30", 4), 4);
    EXPECT_TRUE(port.waitForRxChar(2000));
    std::uint8_t buf[32];
    int n = 0;
    // The four bytes may come in pieces, so they are collected until all are there. At most 100
    // waits of 50 ms bound the loop to about five seconds if some never come.
    for (int i = 0; i < 100 && n < 4; ++i) {
        if (port.inputCount() == 0 && !port.waitForRxChar(50)) continue;
        n += port.read(buf + n, port.inputCount());
    }
    ASSERT_EQ(n, 4);
    EXPECT_EQ(buf[3], 0x30);

    int closed = 0;
    port.onAfterClose = [&] { ++closed; };
    port.close();
    port.close();  // closing a closed port runs no after-close event
    EXPECT_EQ(closed, 1);
}

TEST(QtComPort, MissingDeviceRaisesCodeOne) {
    QtComPort port;
    port.settings().port = "/dev/wiatrownik-no-such-port";
    bool opened = false;
    port.onAfterOpen = [&] { opened = true; };
    try {
        port.open();
        FAIL() << "open did not fail";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_FALSE(opened);
    EXPECT_FALSE(port.connected());
}

TEST(QtComPort, PurgeDropsWaitingInput) {
    Pty pty;
    QtComPort port;
    port.settings().port = pty.name;
    port.open();
    ASSERT_EQ(::write(pty.master, "junk", 4), 4);
    // Makes sure there is input to drop; otherwise the count of zero below would prove nothing.
    ASSERT_TRUE(port.waitForRxChar(2000));
    port.clearBuffer(true, true);
    EXPECT_EQ(port.inputCount(), 0);
}
