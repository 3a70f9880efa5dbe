// remote_bench: the client's state round trip through a private Prosody on
// loopback (request out, the server copy's command service asks the station
// simulator on a pty, the Base64 packet back and checked), 500 requests,
// beside its two parts measured alone in the same run: the bare serial
// exchange against the simulator, and a bare chat echo between two
// sessions. Prints median and 99th percentile of each, and the ratio of the
// round trip's median to the sum of the parts' medians (goal: at most 1.2).
// Exits 1 when the goal is missed, 2 when something did not start.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ClientPacket.h"
#include "Clock.h"
#include "CommandService.h"
#include "FunctionStationAccess.h"
#include "PosixComPort.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "Senders.h"
#include "StationLink.h"
#include "Timers.h"
#include "XmppSession.h"

namespace {

constexpr int kRounds = 500;
constexpr int kBaud = 115200;  // the radio-less line as fast as it goes
constexpr double kGoal = 1.2;
const char* kUser = "tarvel";
const char* kPassword = "bench-pass";

using Clock = bench::SteadyClock;
using bench::Figures;
using bench::MsSince;
using bench::Spin;
using bench::Summary;

// Times `rounds` runs of one asynchronous step; false when one never ended
// or failed.
bool Measure(const char* name, std::vector<double>& out,
             const std::function<void(std::function<void(bool)>)>& step) {
    for (int i = 0; i < kRounds; ++i) {
        std::optional<bool> ok;
        const auto t0 = Clock::now();
        step([&](bool good) { ok = good; });
        if (!Spin([&] { return ok.has_value(); }) || !*ok) {
            std::fprintf(stderr, "%s: round %d failed\n", name, i);
            return false;
        }
        out.push_back(MsSince(t0));
    }
    return true;
}

XmppAccount Account(const ProsodyServer& server, const std::string& resource) {
    return ProsodyAccount(server, kUser, kPassword, resource);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // The plain set-up, so the figures are those of the exchange itself.
    ProsodyServer prosody(ProsodyServer::Setup::PlainLegacy);
    std::string error;
    if (!prosody.Register(kUser, kPassword, error) || !prosody.Start(error)) {
        std::fprintf(stderr, "prosody did not start: %s\n", error.c_str());
        return 2;
    }
    QProcess sim;
    sim.setProgram(QStringLiteral(STATION_SIM));
    sim.setArguments({QStringLiteral("--baud"), QString::number(kBaud)});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    const std::string pty = sim.readLine().trimmed().toStdString();
    if (pty.empty()) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }

    PosixComPort port;
    port.settings().port = pty;
    port.settings().baudRate = std::to_string(kBaud);
    port.open();
    QtTimers timers;
    station::StationLink link(port, timers);

    // The server copy's side: its session and command service over the link.
    SystemClock clock;
    XmppSession server(clock);
    FunctionStationAccess access(
        [&](remote::StationAccess::StateDone done) {
            link.exchange(
                "at+state?", station::ReplyEnd::Packet, [done](const station::ExchangeResult& r) {
                    station::ReplyBuffer payload{};
                    const int n = station::CheckStatePacket(r.bytes.data(), r.count, payload);
                    if (n <= 0) return done(std::nullopt);
                    done(std::string(reinterpret_cast<const char*>(payload.data()),
                                     static_cast<std::size_t>(n)));
                });
        },
        [](const std::string&, remote::StationAccess::RelayDone done) { done(std::nullopt); });
    remote::CommandService commands(
        access, nullptr,
        [&](const std::string& to, const std::string& type, const std::string& body) {
            server.Engine().SendMessageStanza(to, "", body, type);
        });
    QObject::connect(&server, &XmppSession::chatMessage,
                     [&](const QString& from, const QString& body) {
                         commands.Serve(from.toStdString(), "chat", body.toStdString());
                     });
    // The echo peer: every chat body straight back.
    XmppSession echo(clock);
    QObject::connect(
        &echo, &XmppSession::chatMessage, [&](const QString& from, const QString& body) {
            echo.Engine().SendMessageStanza(from.toStdString(), "", body.toStdString(), "chat");
        });
    XmppSession client(clock);
    server.ConnectToServer(Account(prosody, "Serwer/bench/tty/C000"));
    echo.ConnectToServer(Account(prosody, "Echo"));
    client.ConnectToServer(Account(prosody, "Klient/bench/1"));
    if (!Spin([&] { return server.SignedIn() && echo.SignedIn() && client.SignedIn(); })) {
        std::fprintf(stderr, "sign-in failed: %s\n", prosody.Log().c_str());
        return 2;
    }
    commands.SetSenders(remote::SenderCheck(std::string(kUser) + "@localhost", {}));
    const std::string serverJid = server.OwnJid();
    const std::string echoJid = echo.OwnJid();

    std::vector<double> serial, chat, roundTrip;
    const bool ran =
        Measure("serial exchange", serial,
                [&](std::function<void(bool)> done) {
                    link.exchange(
                        "at+state?", station::ReplyEnd::Packet,
                        [done](const station::ExchangeResult& r) {
                            station::ReplyBuffer payload{};
                            done(station::CheckStatePacket(r.bytes.data(), r.count, payload) > 0);
                        });
                }) &&
        Measure("chat echo", chat,
                [&](std::function<void(bool)> done) {
                    client.Request(
                        echoJid, "at+echo?",
                        [done](XMPP::RequestResult r, const std::string& body) {
                            done(r == XMPP::RequestResult::Answered && body == "at+echo?");
                        });
                }) &&
        Measure("round trip", roundTrip, [&](std::function<void(bool)> done) {
            client.Request(serverJid, "at+state?",
                           [done](XMPP::RequestResult r, const std::string& body) {
                               done(r == XMPP::RequestResult::Answered &&
                                    remote::CheckClientPacket(body).has_value());
                           });
        });
    sim.terminate();
    sim.waitForFinished(5000);
    if (!ran) return 2;

    const Figures s = Summary(serial), c = Summary(chat), r = Summary(roundTrip);
    std::printf("remote state round trip, %d requests each, %d baud, Prosody on loopback\n",
                kRounds, kBaud);
    std::printf("  serial exchange   median %7.2f ms  p99 %7.2f ms\n", s.median, s.p99);
    std::printf("  chat echo         median %7.2f ms  p99 %7.2f ms\n", c.median, c.p99);
    std::printf("  round trip        median %7.2f ms  p99 %7.2f ms\n", r.median, r.p99);
    const double ratio = r.median / (s.median + c.median);
    std::printf("  ratio             %.3f (round trip / (serial + echo), medians)\n", ratio);
    std::printf("  goal              <= %.1f: %s\n", kGoal, ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
