/*
 * Wraps the POSIX calls that test fixtures need to run other programs and find ports. Spawn is the
 * base: Run adds a wait for the exit status, and MakeCertificate uses Run to call openssl. A child
 * started with Spawn directly has to be reaped by its caller, through Stop or waitpid.
 */
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testproc {

using namespace std::chrono_literals;

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reads the choice back. The socket is closed
    // before returning, so the port is not reserved and another process may bind it first.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// `host` must be a dotted IPv4 address, since names are not resolved here.
bool Accepts(const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Read before the fork so the child can tell whether its parent died before the death signal
    // was armed. In that case no signal would come, and the child ends itself.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    // Append mode keeps the output of earlier runs that used the same file.
    const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // 127 is also the status when execvp fails, so callers can read it as "could not run". _exit
    // skips the parent's exit handlers and buffered output, which fork copied.
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

int Run(const std::vector<std::string>& args, const std::string& logFile) {
    const pid_t pid = Spawn(args, logFile);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void Stop(pid_t pid, int signal) {
    // kill would take 0 as the whole process group and -1 as every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    // 0 means still running. The pid or an error, such as a child already reaped, ends the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);  // poll interval while the child ends
    }
}

// A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool MakeCertificate(const std::string& dir, const std::string& name, const std::string& commonName,
                     std::string& error) {
    // With dir "/tmp/x" and name "localhost" the results are /tmp/x/localhost.key and
    // /tmp/x/localhost.crt, and openssl's output goes to /tmp/x/localhost.openssl.out.
    const std::string base = dir + "/" + name;
    const int status =
        Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-days", "2", "-subj", "/CN=" + commonName, "-addext",
             "subjectAltName=DNS:" + commonName, "-keyout", base + ".key", "-out", base + ".crt"},
            base + ".openssl.out");
    if (status != 0) {
        error = "openssl could not make a certificate: " + ReadFile(base + ".openssl.out");
        return false;
    }
    return true;
}

}  // namespace testproc
