// chartpath_bench: one chart from the window's start to the image shown,
// through a private Prosody on loopback, the real program as the serving
// copy (beside the station simulator) with 30 days of one-minute samples
// for five kinds in its history, and tools/chart-service as a process.
// Beside it, its parts measured alone in the same run, each right after
// the whole of the same chart so both meet the machine alike: the request round
// trip through the same Prosody to a peer process that answers at once
// with the answers the history gave (the same sizes, no query), the history
// query on a copy of the same file with its settings read from the same INI
// file as the server copy does, the drawing and JPEG coding of the chart,
// the download of the very response chart-service served (header and
// image) from a peer process on loopback, and the loading of the saved
// image into a picture. The peers are this binary in a peer mode, so each
// hop of a part crosses processes as the whole's hops do.
// Prints median and 99th percentile of each, the ratio of the whole's median to the sum of the
// parts' medians (goal: at most 1.3) and the history query's median (goal: under 5 ms). Exits 1
// when a goal is missed, 2 when something did not start.
//
//   chartpath_bench [--rounds N]   (default 100)
//   chartpath_bench --echo-peer PORT FILE | --ready-peer FILE   (the peers)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChartAddress.h"
#include "ChartDrawing.h"
#include "ChartRequest.h"
#include "Clock.h"
#include "HistoryFill.h"
#include "HistorySettingsWatch.h"
#include "HttpDownload.h"
#include "PasswordStore.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "SessionLogSource.h"
#include "StationHistory.h"
#include "Unit4.h"
#include "XmppSession.h"

namespace {

constexpr int kDays = 30;
constexpr int kWarmUp = 5;
constexpr double kRatioGoal = 1.3;
constexpr double kQueryGoalMs = 5.0;
const char* const kKinds[] = {"temp", "humi", "press", "tin", "hin"};
const char* const kLogs[] = {"log1h", "log12h"};
const char* kUser = "tarvel";
const char* kPassword = "bench-pass";

using bench::Figures;
using bench::MsSince;
using bench::Spin;
using bench::SteadyClock;
using bench::Summary;

// Round i charts this kind over this period; every part runs the same mix.
const char* KindOf(int i) {
    return kKinds[i % 5];
}
const char* LogOf(int i) {
    return kLogs[(i / 5) % 2];
}

// 30 days of samples of the five kinds; the first record() makes the file
// and its tables.
bool FillHistory(const QString& dir, std::int64_t now) {
    {
        StationHistory history(dir, [] { return HistorySettings{}; });
        std::vector<Sample> first;
        for (const char* kind : kKinds) first.push_back({kind, 20.0f});
        if (!history.record(now - std::int64_t{kDays} * 86400, first)) return false;
    }
    return bench::FillSamples(QDir(dir).filePath(kHistoryFile), now, kDays,
                              {std::begin(kKinds), std::end(kKinds)}, [](int k, std::int64_t t) {
                                  return 20.0 + 10.0 * k +
                                         5.0 * std::sin(static_cast<double>(t) / 7200.0);
                              });
}

// A process started and the first line of its standard output matching
// `pattern` (its first capture), or nothing.
std::optional<QString> FirstLine(QProcess& process, const QRegularExpression& pattern) {
    QString out;
    std::optional<QString> found;
    Spin([&] {
        out += QString::fromLocal8Bit(process.readAllStandardOutput());
        const QRegularExpressionMatch m = pattern.match(out);
        if (m.hasMatch()) found = m.captured(1);
        return found || process.state() == QProcess::NotRunning;
    });
    return found;
}

XmppAccount Account(const ProsodyServer& server, const std::string& resource) {
    return ProsodyAccount(server, kUser, kPassword, resource);
}

// The chart window's view of a main window that does not poll.
class BenchHost : public chart::ChartHost {
  public:
    std::string remoteJid() const override { return jid; }
    void stopPolling() override {}
    void startPolling() override {}
    std::string jid;
};

// The session's log source, noting when each answer reaches the window.
class NotingLogSource : public chart::LogSource {
  public:
    explicit NotingLogSource(chart::LogSource& inner) : inner_(inner) {}
    void requestLog(const std::string& to, const std::string& body,
                    std::function<void(std::optional<std::string>)> done) override {
        inner_.requestLog(to, body, [this, done](std::optional<std::string> reply) {
            answered = SteadyClock::now();
            done(std::move(reply));
        });
    }
    void cancel() override { inner_.cancel(); }
    SteadyClock::time_point answered;

  private:
    chart::LogSource& inner_;
};

// The parts' peers run as processes of their own, as the serving copy and
// chart-service do: the bench's own binary started again in a peer mode.

// --echo-peer PORT FILE: signs in to Prosody on PORT and answers the n-th
// chat message with the n-th line of FILE (Base64 of an answer), at once.
// Prints "signed in as JID" once signed in.
int EchoPeer(int port, const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return 2;
    std::vector<std::string> answers;
    for (const QByteArray& line : in.readAll().split('\n'))
        if (!line.isEmpty()) answers.push_back(QByteArray::fromBase64(line).toStdString());
    if (answers.empty()) return 2;
    SystemClock clock;
    XmppSession echo(clock);
    std::size_t next = 0;
    QObject::connect(&echo, &XmppSession::signedIn, [&] {
        std::printf("signed in as %s\n", echo.OwnJid().c_str());
        std::fflush(stdout);
    });
    QObject::connect(&echo, &XmppSession::chatMessage, [&](const QString& from, const QString&) {
        echo.Engine().SendMessageStanza(from.toStdString(), "", answers[next++ % answers.size()],
                                        "chat");
    });
    XmppAccount a;
    a.server = "localhost";
    a.port = static_cast<quint16>(port);
    a.user = kUser;
    a.password = kPassword;
    a.resource = "Serwer/echo/1";
    a.tls = false;
    a.allowPlainPassword = true;
    echo.ConnectToServer(a);
    return QCoreApplication::exec();
}

// --ready-peer FILE: answers every HTTP request on loopback with FILE's
// bytes and closes, drawing nothing. Prints "listening on port N".
int ReadyPeer(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return 2;
    const QByteArray response = in.readAll();
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            auto seen = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&response, socket, seen] {
                *seen += socket->readAll();
                if (!seen->contains("\r\n\r\n")) return;
                socket->write(response);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    if (!server.listen(QHostAddress::LocalHost, 0)) return 2;
    std::printf("listening on port %d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Starts this binary again in a peer mode and returns the first capture of
// the first line of its output matching `pattern`, or nothing.
std::optional<QString> StartPeer(QProcess& peer, const QStringList& args,
                                 const QRegularExpression& pattern) {
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationFilePath(), args);
    return FirstLine(peer, pattern);
}

void StopPeer(QProcess& peer) {
    peer.terminate();
    Spin([&] { return peer.state() == QProcess::NotRunning; }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--echo-peer") {
        QCoreApplication app(argc, argv);
        return EchoPeer(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3 && std::string(argv[1]) == "--ready-peer") {
        QCoreApplication app(argc, argv);
        return ReadyPeer(QString::fromLocal8Bit(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 100;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(10, std::atoi(argv[i + 1]));

    QTemporaryDir work;
    const QString serverDir = work.filePath(QStringLiteral("server"));
    const QString clientDir = work.filePath(QStringLiteral("client"));
    const QString queryDir = work.filePath(QStringLiteral("query"));
    for (const QString& d : {serverDir, clientDir, queryDir}) QDir().mkpath(d);
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());

    // The plain set-up, so the figures are those of the exchange itself.
    ProsodyServer prosody(ProsodyServer::Setup::PlainLegacy);
    std::string error;
    if (!prosody.Register(kUser, kPassword, error) || !prosody.Start(error)) {
        std::fprintf(stderr, "prosody did not start: %s\n", error.c_str());
        return 2;
    }
    QProcess sim;
    sim.start(QStringLiteral(STATION_SIM), {});
    const std::optional<QString> pty =
        FirstLine(sim, QRegularExpression(QStringLiteral("^(\\S+)\n")));
    QProcess service;
    service.start(QStringLiteral(CHART_SERVICE), {"--listen", "127.0.0.1", "--port", "0"});
    const std::optional<QString> servicePort =
        FirstLine(service, QRegularExpression(QStringLiteral("listening on \\S+ port (\\d+)")));
    if (!pty || !servicePort) {
        std::fprintf(stderr, "station-sim or chart-service did not start\n");
        return 2;
    }

    // The serving copy's working directory: account, data maps of the five
    // kinds, the simulator's port and the history.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const secret::SecretResult sealed = secret::PasswordStore().protect(kPassword);
    if (!sealed.ok() || !FillHistory(serverDir, now)) {
        std::fprintf(stderr, "cannot set up the server copy: %s\n", sealed.message.c_str());
        return 2;
    }
    QFile::copy(QDir(serverDir).filePath(kHistoryFile), QDir(queryDir).filePath(kHistoryFile));
    std::ofstream(QDir(serverDir).filePath("Konfiguracja.ini").toStdString())
        << "[Account]\nServer=localhost\nTLS=0\nAllowPlainPassword=1\nPort=" << prosody.port()
        << "\nUser=" << kUser << "\nPassword=" << sealed.value << "\n[Web]\nEnabled=0\n";
    QFile::copy(QDir(serverDir).filePath("Konfiguracja.ini"),
                QDir(queryDir).filePath("Konfiguracja.ini"));
    std::ofstream(QDir(serverDir).filePath("configport.ini").toStdString())
        << "[Serial]\nPort=" << pty->toStdString() << "\n";
    QDir(serverDir).mkpath(QStringLiteral("maps"));
    std::ofstream(QDir(serverDir).filePath("maps/1_Pogoda.txt").toStdString())
        << "Pogoda\n0;temp;T;;;C;10;-400\n2;humi;H;;;%;10;0\n4;press;P;;;hPa;1;0\n"
           "6;tin;T;;;C;10;-400\n8;hin;H;;;%;10;0\n";
    QProcess serverCopy;
    serverCopy.setWorkingDirectory(serverDir);
    serverCopy.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    serverCopy.start(QStringLiteral(WIATROWNIK_BINARY),
                     {"--headless", "--connect", "serial", "--serve"});

    // The client's side: its session, the chart window and its address.
    SystemClock clock;
    XmppSession client(clock);
    BenchHost host;
    QObject::connect(
        &client, &XmppSession::presence,
        [&](const QString& from, const QString& type, const QString&, const QString&) {
            if (type.isEmpty() && host.jid.empty() && from.contains(QStringLiteral("/Serwer/")))
                host.jid = from.toStdString();
        });
    client.ConnectToServer(Account(prosody, "Klient/bench/1"));
    if (!Spin([&] { return !host.jid.empty(); })) {
        std::fprintf(stderr, "no server copy signed in\n%s",
                     serverCopy.readAllStandardError().data());
        return 2;
    }
    QDir::setCurrent(clientDir);
    const std::string base =
        "http://127.0.0.1:" + servicePort->toStdString() + "/chart/remote-temp/";
    std::ofstream("Konfiguracja.ini") << "[Chart]\nurl=" << base << "\n";
    SessionLogSource session(client);
    NotingLogSource logs(session);
    chart::ChartJob job(host);
    job.setLogSource(&logs);
    TFmChart chart(job);

    // The history's answers and the chart addresses they give, once, so the
    // echo peer can answer with them and the drawing has its requests.
    const std::string ini = QDir(queryDir).filePath("Konfiguracja.ini").toStdString();
    // Its settings as the program keeps them: read once, watched.
    HistorySettingsWatch historySettings(ini);
    StationHistory history(queryDir, [&historySettings] { return historySettings.current(); });
    std::vector<std::string> addresses, answers;
    for (int i = 0; i < rounds + kWarmUp; ++i) {
        answers.push_back(history.answer(LogOf(i), KindOf(i), now));
        addresses.push_back(
            chart::ChartAddress(base, chart::LogPairs(chart::LogLines(answers.back())), KindOf(i)));
    }

    // The echo peer: the same commands through the same Prosody, each
    // answered at once with the history's answer to it, so the reply is as
    // long as the real one.
    const QString answersFile = work.filePath(QStringLiteral("answers.b64"));
    {
        QFile out(answersFile);
        if (!out.open(QIODevice::WriteOnly)) return 2;
        for (const std::string& answer : answers)
            out.write(QByteArray::fromStdString(answer).toBase64() + '\n');
    }
    QProcess echo;
    const std::optional<QString> echoJid =
        StartPeer(echo, {"--echo-peer", QString::number(prosody.port()), answersFile},
                  QRegularExpression(QStringLiteral("signed in as (\\S+)\n")));
    if (!echoJid) {
        std::fprintf(stderr, "the echo peer did not sign in\n");
        return 2;
    }

    // The ready peer: the very response chart-service serves for the middle
    // chart, taken from it once and then served ready, nothing drawn.
    QProcess ready;
    std::string readyAddress;
    {
        const std::optional<chart::HttpTarget> target =
            chart::ParseHttpAddress(addresses[addresses.size() / 2]);
        QTcpSocket fetch;
        QByteArray served;
        QObject::connect(&fetch, &QTcpSocket::connected, [&] {
            fetch.write(QByteArray::fromStdString(chart::HttpRequest(*target)));
        });
        QObject::connect(&fetch, &QTcpSocket::readyRead, [&] { served += fetch.readAll(); });
        QObject::connect(&fetch, &QTcpSocket::disconnected, [&] { served += fetch.readAll(); });
        fetch.connectToHost(QString::fromStdString(target->host), target->port);
        if (!Spin([&] { return fetch.state() == QAbstractSocket::UnconnectedState; }) ||
            !served.startsWith("HTTP/1.0 200")) {
            std::fprintf(stderr, "chart-service did not serve the middle chart\n");
            return 2;
        }
        std::printf("  chart-service's response %lld bytes\n",
                    static_cast<long long>(served.size()));
        const QString file = work.filePath(QStringLiteral("served.http"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(served) != served.size()) return 2;
        out.close();
        const std::optional<QString> peerPort =
            StartPeer(ready, {"--ready-peer", file},
                      QRegularExpression(QStringLiteral("listening on port (\\d+)")));
        if (!peerPort) {
            std::fprintf(stderr, "the ready peer did not start\n");
            return 2;
        }
        readyAddress = "http://127.0.0.1:" + peerPort->toStdString() +
                       chart::ParseHttpAddress(addresses[0])->path;
    }

    // Round by round: the whole, the window's start to the image shown, and
    // right after it each part alone for the same chart, so that the whole
    // and its parts meet the same state of the machine. The first rounds
    // warm up the caches on every side.
    std::vector<double> whole, untilLog, afterLog, showing, trip, query, draw, download, load;
    chart::HttpDownload http;
    for (int r = 0; r < rounds + kWarmUp; ++r) {
        const bool counted = r >= kWarmUp;
        chart.LogName = LogOf(r);
        chart.ValueKind = KindOf(r);
        auto t0 = SteadyClock::now();
        chart.show();
        const double shown = MsSince(t0);
        const bool ended = Spin([&] {
            return chart.ImgChart->isVisible() ||
                   (chart.LbInfo->isVisible() && chart.LbInfo->text() != "Pobieranie wykresu...");
        });
        const double ms = MsSince(t0);
        if (!ended || !chart.ImgChart->isVisible()) {
            std::fprintf(stderr, "chart %d: %s\n", r, qPrintable(chart.LbInfo->text()));
            return 2;
        }
        chart.reject();
        if (counted) {
            showing.push_back(shown);
            whole.push_back(ms);
            untilLog.push_back(
                std::chrono::duration<double, std::milli>(logs.answered - t0).count());
            afterLog.push_back(ms - untilLog.back());
        }

        // The request round trip to the echo peer.
        std::optional<std::string> reply;
        t0 = SteadyClock::now();
        client.Request(echoJid->toStdString(), chart::ChartCommand(LogOf(r), KindOf(r)),
                       [&](XMPP::RequestResult result, const std::string& body) {
                           reply = result == XMPP::RequestResult::Answered ? body : "";
                       });
        if (!Spin([&] { return reply.has_value(); }) || *reply != answers[r]) {
            std::fprintf(stderr, "round trip %d failed\n", r);
            return 2;
        }
        if (counted) trip.push_back(MsSince(t0));

        // The history query, with its settings read from the INI file.
        t0 = SteadyClock::now();
        const std::string answer = history.answer(LogOf(r), KindOf(r), now);
        if (counted) query.push_back(MsSince(t0));
        if (answer.empty()) return 2;

        // The drawing and JPEG coding.
        const chartservice::ParsedRequest request =
            chartservice::ParseChartPath(chart::ParseHttpAddress(addresses[r])->path);
        if (!request.chart) return 2;
        t0 = SteadyClock::now();
        const QByteArray image = chartservice::ChartJpeg(*request.chart);
        if (counted) draw.push_back(MsSince(t0));
        if (image.isEmpty()) return 2;

        // The download from the ready peer, saved as the window saves it.
        std::optional<chart::DownloadResult> result;
        t0 = SteadyClock::now();
        http.DownloadFile(readyAddress, chart::kChartFile,
                          [&](chart::DownloadResult d) { result = d; });
        if (!Spin([&] { return result.has_value(); }) || *result != chart::DownloadResult::Saved) {
            std::fprintf(stderr, "download %d failed\n", r);
            return 2;
        }
        if (counted) download.push_back(MsSince(t0));

        // The downloaded bytes decoded into a picture, from memory as the
        // window does.
        QFile saved(QString::fromLatin1(chart::kChartFile));
        if (!saved.open(QIODevice::ReadOnly)) return 2;
        const QByteArray bytes = saved.readAll();
        t0 = SteadyClock::now();
        QImage decoded;
        const bool ok = decoded.loadFromData(bytes, "JPEG");
        const QPixmap pixmap = QPixmap::fromImage(decoded);
        if (counted) load.push_back(MsSince(t0));
        if (!ok || pixmap.isNull()) return 2;
    }
    StopPeer(echo);
    StopPeer(ready);
    for (QProcess* p : {&serverCopy, &service, &sim}) {
        p->terminate();
        Spin([&] { return p->state() == QProcess::NotRunning; }, 10000);
    }

    const Figures w = Summary(whole), t = Summary(trip), q = Summary(query), d = Summary(draw),
                  l = Summary(download), g = Summary(load);
    std::printf(
        "chart path, %d charts (1 h and 12 h of five kinds), %d days of history, all on "
        "loopback\n",
        rounds, kDays);
    const auto line = [](const char* what, const Figures& f) {
        std::printf("  %-26s median %8.3f ms  p99 %8.3f ms\n", what, f.median, f.p99);
    };
    line("whole (start to image)", w);
    line("  of it: until the log", Summary(untilLog));
    line("  of it: showing the window", Summary(showing));
    line("  of it: after the log", Summary(afterLog));
    line("request round trip", t);
    line("history query", q);
    line("chart drawing", d);
    line("download", l);
    line("image loading", g);
    const double sum = t.median + q.median + d.median + l.median + g.median;
    const double ratio = w.median / sum;
    std::printf("  ratio whole / sum of parts %.3f (medians; goal <= %.1f): %s\n", ratio,
                kRatioGoal, ratio <= kRatioGoal ? "met" : "MISSED");
    std::printf("  history query median %.3f ms (goal < %.0f ms): %s\n", q.median, kQueryGoalMs,
                q.median < kQueryGoalMs ? "met" : "MISSED");
    return ratio <= kRatioGoal && q.median < kQueryGoalMs ? 0 : 1;
}
