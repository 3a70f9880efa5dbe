// The Example set-up of the test Prosody: the example configuration users
// copy, with its names, ports and paths replaced line by line. A line the
// rewrite expects and does not find fails the start, so the test server
// never drifts from the file.
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "ProsodyServer.h"

namespace {

struct Replacement {
    std::regex line;   // the whole line as the file has it
    std::string with;  // what it becomes
    int hits = 0;
};

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::string ProsodyServer::ExampleConfigFile() {
    return WIATROWNIK_PROSODY_EXAMPLE;
}

// By the domain, not the address: Prosody routes HTTP by the Host header,
// and a request for "127.0.0.1" finds no host there. The domain is
// "localhost", which a browser resolves to loopback.
std::string ProsodyServer::webSocketUrl() const {
    return httpPort_ == 0 ? ""
                          : "ws://" + domain_ + ":" + std::to_string(httpPort_) + "/xmpp-websocket";
}

std::string ProsodyServer::pageUrl() const {
    return httpPort_ == 0 ? "" : "http://" + domain_ + ":" + std::to_string(httpPort_) + "/";
}

bool ProsodyServer::WriteExampleConfig(std::string& error) {
    std::ifstream in(ExampleConfigFile());
    if (!in) {
        error = "cannot read " + ExampleConfigFile();
        return false;
    }
    const std::string loopback = "{ " + Quoted(host_) + " }";
    auto local = [](const std::string& name, const std::string& value) {
        return Replacement{std::regex("local " + name + " = \".*\""),
                           "local " + name + " = " + Quoted(value)};
    };
    auto key = [](const std::string& name, const std::string& value) {
        return Replacement{std::regex(name + " = .*"), name + " = " + value};
    };
    std::vector<Replacement> rules = {
        local("domain", domain_),
        local("visitors", visitorDomain()),
        local("pubsub", pubsubService()),
        local("station", stationJid()),
        local("page", pageDirectory()),
        key("pidfile", Quoted(dir_ + "/prosody.pid")),
        key("data_path", Quoted(dir_ + "/data")),
        key("certificates", Quoted(dir_ + "/certs")),
        // "info" carries the line that tells which port the server took.
        key("log", "{ { levels = { min = \"info\" }, to = \"file\", filename = " +
                       Quoted(dir_ + "/prosody.log") + " } }"),
        key("c2s_ports", "{ " + std::to_string(port_) + " }"),
        key("c2s_interfaces", loopback),
        key("c2s_direct_tls_ports", "{ " + std::to_string(directTlsPort_) + " }"),
        key("c2s_direct_tls_interfaces", loopback),
        key("s2s_ports", "{}"),
        key("http_ports", "{ " + std::to_string(httpPort_) + " }"),
        key("http_interfaces", loopback),
        key("https_ports", "{}"),
        key("https_interfaces", loopback),
        // Loopback plays the TLS proxy of the file's notes.
        Replacement{std::regex("-- consider_websocket_secure = true"),
                    "consider_websocket_secure = true"},
    };
    std::ostringstream out;
    if (::geteuid() == 0) {
        // As root Prosody would switch to its system user, who cannot write here.
        out << "run_as_root = true\nprosody_user = \"root\"\nprosody_group = \"root\"\n";
    }
    std::string line;
    while (std::getline(in, line)) {
        for (Replacement& r : rules) {
            if (!std::regex_match(line, r.line)) continue;
            line = r.with;
            ++r.hits;
            break;
        }
        out << line << "\n";
    }
    for (const Replacement& r : rules) {
        if (r.hits == 1) continue;
        error = ExampleConfigFile() + ": expected one line to become \"" + r.with + "\", found " +
                std::to_string(r.hits);
        return false;
    }
    std::ofstream cfg(config_, std::ios::trunc);
    cfg << out.str();
    if (!cfg) {
        error = "cannot write " + config_;
        return false;
    }
    return true;
}
