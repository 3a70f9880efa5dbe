// AlarmNotifier on a private Prosody: lines given while its session is
// signed out wait, only the latest per alarm, and go out to every Notify
// JID once it signs in; then lines go out at once.
#include <gtest/gtest.h>

#include <QStringList>

#include "AlarmNotifier.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "WaitUntil.h"
#include "XmppSession.h"

namespace {

constexpr int kBoundMs = 60000;

TEST(AlarmNotifier, SignedOutKeepsTheLatestPerAlarmAndSendsThemOnSignIn) {
    ProsodyServer prosody;
    std::string error;
    ASSERT_TRUE(prosody.Register("tarvel", "haslo-xmpp", error) &&
                prosody.Register("telefon", "haslo-telefonu", error) && prosody.Start(error))
        << error;
    SystemClock clock;
    XmppSession phone(clock);
    QStringList got;
    QObject::connect(&phone, &XmppSession::chatMessage,
                     [&](const QString&, const QString& body) { got.append(body); });
    phone.ConnectToServer(ProsodyAccount(prosody, "telefon", "haslo-telefonu", "telefon"));
    ASSERT_TRUE(WaitUntil([&] { return phone.SignedIn(); }, kBoundMs)) << prosody.Log();

    XmppSession station(clock);
    alarms::AlarmNotifier notifier(
        station, alarms::ParseNotifyList(QString::fromStdString("telefon@" + prosody.domain())));
    notifier.Send(QStringLiteral("Mróz"), QStringLiteral("Mróz: pierwsza"));
    notifier.Send(QStringLiteral("Upał"), QStringLiteral("Upał: jedyna"));
    notifier.Send(QStringLiteral("Mróz"), QStringLiteral("Mróz: ostatnia"));
    EXPECT_EQ(notifier.Waiting(), 2u);

    station.ConnectToServer(ProsodyAccount(prosody, "tarvel", "haslo-xmpp", "Stacja/test"));
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 2; }, kBoundMs)) << prosody.Log();
    EXPECT_EQ(got, (QStringList{QStringLiteral("Mróz: ostatnia"), QStringLiteral("Upał: jedyna")}));
    EXPECT_EQ(notifier.Waiting(), 0u);

    // Signed in: at once, and nothing of the old lines again.
    notifier.Send(QStringLiteral("Mróz"), QStringLiteral("Koniec: Mróz"));
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 3; }, kBoundMs));
    EXPECT_EQ(got.size(), 3);
    EXPECT_EQ(got.back(), QStringLiteral("Koniec: Mróz"));
}

}  // namespace
