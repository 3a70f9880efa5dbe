// Who may follow the copy's presence: the account itself, AllowedClients
// and the alarms' Notify list, whatever the letter case and resource; anyone
// else is answered "unsubscribed".
#include <gtest/gtest.h>

#include <fstream>

#include "Subscriptions.h"
#include "TempWorkDir.h"

namespace {

TEST(Subscriptions, AllowedClientsAndNotifyAreApprovedOthersRefused) {
    TempWorkDir cwd;
    std::ofstream("Konfiguracja.ini") << "[Account]\nAllowedClients=Klient@Example.org\n"
                                         "[Alarms]\nNotify=telefon@example.net, b@c.d\n";
    const char* own = "tarvel@example.org/Serwer/pc";
    struct Row {
        const char* from;
        bool approved;
    };
    for (const Row& row :
         {Row{"klient@example.org/tablet", true}, Row{"TELEFON@example.net", true},
          Row{"b@c.d/x", true}, Row{"tarvel@example.org", true}, Row{"obcy@example.net/x", false},
          Row{"example.net", false}, Row{"", false}, Row{"x1y2@anon.example.org/abc", false}}) {
        EXPECT_EQ(remote::ApprovesSubscription(row.from, own), row.approved) << row.from;
    }
    EXPECT_EQ(remote::SubscriptionAnswer("telefon@example.net/phone", own),
              "<presence to='telefon@example.net' type='subscribed'/>");
    EXPECT_EQ(remote::SubscriptionAnswer("o'brien@x.y/r", own),
              "<presence to='o&apos;brien@x.y' type='unsubscribed'/>");
}

}  // namespace
