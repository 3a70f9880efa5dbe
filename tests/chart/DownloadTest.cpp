// DownloadFile on loopback: against tools/chart-service and a scripted
// HTTP peer that answers as each case needs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <fstream>
#include <optional>

#include "ChartSupport.h"
#include "HttpDownload.h"
#include "TempWorkDir.h"

using chart::DownloadResult;
using chart::HttpDownload;
using charttest::ScriptedPeer;
using charttest::WaitUntil;

namespace {

const char* kFile = "tmp/chart.jpg";

// Runs one download to its end and gives its result.
std::optional<DownloadResult> Download(HttpDownload& d, const std::string& address,
                                       const std::string& file = kFile) {
    std::optional<DownloadResult> result;
    int calls = 0;
    d.DownloadFile(address, file, [&](DownloadResult r) {
        result = r;
        ++calls;
    });
    WaitUntil([&] { return calls > 0; }, 20000);
    EXPECT_LE(calls, 1);
    return result;
}

QByteArray FileBytes(const char* name = kFile) {
    QFile f(QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

std::string Local(quint16 port, const std::string& path = "/c.jpg") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Answers with `response` in pieces of `piece` bytes, then closes.
ScriptedPeer::Script Answer(QByteArray response, int piece = 0) {
    return [response, piece](QTcpSocket& s, const QByteArray&) {
        if (piece <= 0) {
            s.write(response);
        } else {
            for (qsizetype at = 0; at < response.size(); at += piece) {
                s.write(response.mid(at, piece));
                s.flush();
            }
        }
        s.disconnectFromHost();
    };
}

TEST(Download, ChartFromTheChartServiceLoadsAsAnImage) {
    TempWorkDir dir;
    charttest::ChartServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    HttpDownload d;
    EXPECT_EQ(Download(d, service.baseUrl() + "10:00,21.5|10:10,21.7|10:20,21.1/temp.jpg"),
              DownloadResult::Saved);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromLatin1(kFile), "JPEG"));
    EXPECT_EQ(image.size(), QSize(912, 306));
    EXPECT_FALSE(d.running());
}

TEST(Download, SendsTheRequestLineAndHostAndSavesTheBodyUnchanged) {
    TempWorkDir dir;
    // The body holds CR LF CR LF again, and the header's end is split
    // between reads; the whole body must come through byte for byte.
    static const char kStart[] = "\xff\xd8 first\r\n\r\nsecond\r\n\r\n\r\n";
    QByteArray body(kStart, sizeof kStart - 1);
    for (int i = 0; i < 256; ++i) body += static_cast<char>(i);
    const QByteArray response = "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\n" + body;
    for (const int piece : {0, 1, 3}) {
        ScriptedPeer peer(Answer(response, piece));
        ASSERT_TRUE(peer.listening());
        HttpDownload d;
        EXPECT_EQ(Download(d, Local(peer.port(), "/chart/a/1,2/temp.jpg")), DownloadResult::Saved);
        EXPECT_EQ(FileBytes(), body) << "pieces of " << piece;
        ASSERT_EQ(peer.requests().size(), 1u);
        EXPECT_EQ(peer.requests()[0], "GET /chart/a/1,2/temp.jpg HTTP/1.0\r\nHost: 127.0.0.1:" +
                                          QByteArray::number(peer.port()) + "\r\n\r\n");
    }
}

TEST(Download, StreamsALargeBodyAndOverwritesTheOldFile) {
    TempWorkDir dir;
    QByteArray body;
    for (int i = 0; i < 300000; ++i) body += static_cast<char>((i * 7) % 251);
    ScriptedPeer peer(Answer("HTTP/1.0 200 OK\r\n\r\n" + body));
    HttpDownload d;
    ASSERT_EQ(Download(d, Local(peer.port())), DownloadResult::Saved);
    EXPECT_EQ(FileBytes(), body);
    ScriptedPeer small(Answer("HTTP/1.0 200 OK\r\n\r\nshort"));
    ASSERT_EQ(Download(d, Local(small.port())), DownloadResult::Saved);
    EXPECT_EQ(FileBytes(), "short");
}

TEST(Download, AnErrorStatusSavesItsBodyAsIs) {
    TempWorkDir dir;
    ScriptedPeer peer(
        Answer("HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nNie ma.\n"));
    HttpDownload d;
    EXPECT_EQ(Download(d, Local(peer.port())), DownloadResult::Saved);
    EXPECT_EQ(FileBytes(), "Nie ma.\n");
    EXPECT_FALSE(QImage().load(QString::fromLatin1(kFile), "JPEG"));
}

TEST(Download, AResponseWithoutHeaderEndSavesAnEmptyFile) {
    TempWorkDir dir;
    ScriptedPeer peer(Answer("HTTP/1.0 200 OK\r\nContent-Type: x\r\n"));
    HttpDownload d;
    EXPECT_EQ(Download(d, Local(peer.port())), DownloadResult::Saved);
    EXPECT_EQ(FileBytes(), "");
}

TEST(Download, APeerThatNeverAnswersTimesOut) {
    TempWorkDir dir;
    ScriptedPeer peer([](QTcpSocket&, const QByteArray&) {});  // reads, says nothing
    HttpDownload d;
    d.setIdleTimeout(300);
    EXPECT_EQ(Download(d, Local(peer.port())), DownloadResult::Failed);
    EXPECT_EQ(peer.requests().size(), 1u);
    // Silence after a first part of the answer fails as well.
    ScriptedPeer stalls(
        [](QTcpSocket& s, const QByteArray&) { s.write("HTTP/1.0 200 OK\r\n\r\nab"); });
    EXPECT_EQ(Download(d, Local(stalls.port())), DownloadResult::Failed);
}

TEST(Download, FailsWithoutAConnection) {
    TempWorkDir dir;
    quint16 closedPort;
    {
        QTcpServer probe;  // a port that was free a moment ago, and closed now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    HttpDownload d;
    d.setConnectTimeout(5000);
    for (const std::string& address :
         {std::string("http://nonexistent.invalid/chart/x/1,2/temp.jpg"), Local(closedPort),
          std::string("http://127.0.0.1:99999/x"), std::string("http:///x"), std::string("")})
        EXPECT_EQ(Download(d, address), DownloadResult::Failed) << address;
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kFile)));
}

TEST(Download, AConnectionThatNeverStandsTimesOut) {
    // A listener that accepts nothing and has a full queue drops further
    // connection attempts, so the connect hangs until the time-out.
    TempWorkDir dir;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&addr), len);
        fillers.push_back(f);
    }
    HttpDownload d;
    d.setConnectTimeout(300);
    EXPECT_EQ(Download(d, Local(ntohs(addr.sin_port))), DownloadResult::Failed);
    for (const int f : fillers) ::close(f);
    ::close(listener);
}

TEST(Download, HostWithoutPathAndIpv6Literal) {
    TempWorkDir dir;
    ScriptedPeer peer(Answer("HTTP/1.0 200 OK\r\n\r\nroot"));
    HttpDownload d;
    EXPECT_EQ(Download(d, "127.0.0.1:" + std::to_string(peer.port())), DownloadResult::Saved);
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_TRUE(peer.requests()[0].startsWith("GET / HTTP/1.0\r\n"));

    ScriptedPeer six(Answer("HTTP/1.0 200 OK\r\n\r\nsix"), QHostAddress::LocalHostIPv6);
    if (!six.listening()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    EXPECT_EQ(Download(d, "http://[::1]:" + std::to_string(six.port()) + "/v6"),
              DownloadResult::Saved);
    EXPECT_EQ(FileBytes(), "six");
    ASSERT_EQ(six.requests().size(), 1u);
    EXPECT_TRUE(
        six.requests()[0].contains("\r\nHost: [::1]:" + QByteArray::number(six.port()) + "\r\n"));
}

TEST(Download, CreatesAMissingTmpForTheOwnerOnly) {
    TempWorkDir dir;
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("tmp")));
    ScriptedPeer peer(Answer("HTTP/1.0 200 OK\r\n\r\nbody"));
    HttpDownload d;
    EXPECT_EQ(Download(d, Local(peer.port())), DownloadResult::Saved);
    struct stat st {};
    ASSERT_EQ(::stat("tmp", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(FileBytes(), "body");
}

TEST(Download, AFileThatCannotBeCreatedIsToldAndNoOldChartRemains) {
    TempWorkDir dir;
    std::ofstream("tmp") << "a file where the directory should be";
    ScriptedPeer peer(Answer("HTTP/1.0 200 OK\r\n\r\nbody"));
    HttpDownload d;
    EXPECT_EQ(Download(d, Local(peer.port())), DownloadResult::NoFile);
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kFile)));
}

// The files in tmp/, hidden ones too.
QStringList TmpFiles() {
    return QDir(QStringLiteral("tmp")).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// tmp/chart.jpg is never seen half written: while the body comes it is the
// old chart, and a download that fails or is cancelled on the way leaves the
// old chart and no temporary file; one that ends well replaces it whole.
TEST(Download, TheChartFileAppearsWholeOrNotAtAll) {
    TempWorkDir dir;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("tmp")));
    std::ofstream(kFile) << "old chart";
    enum class End { Cut, Stall, Cancel, Whole };
    for (const End end : {End::Cut, End::Stall, End::Cancel, End::Whole}) {
        SCOPED_TRACE(static_cast<int>(end));
        bool sentPart = false;
        ScriptedPeer peer([&, end](QTcpSocket& s, const QByteArray&) {
            s.write("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
            s.flush();
            sentPart = true;
            if (end == End::Cut) s.disconnectFromHost();
            if (end == End::Whole) {
                s.write("-whole");
                s.disconnectFromHost();
            }
        });
        HttpDownload d;
        d.setIdleTimeout(300);
        std::optional<DownloadResult> result;
        d.DownloadFile(Local(peer.port()), kFile, [&](DownloadResult r) { result = r; });
        ASSERT_TRUE(WaitUntil([&] { return sentPart; }));
        if (end != End::Whole) {
            EXPECT_EQ(FileBytes(), "old chart");  // half of the body is on its way
        }
        if (end == End::Cancel) {
            ASSERT_TRUE(WaitUntil([&] { return d.body() == "half"; }));  // on its way
            d.cancel();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 20000));
        }
        EXPECT_EQ(TmpFiles(), QStringList{QStringLiteral("chart.jpg")});
        if (end == End::Whole) {
            EXPECT_EQ(result, DownloadResult::Saved);
            EXPECT_EQ(FileBytes(), "half-whole");
            EXPECT_EQ(d.body(), "half-whole");
        } else {
            if (end != End::Cancel) {
                EXPECT_EQ(result, DownloadResult::Failed);
            }
            EXPECT_EQ(FileBytes(), "old chart");
            EXPECT_TRUE(d.body().isEmpty());
        }
    }
}

TEST(Download, CancelStopsWithoutCallingBack) {
    TempWorkDir dir;
    bool answered = false;
    ScriptedPeer peer([&answered](QTcpSocket&, const QByteArray&) { answered = true; });
    HttpDownload d;
    int calls = 0;
    d.DownloadFile(Local(peer.port()), kFile, [&](DownloadResult) { ++calls; });
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    EXPECT_TRUE(d.running());
    d.cancel();
    EXPECT_FALSE(d.running());
    // Nothing comes later either: the peer closing now goes unheard.
    bool later = false;
    QTimer::singleShot(200, [&] { later = true; });
    WaitUntil([&] { return later; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
