// The real program as a station PC (--headless --connect serial) with the
// station simulator on a pseudo-terminal, publishing to a Prosody started
// from the example configuration: a subscriber gets "current" items with
// the simulator's values as they change, and after the server went away
// and came back the copy sets the node up again and publishes anew.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>

#include "PasswordStore.h"
#include "PublishSupport.h"
#include "StationSim.h"

namespace {

constexpr int kBoundMs = 60000;

int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

class PublishingProgramTest : public PublishSuite<PublishingProgramTest> {
  protected:
    static void SetUpTestSuite() { StartProsody({{"stacja", "stacja-pass"}}); }
};

TEST_F(PublishingProgramTest, CurrentFollowsTheStationAndComesBackWithTheServer) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    QTemporaryDir dir;
    const QString configHome = dir.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect("stacja-pass");
    ASSERT_TRUE(sealed.ok()) << sealed.message;
    const std::string node = "wiatrownik/program";
    std::ofstream(QDir(dir.path()).filePath("configport.ini").toStdString())
        << "[Serial]\nPort=" << sim.path() << "\n";
    std::ofstream(QDir(dir.path()).filePath("Konfiguracja.ini").toStdString())
        << "[Main]\nPathToDataMaps=" << MAPS_DIR << "/\n"
        << "[Account]\nServer=localhost\nTLS=1\nPort=" << server_->directTlsPort()
        << "\nCAFile=" << server_->certificateFile() << "\nUser=stacja\nPassword=" << sealed.value
        << "\n[Web]\nEnabled=0\n"
        << "[Publish]\nEnabled=1\nService=" << server_->pubsubService() << "\nNode=" << node
        << "\nAccess=open\nVisitorDomain=" << server_->visitorDomain() << "\n";
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(dir.path());
    std::string journal;
    QObject::connect(&copy, &QProcess::readyReadStandardError,
                     [&] { journal += copy.readAllStandardError().toStdString(); });
    copy.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--connect", "serial"});
    ASSERT_TRUE(copy.waitForStarted(kBoundMs));
    const std::string ready = "PubSub: publikuję w węźle " + node;
    ASSERT_TRUE(WaitUntil([&] { return journal.find(ready) != std::string::npos; }, kBoundMs))
        << journal << server_->Log();
    // The copy's own connection serves nothing: its resource says so.
    EXPECT_NE(journal.find("jako stacja@localhost/Stacja/"), std::string::npos) << journal;

    {
        PubsubClient visitor(*server_, server_->visitorDomain(), "-",
                             {"subscribe", server_->pubsubService(), node});
        // The simulator's weather changes: items keep coming, each the web
        // API's JSON with the link and the outdoor temperature.
        ASSERT_TRUE(
            WaitUntil([&] { return Count(visitor.Output(), "item current") >= 3; }, kBoundMs))
            << visitor.Output() << journal;
        const std::string out = visitor.Output();
        EXPECT_NE(out.find("\"link\":\"ok\""), std::string::npos) << out;
        EXPECT_NE(out.find("\"kind\":\"temp\""), std::string::npos) << out;
        // The derived values too, as /api/current has them, after the
        // station's pages (the pressure's tendency waits for 3 hours of
        // history: the only empty value).
        EXPECT_NE(out.find("\"name\":\"Obliczone\""), std::string::npos) << out;
        for (std::size_t at = out.find("\"value\":null"); at != std::string::npos;
             at = out.find("\"value\":null", at + 1))
            EXPECT_EQ(out.rfind("\"kind\":", at), out.rfind("\"kind\":\"ptend\"", at)) << out;
    }

    server_->Halt();
    std::string error;
    ASSERT_TRUE(server_->Resume(error)) << error;
    ASSERT_TRUE(WaitUntil([&] { return Count(journal, ready) >= 2; }, 5 * kBoundMs)) << journal;
    PubsubClient again(*server_, server_->visitorDomain(), "-",
                       {"subscribe", server_->pubsubService(), node});
    EXPECT_TRUE(WaitUntil([&] { return Count(again.Output(), "item current") >= 2; }, kBoundMs))
        << again.Output();
    copy.terminate();
    EXPECT_TRUE(copy.waitForFinished(kBoundMs));
}

}  // namespace
