// A private Prosody for tests: its own configuration and data in a temporary
// directory, client connections on a free loopback port, roster, presence and
// message routing. It runs in one of a few set-ups (plain legacy sign-in,
// SASL behind STARTTLS, SASL over direct TLS, legacy sign-in behind STARTTLS)
// with a self-signed certificate for "localhost" made at start. Stopped and
// removed by Stop() or the destructor.
#pragma once

#include <sys/types.h>

#include <string>

class ProsodyServer {
  public:
    enum class Setup {
        PlainLegacy,  // plain TCP, "jabber:iq:auth" only, no TLS: the password in clear
        StartTls,     // SASL (SCRAM) after STARTTLS, which is required
        DirectTls,    // SASL (SCRAM) on a TLS-from-the-first-byte port
        LegacyOnly,   // no SASL: "jabber:iq:auth" after STARTTLS
        // dist/prosody/wiatrownik.cfg.lua as users copy it, its names, ports
        // and paths filled in: the users' host "localhost" (SASL after
        // STARTTLS), the anonymous host "anon.localhost", the PubSub
        // component "pubsub.localhost" whose admin is stationJid(), and
        // HTTP on a second loopback port with WebSocket at /xmpp-websocket
        // and pageDirectory() at "/". Loopback stands in for the TLS proxy
        // the file's notes describe (consider_websocket_secure), so a
        // browser signs in over plain ws:// there.
        Example,
    };

    // The default is the secure path a copy takes by default: SASL after
    // STARTTLS, with the server's own certificate as the CA file.
    explicit ProsodyServer(Setup setup = Setup::StartTls) : setup_(setup) {}
    ~ProsodyServer();
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // Sets the server up for hundreds of clients on plain links (before
    // Start): each stanza is written as soon as it is routed rather than on
    // the server's next turn, and Lua's collector runs generational with
    // short young collections (every 10 % of growth) and full ones only once
    // the heap has grown by 400 %. With the collector's defaults each full
    // collection (every 50 % of growth, every few seconds at 500 clients)
    // stopped the server for 50 to 80 ms, a third of it in the allocator
    // merging freed blocks; the thresholds cost about 7 MB of memory at 500
    // clients. (Prosody 0.12.3 spun at full CPU on a direct-TLS link that
    // writes at once, so a set-up with TLS keeps the default writes.)
    void TuneForManyClients() { manyClients_ = true; }
    // Keeps messages for an account with no resource signed in and hands
    // them over, with its delay stamp, at the next sign-in (before Start).
    void KeepOfflineMessages() { offline_ = true; }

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
    Setup setup() const { return setup_; }
    // The server's self-signed certificate (PEM), which is its own CA file;
    // made by Start.
    std::string certificateFile() const {
        return dir_.empty() ? "" : dir_ + "/certs/localhost.crt";
    }
    // Makes a self-signed certificate (and key) for commonName in dir as
    // <name>.crt and <name>.key, with openssl.
    static bool MakeCertificate(const std::string& dir, const std::string& name,
                                const std::string& commonName, std::string& error);
    // The Example set-up: the account that owns the nodes (before Start;
    // default "stacja", whose bare JID goes into the component's admins).
    void SetStationUser(const std::string& user) { stationUser_ = user; }
    std::string stationJid() const { return stationUser_ + "@" + domain_; }
    std::string visitorDomain() const { return "anon." + domain_; }
    std::string pubsubService() const { return "pubsub." + domain_; }
    int httpPort() const { return httpPort_; }
    // Clients' TLS-from-the-first-byte port (a copy's default with a port
    // other than 5222).
    int directTlsPort() const { return directTlsPort_; }
    // "ws://localhost:<http port>/xmpp-websocket"; empty before Start.
    std::string webSocketUrl() const;
    // "http://localhost:<http port>/": the page directory as the server
    // serves it; empty before Start.
    std::string pageUrl() const;
    // Where the server serves files from at "/" (made by Start, empty).
    std::string pageDirectory() const { return dir_.empty() ? "" : dir_ + "/page"; }
    // The path of the example file the Example set-up starts from.
    static std::string ExampleConfigFile();

    // The server's log, for failure messages.
    std::string Log() const;

  private:
    enum class Launched { Up, PortTaken, Failed };
    // Runs the server on port_ and waits until it accepts connections.
    Launched Launch(std::string& error);
    bool Prepare(std::string& error);
    bool WriteConfig(std::string& error);
    bool WriteExampleConfig(std::string& error);
    void Kill();

    Setup setup_;
    std::string host_ = "127.0.0.1";
    std::string domain_ = "localhost";
    std::string dir_;
    std::string config_;
    int port_ = 0;
    int httpPort_ = 0;
    int directTlsPort_ = 0;
    std::string stationUser_ = "stacja";
    pid_t pid_ = -1;
    bool manyClients_ = false;
    bool offline_ = false;
};
