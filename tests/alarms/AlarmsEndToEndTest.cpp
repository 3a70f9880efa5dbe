// The alarms end to end with real parts: the station simulator on a pty,
// Prosody on loopback, the real program serving the station, and a phone
// that is an independent XMPP client. The outdoor temperature falls below
// the frost limit: the phone gets the line; a stranger's "ok" gets no reply
// and changes nothing; the phone's "ok", "stan" and "alarmy" are answered;
// the station unplugged is the lost-station alarm after its seconds (the
// frost's end and the one-a-minute bound are the logic table's).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "Phone.h"
#include "ProgramCopies.h"
#include "ProsodyServer.h"
#include "StationSim.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 60000;  // generous: sanitizer builds start slowly

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(AlarmsEndToEnd, FrostReachesThePhoneWhichAnswersAndALostStationFollows) {
    ProsodyServer prosody;
    std::string error;
    ASSERT_TRUE(prosody.Register("tarvel", "haslo-xmpp", error) &&
                prosody.Register("telefon", "haslo-telefonu", error) &&
                prosody.Register("obcy", "haslo-obcego", error) && prosody.Start(error))
        << error;

    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    sim.control("temp 5\n");
    QTemporaryDir dir, configHome;
    std::ofstream(QDir(dir.path()).filePath("Alarmy.ini").toStdString())
        << "[Mróz]\nKind=temp\nBelow=0\n";
    copies::WriteAccount(dir.path(), prosody, "tarvel", "haslo-xmpp", configHome.path(),
                         "[Alarms]\nNotify=Telefon@localhost\nStationLostSeconds=3\n"
                         "CheckSeconds=1\n[History]\nEnabled=0\n[Main]\n"
                         "PathToDataMaps=" WIATROWNIK_SOURCE_DIR "/maps/\n");
    copies::ServerCopy copy(QStringLiteral(WIATROWNIK_BINARY), dir.path(), configHome.path(),
                            sim.path());
    Phone phone("telefon", "haslo-telefonu", prosody);
    Phone stranger("obcy", "haslo-obcego", prosody);
    ASSERT_TRUE(phone.WaitReady(kBoundMs) && stranger.WaitReady(kBoundMs));
    ASSERT_TRUE(
        WaitUntil([&] { return Has(copy.journal(), "signed in to XMPP as tarvel@"); }, kBoundMs))
        << copy.journal();

    // A warm start gives nothing; the fall below the limit gives the line.
    sim.control("temp -2.4\n");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("Mróz: temperatura -2,4 °C o "), kBoundMs))
        << copy.journal();
    EXPECT_TRUE(phone.Messages()[0].startsWith(QStringLiteral("tarvel@localhost/")))
        << phone.Messages()[0].toStdString();
    EXPECT_TRUE(Has(copy.journal(), "Mróz: temperatura -2,4 °C o ")) << copy.journal();

    // A stranger's "ok" is one journal line and no reply.
    stranger.Send("tarvel@localhost", "ok");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Has(copy.journal(),
                       "polecenie alarmów od nadawcy spoza listy Notify, "
                       "pominięto: obcy@localhost/telefon (ok)");
        },
        kBoundMs))
        << copy.journal();
    phone.Send("tarvel@localhost", "Alarmy");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("Mróz: temperatura -2,4 °C od "), kBoundMs));
    EXPECT_LT(phone.Find(QStringLiteral("potwierdzony")), 0) << "the stranger acknowledged";
    EXPECT_TRUE(stranger.Messages().isEmpty()) << stranger.Messages().join('\n').toStdString();

    // The phone's own answers, letter case and diacritics as typed.
    phone.Send("tarvel@localhost", "OK");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("Potwierdzono alarmy: 1"), kBoundMs));
    phone.Send("tarvel@localhost", "alarmy");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("(potwierdzony)"), kBoundMs));
    phone.Send("tarvel@localhost", "Stan");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("temperatura -2,4 °C, wilgotność "), kBoundMs))
        << phone.Messages().join('\n').toStdString();
    // None of them was a command for the station line, nor attached the phone.
    EXPECT_FALSE(Has(copy.journal(), "client attached: telefon@localhost")) << copy.journal();

    // The station unplugged: lost after StationLostSeconds.
    sim.control("unplug\n");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("Stacja: stacja nie odpowiada o "), kBoundMs))
        << copy.journal();
    EXPECT_TRUE(stranger.Messages().isEmpty());
}

// A copy with the serial link that does not serve signs in only for its
// alarms: role word "Stacja", and no "at+" service even for an allowed JID.
TEST(AlarmsEndToEnd, ACopyThatDoesNotServeSignsInAsStacjaToAlarm) {
    ProsodyServer prosody;
    std::string error;
    ASSERT_TRUE(prosody.Register("tarvel", "haslo-xmpp", error) &&
                prosody.Register("telefon", "haslo-telefonu", error) && prosody.Start(error))
        << error;
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    sim.control("temp 5\n");
    QTemporaryDir dir, configHome;
    std::ofstream(QDir(dir.path()).filePath("Alarmy.ini").toStdString())
        << "[Mróz]\nKind=temp\nBelow=0\n";
    copies::WriteAccount(dir.path(), prosody, "tarvel", "haslo-xmpp", configHome.path(),
                         "AllowedClients=telefon@localhost\n[Alarms]\nNotify=telefon@localhost\n"
                         "[History]\nEnabled=0\n[Main]\n"
                         "PathToDataMaps=" WIATROWNIK_SOURCE_DIR "/maps/\n");
    copies::ProgramCopy copy(QStringLiteral(WIATROWNIK_BINARY), dir.path(), configHome.path(),
                             sim.path(), {"--headless", "--connect", "serial"});
    const std::string& journal = copy.journal();
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(journal, "signed in to XMPP as tarvel@localhost/Stacja/"); }, kBoundMs))
        << journal;
    Phone phone("telefon", "haslo-telefonu", prosody);
    ASSERT_TRUE(phone.WaitReady(kBoundMs));

    sim.control("temp -2.4\n");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("Mróz: temperatura -2,4 °C o "), kBoundMs)) << journal;
    phone.Send("tarvel@localhost", "at+state?");
    phone.Send("tarvel@localhost", "stan");
    ASSERT_TRUE(phone.WaitFor(QStringLiteral("temperatura -2,4 °C"), kBoundMs, 1)) << journal;
    EXPECT_EQ(phone.Messages().size(), 2) << phone.Messages().join('\n').toStdString();
    EXPECT_FALSE(Has(journal, "/Serwer/")) << journal;
    EXPECT_FALSE(Has(journal, "client attached")) << journal;
}

}  // namespace
