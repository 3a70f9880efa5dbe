// A command sent to the serving copy's account while no copy is signed in:
// a private Prosody keeps it and hands it over, with its delay stamp, when
// the real program signs in more than 10 s later. The copy does not run it
// and says so in the journal; a command sent once it is signed in is
// answered as always.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "ProgramCopies.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "StationSim.h"
#include "WaitUntil.h"
#include "XmppSession.h"

namespace {

constexpr int kBoundMs = 30000;  // generous: sanitizer builds start slowly

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(StoredCommandEndToEnd, ACommandKeptLongerThanTenSecondsIsNotRun) {
    ProsodyServer prosody;
    prosody.KeepOfflineMessages();
    std::string error;
    ASSERT_TRUE(prosody.Register("tarvel", "haslo-xmpp", error) &&
                prosody.Register("klient", "haslo-klienta", error) && prosody.Start(error))
        << error;

    // The sender signs in while the station's account has no copy online.
    SystemClock clock;
    XmppSession sender{clock};
    int answers = 0;
    QObject::connect(&sender, &XmppSession::chatMessage, [&](const QString& from, const QString&) {
        if (from.startsWith(QStringLiteral("tarvel@"))) ++answers;
    });
    sender.ConnectToServer(ProsodyAccount(prosody, "klient", "haslo-klienta", "tablet"));
    ASSERT_TRUE(WaitUntil([&] { return sender.SignedIn(); }, kBoundMs)) << prosody.Log();
    ASSERT_TRUE(sender.Engine().SendMessageStanza("tarvel@localhost", "", "at+state?", "chat"));
    const std::int64_t sent = clock.now();

    // The age the server's stamp must reach: time itself is the event here.
    ASSERT_TRUE(WaitUntil([&] { return clock.now() - sent > 11; }, kBoundMs));

    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    QTemporaryDir dir, configHome;
    copies::WriteAccount(dir.path(), prosody, "tarvel", "haslo-xmpp", configHome.path(),
                         "AllowedClients=klient@localhost\n[History]\nEnabled=0\n[Main]\n"
                         "PathToDataMaps=" WIATROWNIK_SOURCE_DIR "/maps/\n");
    copies::ServerCopy copy(QStringLiteral(WIATROWNIK_BINARY), dir.path(), configHome.path(),
                            sim.path());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Has(copy.journal(),
                       "polecenie przechowane przez serwer XMPP dłużej niż 10 s, nie wykonano: "
                       "klient@localhost/tablet (at+state?)");
        },
        kBoundMs))
        << copy.journal();

    // A command sent now is answered, and it is the only answer.
    ASSERT_TRUE(sender.Engine().SendMessageStanza("tarvel@localhost", "", "at+state?", "chat"));
    ASSERT_TRUE(WaitUntil([&] { return answers > 0; }, kBoundMs)) << copy.journal();
    EXPECT_EQ(answers, 1);
}

}  // namespace
