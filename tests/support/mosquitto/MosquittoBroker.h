// A private mosquitto for tests: its own configuration, password file,
// retained-message store and log in a temporary directory, one listener on a
// free loopback port. Set-ups: anonymous, a password file, or TLS with a
// self-signed certificate for "localhost" (made at start). Stopped and
// removed by Stop() or the destructor.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class MosquittoBroker {
  public:
    enum class Setup { Anonymous, Password, Tls };

    explicit MosquittoBroker(Setup setup = Setup::Anonymous) : setup_(setup) {}
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Adds an account to the password file; before Start.
    bool AddUser(const std::string& user, const std::string& password, std::string& error);
    // TLS set-up: serves this certificate and key (PEM files, copied) in
    // place of the self-signed one; before Start.
    bool UseCertificate(const std::string& certFile, const std::string& keyFile,
                        std::string& error);
    // Starts the broker and waits until it accepts connections.
    bool Start(std::string& error);
    void Stop();
    // Ends the broker but keeps its port and retained messages; Resume
    // starts it again there (a broker that went away and came back).
    void Halt();
    bool Resume(std::string& error);

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    Setup setup() const { return setup_; }
    // The certificate the broker serves, its own CA file (TLS set-up).
    std::string certificateFile() const { return dir_ + "/localhost.crt"; }
    std::string Log() const;

  private:
    enum class Launched { Up, PortTaken, Failed };
    bool Prepare(std::string& error);
    bool WriteConfig(std::string& error);
    Launched Launch(std::string& error);

    Setup setup_;
    std::string host_ = "127.0.0.1";
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> users_;
    int port_ = 0;
    pid_t pid_ = -1;
};
