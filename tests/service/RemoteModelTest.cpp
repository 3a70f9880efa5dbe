// The remote model: its role follows the link model's mode, and the
// attached clients and the one served last change with their signals.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "RemoteModel.h"

TEST(RemoteModel, RoleFollowsTheLinkMode) {
    PageMaps pages{};
    station::LinkModel link(pages);
    RemoteModel remote(link);
    QSignalSpy role(&remote, &RemoteModel::roleChanged);
    // Idle comes last, so the role is seen to return to None from Client, not just to begin there.
    const std::pair<station::ConnectionMode, RemoteRole> cases[] = {
        {station::ConnectionMode::Serial, RemoteRole::None},
        {station::ConnectionMode::Server, RemoteRole::Server},
        {station::ConnectionMode::Client, RemoteRole::Client},
        {station::ConnectionMode::Idle, RemoteRole::None},
    };
    for (const auto& [mode, expected] : cases) {
        link.setMode(mode);
        EXPECT_EQ(remote.role(), expected);
    }
    // Four mode changes give four signals, so roleChanged follows the mode rather than a
    // difference in role: the step to Serial counts although its role is None.
    EXPECT_EQ(role.count(), 4);
}

TEST(RemoteModel, AttachedClientsAndTheOneServedLast) {
    PageMaps pages{};
    station::LinkModel link(pages);
    link.setMode(station::ConnectionMode::Server);
    RemoteModel remote(link);
    QSignalSpy served(&remote, &RemoteModel::servedLastChanged);
    EXPECT_TRUE(remote.attach("a@x/1"));
    // attach and detach return whether the one served last changed, not whether the set did.
    EXPECT_FALSE(remote.attach("a@x/1")) << "served last already";
    EXPECT_TRUE(remote.attach("b@x/2"));
    EXPECT_EQ(remote.attached(), (std::set<std::string>{"a@x/1", "b@x/2"}));
    EXPECT_EQ(remote.shownJid(), "b@x/2");
    // The return is false, yet the next line shows that a@x/1 has left the set.
    EXPECT_FALSE(remote.detach("a@x/1")) << "not the one served last";
    EXPECT_EQ(remote.attached(), std::set<std::string>{"b@x/2"});
    EXPECT_FALSE(remote.detach("B@x/2")) << "full JIDs compare exactly";
    EXPECT_TRUE(remote.detach("b@x/2"));
    EXPECT_TRUE(remote.servedLast().empty());
    // The three signals are a@x/1 attached, b@x/2 attached and b@x/2 detached; the repeated attach
    // and the two refused detaches add none.
    EXPECT_EQ(served.count(), 3);

    // The client role shows the chosen server instead.
    remote.attach("c@x/3");
    // c@x/3 is still attached here, so shownJid has both a client and a chosen server to pick
    // from, and the role decides.
    link.setMode(station::ConnectionMode::Client);
    remote.setChosenServer("s@x/Serwer");
    EXPECT_EQ(remote.shownJid(), "s@x/Serwer");
    remote.detachAll();
    EXPECT_TRUE(remote.attached().empty());
}
