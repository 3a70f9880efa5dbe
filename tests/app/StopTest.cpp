// The real program beside the station simulator, stopped by SIGTERM while
// one part of its stop fails: the port's settings cannot be written, the
// history database is locked by another connection, the MQTT broker is
// gone, the XMPP server accepted the connection and never answers. Every
// time the process is gone well before a service manager's time-out; the
// unwritten settings are a journal line and exit status 1. The headless
// copy and the one with a window alike.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "MosquittoBroker.h"
#include "PasswordStore.h"
#include "StationSim.h"
#include "WaitUntil.h"

namespace {

constexpr int kStartBoundMs = 30000;  // generous: sanitizer builds start slowly
// Well under systemd's 90 s stop time-out, and far above the program's own
// 2 s deadline even under load.
constexpr int kExitBoundMs = 10000;

enum class Fault { SettingsUnwritable, HistoryLocked, BrokerGone, XmppSilent };

struct Case {
    const char* name;
    Fault fault;
    bool window;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Holds historia.db under an exclusive lock from a connection of its own:
// in the write-ahead log's mode, the write lock no other connection can take
// while it lasts.
class HistoryLock {
  public:
    explicit HistoryLock(const QString& file) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db_.setDatabaseName(file);
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    ~HistoryLock() {
        if (db_.isOpen()) {
            db_.rollback();
            db_.close();
        }
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    bool take() {
        if (!db_.open()) return false;
        QSqlQuery q(db_);
        return q.exec(QStringLiteral("BEGIN EXCLUSIVE")) &&
               q.exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('x', 1)"));
    }

  private:
    static inline const QString kName = QStringLiteral("stop-test-lock");
    QSqlDatabase db_;
};

// Runs `statement` on `file` from a connection that does not wait for
// locks; whether it succeeded.
bool Runs(const QString& file, const QString& statement) {
    bool ran = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
        probe.setDatabaseName(file);
        probe.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (probe.open()) {
            QSqlQuery q(probe);
            ran = q.exec(statement) && (!q.isSelect() || (q.next() && q.value(0).toInt() > 0));
            q.finish();
            if (ran && statement.startsWith(QStringLiteral("BEGIN"))) probe.rollback();
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return ran;
}

// The copy has written its first sample: its event loop runs, and with it
// the handlers of the stop.
bool HasSamples(const QString& file) {
    return QFile::exists(file) && Runs(file, QStringLiteral("SELECT COUNT(*) FROM samples"));
}

class ProgramStop : public testing::TestWithParam<Case> {};

TEST_P(ProgramStop, EndsWithinTheBoundWhenAStepFails) {
    const Case& c = GetParam();
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    QTemporaryDir dir, configHome;
    const QDir work(dir.path());
    std::ofstream(work.filePath("configport.ini").toStdString())
        << "[Serial]\nPort=" << sim.path() << "\n";
    std::string ini = "[Main]\nPathToDataMaps=" + std::string(MAPS_DIR) + "/\n[Web]\nEnabled=0\n";
    QStringList args = {"--connect", "serial"};

    MosquittoBroker broker;
    QTcpServer silent;
    QByteArray heard;
    std::unique_ptr<HistoryLock> lock;
    std::string error;
    switch (c.fault) {
        case Fault::SettingsUnwritable: {
            // Root writes through any permission, but nobody opens a
            // directory for writing: the profile's temporary file is one (a
            // file inside keeps it from being removed as empty).
            ASSERT_TRUE(work.mkpath("configport.ini.tmp"));
            std::ofstream(work.filePath("configport.ini.tmp/keep").toStdString()) << "x";
            break;
        }
        case Fault::HistoryLocked:
            lock = std::make_unique<HistoryLock>(work.filePath("historia.db"));
            break;
        case Fault::BrokerGone:
            ASSERT_TRUE(broker.Start(error)) << error;
            ini += "[Mqtt]\nEnabled=1\nHost=" + broker.host() +
                   "\nPort=" + std::to_string(broker.port()) + "\nTopic=dom/stacja\n";
            break;
        case Fault::XmppSilent: {
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
            QObject::connect(&silent, &QTcpServer::newConnection, [&] {
                while (QTcpSocket* s = silent.nextPendingConnection())
                    QObject::connect(s, &QTcpSocket::readyRead,
                                     [&heard, s] { heard += s->readAll(); });
            });
            qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
            const secret::SecretResult sealed = secret::PasswordStore().protect("milczenie");
            qunsetenv("XDG_CONFIG_HOME");
            ASSERT_TRUE(sealed.ok()) << sealed.message;
            ini += "[Account]\nServer=127.0.0.1\nDomain=localhost\nTLS=0\nPort=" +
                   std::to_string(silent.serverPort()) +
                   "\nSignInSeconds=600\nPassword=" + sealed.value + "\n";
            args << "--serve";
            break;
        }
    }
    std::ofstream(work.filePath("Konfiguracja.ini").toStdString()) << ini;

    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    if (c.window)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        args.prepend(QStringLiteral("--headless"));
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(dir.path());
    std::string journal;
    QObject::connect(&copy, &QProcess::readyReadStandardError,
                     [&] { journal += copy.readAllStandardError().toStdString(); });
    copy.start(QStringLiteral(WIATROWNIK_BINARY), args);
    ASSERT_TRUE(copy.waitForStarted(kStartBoundMs));
    const QString history = work.filePath("historia.db");
    ASSERT_TRUE(WaitUntil([&] { return HasSamples(history); }, kStartBoundMs)) << journal;

    // The fault in place before the stop.
    switch (c.fault) {
        case Fault::SettingsUnwritable:
            break;
        case Fault::HistoryLocked:
            ASSERT_TRUE(lock->take());
            ASSERT_FALSE(Runs(history, QStringLiteral("BEGIN IMMEDIATE")));
            break;
        case Fault::BrokerGone:
            ASSERT_TRUE(WaitUntil([&] { return Has(journal, "MQTT connected to"); }, kStartBoundMs))
                << journal;
            broker.Stop();
            ASSERT_TRUE(
                WaitUntil([&] { return Has(journal, "MQTT connection to"); }, kStartBoundMs))
                << journal;
            break;
        case Fault::XmppSilent:
            ASSERT_TRUE(WaitUntil([&] { return heard.contains("<stream:stream"); }, kStartBoundMs))
                << journal;
            break;
    }

    ASSERT_EQ(::kill(static_cast<pid_t>(copy.processId()), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return copy.state() == QProcess::NotRunning; }, kExitBoundMs))
        << "still running " << kExitBoundMs << " ms after SIGTERM\n"
        << journal;
    journal += copy.readAllStandardError().toStdString();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << journal;
    EXPECT_TRUE(Has(journal, "stop requested by a signal")) << journal;
    // The stop itself ended the program, not its deadline.
    EXPECT_FALSE(Has(journal, "program kończy pracę od razu")) << journal;
    EXPECT_TRUE(Has(journal, "stopped\n")) << journal;
    // No step failed but the one the case breaks.
    EXPECT_FALSE(Has(journal, "zatrzymanie: ")) << journal;
    if (c.fault == Fault::SettingsUnwritable) {
        EXPECT_EQ(copy.exitCode(), 1) << journal;
        EXPECT_TRUE(Has(journal, "nie zapisano ustawień portu w pliku " +
                                     work.filePath("configport.ini").toStdString() + ": "))
            << journal;
        EXPECT_TRUE(Has(journal, "Is a directory")) << journal;
    } else {
        EXPECT_EQ(copy.exitCode(), 0) << journal;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramStop,
    testing::Values(Case{"HeadlessSettingsUnwritable", Fault::SettingsUnwritable, false},
                    Case{"WindowSettingsUnwritable", Fault::SettingsUnwritable, true},
                    Case{"HeadlessHistoryLocked", Fault::HistoryLocked, false},
                    Case{"HeadlessBrokerGone", Fault::BrokerGone, false},
                    Case{"HeadlessXmppSilent", Fault::XmppSilent, false},
                    Case{"WindowXmppSilent", Fault::XmppSilent, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
