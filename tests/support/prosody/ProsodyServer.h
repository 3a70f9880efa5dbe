// A private Prosody for tests: its own configuration and data in a temporary
// directory, plain client connections on a free loopback port, legacy
// ("jabber:iq:auth") sign-in, roster, presence and message routing. Stopped
// and removed by Stop() or the destructor.
#pragma once

#include <sys/types.h>

#include <string>

class ProsodyServer {
  public:
    ProsodyServer() = default;
    ~ProsodyServer();
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // Writes the configuration, starts the server and waits until it accepts
    // connections. On failure returns false with the reason in error.
    bool Start(std::string& error);
    // Adds an account of the server's domain; works before and after Start.
    bool Register(const std::string& user, const std::string& password, std::string& error);
    void Stop();
    // Ends the server process but keeps its data and port; Resume starts it
    // again on the same port (a server that went away and came back).
    void Halt();
    bool Resume(std::string& error);

    const std::string& host() const { return host_; }      // address to connect to
    const std::string& domain() const { return domain_; }  // XMPP domain
    int port() const { return port_; }
    const std::string& directory() const { return dir_; }
    // The server's log, for failure messages.
    std::string Log() const;

  private:
    enum class Launched { Up, PortTaken, Failed };
    // Runs the server on port_ and waits until it accepts connections.
    Launched Launch(std::string& error);
    bool Prepare(std::string& error);
    bool WriteConfig(std::string& error);
    void Kill();

    std::string host_ = "127.0.0.1";
    std::string domain_ = "localhost";
    std::string dir_;
    std::string config_;
    int port_ = 0;
    pid_t pid_ = -1;
};
