// Starting the page's Prosody and the station's publisher.
#include "PubSubSite.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"

namespace {

// Start registers the station's account with this password and the shorter StationPublisher::Start
// signs in with it, so both must use the same constant.
constexpr const char* kPassword = "station-secret";

// Another program took one of the free ports before Prosody bound it.
bool PortTaken(const std::string& log) {
    // Prosody can log this and keep running without the port, so the log is searched instead of
    // relying on an exit.
    return log.find("'c2s' on no ports") != std::string::npos ||
           log.find("'http' on no ports") != std::string::npos;
}

}  // namespace

// The server is stopped before its directory goes, since its log, data and pid file are there. The
// error_code overload keeps a failed removal from throwing out of the destructor.
PubSubSite::~PubSubSite() {
    testproc::Stop(pid_);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Until Start has made the directory dir_ is empty, and the path would otherwise point at the file
// system's root.
std::string PubSubSite::Log() const {
    return dir_.empty() ? "" : testproc::ReadFile(dir_ + "/prosody.log");
}

// Start must have set dir_ and both ports before this call. Each attempt overwrites the file with
// its new ports.
bool PubSubSite::WriteConfig(std::string& error) {
    std::ofstream cfg(dir_ + "/prosody.cfg.lua", std::ios::trunc);
    if (::geteuid() == 0)
        cfg << "run_as_root = true\nprosody_user = \"root\"\nprosody_group = \"root\"\n";
    // The order matters: Prosody applies whatever follows a VirtualHost or Component line to that
    // host alone, so the global options come first.
    cfg << "daemonize = false\n"
        << "pidfile = \"" << dir_ << "/prosody.pid\"\n"
        << "data_path = \"" << dir_ << "/data\"\n"
        << "certificates = \"" << dir_ << "/certs\"\n"
        << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"ping\", \"presence\", "
           "\"message\", \"websocket\", \"http_files\" }\n"
        << "modules_disabled = { \"s2s\", \"tls\" }\n"
        << "c2s_ports = { " << c2sPort_ << " }\nc2s_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_direct_tls_ports = {}\ns2s_ports = {}\nhttps_ports = {}\nlegacy_ssl_ports = {}\n"
        << "http_ports = { " << httpPort_ << " }\nhttp_interfaces = { \"127.0.0.1\" }\n"
        << "http_default_host = \"localhost\"\n"
        << "http_paths = { files = \"/\", websocket = \"/xmpp-websocket\" }\n"
        << "http_files_dir = \"" << pageDir_ << "\"\n"
        << "c2s_require_encryption = false\nallow_unencrypted_plain_auth = false\n"
        << "consider_websocket_secure = false\n"
        << "authentication = \"internal_hashed\"\n"
        << "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" << dir_
        << "/prosody.log\" } }\n"
        << "VirtualHost \"localhost\"\n"
        << "VirtualHost \"" << kVisitors << "\"\n  authentication = \"anonymous\"\n"
        << "Component \"" << kService << "\" \"pubsub\"\n  admins = { \"" << kStation << "\" }\n";
    // A failed open leaves the stream in its failed state through all the writes, so one check at
    // the end covers it.
    if (!cfg) {
        error = "cannot write the Prosody configuration";
        return false;
    }
    return true;
}

// Makes up to five attempts, each with new ports and a new configuration. Taken ports or a silent
// server lead to the next attempt, while a failed registration, a failed spawn or an exit for
// another reason ends the start at once.
bool PubSubSite::Start(std::string& error) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/wiatrownik-pubsub-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error = "cannot make a temporary directory";
        return false;
    }
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/data");
    std::filesystem::create_directories(dir_ + "/certs");
    for (int attempt = 0; attempt < 5; ++attempt) {
        c2sPort_ = testproc::FreeLoopbackPort();
        httpPort_ = testproc::FreeLoopbackPort();
        // Zero counts as no port found. The two ports are picked separately and may coincide;
        // either case uses up an attempt.
        if (!c2sPort_ || !httpPort_ || c2sPort_ == httpPort_) continue;
        if (!WriteConfig(error)) return false;
        const std::string config = dir_ + "/prosody.cfg.lua";
        // The second command runs only if the first returned 0, so the output file quoted in the
        // error was last written by the command that failed.
        if (testproc::Run(
                {"prosodyctl", "--config", config, "register", "station", "localhost", kPassword},
                dir_ + "/prosodyctl.out") != 0 ||
            testproc::Run(
                {"prosodyctl", "--config", config, "register", "ola", "localhost", kViewerPassword},
                dir_ + "/prosodyctl.out") != 0) {
            error = "prosodyctl register failed: " + testproc::ReadFile(dir_ + "/prosodyctl.out");
            return false;
        }
        // A log left by the previous attempt would still report the taken port, and PortTaken
        // would give up on a healthy server.
        std::filesystem::remove(dir_ + "/prosody.log");
        // With -F Prosody stays in the foreground, so pid_ remains the server itself and waitpid
        // can notice its exit.
        pid_ = testproc::Spawn({"prosody", "--config", config, "-F"}, dir_ + "/prosody.out");
        if (pid_ < 0) {
            error = "cannot start prosody";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG returns at once while the server runs. Once the exit is collected the system
            // may reuse the number, so pid_ is cleared before Stop gets it.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exited = true;
                break;
            }
            const std::string log = Log();
            // This comes before the connection test because the program holding the port could
            // accept connections too.
            if (PortTaken(log)) break;
            if (testproc::Accepts("127.0.0.1", c2sPort_) &&
                testproc::Accepts("127.0.0.1", httpPort_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // poll while it starts
        }
        testproc::Stop(pid_);
        pid_ = -1;
        // An exit without a port conflict would not be cured by other ports, so it is reported
        // instead of retried.
        if (exited && !PortTaken(Log())) {
            error = "prosody exited at start: " + testproc::ReadFile(dir_ + "/prosody.out") + Log();
            return false;
        }
    }
    error = "prosody did not start: " + Log();
    return false;
}

// Closing the input tells the script that no more items come. It gets 5 seconds to finish before
// it is killed, and the last wait lets QProcess collect it.
StationPublisher::~StationPublisher() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

// Takes one line and keeps the rest: with "ok\nok\n" buffered, the next call returns without
// waiting. On failure `line` holds the reason instead of an answer.
bool StationPublisher::WaitLine(std::string& line, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        const int at = buffer_.indexOf('\n');
        if (at >= 0) {
            line = buffer_.left(at).toStdString();
            buffer_.remove(0, at + 1);
            return true;
        }
        // The remaining time is worked out anew each round, so partial output cannot extend the
        // wait: with ms 1000 and 300 elapsed, 700 are left.
        const int left = ms - static_cast<int>(timer.elapsed());
        if (left <= 0 || process_.state() == QProcess::NotRunning) {
            // A process that has ended may have left output behind, so a last read comes before
            // giving up, and a complete line found there still counts.
            buffer_ += process_.readAllStandardOutput();
            if (buffer_.indexOf('\n') >= 0) continue;
            line = "no answer from the publisher: " + process_.readAllStandardError().toStdString();
            return false;
        }
        process_.waitForReadyRead(left);
        buffer_ += process_.readAllStandardOutput();
    }
}

bool StationPublisher::Start(const PubSubSite& site, const std::vector<std::string>& nodes,
                             std::string& error) {
    return Start(site.c2sPort(), PubSubSite::kStation, kPassword, PubSubSite::kService, nodes,
                 error);
}

bool StationPublisher::Start(int c2sPort, const std::string& jid, const std::string& password,
                             const std::string& service, const std::vector<std::string>& nodes,
                             std::string& error) {
    QStringList args = {QStringLiteral(PUBLISH_SCRIPT),   QStringLiteral("127.0.0.1"),
                        QString::number(c2sPort),         QString::fromStdString(jid),
                        QString::fromStdString(password), QString::fromStdString(service)};
    for (const std::string& n : nodes) args << QString::fromStdString(n);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000)) {
        error = "cannot run python3";
        return false;
    }
    std::string line;
    // `line` is either an unexpected first line or WaitLine's reason, so one message serves both.
    if (!WaitLine(line, 60000) || line != "ready") {
        error = "publisher not ready: " + line;
        return false;
    }
    return true;
}

void StationPublisher::Send(const std::string& node, const std::string& id,
                            const std::string& payload) {
    QJsonObject o;
    o[QStringLiteral("node")] = QString::fromStdString(node);
    o[QStringLiteral("id")] = QString::fromStdString(id);
    o[QStringLiteral("payload")] = QString::fromStdString(payload);
    // Compact JSON escapes line breaks inside the payload, so an item is exactly one line. Each
    // line sent adds one answer to wait for.
    process_.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
    ++pending_;
}

// The limit applies to each answer, not to the whole wait. A refused item is already counted off
// when this returns, and later answers stay pending for the next call.
bool StationPublisher::Drain(std::string& error, int ms) {
    while (pending_ > 0) {
        std::string line;
        if (!WaitLine(line, ms)) {
            error = std::to_string(pending_) + " unanswered, " + line;
            return false;
        }
        --pending_;
        if (line != "ok") {
            error = line;
            return false;
        }
    }
    return true;
}

bool StationPublisher::Publish(const std::string& node, const std::string& id,
                               const std::string& payload, std::string& error) {
    // Drain reads the answers of earlier Sends first, so the error returned may belong to one of
    // those.
    Send(node, id, payload);
    return Drain(error);
}

namespace {

// Goes through the input once, so the ampersand of an entity just written is not escaped again.
// Quotes stay, as the result is used as element text, not in an attribute.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string ReadingsPayload(const std::string& json) {
    return "<readings xmlns=\"urn:wiatrownik:readings:1\">" + Escaped(json) + "</readings>";
}

std::string DayPayload(const std::string& json) {
    return "<day xmlns=\"urn:wiatrownik:readings:1\">" + Escaped(json) + "</day>";
}
