// A serving copy for the benchmarks, set up as on the station PC: a private
// Prosody on loopback with the station's account, the real program in a
// working directory of its own (--headless --connect serial --serve, its
// password stored protected), and a client session in the benchmark that
// asks it for the station's state at a steady pace, one request at a time.
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "ClientPacket.h"
#include "Clock.h"
#include "PasswordStore.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "Rounds.h"
#include "Station.h"
#include "XmppSession.h"

namespace bench {

class ServingSetup {
  public:
    // Starts Prosody, the copy on the station at `pty` and the client, and
    // waits until the copy answers; false with the reason in `error`.
    // `program` is the copy's program (`wiatrownik`, or the station
    // program), `extra` more sections for its Konfiguracja.ini.
    bool start(const std::string& pty, int baud, std::string& error,
               const QString& program = QStringLiteral(WIATROWNIK_EXE),
               const std::string& extra = {}) {
        if (!prosody_.Register(kUser, kPassword, error)) return false;
        for (const auto& [user, password] : moreAccounts)
            if (!prosody_.Register(user, password, error)) return false;
        if (!prosody_.Start(error)) return false;
        const QString dir = work_.path();
        const QString configHome = QDir(dir).filePath(QStringLiteral("config"));
        QDir().mkpath(configHome);
        // The password is sealed under the copy's configuration home.
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        const secret::SecretResult sealed = secret::PasswordStore().protect(kPassword);
        if (!sealed.ok()) {
            error = sealed.message;
            return false;
        }
        PrepareStationDir(dir, pty, baud);
        if (!alarmsIni.empty())
            std::ofstream(QDir(dir).filePath(QStringLiteral("Alarmy.ini")).toStdString())
                << alarmsIni;
        // SASL over direct TLS (a set port other than 5222 means direct TLS
        // to the copy), the server's own certificate trusted by file.
        std::ofstream(QDir(dir).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
            << "[Account]\nServer=localhost\nTLS=1\nPort=" << prosody_.port()
            << "\nCAFile=" << prosody_.certificateFile() << "\nUser=" << kUser
            << "\nPassword=" << sealed.value << "\n"
            << extra << extraConfig;
        copy_.setProcessEnvironment(CopyEnvironment(configHome, false));
        copy_.setWorkingDirectory(dir);
        PinTo(copy_, cpu);
        QObject::connect(&copy_, &QProcess::readyReadStandardError,
                         [this] { journal_ += copy_.readAllStandardError().toStdString(); });
        copy_.start(program, {QStringLiteral("--headless"), QStringLiteral("--connect"),
                              QStringLiteral("serial"), QStringLiteral("--serve")});
        const std::string signedIn = "signed in to XMPP as ";
        if (!Spin([&] { return journal_.find(signedIn) != std::string::npos; })) {
            error = "the serving copy did not sign in: " + journal_;
            return false;
        }
        const auto at = journal_.find(signedIn) + signedIn.size();
        serverJid_ = journal_.substr(at, journal_.find('\n', at) - at);
        client_.ConnectToServer(ProsodyAccount(prosody_, kUser, kPassword, "Klient/bench/1"));
        if (!Spin([&] { return client_.SignedIn(); })) {
            error = "the client did not sign in";
            return false;
        }
        // Serving: the first request is answered.
        for (int i = 0; i < 50 && answered_ == 0; ++i) {
            ask();
            Spin([&] { return !waiting_; }, 15000);
        }
        if (answered_ == 0) {
            error = "the serving copy does not answer: " + journal_;
            return false;
        }
        return true;
    }

    // Asks every `intervalMs` while no request waits.
    void pace(int intervalMs) {
        pacer_.setInterval(intervalMs);
        pacer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pacer_, &QTimer::timeout, [this] {
            if (!waiting_) ask();
        });
        pacer_.start();
    }
    void stopPacing() { pacer_.stop(); }

    ~ServingSetup() {
        pacer_.stop();
        copy_.terminate();
        if (!copy_.waitForFinished(10000)) copy_.kill();
    }

    pid_t pid() const { return static_cast<pid_t>(copy_.processId()); }
    const std::string& journal() const { return journal_; }
    // More of Konfiguracja.ini (sections after the account), set before
    // start().
    std::string extraConfig;
    // The CPU the copy runs on (see Rounds.h; free when negative), set
    // before start().
    int cpu = -1;
    // The copy's Alarmy.ini (none when empty), and more accounts on the
    // server (user, password), set before start().
    std::string alarmsIni;
    std::vector<std::pair<std::string, std::string>> moreAccounts;
    const ProsodyServer& prosody() const { return prosody_; }
    int answered() const { return answered_; }
    int unanswered() const { return unanswered_; }
    // The answered requests' round trips in ms, since the last clear.
    const std::vector<double>& roundTrips() const { return roundTrips_; }
    void clearRoundTrips() { roundTrips_.clear(); }
    const std::string& serverJid() const { return serverJid_; }
    // The station's account with another resource, for more clients.
    XmppAccount account(const std::string& resource) const {
        return ProsodyAccount(prosody_, kUser, kPassword, resource);
    }

  private:
    static constexpr const char* kUser = "tarvel";
    static constexpr const char* kPassword = "bench-pass";

    void ask() {
        waiting_ = true;
        const auto sent = SteadyClock::now();
        client_.Request(serverJid_, "at+state?",
                        [this, sent](XMPP::RequestResult r, const std::string& b) {
                            waiting_ = false;
                            if (r == XMPP::RequestResult::Answered &&
                                remote::CheckClientPacket(b).has_value()) {
                                ++answered_;
                                roundTrips_.push_back(MsSince(sent));
                            } else {
                                ++unanswered_;
                            }
                        });
    }

    ProsodyServer prosody_{ProsodyServer::Setup::DirectTls};
    QTemporaryDir work_;
    QProcess copy_;
    std::string journal_;
    std::string serverJid_;
    SystemClock clock_;
    XmppSession client_{clock_};
    QTimer pacer_;
    bool waiting_ = false;
    int answered_ = 0;
    int unanswered_ = 0;
    std::vector<double> roundTrips_;
};

}  // namespace bench
