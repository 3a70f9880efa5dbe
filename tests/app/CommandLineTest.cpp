// The real programs as processes with no display in their environment: the
// options that need no window, the hint when a window cannot open, and a
// headless copy that logs, never hangs on a box and stops cleanly on SIGTERM
// and SIGHUP, one beside the station simulator that opens an unplugged port
// again, and the station program that --headless runs, with and without an
// XMPP account.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "StationSim.h"

namespace {

constexpr int kBoundMs = 30000;  // generous: sanitizer builds start slowly

QProcessEnvironment NoDisplayEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    std::string out;
    std::string err;
};

RunResult RunProgram(const QStringList& args, const QString& workDir,
                     const QString& binary = QStringLiteral(WIATROWNIK_BINARY)) {
    QProcess p;
    p.setProcessEnvironment(NoDisplayEnvironment());
    p.setWorkingDirectory(workDir);
    p.start(binary, args);
    RunResult r;
    r.finished = p.waitForFinished(kBoundMs);
    if (!r.finished) p.kill(), p.waitForFinished(kBoundMs);
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The run `name` ended with `exitCode`, `inOut` on standard output and
// `inErr` on standard error ("" for nothing at all there).
void ExpectOutcome(const RunResult& r, const std::string& name, int exitCode,
                   const std::string& inOut, const std::string& inErr) {
    EXPECT_EQ(r.exitCode, exitCode) << name;
    if (inOut.empty())
        EXPECT_EQ(r.out, "") << name;
    else
        EXPECT_TRUE(Has(r.out, inOut)) << name << ": " << r.out;
    if (inErr.empty())
        EXPECT_EQ(r.err, "") << name;
    else
        EXPECT_TRUE(Has(r.err, inErr)) << name << ": " << r.err;
}

}  // namespace

TEST(CommandLine, OptionsThatNeedNoDisplay) {
    struct Case {
        QStringList args;
        int exitCode;
        std::string inOut;  // expected on standard output ("" for nothing at all)
        std::string inErr;  // expected on standard error ("" for nothing at all)
    };
    const Case cases[] = {
        {{"--help"}, 0, "--headless", ""},
        {{"--help"}, 0, "Użycie: wiatrownik [opcje]", ""},
        {{"--help"}, 0, "Pokazuje tę listę opcji", ""},
        {{"-h"}, 0, "--log-file <plik>", ""},
        {{"--version"}, 0, "Wiatrownik ver. 1.1 (revision ", ""},
        {{"--bogus"}, 2, "", "nieznana opcja 'bogus'"},
        {{"--connect", "telepathy"}, 2, "", "nieznany sposób 'telepathy'"},
        {{"--connect"}, 2, "", "brak wartości po '--connect'"},
        {{"stray"}, 2, "", "nieoczekiwany argument 'stray'"},
        {{"--screenshot-delay", "soon", "--headless"}, 2, "", "--screenshot-delay"},
        // no --headless and nothing to show a window on
        {{}, 2, "", "uruchom z --headless"},
        {{"--connect", "serial"}, 2, "", "brak ekranu"},
        {{"--connect", "xmpp", "--remote", "auto"}, 2, "", "brak ekranu"},
        {{"--help"}, 0, "--set-password", ""},
        {{"--help"}, 0, "--set-mqtt-password", ""},
        {{"--help"}, 0, "--set-upload-key <sieć>", ""},
        {{"--set-upload-key", "Foo"}, 2, "", "--set-upload-key: nieznana sieć 'Foo'"},
        {{"--set-upload-key"}, 2, "", "brak wartości po '--set-upload-key'"},
        {{"--help"}, 0, "--remote <jid>", ""},
        {{"--help"}, 0, "--serve", ""},
        {{"--remote", "serwer"}, 2, "", "--remote: to nie pełny JID"},
        {{"--remote", "a@b"}, 2, "", "--remote: to nie pełny JID"},
        {{"--remote"}, 2, "", "brak wartości po '--remote'"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        const RunResult r = RunProgram(c.args, dir.path());
        ASSERT_TRUE(r.finished) << name;
        ExpectOutcome(r, name, c.exitCode, c.inOut, c.inErr);
        // Qt's own abort message must never be what the user sees.
        EXPECT_FALSE(Has(r.err, "could not connect to display")) << name;
    }
    // The version is one line, the revision known or "unknown", never empty.
    const RunResult v = RunProgram({"--version"}, dir.path());
    EXPECT_EQ(v.out.find('\n'), v.out.size() - 1);
    EXPECT_FALSE(Has(v.out, "(revision )"));
}

TEST(CommandLine, SetPasswordStoresTheProtectedFormWithoutADisplay) {
    // The XMPP account's, the MQTT broker's and a weather network's, each in
    // its own section, by either program.
    struct Case {
        const char* binary;
        QStringList args;
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {WIATROWNIK_BINARY, {"--set-password"}, "[Account]", "Password"},
        {WIATROWNIK_BINARY, {"--set-mqtt-password"}, "[Mqtt]", "Password"},
        {STATION_BINARY, {"--set-password"}, "[Account]", "Password"},
        {WIATROWNIK_BINARY, {"--set-upload-key", "WU"}, "[Upload.WU]", "Key"},
        {STATION_BINARY, {"--set-upload-key", "windy"}, "[Upload.Windy]", "Key"},
        {STATION_BINARY, {"--set-upload-key", "CWOP"}, "[Upload.CWOP]", "Key"},
    };
    for (const auto& [binary, args, section, key] : cases) {
        const std::string option = args.join(' ').toStdString();
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = NoDisplayEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QString::fromLatin1(binary), args);
        ASSERT_TRUE(p.waitForStarted(kBoundMs));
        p.write("sekret-42\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(kBoundMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const std::string out = p.readAllStandardOutput().toStdString();
        EXPECT_FALSE(Has(out, "sekret-42")) << out;
        QFile ini(dir.filePath(QStringLiteral("Konfiguracja.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const std::string text = ini.readAll().toStdString();
        EXPECT_TRUE(Has(text, std::string(section) + "\n" + key + "=enc1:")) << option << text;
        EXPECT_FALSE(Has(text, "sekret-42")) << text;
    }
}

TEST(CommandLine, ExportPageWritesTheStaticPageWithoutADisplayOrStation) {
    // Either program; no station, no network, and the password stays home.
    for (const char* binary : {WIATROWNIK_BINARY, STATION_BINARY}) {
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("Konfiguracja.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Account]\nUser=meteo\nDomain=example.org\nPassword=enc1:c2VrcmV0\n"
            "[Publish]\nEnabled=1\nService=pubsub.example.org\nNode=wiatrownik/ogrod\n"
            "WebSocket=wss://example.org:5281/xmpp-websocket\n"
            "VisitorDomain=anon.example.org\n");
        ini.close();
        const QString out = dir.filePath(QStringLiteral("strona"));
        const RunResult r = RunProgram({QStringLiteral("--export-page"), out}, dir.path(),
                                       QString::fromLatin1(binary));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << binary << r.err;
        for (const char* name : {"index.html", "page.css", "page.js", "strophe.js"})
            EXPECT_GT(QFileInfo(QDir(out).filePath(QLatin1String(name))).size(), 0) << name;
        QFile config(QDir(out).filePath(QStringLiteral("config.js")));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << binary;
        const std::string text = config.readAll().toStdString();
        EXPECT_TRUE(Has(text, "\"wss://example.org:5281/xmpp-websocket\"")) << text;
        EXPECT_TRUE(Has(text, "[\"wiatrownik/ogrod\"]")) << text;
        EXPECT_TRUE(Has(text, "\"anon.example.org\"")) << text;
        EXPECT_FALSE(Has(text, "enc1")) << text;
        EXPECT_FALSE(Has(text, "c2VrcmV0")) << text;
    }
}

TEST(CommandLine, LogFileThatCannotBeOpenedStopsTheStart) {
    QTemporaryDir dir;
    const RunResult r =
        RunProgram({"--headless", "--log-file", dir.filePath("no/such/dir/j.log")}, dir.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "--log-file")) << r.err;
}

// A service manager's SIGTERM and a closed terminal's SIGHUP stop the
// program alike: settings stored, "stopped" in the journal.
class CommandLineStop : public testing::TestWithParam<int> {};

TEST_P(CommandLineStop, HeadlessWithoutDataMapsLogsAndStopsCleanly) {
    const int signal = GetParam();
    QTemporaryDir dir;
    const QString log = dir.filePath("journal.log");
    {
        QFile f(dir.filePath("journal.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept from before\n");
    }
    QProcess p;
    p.setProcessEnvironment(NoDisplayEnvironment());
    p.setWorkingDirectory(dir.path());
    p.setReadChannel(QProcess::StandardError);  // what waitForReadyRead waits for
    p.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--log-file", log});
    ASSERT_TRUE(p.waitForStarted(kBoundMs));

    // The missing "maps/" is a box on a desktop; headless it is a journal
    // line and the program goes on running.
    std::string err;
    QDeadlineTimer deadline(kBoundMs);
    while (!Has(err, "Brak katalogu") && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        err += p.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(Has(err, "warning: \"Błąd ładowania map danych\": \"Brak katalogu \"maps/\"\""))
        << err;
    ASSERT_EQ(p.state(), QProcess::Running) << err;

    ASSERT_FALSE(QFile::exists(dir.filePath("configport.ini")));
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), signal), 0);
    ASSERT_TRUE(p.waitForFinished(kBoundMs)) << "still running after signal " << signal;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // The port's settings are stored on every exit.
    EXPECT_TRUE(QFile::exists(dir.filePath("configport.ini")));

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string journal = f.readAll().toStdString();
    EXPECT_EQ(journal.rfind("kept from before\n", 0), 0u) << journal;
    EXPECT_TRUE(Has(journal, "Wiatrownik ver. 1.1 (revision ")) << journal;
    EXPECT_TRUE(Has(journal, "options: --headless --log-file ")) << journal;
    EXPECT_TRUE(Has(journal, "Brak katalogu")) << journal;
    EXPECT_TRUE(Has(journal, "stopped")) << journal;
    // Every journal line carries its stamp.
    std::size_t pos = journal.find('\n') + 1;
    while (pos < journal.size()) {
        const std::string line = journal.substr(pos, journal.find('\n', pos) - pos);
        EXPECT_TRUE(line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[13] == ':')
            << line;
        pos += line.size() + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CommandLineStop, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGHUP ? "Hangup" : "Terminate");
                         });

namespace {

// Reads a running program's standard error as it comes.
class ErrReader {
  public:
    explicit ErrReader(QProcess& p) : p_(p) {}
    // Waits until the text read so far holds `part` `count` times.
    bool waitFor(const std::string& part, std::size_t count = 1) {
        QDeadlineTimer deadline(kBoundMs);
        while (Count(part) < count && !deadline.hasExpired() && p_.state() == QProcess::Running) {
            p_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            text += p_.readAllStandardError().toStdString();
        }
        return Count(part) >= count;
    }
    std::size_t Count(const std::string& part) const {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    std::string text;

  private:
    QProcess& p_;
};

}  // namespace

TEST(CommandLine, HeadlessSerialCopyOpensAnUnpluggedPortAgain) {
    QTemporaryDir dir;
    const std::string link = dir.filePath("station").toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir("maps"));
    {
        QFile map(dir.filePath("maps/1_Pogoda.txt"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("Pogoda\n0;temp;Temperatura;;;C;10;-400\n");
        QFile port(dir.filePath("configport.ini"));
        ASSERT_TRUE(port.open(QIODevice::WriteOnly));
        port.write(("[Serial]\nPort=" + link + "\nBaudRate=9600\n").c_str());
        QFile config(dir.filePath("Konfiguracja.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Main]\nReconnectSeconds=1\n[Web]\nEnabled=0\n");
    }
    const QStringList simOptions{QStringLiteral("--link"), QString::fromStdString(link)};
    auto sim = std::make_unique<StationSim>(simOptions);
    ASSERT_FALSE(sim->path().empty());

    QProcess p;
    p.setProcessEnvironment(NoDisplayEnvironment());
    p.setWorkingDirectory(dir.path());
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--connect", "serial"});
    ASSERT_TRUE(p.waitForStarted(kBoundMs));
    ErrReader err(p);
    ASSERT_TRUE(err.waitFor("serial port " + link + " opened")) << err.text;
    ASSERT_TRUE(sim->waitFor("command ", kBoundMs)) << "no poll came";

    sim.reset();  // the adapter is pulled out
    ASSERT_TRUE(err.waitFor("serial port " + link + " failed")) << err.text;
    sim = std::make_unique<StationSim>(simOptions);
    ASSERT_FALSE(sim->path().empty());
    ASSERT_TRUE(err.waitFor("serial port " + link + " open again after ")) << err.text;
    ASSERT_TRUE(sim->waitFor("command ", kBoundMs)) << "polling did not resume";

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(kBoundMs));
    err.text += p.readAllStandardError().toStdString();
    EXPECT_EQ(err.Count(" failed"), 1u) << err.text;
    EXPECT_EQ(err.Count("open again after "), 1u) << err.text;
    EXPECT_EQ(err.Count("warning:"), 0u) << "a box was shown: " << err.text;
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(StationProgram, OptionsAndServingWithoutAnAccount) {
    const QString station = QStringLiteral(STATION_BINARY);
    const QString window = QStringLiteral(WIATROWNIK_BINARY);
    const std::string noAccount = "--serve: brak konta XMPP";
    struct Case {
        QString binary;
        QStringList args;
        std::string config;  // Konfiguracja.ini
        int exitCode;
        std::string inOut;  // expected on standard output ("" for nothing at all)
        std::string inErr;  // expected on standard error ("" for nothing at all)
    };
    const Case cases[] = {
        {station, {"--help"}, "", 0, "Użycie: wiatrownik-station [opcje]", ""},
        {station, {"--help"}, "", 0, "--serve-if-account", ""},
        {station, {"--version"}, "", 0, "Wiatrownik ver. 1.1 (revision ", ""},
        {station, {"--bogus"}, "", 2, "", "wiatrownik-station: nieznana opcja 'bogus'"},
        // --serve asks for an account at once, in one message, whichever
        // way the station program is started.
        {station, {"--serve"}, "", 2, "", noAccount},
        {station, {"--headless", "--connect", "serial", "--serve"}, "", 2, "", noAccount},
        {window, {"--headless", "--connect", "serial", "--serve"}, "", 2, "", noAccount},
        // a password in clear is no account: the program signs in only
        // with the protected form
        {station,
         {"--connect", "serial", "--serve"},
         "[Account]\nUser=a\nPassword=tajne\n",
         2,
         "",
         noAccount},
        // a watcher: a JID, no window, no serial role, an account
        {station, {"--watch", "tarvel"}, "", 2, "", "--watch: to nie JID"},
        {window, {"--watch", "tarvel@example.org"}, "", 2, "", "--watch: tylko z --headless"},
        {station,
         {"--watch", "tarvel@example.org", "--connect", "serial"},
         "",
         2,
         "",
         "--watch: nie łączy się z --connect"},
        {window,
         {"--headless", "--watch", "tarvel@example.org/Serwer/pc"},
         "",
         2,
         "",
         "--watch: brak konta XMPP"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        if (!c.config.empty()) {
            QFile config(dir.filePath("Konfiguracja.ini"));
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(c.config.c_str());
        }
        const std::string name =
            c.binary.section('/', -1).toStdString() + " " + c.args.join(' ').toStdString();
        const RunResult r = RunProgram(c.args, dir.path(), c.binary);
        ASSERT_TRUE(r.finished) << name;
        ExpectOutcome(r, name, c.exitCode, c.inOut, c.inErr);
        if (!c.inErr.empty()) {
            EXPECT_EQ(r.err.find(c.inErr), r.err.rfind(c.inErr)) << name << ": said twice";
        }
    }
}

namespace {

// The status line of a GET of / from 127.0.0.1:port ("" when none came).
std::string PageStatus(int port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(kBoundMs)) return {};
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    QDeadlineTimer deadline(kBoundMs);
    while (!reply.contains("\r\n") && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
        reply += socket.readAll();
    return reply.left(reply.indexOf("\r\n")).toStdString();
}

}  // namespace

// The station PC's copy without an XMPP account, started as the unit
// starts it and as `wiatrownik --headless`: the same station program in the
// same process, polling and serving its page, with XMPP off said once and
// no window-system library mapped.
class StationCopy : public testing::TestWithParam<const char*> {};

TEST_P(StationCopy, WithoutAnAccountServesThePageAndSaysOnceThatXmppIsOff) {
    const QString binary = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    const std::string link = dir.filePath("station").toStdString();
    const int webPort = testproc::FreeLoopbackPort();
    ASSERT_GT(webPort, 0);
    {
        QFile port(dir.filePath("configport.ini"));
        ASSERT_TRUE(port.open(QIODevice::WriteOnly));
        port.write(("[Serial]\nPort=" + link + "\nBaudRate=9600\n").c_str());
        QFile config(dir.filePath("Konfiguracja.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            ("[Account]\nServer=localhost\nUser=stacja\n[Web]\nEnabled=1\nListen=127.0.0.1:" +
             std::to_string(webPort) + "\n")
                .c_str());
    }
    StationSim sim({QStringLiteral("--link"), QString::fromStdString(link)});
    ASSERT_FALSE(sim.path().empty());

    QProcess p;
    p.setProcessEnvironment(NoDisplayEnvironment());
    p.setWorkingDirectory(dir.path());
    p.setReadChannel(QProcess::StandardError);
    p.start(binary, {"--headless", "--connect", "serial", "--serve-if-account"});
    ASSERT_TRUE(p.waitForStarted(kBoundMs));
    const qint64 pid = p.processId();
    ErrReader err(p);
    ASSERT_TRUE(err.waitFor("XMPP wyłączone")) << err.text;
    // Polling: the copy is well past its start, and the page is up.
    ASSERT_TRUE(sim.waitFor("command ", kBoundMs)) << "no poll came";
    ASSERT_TRUE(err.waitFor("web page at http://127.0.0.1:" + std::to_string(webPort))) << err.text;
    const std::string status = PageStatus(webPort);
    EXPECT_EQ(status.rfind("HTTP/1.0 200", 0), 0u) << status;

    // The process started is the station program's, not a child of it.
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)),
              QFileInfo(QStringLiteral(STATION_BINARY)).canonicalFilePath());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const std::string mapped = maps.readAll().toStdString();
    ASSERT_TRUE(Has(mapped, "libQt6Core")) << "the maps were read";
    for (const char* library : {"platforms/libq", "libQt6Gui", "libQt6Widgets", "libxcb", "libX11"})
        EXPECT_FALSE(Has(mapped, library)) << library;

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(kBoundMs));
    err.text += p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(err.Count("XMPP wyłączone"), 1u) << err.text;
    // ... and no XMPP step taken beside that line.
    std::string others = err.text;
    const std::size_t off = others.find("XMPP wyłączone");
    others.erase(off, others.find('\n', off) - off);
    EXPECT_FALSE(Has(others, "XMPP")) << err.text;
}

INSTANTIATE_TEST_SUITE_P(Programs, StationCopy, testing::Values(STATION_BINARY, WIATROWNIK_BINARY),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Station" : "Headless");
                         });
