// The allowed-clients list and the sender check on their own.
#include <gtest/gtest.h>

#include "Senders.h"

namespace {

TEST(AllowedClients, SplitsTrimsAndDropsEmptyEntries) {
    struct Case {
        const char* value;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"", {}},
        {" , ,", {}},
        {"ala@example.org", {"ala@example.org"}},
        {" Ala@Example.org ,\tbob@example.org\r\n", {"Ala@Example.org", "bob@example.org"}},
        {"a@x,,b@x,", {"a@x", "b@x"}},
        {"a b@x", {"a b@x"}},  // inner blanks stay: such an entry matches nobody
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remote::ParseAllowedClients(c.value), c.entries) << c.value;
    }
}

TEST(SenderCheck, ComparesBareJidsWithoutRegardToCase) {
    const remote::SenderCheck check("Łukasz@Example.PL/Serwer/stacja",
                                    {"Zoë@example.org", " kasia@example.org "});
    struct Case {
        const char* from;
        bool allowed;
    };
    const Case cases[] = {
        {"łukasz@example.pl/Klient/5", true}, {"ŁUKASZ@EXAMPLE.PL", true},
        {"ZOË@EXAMPLE.ORG/a", true},          {"kasia@example.org/b", true},
        {"lukasz@example.pl/x", false},       {"kasia@example.org.pl/b", false},
        {"zoe@example.org", false},           {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check.Allows(c.from), c.allowed) << c.from;
}

TEST(SenderCheck, AnEmptyOwnJidAllowsOnlyTheList) {
    const remote::SenderCheck check("", {"ala@example.org"});
    EXPECT_TRUE(check.Allows("ala@example.org/x"));
    // The bare part of "/x" is empty, like the own JID; that match must not count as permission.
    EXPECT_FALSE(check.Allows("/x"));
    EXPECT_FALSE(remote::SenderCheck().Allows("ala@example.org/x"));
}

}  // namespace
