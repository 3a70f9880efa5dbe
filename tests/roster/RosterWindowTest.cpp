// The roster window on Qt's offscreen platform, a view of the roster model:
// it lists the model's rows and begins its showing when shown, follows the
// model's changes, and picks the selected row on a double-click.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "RemoteModel.h"
#include "RosterCases.h"
#include "Unit1.h"
#include "Unit3.h"
#include "VclWidgets.h"

using namespace rostertest;
using roster::RosterRow;

namespace {

const std::string kServer1 = "Serwer/dom/ttyUSB0/C000";
const std::string kServer2 = "Serwer/altana/ttyS1/C004";
const std::string kProbe = "at+itworks?";

using Sent = std::vector<std::pair<std::string, std::string>>;

Sent ProbesTo(const std::vector<std::string>& jids) {
    Sent sent;
    for (const std::string& jid : jids) sent.emplace_back(jid, kProbe);
    return sent;
}

// The client role's remote model with the main window's two panels
// painted from it, a roster model over a roster and a recording send
// (its pick wired to the remote model as the service wires it), around a
// roster window.
class RosterWindow : public ::testing::Test {
  protected:
    RosterWindow() {
        link.setMode(station::ConnectionMode::Client);
        QObject::connect(&model, &RemoteModel::chosenServerChanged, &owner,
                         [this] { PaintChosenServer(remote, model); });
        QObject::connect(&model, &RemoteModel::receiveLightChanged, &owner,
                         [this] { PaintServerPanel(server, model); });
        QObject::connect(&rosterModel, &roster::RosterModel::serverChosen, &owner,
                         [this](const std::string& jid) { model.setChosenServer(jid); });
    }

    PageMaps pages{};
    station::LinkModel link{pages};
    RemoteModel model{link};
    QWidget owner;
    vcl::Panel* remote = new vcl::Panel(&owner);
    vcl::Panel* server = new vcl::Panel(&owner);
    roster::RosterMap map;
    Sent sent;
    roster::RosterModel rosterModel{map, [this](const std::string& to, const std::string& body) {
                                        sent.emplace_back(to, body);
                                    }};
    TFrRoster window{rosterModel, model, &owner};

    void Show() {
        window.open();  // modal for its owner, without a loop of its own
        ASSERT_TRUE(window.isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    }

    void Choose(const std::string& fullJid) { model.setChosenServer(fullJid); }

    // The rows as the list shows them.
    std::vector<RosterRow> Listed() const {
        std::vector<RosterRow> rows;
        for (int i = 0; i < window.LvRoster->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = window.LvRoster->topLevelItem(i);
            rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                            item->text(2).toStdString()});
        }
        return rows;
    }

    QPoint RowCentre(int row) const {
        return window.LvRoster->visualItemRect(window.LvRoster->topLevelItem(row)).center();
    }
    // A point of the list below its last row.
    QPoint BelowTheRows() const {
        const QWidget* viewport = window.LvRoster->viewport();
        return {20, viewport->height() - 5};
    }
    // What a double-click delivers: press, release, double-click, release.
    void DoubleClick(QPoint at) {
        QWidget* viewport = window.LvRoster->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }
};

class RosterWindowCase : public RosterWindow, public ::testing::WithParamInterface<RosterCase> {};

}  // namespace

TEST_P(RosterWindowCase, ShowingListsTheModelsRowsAndProbes) {
    const RosterCase& c = GetParam();
    map = MakeRoster(c.contacts, c.presences);
    if (!c.remoteJid.empty()) Choose(c.remoteJid);
    model.setReceiveLight(ReceiveLight::Bright);
    ASSERT_EQ(server->caption(), QStringLiteral("Odbiór danych..."));

    Show();

    EXPECT_EQ(Listed(), c.rows);
    EXPECT_EQ(rosterModel.rows(), c.rows);
    EXPECT_FALSE(window.SelectedRow().has_value());
    EXPECT_EQ(sent, ProbesTo(c.probes));
    EXPECT_TRUE(server->caption().isEmpty());
    EXPECT_EQ(server->color(), vcl::clBtnFace());
    // Showing leaves the choice alone: a roster change decides (the model).
    EXPECT_EQ(remote->caption().toStdString(), c.remoteJid);
}

INSTANTIATE_TEST_SUITE_P(RosterStates, RosterWindowCase, ::testing::ValuesIn(RosterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RosterWindow, FormHasItsCaptionSizeAndColumns) {
    EXPECT_EQ(window.objectName(), QStringLiteral("FrRoster"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Roster"));
    EXPECT_EQ(window.size(), QSize(954, 331));
    const QTreeWidgetItem* header = window.LvRoster->headerItem();
    ASSERT_EQ(window.LvRoster->columnCount(), 3);
    const std::pair<QString, int> columns[] = {{QStringLiteral("JID"), 250},
                                               {QStringLiteral("Zasób"), 400},
                                               {QStringLiteral("Status"), 300}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(header->text(i), columns[i].first);
        EXPECT_EQ(window.LvRoster->columnWidth(i), columns[i].second);
    }
    EXPECT_EQ(window.LvRoster->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(window.LvRoster->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(RosterWindow, ListFollowsTheModelShownOrNotAndClosingEndsTheShowing) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        sent.clear();
        map = MakeRoster({kMe}, {{kMe, kServer1, "", ""}});
        if (shown) Show();
        rosterModel.rosterChanged({}, true);
        EXPECT_EQ(Listed(), (std::vector<RosterRow>{{kMe, kServer1, ""}}));

        // A presence from a new contact: listed at once, not probed.
        map[kOther].presences[kServer2] = TPRESENCE{"", "", "nowy"};
        map[kMe].presences[kServer1].type = "unavailable";
        rosterModel.rosterChanged({}, true);  // as on every presence
        EXPECT_EQ(Listed(), (std::vector<RosterRow>{{kOther, kServer2, "nowy"}}));
        EXPECT_EQ(sent,
                  ProbesTo(shown ? std::vector<std::string>{kMe} : std::vector<std::string>{}));
        EXPECT_EQ(window.isVisible(), shown);
        window.close();
        EXPECT_FALSE(rosterModel.probes().IsMarked(kMe));
    }
}

TEST_F(RosterWindow, DoubleClickWithNoSelectionDoesNothing) {
    map = MakeRoster({kMe}, {{kMe, kServer1, "", ""}, {kMe, kServer2, "", ""}});
    Choose(kMe + "/old");
    Show();
    DoubleClick(BelowTheRows());
    EXPECT_FALSE(window.SelectedRow().has_value());
    EXPECT_EQ(remote->caption().toStdString(), kMe + "/old");
    EXPECT_EQ(remote->color(), vcl::clWhite);
    EXPECT_TRUE(window.isVisible());

    // A selection made before a rebuild is gone after it.
    QTest::mouseClick(window.LvRoster->viewport(), Qt::LeftButton, {}, RowCentre(0));
    ASSERT_EQ(window.SelectedRow(), (RosterRow{kMe, kServer2, ""}));
    rosterModel.rosterChanged(kMe + "/old", true);
    EXPECT_FALSE(window.SelectedRow().has_value());
    window.LvRosterDblClick();
    EXPECT_EQ(remote->caption().toStdString(), kMe + "/old");
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RosterWindow, DoubleClickOnARowMakesItsServerTheRemotePartyAndCloses) {
    // A resource is shown and copied as text, never read as markup.
    const std::string odd = "Serwer/<b>dom</b>/ttyUSB0/C000";
    map = MakeRoster({kMe}, {{kMe, kServer1, "", ""}, {kMe, odd, "", ""}});
    Show();
    QSignalSpy finished(&window, &QDialog::finished);
    DoubleClick(RowCentre(0));

    EXPECT_EQ(remote->caption().toStdString(), kMe + "/" + odd);
    EXPECT_EQ(remote->textFormat(), Qt::PlainText);
    EXPECT_EQ(remote->color(), vcl::clWhite);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(rosterModel.probes().IsMarked(kMe));
}
