// station-sim: a station controller with its HC-12 radio module on a
// pseudo-terminal, for trying the program without the hardware and for
// the tests. It answers "at+state?" with a state packet from a small
// weather model, plays the module's AT commands, relays other text with
// "OK", and paces every byte at the line's baud rate as a UART would.
//
//   station-sim [--link PATH] [--baud N] [--seed N] [--control FILE]
//               [--channel N] [--constant] [--verbose] [fault options]
//
// Fault options (also lines of the control file, without the dashes):
//   --silent  --late MS  --bad-checksum  --short  --garbage
//   --ignore PREFIX (no answer to commands starting with it)
//   --unplug-after N (answers N commands, then closes the pty);
//   the control file's line "unplug" closes it at once, and its line
//   "temp C" makes the packets carry the outdoor temperature C (°C).
// With --constant every state packet carries the values of the start (for
// measuring a program whose readings do not change).
// The first line on stdout is the slave's path. With --verbose each
// command and answer is reported on stdout too ("command <hex>", "state
// <hex packet>", "rc NNN", "channel NNN", "relay TEXT", "sent <count>"
// once an answer's last byte is out, "unplugged").
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Weather.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

struct Faults {
    bool silent = false;
    int lateMs = 0;
    bool badChecksum = false;
    bool shortPacket = false;
    bool garbage = false;
    bool unplug = false;
    std::vector<std::string> ignore;
};

struct Options {
    std::string link;
    int baud = 9600;
    std::uint64_t seed = 1;
    std::string control;
    int channel = 1;
    bool verbose = false;
    bool constant = false;
    int unplugAfter = -1;
    Faults faults;
};

[[noreturn]] void Usage(const char* why) {
    const bool help = std::strcmp(why, "help") == 0;
    std::fprintf(help ? stdout : stderr,
                 "station-sim: %s\n"
                 "usage: station-sim [--link PATH] [--baud N] [--seed N] [--control FILE]\n"
                 "                   [--channel N] [--constant] [--verbose] [--silent]\n"
                 "                   [--late MS] [--bad-checksum] [--short] [--garbage]\n"
                 "                   [--ignore PREFIX] [--unplug-after N]\n",
                 help ? "a station controller with an HC-12 module on a pseudo-terminal" : why);
    std::exit(help ? 0 : 2);
}

long Number(const char* text, long lo, long hi, const char* what) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) Usage(what);
    return v;
}

// Applies one fault switch; false when it is not one or its value is bad.
bool ApplyFault(Faults& f, const std::string& word, const std::string& arg) {
    if (word == "silent") {
        f.silent = true;
    } else if (word == "late") {
        char* end = nullptr;
        const long ms = std::strtol(arg.c_str(), &end, 10);
        if (arg.empty() || *end != '\0' || ms < 0 || ms > 60000) return false;
        f.lateMs = static_cast<int>(ms);
    } else if (word == "bad-checksum") {
        f.badChecksum = true;
    } else if (word == "short") {
        f.shortPacket = true;
    } else if (word == "garbage") {
        f.garbage = true;
    } else if (word == "ignore" && !arg.empty()) {
        f.ignore.push_back(arg);
    } else {
        return false;
    }
    return true;
}

bool TakesArgument(const std::string& word) {
    return word == "late" || word == "ignore";
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0) Usage("unknown argument");
        a = a.substr(2);
        const bool needsArg = a == "link" || a == "baud" || a == "seed" || a == "control" ||
                              a == "channel" || a == "unplug-after" || TakesArgument(a);
        std::string arg;
        if (needsArg) {
            if (i + 1 >= argc) Usage("missing value");
            arg = argv[++i];
        }
        if (a == "link")
            o.link = arg;
        else if (a == "baud")
            o.baud = static_cast<int>(Number(arg.c_str(), 50, 4000000, "bad --baud"));
        else if (a == "seed")
            o.seed = std::strtoull(arg.c_str(), nullptr, 10);
        else if (a == "control")
            o.control = arg;
        else if (a == "channel")
            o.channel = static_cast<int>(Number(arg.c_str(), 0, 999, "bad --channel"));
        else if (a == "unplug-after")
            o.unplugAfter = static_cast<int>(Number(arg.c_str(), 0, 1 << 30, "bad --unplug-after"));
        else if (a == "verbose")
            o.verbose = true;
        else if (a == "constant")
            o.constant = true;
        else if (a == "help")
            Usage("help");
        else if (!ApplyFault(o.faults, a, arg))
            Usage("unknown option or bad value");
    }
    return o;
}

using Clock = std::chrono::steady_clock;

void SleepUntil(Clock::time_point t) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR && !g_stop) {
    }
}

class Simulator {
  public:
    explicit Simulator(const Options& o)
        : opt_(o),
          weather_(o.seed),
          garbageRng_(o.seed ^ 0x9E3779B97F4A7C15ULL),
          channel_(o.channel),
          charTime_(std::chrono::nanoseconds(10'000'000'000LL / o.baud)) {}

    bool open() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            std::perror("station-sim: openpty");
            return false;
        }
        // A raw line: no echo, no line editing, no CR/LF translation. The
        // slave stays open here so the master never sees a hang-up when the
        // program closes and reopens the port.
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        slavePath_ = name;
        return true;
    }

    const std::string& slavePath() const { return slavePath_; }

    void run() {
        start_ = Clock::now();
        auto nextControl = start_;
        while (!g_stop) {
            const auto now = Clock::now();
            if (now >= nextControl) {
                readControl();
                nextControl = now + std::chrono::milliseconds(100);
            }
            if (unplugged_) {
                poll(nullptr, 0, 100);
                continue;
            }
            pollfd p{master_, POLLIN, 0};
            const int timeoutMs = input_.empty() ? 50 : 1;
            const int r = poll(&p, 1, timeoutMs);
            if (r < 0 && errno != EINTR) break;
            if (r > 0 && (p.revents & POLLIN)) receive();
            handleInput();
        }
    }

    void shutdown() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
        master_ = slave_ = -1;
    }

  private:
    void report(const char* fmt, const std::string& text) {
        if (!opt_.verbose) return;
        std::printf(fmt, text.c_str());
        std::fflush(stdout);
    }

    // The control file, when there is one, replaces the command line's
    // fault switches; it is read again before every answer.
    void readControl() {
        faults_ = opt_.faults;
        if (opt_.control.empty()) return;
        std::ifstream in(opt_.control);
        if (!in) return;
        Faults f;
        bool unplug = false;
        std::optional<int> channel;
        std::optional<double> temp;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word, arg;
            words >> word;
            std::getline(words >> std::ws, arg);
            while (!arg.empty() && (arg.back() == '\r' || arg.back() == ' ')) arg.pop_back();
            if (word.empty() || word[0] == '#') continue;
            if (word == "unplug")
                unplug = true;
            else if (word == "temp")
                temp = std::strtod(arg.c_str(), nullptr);
            else if (word == "channel")
                channel = std::atoi(arg.c_str());
            else
                ApplyFault(f, word, arg);
        }
        faults_ = f;
        weather_.pinTemperature(temp);
        if (channel && *channel != controlChannel_) {
            controlChannel_ = *channel;
            channel_ = std::clamp(*channel, 0, 999);
        }
        if (unplug) doUnplug();
    }

    void doUnplug() {
        if (unplugged_) return;
        shutdown();
        unplugged_ = true;
        report("%sunplugged\n", "");
    }

    void receive() {
        std::uint8_t buf[256];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return;
        // The bytes reach the station no faster than the line carries them.
        const auto now = Clock::now();
        if (lineFree_ < now) lineFree_ = now;
        lineFree_ += charTime_ * n;
        lastByte_ = lineFree_;
        if (input_.size() + static_cast<std::size_t>(n) > 512) input_.clear();  // runaway input
        input_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }

    // Cuts complete commands off the input: the fixed commands as soon as
    // their last byte is in, lines at their line feed, anything else (text
    // relayed for a client) once the line has been quiet for a moment.
    void handleInput() {
        static const char* const kFixed[] = {"at+state?", "HCATON", "HCATOFF"};
        while (!input_.empty() && !unplugged_) {
            std::size_t take = 0;
            for (const char* f : kFixed) {
                const std::size_t len = std::strlen(f);
                if (input_.compare(0, len, f) == 0) take = len;
            }
            if (take == 0) {
                const auto lf = input_.find('\n');
                if (lf != std::string::npos) take = lf + 1;
            }
            if (take == 0) {
                bool prefix = false;
                for (const char* f : kFixed)
                    if (std::strncmp(f, input_.c_str(), input_.size()) == 0) prefix = true;
                const auto quiet =
                    std::max<Clock::duration>(std::chrono::milliseconds(5), charTime_ * 3);
                if (prefix || Clock::now() < lastByte_ + quiet) return;
                take = input_.size();
            }
            const std::string command = input_.substr(0, take);
            input_.erase(0, take);
            SleepUntil(lineFree_);
            answer(command);
        }
    }

    void answer(const std::string& command) {
        readControl();
        if (unplugged_) return;
        report("command %s\n", Hex(command));
        if (faults_.silent) return;
        for (const auto& prefix : faults_.ignore)
            if (command.rfind(prefix, 0) == 0) return;

        std::string reply;
        if (command == "at+state?") {
            if (commandMode_) return;  // the module does not pass it on
            reply = statePacket();
        } else if (command == "HCATON") {
            commandMode_ = true;
            reply = "OK\r\n";
        } else if (command == "HCATOFF") {
            commandMode_ = false;
            reply = "OK\r\n";
        } else if (command == "AT+RC\r\n") {
            char text[32];
            std::snprintf(text, sizeof text, "OK+RC%03d\r\n", channel_);
            reply = text;
            report("rc %s\n", std::to_string(channel_));
        } else if (command.size() == 9 && command.compare(0, 4, "AT+C") == 0 &&
                   command.compare(7, 2, "\r\n") == 0 &&
                   std::isdigit(static_cast<unsigned char>(command[4])) &&
                   std::isdigit(static_cast<unsigned char>(command[5])) &&
                   std::isdigit(static_cast<unsigned char>(command[6]))) {
            channel_ = std::atoi(command.substr(4, 3).c_str());
            reply = "OK+C" + command.substr(4, 3) + "\r\n";
            report("channel %s\n", command.substr(4, 3));
        } else if (command.rfind("AT", 0) == 0 && command.back() == '\n') {
            reply = "ERROR\r\n";
        } else {
            reply = "OK\r\n";
            report("relay %s\n", command);
        }
        if (faults_.lateMs > 0)
            SleepUntil(Clock::now() + std::chrono::milliseconds(faults_.lateMs));
        send(reply);
        report("sent %s\n", std::to_string(reply.size()));
        ++answers_;
        if (opt_.unplugAfter >= 0 && answers_ >= opt_.unplugAfter) doUnplug();
    }

    std::string statePacket() {
        if (!opt_.constant)
            weather_.advanceTo(std::chrono::duration<double>(Clock::now() - start_).count());
        const auto payload = weather_.payload();
        std::string packet;
        if (faults_.garbage) {
            // A first byte no packet of 32 bytes can have, then noise.
            packet.push_back(static_cast<char>(0xF0 | (garbageRng_() & 0x0F)));
            for (int i = 0; i < 11; ++i) packet.push_back(static_cast<char>(garbageRng_() & 0xFF));
            report("garbage %s\n", Hex(packet));
            return packet;
        }
        std::uint8_t sum = 0;
        packet.push_back(static_cast<char>(payload.size()));
        for (std::uint8_t b : payload) {
            packet.push_back(static_cast<char>(b));
            sum ^= b;
        }
        if (faults_.badChecksum) sum ^= 0x5A;
        packet.push_back(static_cast<char>(sum));
        if (faults_.shortPacket) packet.resize(packet.size() / 2);
        report("state %s\n", Hex(packet));
        return packet;
    }

    static std::string Hex(const std::string& bytes) {
        std::string out;
        char two[3];
        for (unsigned char b : bytes) {
            std::snprintf(two, sizeof two, "%02x", b);
            out += two;
        }
        return out;
    }

    // One byte per character time, as the station's UART sends them.
    void send(const std::string& bytes) {
        auto due = Clock::now();
        for (char c : bytes) {
            if (g_stop || unplugged_) return;
            if (write(master_, &c, 1) < 0 && errno != EAGAIN) return;
            due += charTime_;
            SleepUntil(due);
        }
    }

    Options opt_;
    Faults faults_;
    Weather weather_;
    std::mt19937_64 garbageRng_;
    int channel_;
    int controlChannel_ = -1;
    bool commandMode_ = false;
    bool unplugged_ = false;
    int answers_ = 0;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string input_;
    Clock::duration charTime_;
    Clock::time_point start_;
    Clock::time_point lineFree_{};
    Clock::time_point lastByte_{};
};

// Points `link` at the slave. An existing symlink (left by an earlier run)
// is replaced; anything else at that path is left alone.
bool MakeLink(const std::string& link, const std::string& target) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "station-sim: %s exists and is not a symlink\n", link.c_str());
        return false;
    }
    const std::string tmp = link + ".tmp" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link.c_str()) != 0) {
        std::perror("station-sim: --link");
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Removes `link` only while it still points at our slave.
void RemoveLink(const std::string& link, const std::string& target) {
    char buf[512];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = '\0';
    if (target == buf) unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const Options opt = ParseOptions(argc, argv);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Simulator sim(opt);
    if (!sim.open()) return 1;
    if (!opt.link.empty() && !MakeLink(opt.link, sim.slavePath())) return 1;
    std::printf("%s\n", sim.slavePath().c_str());
    std::fflush(stdout);
    sim.run();
    sim.shutdown();
    if (!opt.link.empty()) RemoveLink(opt.link, sim.slavePath());
    return 0;
}
