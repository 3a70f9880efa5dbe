// The real program, unattended (--headless --connect xmpp), against a server
// that accepts the connection and never says a word: the sign-in ends after
// the account's SignInSeconds with a journal line naming host, port and the
// step that stalled, and the copy connects again on its back-off.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fstream>

#include "PasswordStore.h"
#include "WaitUntil.h"

namespace {

TEST(SilentServer, TheUnattendedCopyEndsTheStalledSignInAndConnectsAgain) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QByteArray heard;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = peer.nextPendingConnection()) {
            ++connections;
            QObject::connect(s, &QTcpSocket::readyRead, [&heard, s] { heard += s->readAll(); });
        }
    });

    QTemporaryDir dir;
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect("cisza-w-eterze");
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(sealed.ok()) << sealed.message;
    std::ofstream(QDir(dir.path()).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
        << "[Account]\nServer=127.0.0.1\nDomain=localhost\nTLS=0\nPort=" << peer.serverPort()
        << "\nSignInSeconds=1\nPassword=" << sealed.value << "\n";

    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(dir.path());
    std::string journal;
    QObject::connect(&copy, &QProcess::readyReadStandardError,
                     [&] { journal += copy.readAllStandardError().toStdString(); });
    copy.start(QStringLiteral(WIATROWNIK_BINARY),
               {QStringLiteral("--headless"), QStringLiteral("--connect"), QStringLiteral("xmpp")});
    ASSERT_TRUE(copy.waitForStarted(30000));

    const std::string stalled = "XMPP sign-in to 127.0.0.1:" + std::to_string(peer.serverPort()) +
                                " stalled at the stream header step: not signed in within 1 s";
    ASSERT_TRUE(WaitUntil([&] { return journal.find(stalled) != std::string::npos; }, 30000))
        << journal;
    // The loss is its own journal line and may come in a later read.
    ASSERT_TRUE(WaitUntil(
        [&] { return journal.find("signing in again in 5 s") != std::string::npos; }, 30000))
        << journal;
    EXPECT_EQ(connections, 1);
    // The back-off's first wait, then the second attempt.
    ASSERT_TRUE(WaitUntil([&] { return connections == 2; }, 30000)) << journal;
    EXPECT_FALSE(heard.contains("cisza-w-eterze"));

    copy.terminate();
    ASSERT_TRUE(WaitUntil([&] { return copy.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(copy.exitCode(), 0);
}

}  // namespace
