// The real program as a process with no display in its environment: the
// options that need no window, the hint when a window cannot open, and a
// headless copy that logs, never hangs on a box and stops cleanly on SIGTERM
// and SIGHUP, and one beside the station simulator that opens an unplugged port again.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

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

RunResult RunProgram(const QStringList& args, const QString& workDir) {
    QProcess p;
    p.setProcessEnvironment(NoDisplayEnvironment());
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(WIATROWNIK_BINARY), args);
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
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        if (c.inOut.empty())
            EXPECT_EQ(r.out, "") << name;
        else
            EXPECT_TRUE(Has(r.out, c.inOut)) << name << ": " << r.out;
        if (c.inErr.empty())
            EXPECT_EQ(r.err, "") << name;
        else
            EXPECT_TRUE(Has(r.err, c.inErr)) << name << ": " << r.err;
        // Qt's own abort message must never be what the user sees.
        EXPECT_FALSE(Has(r.err, "could not connect to display")) << name;
    }
    // The version is one line, the revision known or "unknown", never empty.
    const RunResult v = RunProgram({"--version"}, dir.path());
    EXPECT_EQ(v.out.find('\n'), v.out.size() - 1);
    EXPECT_FALSE(Has(v.out, "(revision )"));
}

TEST(CommandLine, SetPasswordStoresTheProtectedFormWithoutADisplay) {
    // The XMPP account's and the MQTT broker's, each in its own section.
    const std::pair<const char*, const char*> cases[] = {{"--set-password", "[Account]"},
                                                         {"--set-mqtt-password", "[Mqtt]"}};
    for (const auto& [option, section] : cases) {
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = NoDisplayEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(WIATROWNIK_BINARY), {QString::fromLatin1(option)});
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
        EXPECT_TRUE(Has(text, std::string(section) + "\nPassword=enc1:")) << option << text;
        EXPECT_FALSE(Has(text, "sekret-42")) << text;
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

TEST(CommandLine, HeadlessCopyLoadsNoWindowSystem) {
    QTemporaryDir dir;
    const std::string link = dir.filePath("station").toStdString();
    {
        QFile port(dir.filePath("configport.ini"));
        ASSERT_TRUE(port.open(QIODevice::WriteOnly));
        port.write(("[Serial]\nPort=" + link + "\nBaudRate=9600\n").c_str());
        QFile config(dir.filePath("Konfiguracja.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Web]\nEnabled=0\n");
    }
    StationSim sim({QStringLiteral("--link"), QString::fromStdString(link)});
    ASSERT_FALSE(sim.path().empty());

    QProcess p;
    p.setProcessEnvironment(NoDisplayEnvironment());
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--connect", "serial"});
    ASSERT_TRUE(p.waitForStarted(kBoundMs));
    // Polling: the copy is well past its start.
    ASSERT_TRUE(sim.waitFor("command ", kBoundMs)) << "no poll came";

    QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const std::string mapped = maps.readAll().toStdString();
    ASSERT_TRUE(Has(mapped, "libQt6Core")) << "the maps were read";
    EXPECT_FALSE(Has(mapped, "platforms/libq")) << mapped;

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(kBoundMs));
    EXPECT_EQ(p.exitCode(), 0);
}
