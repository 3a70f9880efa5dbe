/*
 * Runs a mosquitto process out of a temporary directory that holds its configuration, passwords,
 * certificate, stored messages and log. Prepare makes the directory on first need, so accounts and
 * certificates can be added before Start picks a port, writes the configuration and calls Launch.
 * Launch decides from the process status, the log and a trial connection whether the broker is up.
 * The directory and port outlive Halt, which is what Resume builds on; Stop deletes the directory.
 */
#include "MosquittoBroker.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"

using namespace std::chrono_literals;

MosquittoBroker::~MosquittoBroker() {
    Stop();
}

bool MosquittoBroker::Prepare(std::string& error) {
    if (!dir_.empty()) return true;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/wiatrownik-mosquitto-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return false;
    }
    dir_ = pattern;
    if (setup_ == Setup::Tls && !testproc::MakeCertificate(dir_, "localhost", "localhost", error))
        return false;
    return true;
}

bool MosquittoBroker::AddUser(const std::string& user, const std::string& password,
                              std::string& error) {
    if (!Prepare(error)) return false;
    const std::string file = dir_ + "/passwd";
    std::vector<std::string> args = {"mosquitto_passwd", "-b"};
    // -c creates the file and would overwrite an existing one, losing earlier accounts, so only
    // the first call passes it.
    if (!std::filesystem::exists(file)) args.push_back("-c");
    args.insert(args.end(), {file, user, password});
    if (testproc::Run(args, dir_ + "/passwd.out") != 0) {
        error = "mosquitto_passwd failed (is Debian's mosquitto installed?): " +
                testproc::ReadFile(dir_ + "/passwd.out");
        return false;
    }
    return true;
}

bool MosquittoBroker::UseCertificate(const std::string& certFile, const std::string& keyFile,
                                     std::string& error) {
    if (!Prepare(error)) return false;
    std::error_code ec;
    // In the TLS set-up Prepare has already put a self-signed pair under these names, so the copy
    // must be allowed to replace it. Keeping the names means WriteConfig needs no change.
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    if (!std::filesystem::copy_file(certFile, certificateFile(), overwrite, ec) ||
        !std::filesystem::copy_file(keyFile, dir_ + "/localhost.key", overwrite, ec)) {
        error = "cannot copy the certificate " + certFile + ": " + ec.message();
        return false;
    }
    return true;
}

bool MosquittoBroker::WriteConfig(std::string& error) {
    std::ofstream cfg(dir_ + "/mosquitto.conf", std::ios::trunc);
    // As root the broker would switch to its system user, who cannot read here.
    if (::geteuid() == 0) cfg << "user root\n";
    // Launch searches this log file for its start and port messages, so the destination and log
    // types matter to more than diagnosis.
    cfg << "listener " << port_ << " " << host_ << "\n"
        << "persistence true\n"
        << "persistence_location " << dir_ << "/\n"
        << "log_dest file " << dir_ << "/mosquitto.log\n"
        << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    if (setup_ == Setup::Password)
        cfg << "allow_anonymous false\npassword_file " << dir_ << "/passwd\n";
    else
        cfg << "allow_anonymous true\n";
    if (setup_ == Setup::Tls)
        cfg << "certfile " << dir_ << "/localhost.crt\nkeyfile " << dir_ << "/localhost.key\n";
    if (!cfg) {
        error = "cannot write the broker's configuration in " + dir_;
        return false;
    }
    return true;
}

bool MosquittoBroker::Start(std::string& error) {
    if (pid_ > 0) return true;
    if (!Prepare(error)) return false;
    // The free port may be taken by someone else before the broker binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt takes a new port and rewrites the configuration to match.
        port_ = testproc::FreeLoopbackPort();
        if (port_ == 0 || !WriteConfig(error)) {
            // WriteConfig sets its own message, so an empty one means that no port was found.
            if (error.empty()) error = "no free loopback port";
            return false;
        }
        switch (Launch(error)) {
            case Launched::Up:
                return true;
            case Launched::Failed:
                return false;
            case Launched::PortTaken:
                // Leaves only the switch; the loop goes on with another port.
                break;
        }
    }
    error = "mosquitto found no free port: " + Log();
    return false;
}

// Clients expect the broker at its old address, so the port and configuration stay as they were.
// Any failed launch is tried again, up to five times, since the port may be held for a moment.
bool MosquittoBroker::Resume(std::string& error) {
    if (pid_ > 0) return true;
    if (dir_.empty() || port_ == 0) {
        error = "the broker was never started";
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Launch(error) == Launched::Up) return true;
        std::this_thread::sleep_for(200ms);  // pause between two starts of the fixture
    }
    error = "mosquitto could not take port " + std::to_string(port_) + " again: " + Log();
    return false;
}

MosquittoBroker::Launched MosquittoBroker::Launch(std::string& error) {
    // An old log would still contain "running" from the previous start and could pass for the new
    // broker's.
    std::filesystem::remove(dir_ + "/mosquitto.log");
    pid_ = testproc::Spawn({"mosquitto", "-c", dir_ + "/mosquitto.conf"}, dir_ + "/mosquitto.out");
    if (pid_ < 0) {
        error = "cannot start mosquitto";
        return Launched::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG this gives 0 while the broker lives and its pid once it has ended. The
        // child is then reaped, so pid_ is cleared at once: the number may be reused by another
        // process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Both outputs are searched, as the broker may fail before its log file is open.
            const std::string log = Log() + testproc::ReadFile(dir_ + "/mosquitto.out");
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
                error = "cannot run mosquitto (is Debian's mosquitto installed?)";
                return Launched::Failed;
            }
            if (log.find("in use") != std::string::npos) return Launched::PortTaken;
            error = "mosquitto exited at start: " + log;
            return Launched::Failed;
        }
        // A successful connection alone could come from another process on the same port; the log
        // line ties it to this broker.
        if (Log().find("running") != std::string::npos && testproc::Accepts(host_, port_))
            return Launched::Up;
        std::this_thread::sleep_for(20ms);  // poll interval while the broker starts
    }
    error = "mosquitto did not accept connections within 20 s: " + Log();
    // Comes after the log has been read into the message, and clears pid_ so that a later Start
    // doesn't take the broker for running.
    Halt();
    return Launched::Failed;
}

void MosquittoBroker::Halt() {
    testproc::Stop(pid_);
    pid_ = -1;
}

std::string MosquittoBroker::Log() const {
    return dir_.empty() ? "" : testproc::ReadFile(dir_ + "/mosquitto.log");
}

void MosquittoBroker::Stop() {
    // The broker ends before its directory is removed, so it no longer writes there.
    Halt();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters because the
        // destructor comes through here.
        std::filesystem::remove_all(dir_, ec);
        // An empty dir_ makes the next Prepare start afresh, without the earlier accounts or
        // messages, and makes Resume refuse.
        dir_.clear();
    }
}
