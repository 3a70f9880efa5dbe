// Starting, waiting for and stopping a test Prosody.
#include "ProsodyServer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using testproc::Accepts;
using testproc::FreeLoopbackPort;
using testproc::ReadFile;
using testproc::Spawn;

}  // namespace

ProsodyServer::~ProsodyServer() {
    Stop();
}

// A set dir_ marks the work as begun, so Register and Start can come in either order and share one
// directory. Stop clears dir_, and the next call then builds a new one.
bool ProsodyServer::Prepare(std::string& error) {
    if (!dir_.empty()) return true;
    // mkdtemp replaces the X's in place, so this has to be a writable array, not a string literal.
    char pattern[] = "/tmp/wiatrownik-prosody-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return false;
    }
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/data");
    std::filesystem::create_directories(dir_ + "/certs");
    config_ = dir_ + "/prosody.cfg.lua";
    std::filesystem::create_directories(dir_ + "/page");
    if (setup_ != Setup::PlainLegacy && !MakeCertificate(dir_ + "/certs", domain_, domain_, error))
        return false;
    // Visitors sign in to a host of their own, "anon.localhost", which the certificate for
    // "localhost" doesn't name.
    if (setup_ == Setup::Example &&
        !MakeCertificate(dir_ + "/certs", visitorDomain(), visitorDomain(), error))
        return false;
    // When Register comes first the ports are still 0 here. Start writes the file again once it
    // has picked them.
    return WriteConfig(error);
}

// Derives the file from three flags. StartTls and DirectTls give tls and sasl, LegacyOnly gives
// tls and legacy, PlainLegacy gives legacy alone. Example returns before the flags, offline_ and
// manyClients_ are looked at, so those two settings don't affect it.
bool ProsodyServer::WriteConfig(std::string& error) {
    if (setup_ == Setup::Example) return WriteExampleConfig(error);
    const bool tls = setup_ != Setup::PlainLegacy;
    const bool sasl = setup_ == Setup::StartTls || setup_ == Setup::DirectTls;
    const bool legacy = setup_ == Setup::PlainLegacy || setup_ == Setup::LegacyOnly;
    std::ofstream cfg(config_, std::ios::trunc);
    if (::geteuid() == 0) {
        // As root Prosody would switch to its system user, who cannot write here.
        cfg << "run_as_root = true\nprosody_user = \"root\"\nprosody_group = \"root\"\n";
    }
    std::string enabled = "\"roster\", \"presence\", \"message\", \"disco\", \"ping\"";
    if (legacy) enabled += ", \"legacyauth\"";
    if (sasl) enabled += ", \"saslauth\"";
    if (tls) enabled += ", \"tls\"";
    if (offline_) enabled += ", \"offline\"";
    // Sign-in and TLS modules that a set-up leaves out are also named as disabled. PlainLegacy
    // ends up with "s2s", "saslauth" and "tls" here, StartTls with "s2s" alone.
    std::string disabled = "\"s2s\"";
    if (!sasl) disabled += ", \"saslauth\"";
    if (!tls) disabled += ", \"tls\"";
    // The one port goes into just one of two lists. With port_ 40001, DirectTls writes an empty
    // c2s_ports and puts 40001 in c2s_direct_tls_ports; the other set-ups do the reverse.
    const std::string port = std::to_string(port_);
    cfg << "daemonize = false\n"
        << "pidfile = \"" << dir_ << "/prosody.pid\"\n"
        << "data_path = \"" << dir_ << "/data\"\n"
        << "certificates = \"" << dir_ << "/certs\"\n"
        << "admins = {}\n"
        << (manyClients_
                ? "gc = { mode = \"generational\", minor_threshold = 10, major_threshold = 400 }\n"
                : "")
        << (manyClients_ && !tls ? "network_settings = { opportunistic_writes = true }\n" : "")
        << "modules_enabled = { " << enabled << " }\n"
        << "modules_disabled = { " << disabled << " }\n"
        << "c2s_ports = { " << (setup_ == Setup::DirectTls ? "" : port) << " }\n"
        << "c2s_direct_tls_ports = { " << (setup_ == Setup::DirectTls ? port : "") << " }\n"
        << "c2s_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_direct_tls_interfaces = { \"127.0.0.1\" }\n"
        << "s2s_ports = {}\nhttp_ports = {}\nhttps_ports = {}\n"
        << "legacy_ssl_ports = {}\n"
        << "c2s_require_encryption = " << (tls ? "true" : "false") << "\n"
        << "allow_unencrypted_plain_auth = " << (tls ? "false" : "true")
        << "\n"
        // Hashed storage is what SCRAM needs; the legacy sign-in works with both.
        << "authentication = \"" << (tls ? "internal_hashed" : "internal_plain") << "\"\n";
    // The file name "localhost" is fixed here and in certificateFile(), while Prepare names the
    // files after domain_. The three have to stay in step.
    if (tls) {
        cfg << "ssl = { certificate = \"" << dir_ << "/certs/localhost.crt\", key = \"" << dir_
            << "/certs/localhost.key\" }\n";
    }
    // "info" carries the line that tells which port the server took.
    cfg << "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" << dir_
        << "/prosody.log\" } }\n"
        << "VirtualHost \"" << domain_ << "\"\n";
    if (!cfg) {
        error = "cannot write " + config_;
        return false;
    }
    return true;
}

bool ProsodyServer::MakeCertificate(const std::string& dir, const std::string& name,
                                    const std::string& commonName, std::string& error) {
    return testproc::MakeCertificate(dir, name, commonName, error);
}

// Needs only the directory and configuration, not a running server, so Prepare is enough
// beforehand. prosodyctl creates the account in the data directory that the configuration names.
bool ProsodyServer::Register(const std::string& user, const std::string& password,
                             std::string& error) {
    if (!Prepare(error)) return false;
    const pid_t pid =
        Spawn({"prosodyctl", "--config", config_, "register", user, domain_, password},
              dir_ + "/prosodyctl.out");
    if (pid < 0) {
        error = "cannot run prosodyctl (is Debian's prosody installed?)";
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child made by Spawn exits with 127 when the program can't be executed, so this is told
    // apart from a registration that prosodyctl refused.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        error = "cannot run prosodyctl (is Debian's prosody installed?)";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "prosodyctl register failed: " + ReadFile(dir_ + "/prosodyctl.out");
        return false;
    }
    return true;
}

// Returns at once when a server is already running. After a failed launch the directory stays, so
// Log() can still be read until Stop or the destructor removes it.
bool ProsodyServer::Start(std::string& error) {
    if (pid_ > 0) return true;
    if (!Prepare(error)) return false;
    // The free port may be taken by someone else before Prosody binds it; the
    // log says so, and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        httpPort_ = setup_ == Setup::Example ? FreeLoopbackPort() : 0;
        directTlsPort_ = setup_ == Setup::Example ? FreeLoopbackPort() : 0;
        // Each port is released before the next is asked for, so the kernel may hand out the same
        // number twice: 40001, 40002, 40001 fails here. Outside Example the two extra ports are 0
        // and this result is not used.
        const bool distinct = httpPort_ != port_ && directTlsPort_ != port_ &&
                              directTlsPort_ != httpPort_ && httpPort_ && directTlsPort_;
        if (port_ == 0 || (setup_ == Setup::Example && !distinct) || !WriteConfig(error)) {
            if (error.empty()) error = "no free loopback port";
            return false;
        }
        // PortTaken leaves only the switch. The loop then picks fresh ports and rewrites the
        // configuration before launching again.
        switch (Launch(error)) {
            case Launched::Up:
                return true;
            case Launched::Failed:
                return false;
            case Launched::PortTaken:
                break;
        }
    }
    // The log has to be read before Stop, which deletes the directory it lies in.
    error = "prosody found no free port: " + Log();
    Stop();
    return false;
}

// Reuses the configuration and port of the last Start, so clients find the server at the same
// address. Unlike Start it can't move to another port, so it pauses and tries the same one again.
bool ProsodyServer::Resume(std::string& error) {
    if (pid_ > 0) return true;
    // Both are checked because Stop clears dir_ but leaves port_ as it was.
    if (dir_.empty() || port_ == 0) {
        error = "the server was never started";
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        switch (Launch(error)) {
            case Launched::Up:
                return true;
            case Launched::Failed:
                return false;
            case Launched::PortTaken:
                break;  // the old socket may linger a moment
        }
        std::this_thread::sleep_for(200ms);  // pause between two starts of the fixture
    }
    error = "prosody could not take port " + std::to_string(port_) + " again: " + Log();
    return false;
}

// Follows the server's log until it is up, has exited, was refused a port, or 20 s have passed.
// pid_ holds the running child only when the result is Up; on the other results it is -1, which
// lets Start and Resume launch again.
ProsodyServer::Launched ProsodyServer::Launch(std::string& error) {
    // A log left by an earlier run on the same port, as with Resume, already holds the "Activated
    // service" line and would make the new server look ready too early.
    std::filesystem::remove(dir_ + "/prosody.log");
    pid_ = Spawn({"prosody", "--config", config_, "-F"}, dir_ + "/prosody.out");
    if (pid_ < 0) {
        error = "cannot start prosody";
        return Launched::Failed;
    }
    const std::string service = setup_ == Setup::DirectTls ? "c2s_direct_tls" : "c2s";
    const std::string listening =
        "Activated service '" + service + "' on [127.0.0.1]:" + std::to_string(port_);
    const std::string refused = "Activated service '" + service + "' on no ports";
    const std::string httpListening =
        "Activated service 'http' on [127.0.0.1]:" + std::to_string(httpPort_);
    const std::string httpRefused = "Activated service 'http' on no ports";
    const bool http = setup_ == Setup::Example;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This waitpid reaps the child, so pid_ is reset at once: the system may reuse the number,
        // and a later Kill would signal a stranger.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                error = "cannot run prosody (is Debian's prosody installed?)";
            else
                error = "prosody exited at start: " + ReadFile(dir_ + "/prosody.out") + Log();
            return Launched::Failed;
        }
        const std::string log = Log();
        // A connection alone proves little, since another process may have taken the port; the log
        // line shows that this server holds it. The direct TLS port of Example is checked by
        // connecting only.
        if (log.find(listening) != std::string::npos && Accepts(host_, port_) &&
            (!http || (log.find(httpListening) != std::string::npos && Accepts(host_, httpPort_) &&
                       Accepts(host_, directTlsPort_))))
            return Launched::Up;
        if (log.find(refused) != std::string::npos ||
            (http && log.find(httpRefused) != std::string::npos)) {
            // Prosody keeps running without the port it was refused, so it has to be ended before
            // the next launch.
            Kill();
            return Launched::PortTaken;
        }
        std::this_thread::sleep_for(20ms);  // poll interval while the server starts
    }
    error = "prosody did not accept connections within 20 s: " + Log();
    Kill();
    return Launched::Failed;
}

// Leaves dir_, config_ and port_ in place, which is what Resume starts from.
void ProsodyServer::Halt() {
    Kill();
}

// Also empty while Prosody has not yet created the file, so Launch can poll it from the start.
std::string ProsodyServer::Log() const {
    return dir_.empty() ? "" : ReadFile(dir_ + "/prosody.log");
}

// Can be called repeatedly: with pid_ at -1 the helper returns without signalling. Otherwise it
// blocks until the child is reaped.
void ProsodyServer::Kill() {
    testproc::Stop(pid_);
    pid_ = -1;
}

// The process goes first, since a live server could still write into the directory. The error_code
// overload keeps a failed removal from throwing, which would end the program when called from the
// destructor. Registered accounts are deleted along with the data.
void ProsodyServer::Stop() {
    Kill();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}
