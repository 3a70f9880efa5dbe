// The real serial port on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "PosixComPort.h"
#include "WaitUntil.h"

namespace {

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

TEST(PosixComPort, OpensWritesAndReadsAPseudoTerminal) {
    Pty pty;
    PosixComPort port;
    port.settings().port = pty.name;
    int opened = 0;
    port.onAfterOpen = [&] { ++opened; };
    port.open();
    ASSERT_TRUE(port.connected());
    EXPECT_EQ(opened, 1);

    const std::uint8_t cmd[] = {'a', 't', '+'};
    EXPECT_EQ(port.write(cmd, 3), 3);  // handed over; it goes out from the event loop
    ::fcntl(pty.master, F_SETFL, O_NONBLOCK);
    std::string sent;
    ASSERT_TRUE(WaitUntil([&] {
        char got[8];
        const ssize_t n = ::read(pty.master, got, sizeof got);
        if (n > 0) sent.append(got, static_cast<std::size_t>(n));
        return sent.size() >= 3;
    }));
    EXPECT_EQ(sent, "at+");

    int ready = 0;
    port.onReadyRead = [&] { ++ready; };
    ASSERT_EQ(::write(pty.master, "\x02\x10\x20\x30", 4), 4);
    std::uint8_t buf[32];
    int n = 0;
    ASSERT_TRUE(WaitUntil([&] {
        n += port.read(buf + n, port.inputCount());
        return n >= 4;
    }));
    EXPECT_GE(ready, 1);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(buf[3], 0x30);

    int closed = 0;
    port.onAfterClose = [&] { ++closed; };
    port.close();
    port.close();  // closing a closed port runs no after-close event
    EXPECT_EQ(closed, 1);
}

TEST(PosixComPort, MissingDeviceRaisesCodeOne) {
    PosixComPort port;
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

TEST(PosixComPort, PurgeDropsWaitingInput) {
    Pty pty;
    PosixComPort port;
    port.settings().port = pty.name;
    port.open();
    ASSERT_EQ(::write(pty.master, "junk", 4), 4);
    ASSERT_TRUE(WaitUntil([&] { return port.inputCount() > 0; }));
    port.clearBuffer(true, true);
    EXPECT_EQ(port.inputCount(), 0);
}

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The other end going away is one fault: reported once, the port reads
// nothing more, and the event loop does not spin on the hung-up line.
TEST(PosixComPort, AVanishedPseudoTerminalIsOneFaultAndNoSpin) {
    Pty pty;
    PosixComPort port;
    port.settings().port = pty.name;
    port.open();
    std::vector<std::string> faults;
    port.onFault = [&](const std::string& text) { faults.push_back(text); };
    ::close(pty.master);
    pty.master = -1;
    // The hang-up shows when the port next looks at its line.
    const std::uint8_t cmd[] = {'a'};
    try {
        port.write(cmd, 1);
    } catch (const EComPort&) {
    }
    ASSERT_TRUE(WaitUntil([&] { return !faults.empty(); }));
    EXPECT_TRUE(port.failed());
    EXPECT_TRUE(port.connected());  // open until the user closes it
    EXPECT_EQ(port.inputCount(), 0);
    EXPECT_THROW(port.write(cmd, 1), EComPort);

    const double cpu0 = CpuSeconds();
    RunEventsFor(300);
    EXPECT_LT(CpuSeconds() - cpu0, 0.2) << "the event loop spins on the dead line";
    EXPECT_EQ(faults.size(), 1u);

    int closed = 0;
    port.onAfterClose = [&] { ++closed; };
    port.close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(port.connected());
}

// A pseudo-terminal refuses the modem-line ioctls; what that leaves in the
// serial library's error state is no fault of the line.
TEST(PosixComPort, RefusedLineSettingsOfAPseudoTerminalAreNoFault) {
    Pty pty;
    PosixComPort port;
    port.settings().port = pty.name;
    port.settings().flowControl = "None";  // DTR and RTS are set off: ENOTTY
    std::vector<std::string> faults;
    port.onFault = [&](const std::string& text) { faults.push_back(text); };
    port.open();
    for (int round = 0; round < 20; ++round) {
        port.clearBuffer(true, true);
        const std::uint8_t cmd[] = {'x'};
        ASSERT_EQ(port.write(cmd, 1), 1);
        ASSERT_EQ(::write(pty.master, "y", 1), 1);
        std::uint8_t got[4];
        int n = 0;
        ASSERT_TRUE(WaitUntil([&] {
            n += port.read(got, 4);
            return n > 0;
        }));
    }
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_FALSE(port.failed());
}

// A failed open says why, from the system's side, never "No error".
TEST(PosixComPort, FailedOpenSaysWhy) {
    Pty pty;
    PosixComPort holder;  // another program on the port
    holder.settings().port = pty.name;
    holder.open();
    ASSERT_TRUE(holder.connected());
    Pty closed;
    ::chmod(closed.name, 0);  // only root passes a mode of 000
    struct Case {
        std::string device;
        bool rootPasses;
        std::string journal;  // in what()
        std::string status;   // in statusText()
    };
    const Case cases[] = {
        {"/dev/nie-ma-takiego-portu", false, "no such device", "nie istnieje"},
        {closed.name, true, "group dialout", "grupy dialout"},
        {pty.name, false, "used by another program", "używany przez inny program"},
    };
    for (const auto& c : cases) {
        if (c.rootPasses && ::geteuid() == 0) {
            std::printf("skipped as root: %s\n", c.journal.c_str());
            continue;
        }
        PosixComPort port;
        port.settings().port = c.device;
        try {
            port.open();
            ADD_FAILURE() << c.device << " opened";
        } catch (const EComPort& e) {
            EXPECT_EQ(e.code(), 1);
            const std::string what = e.what();
            EXPECT_NE(what.find(c.journal), std::string::npos) << c.device << ": " << what;
            EXPECT_EQ(what.find("No error"), std::string::npos) << what;
            EXPECT_NE(e.statusText().find(c.status), std::string::npos)
                << c.device << ": " << e.statusText();
        }
        EXPECT_FALSE(port.connected());
    }
}

// A read threshold: the port looks when the bytes should all have come
// (twenty at 9600 baud: about 21 ms) and tells what has come then, once;
// what comes later is told as it comes. Lowering the threshold tells what
// is held at once.
TEST(PosixComPort, AReplyOfKnownLengthIsToldWhenItShouldAllHaveCome) {
    Pty pty;
    PosixComPort port;
    port.settings().port = pty.name;
    port.open();
    int notices = 0;
    port.onReadyRead = [&] { ++notices; };
    std::uint8_t buf[64];

    struct Case {
        const char* name;
        int early;  // bytes of the twenty that come at once
        int late;   // bytes that come after the port has looked
    };
    const Case cases[] = {{"at once", 20, 0}, {"a byte late", 19, 1}, {"all late", 0, 20}};
    for (const Case& c : cases) {
        notices = 0;
        port.setReadThreshold(20);
        const std::string early(static_cast<std::size_t>(c.early), 'e');
        if (c.early > 0) {
            ASSERT_EQ(::write(pty.master, early.data(), early.size()),
                      static_cast<ssize_t>(early.size()));
            ASSERT_TRUE(WaitUntil([&] { return notices > 0; })) << c.name;
            EXPECT_EQ(notices, 1) << c.name << ": told once for what came together";
            EXPECT_EQ(port.read(buf, sizeof buf), c.early) << c.name;
        }
        if (c.late > 0) {
            RunEventsFor(60);  // the port has looked by now
            const int before = notices;
            const std::string late(static_cast<std::size_t>(c.late), 'l');
            ASSERT_EQ(::write(pty.master, late.data(), late.size()),
                      static_cast<ssize_t>(late.size()));
            ASSERT_TRUE(WaitUntil([&] { return notices > before; })) << c.name;
            int got = 0;
            ASSERT_TRUE(WaitUntil([&] {
                got += port.read(buf + got, static_cast<int>(sizeof buf) - got);
                return got >= c.late;
            })) << c.name;
            EXPECT_EQ(got, c.late) << c.name;
        }
        port.setReadThreshold(1);
    }

    // Lowered before the rest has come: what is held is told at once.
    notices = 0;
    port.setReadThreshold(200);
    ASSERT_EQ(::write(pty.master, "abcde", 5), 5);
    ASSERT_TRUE(WaitUntil([&] { return port.heldInput() == 5; }));
    EXPECT_EQ(notices, 0);
    port.setReadThreshold(1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(port.read(buf, sizeof buf), 5);
    // And single bytes are told again.
    ASSERT_EQ(::write(pty.master, "f", 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return notices == 2; }));
    EXPECT_EQ(port.read(buf, sizeof buf), 1);
}

// The line gets the rate and stop bits of its settings, and carries raw
// bytes. (A pseudo-terminal keeps eight data bits without parity whatever
// it is asked.)
TEST(PosixComPort, TheLineGetsItsRateAndStopBits) {
    struct Case {
        const char* baud;
        const char* stopBits;
        speed_t speed;
        bool twoStops;
    };
    const Case cases[] = {
        {"9600", "1", B9600, false},
        {"19200", "2", B19200, true},
        {"115200", "1", B115200, false},
    };
    for (const Case& c : cases) {
        Pty pty;
        PosixComPort port;
        port.settings().port = pty.name;
        port.settings().baudRate = c.baud;
        port.settings().stopBits = c.stopBits;
        port.open();
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.baud << ": raw bytes";
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.baud;
    }
}
