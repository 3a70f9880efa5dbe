// The station program as its owner runs it: the keys stored with
// --set-upload-key, then `wiatrownik-station --connect serial` on the
// simulator, uploading to an HTTPS stand-in on loopback; its page's
// /api/uploads and status block say which network works and which refuses
// the key, and neither they nor the journal ever hold a key.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>

#include "HeadlessBrowser.h"
#include "StandIns.h"
#include "StationSim.h"
#include "WaitUntil.h"

namespace {

// The longest any single wait may last. The waits end as soon as their condition holds, so a large
// bound costs time just when something fails.
constexpr int kBoundMs = 30000;

// Both the key-storing runs and the station itself get this environment, so they share one
// configuration directory inside the test's own and leave the user's alone. Without the display
// variables the program has to manage with no window system.
QProcessEnvironment Environment(const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    return env;
}

// The key goes in through standard input, so it does not appear in the argument list. Returns the
// program's exit code, or -1 when it did not start or finish in time, so 0 means success alone.
int SetKey(const QString& dir, const QString& network, const QByteArray& key) {
    QProcess p;
    p.setProcessEnvironment(Environment(dir));
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(STATION_BINARY), {QStringLiteral("--set-upload-key"), network});
    if (!p.waitForStarted(kBoundMs)) return -1;
    p.write(key + "\n");
    // Ends the input once the key is written; a program reading to the end of its input would
    // otherwise wait until the bound.
    p.closeWriteChannel();
    if (!p.waitForFinished(kBoundMs)) return -1;
    return p.exitCode();
}

// Waits in the event loop, since the reply makes no progress without it. A failed request or a
// body that is no JSON object gives an empty object, so a caller that polls simply tries again.
QJsonObject Get(const std::string& url) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString::fromStdString(url))));
    WaitUntil([&] { return reply->isFinished(); }, kBoundMs);
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return json;
}

}  // namespace

TEST(UploadStationProgram, StoredKeysUploadAndThePageShowsEachNetwork) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    ASSERT_TRUE(standin::MakeCertificate(dir.path()));
    standin::HttpsStandIn https(dir.path());
    https.answer("/windy", {401, "{\"message\":\"invalid key\"}"});
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    standin::WriteMaps(path);
    std::ofstream(path + "/configport.ini") << "[Serial]\nPort=" << sim.path() << "\n";
    // Port 0 lets the system pick a free port for the page, which is why the test later reads the
    // address from the journal. The file holds no keys: they are stored by the two SetKey runs
    // that follow.
    std::ofstream(path + "/Konfiguracja.ini")
        << "[Main]\nPathToDataMaps=maps/\n[History]\nEnabled=0\n[Web]\nListen=127.0.0.1:0\n"
        << "[Upload.WU]\nEnabled=1\nStationId=IWARSZ42\nUrl=" << https.url("/wu")
        << "\nCAFile=" << path << "/cert.pem\n"
        << "[Upload.Windy]\nEnabled=1\nStationId=w-77\nUrl=" << https.url("/windy")
        << "\nCAFile=" << path << "/cert.pem\n";
    ASSERT_EQ(SetKey(dir.path(), QStringLiteral("WU"), "klucz-wu-5150"), 0);
    ASSERT_EQ(SetKey(dir.path(), QStringLiteral("windy"), "zly-klucz-windy"), 0);

    QProcess copy;
    copy.setProcessEnvironment(Environment(dir.path()));
    copy.setWorkingDirectory(dir.path());
    // Both output channels go into one journal, so the search for leaked keys covers standard
    // error too.
    copy.setProcessChannelMode(QProcess::MergedChannels);
    std::string journal;
    // Runs while an event loop runs, as in WaitUntil, and keeps adding to one string.
    QObject::connect(&copy, &QProcess::readyRead, [&] { journal += copy.readAll().toStdString(); });
    copy.start(QStringLiteral(STATION_BINARY), {"--connect", "serial"});
    static const QRegularExpression at(
        QStringLiteral("web page at (http://127\\.0\\.0\\.1:\\d+/)"));
    std::string page;
    // Searches the whole journal each time, since the line may arrive in pieces. The captured
    // address ends in a slash, so api/uploads is later appended without one.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QRegularExpressionMatch m = at.match(QString::fromStdString(journal));
            if (m.hasMatch()) page = m.captured(1).toStdString();
            return !page.empty();
        },
        kBoundMs))
        << journal;
    ASSERT_TRUE(WaitUntil(
        [&] { return https.requests("/wu").size() == 1 && https.requests("/windy").size() == 1; },
        kBoundMs))
        << journal;
    EXPECT_EQ(https.requests("/wu")[0].query.at("PASSWORD"), "klucz-wu-5150");
    // Windy's key is expected in the Authorization header, unlike WU's, which is a query
    // parameter.
    EXPECT_EQ(https.requests("/windy")[0].headers.at("authorization"), "Bearer zly-klucz-windy");

    QJsonArray networks;
    ASSERT_TRUE(WaitUntil(
        [&] {
            networks = Get(page + "api/uploads").value(QStringLiteral("networks")).toArray();
            return networks.size() == 2 && networks[1].toObject().value(QStringLiteral("state")) ==
                                               QStringLiteral("failing");
        },
        kBoundMs));
    const QJsonObject wu = networks[0].toObject(), windy = networks[1].toObject();
    EXPECT_EQ(wu.value(QStringLiteral("network")), QStringLiteral("WU"));
    EXPECT_EQ(wu.value(QStringLiteral("state")), QStringLiteral("ok"));
    // ISO 8601 with the local offset, as the page's other times.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))
            .match(wu.value(QStringLiteral("lastSuccess")).toString())
            .hasMatch())
        << wu.value(QStringLiteral("lastSuccess")).toString().toStdString();
    EXPECT_TRUE(wu.value(QStringLiteral("nextAttempt")).isString());
    EXPECT_TRUE(
        windy.value(QStringLiteral("lastError")).toString().startsWith(QStringLiteral("HTTP 401")));
    // Searches the JSON and the journal together, after both keys have been used for real uploads.
    const std::string text = QJsonDocument(networks).toJson().toStdString() + journal;
    for (const char* key : {"klucz-wu-5150", "zly-klucz-windy"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_NE(journal.find("wysyłka do Windy: nie działa (HTTP 401"), std::string::npos) << journal;

    // The list is read through a browser because the text must be what the page's script made of
    // the status, not just what the API returned.
    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(page));
    const QString list = QStringLiteral("document.getElementById('uploadlist').textContent");
    ASSERT_TRUE(browser.waitFor(list + ".includes('Windy (w-77): nie działa')", kBoundMs));
    EXPECT_TRUE(browser.evaluate(list).toString().contains(QStringLiteral("WU (IWARSZ42): działa")))
        << browser.evaluate(list).toString().toStdString();
    // The block must also be visible, since textContent returns the text of a hidden element as
    // well.
    EXPECT_FALSE(
        browser.evaluate(QStringLiteral("document.getElementById('uploads').hidden")).toBool());

    // Asks the program to end, with SIGTERM on Unix, and checks that it does so within the bound.
    copy.terminate();
    EXPECT_TRUE(WaitUntil([&] { return copy.state() == QProcess::NotRunning; }, kBoundMs));
}
