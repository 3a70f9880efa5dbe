// The web page of the real program: a copy started as a station PC starts
// it (--headless --connect serial) beside the station simulator on a pty,
// serving its page on a free loopback port; the endpoints and the page in
// headless chromium against it; the page the program exports, following the
// copy's own PubSub items over the WebSocket of a Prosody started from the
// example configuration.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <set>

#include "DataMap.h"
#include "DataMapFiles.h"
#include "Discovery.h"
#include "Formulas.h"
#include "HeadlessBrowser.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "PageMaps.h"
#include "PasswordStore.h"
#include "ProsodyServer.h"
#include "Readings.h"
#include "StationPublisher.h"
#include "StationSim.h"
#include "ValueText.h"
#include "WebFormat.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

// A missing key or text that is not JSON ends in an empty string rather than an error, so callers
// can poll until it is filled.
QString Temperature(const QByteArray& json) {
    return QJsonDocument::fromJson(json)["pages"][0]["entries"][0]["text"].toString();
}

// The copy and its simulator, in a working directory of their own.
class WebCopy {
  public:
    // `extraIni` is added to Konfiguracja.ini (more sections).
    explicit WebCopy(const std::string& extraIni = {})
        : sim_({QStringLiteral("--seed"), QStringLiteral("11")}) {
        // Everything the program reads is laid out here before it starts: the maps, the serial
        // port of the simulator and the settings.
        const QString dir = dir_.path();
        // The maps are copied because the program looks for them in its working directory, which
        // is a fresh one for each copy.
        std::filesystem::copy(MAPS_DIR, QDir(dir).filePath("maps").toStdString(),
                              std::filesystem::copy_options::recursive);
        // The stream is a temporary, closed and flushed at the end of the statement; the same goes
        // for the settings file below. Both are complete before the program reads them.
        std::ofstream(QDir(dir).filePath("configport.ini").toStdString())
            << "[Serial]\nPort=" << sim_.path() << "\nBaudRate=9600\n";
        // Port 0 leaves the choice to the system, so the real port has to be read from the
        // journal. `extraIni` starts with a section header of its own, as it follows the [Web]
        // section.
        std::ofstream(QDir(dir).filePath("Konfiguracja.ini").toStdString())
            << "[Web]\nListen=127.0.0.1:0\n"
            << extraIni;
        std::vector<DataMapFile> files;
        // The test reads the same maps as the program, so that recentTemperatures() can decode the
        // station's packets by itself.
        FindDataMapFiles(QDir(dir).filePath("maps").toStdString(), files);
        for (std::size_t i = 0; i < files.size() && i < maps_.size(); ++i)
            maps_[i].entries = ReadDataMap(files[i].path);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a display variable the copy cannot lean on a desktop that happens to be running,
        // as on a station PC without a screen.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        copy_.setProcessEnvironment(env);
        copy_.setWorkingDirectory(dir);
        copy_.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before the start so that no early line is lost. The journal serves the search
        // for the port and the failure messages.
        QObject::connect(&copy_, &QProcess::readyRead,
                         [this] { journal_ += QString::fromLocal8Bit(copy_.readAll()); });
        copy_.start(WIATROWNIK_BINARY, {"--headless", "--connect", "serial"});
        static const QRegularExpression at("web page at http://127\\.0\\.0\\.1:(\\d+)/");
        // Ends when the port is known, when the program has died, or after 20 seconds. In the last
        // two cases port_ stays 0, which is why each test checks port() first.
        WaitUntil(
            [&] {
                const QRegularExpressionMatch m = at.match(journal_);
                if (m.hasMatch()) port_ = static_cast<quint16>(m.captured(1).toUInt());
                return port_ != 0 || copy_.state() == QProcess::NotRunning;
            },
            20000);
    }
    ~WebCopy() {
        // Asks the program to quit, kills it after 10 seconds and waits until it is gone. It has
        // to be down before the members are destroyed, because journal_ goes before copy_, whose
        // output handler writes to it.
        copy_.terminate();
        if (!WaitUntil([&] { return copy_.state() == QProcess::NotRunning; }, 10000)) copy_.kill();
        WaitUntil([&] { return copy_.state() == QProcess::NotRunning; }, 5000);
    }

    quint16 port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    const QString& journal() const { return journal_; }
    StationSim& sim() { return sim_; }
    QString directory() const { return dir_.path(); }

    // The temperatures (first entry of the first page) of the station's
    // last answers, as the copy decodes them.
    std::set<std::string> recentTemperatures() {
        // Reads what the simulator has reported since the last call and keeps the decoded values
        // in recent_, so a value drained earlier can still be matched later.
        for (const std::string& line : sim_.drain(20)) {
            if (line.rfind("state ", 0) != 0) continue;
            // The packet follows the word "state " as hex digits; 6 skips that prefix.
            const QByteArray packet =
                QByteArray::fromHex(QByteArray::fromStdString(line.substr(6)));
            // A packet this short is skipped; the code below reads its first byte and decodes from
            // the second on.
            if (packet.size() < 3) continue;
            Readings r{};
            // Going through unsigned char keeps a first byte of 0x80 or more positive: 0x90
            // becomes 144 and not 4294967184.
            DecodeState(maps_, reinterpret_cast<const std::uint8_t*>(packet.constData()) + 1,
                        static_cast<unsigned>(static_cast<unsigned char>(packet[0])), r);
            // Formatted with the decimals of the map's divisor, as the page does it, so values can
            // be compared as text without a tolerance.
            recent_.push_back(ValueText(r[0][0].value, DecimalsOf(maps_[0].entries[0].divisor)));
            // Keeps the last 40 answers: enough to bridge the delay between the station and the
            // page, while an old value does not count as current for ever.
            if (recent_.size() > 40) recent_.erase(recent_.begin());
        }
        return {recent_.begin(), recent_.end()};
    }

  private:
    // Declared first and so removed last, after the process that works in it and the simulator.
    QTemporaryDir dir_;
    StationSim sim_;
    PageMaps maps_{};
    QProcess copy_;
    QString journal_;
    quint16 port_ = 0;
    std::vector<std::string> recent_;
};

TEST(WebProgram, ServesTheStationsValuesLive) {
    WebCopy copy;
    ASSERT_NE(copy.port(), 0) << copy.journal().toStdString();
    // The page maps' pages and kinds, in the window's order.
    ASSERT_TRUE(WaitUntil([&] {
        // An answer can come before the station has been polled, so both the link and a first
        // temperature are awaited.
        const QJsonDocument now = QJsonDocument::fromJson(Get(copy.port(), "/api/current").body);
        return now["link"] == "ok" && !Temperature(now.toJson()).isEmpty();
    }));
    const Reply current = Get(copy.port(), "/api/current");
    // One answer is kept and checked throughout; a new request for each check could mix two polls.
    const QJsonObject o = QJsonDocument::fromJson(current.body).object();
    // The data maps' two pages, then the derived values' page.
    ASSERT_EQ(o["pages"].toArray().size(), 3);
    EXPECT_EQ(o["pages"][2]["name"].toString(), QString::fromUtf8("Obliczone"));
    EXPECT_EQ(o["pages"][0]["name"].toString(), "Pogoda");
    EXPECT_EQ(o["pages"][0]["entries"][0]["kind"].toString(), "temp");
    EXPECT_EQ(o["pages"][0]["entries"][0]["unit"].toString(), QString::fromUtf8("°C"));
    EXPECT_EQ(o["pages"][1]["entries"][1]["kind"].toString(), "hin");
    // The value is one the station sent just now.
    const std::set<std::string> sent = copy.recentTemperatures();
    std::string list;
    for (const std::string& t : sent) list += t + " ";
    EXPECT_TRUE(sent.count(Temperature(current.body).toStdString()))
        << Temperature(current.body).toStdString() << " not among " << list;

    // The event stream brings the next change.
    EventStream events(copy.port());
    // Two events are needed to see a change: the first serves as the base, the second has to
    // differ from it.
    const QByteArray first = events.waitFor(1);
    ASSERT_FALSE(first.isEmpty());
    const QByteArray second = events.waitFor(2, 30000);
    ASSERT_FALSE(second.isEmpty());
    // The pages alone are compared, so a difference elsewhere in the events does not pass for a
    // new reading.
    EXPECT_NE(QJsonDocument::fromJson(first)["pages"], QJsonDocument::fromJson(second)["pages"]);

    // The copy keeps its history while it only polls: the first sample.
    ASSERT_TRUE(WaitUntil([&] {
        return !QJsonDocument::fromJson(
                    Get(copy.port(), "/api/history?kind=temp&hours=1").body)["points"]
                    .toArray()
                    .isEmpty();
    }));
    // The first ten characters of the ISO time are the local date, in the form that the from and
    // to parameters take.
    const std::string today =
        web::IsoClock().format(QDateTime::currentSecsSinceEpoch()).substr(0, 10);
    const Reply csv =
        Get(copy.port(), "/history.csv?from=" + today + "&to=" + today + "&kind=temp");
    EXPECT_EQ(csv.status, 200);
    // The 2 after the header is the first digit of a year, so at least one row of data follows
    // without its time being known here.
    EXPECT_TRUE(csv.body.startsWith("time,kind,value\r\n2")) << csv.body.left(100).toStdString();
    // The wide layout's columns are named from the page maps, the derived
    // values' after them.
    const Reply wide =
        Get(copy.port(), "/history.csv?from=" + today + "&to=" + today + "&layout=wide&locale=pl");
    EXPECT_EQ(wide.status, 200);
    EXPECT_TRUE(
        wide.body.startsWith("time;Temperatura na zewnątrz [°C];Wilgotność [%];Ciśnienie "
                             "[hPa];Temperatura w domu [°C];Wilgotność w domu [%];Punkt rosy "
                             "[°C];Temperatura odczuwalna [°C];Tendencja ciśnienia 3 h [hPa]\r\n2"))
        << wide.body.left(200).toStdString();
}

TEST(WebProgram, PageInABrowserFollowsTheStation) {
    WebCopy copy;
    ASSERT_NE(copy.port(), 0) << copy.journal().toStdString();
    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(copy.url()));
    // Gives undefined while the card is missing; the waits below also rule out "–", which stands
    // for no value.
    const QString temp =
        "(document.querySelector('.card[data-p=\"0\"][data-e=\"0\"] .value') || "
        "{}).textContent";
    // The simulator's values appear, and move on as the station's do.
    ASSERT_TRUE(browser.waitFor(temp + " && " + temp + " !== '–'", 20000));
    // Read once and kept: the check against the station and the wait for a change need the same
    // text.
    const QString shown = browser.evaluate(temp).toString();
    EXPECT_TRUE(copy.recentTemperatures().count(shown.toStdString())) << shown.toStdString();
    EXPECT_TRUE(browser.waitFor(temp + " !== '" + shown + "'", 60000)) << "the value never changed";
    // The derived values' cards follow the events too (page "Obliczone").
    const QString dew =
        "(document.querySelector('.card[data-p=\"2\"][data-kind=\"dew\"] .value') "
        "|| {}).textContent";
    // The page index 2 is the derived page; picking the card by its kind keeps this valid if the
    // order on that page changes.
    EXPECT_TRUE(browser.waitFor(dew + " && " + dew + " !== '–'", 20000));

    // The chart holds the history's points.
    const QJsonArray points =
        QJsonDocument::fromJson(Get(copy.port(), "/api/history?kind=temp&hours=24").body)["points"]
            .toArray();
    const QString chart = "document.querySelector('.chart[data-kind=\"temp\"]')";
    browser.evaluate(chart + ".querySelector('button[data-hours=\"24\"]').click()");
    // Waits for the span the chart says it has loaded, since the old drawing stays in place until
    // the new data arrives.
    ASSERT_TRUE(browser.waitFor(chart + ".dataset.loaded === '24'"));
    EXPECT_GE(points.size(), 1);
    EXPECT_EQ(browser.evaluate(chart + ".querySelector('svg').dataset.points").toString().toInt(),
              points.size());

    // A station that falls silent is shown plainly.
    copy.sim().control("silent\n");
    EXPECT_TRUE(browser.waitFor(
        "document.getElementById('link').textContent === 'Stacja nie odpowiada'", 20000));
    EXPECT_TRUE(browser.waitFor(temp + " === '–'", 20000));
    // An empty control text brings the station back, and the page has to recover without being
    // loaded again.
    copy.sim().control("");
    EXPECT_TRUE(browser.waitFor(
        "document.getElementById('link').textContent === 'Połączenie ze stacją: OK'", 20000));
}

// The copy publishes to a Prosody started from the example configuration
// and exports its page into the directory that server serves; a browser
// there signs in anonymously over WebSocket and follows the copy's readings.
// With a second station's node listed in config.js, each row keeps its own
// state.
TEST(WebProgram, TheExportedPageShowsTheStationsReadingsOverXmpp) {
    ProsodyServer server(ProsodyServer::Setup::Example);
    std::string error;
    ASSERT_TRUE(server.Register("stacja", "stacja-pass", error)) << error;
    ASSERT_TRUE(server.Start(error)) << error;
    QTemporaryDir configHome;
    // Set before the password is sealed and before the copy starts, because both inherit it: the
    // sealed text can be opened only with the key kept under the same directory. The exporting
    // process gets it the same way.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect("stacja-pass");
    ASSERT_TRUE(sealed.ok()) << sealed.message;
    const std::string node = "wiatrownik/ogrod";
    // The settings of a real station, with the account, the server's own certificate as CA and the
    // sealed password instead of the plain one. The addresses come from the running server, whose
    // ports are known only after its start.
    WebCopy copy(
        "[Account]\nServer=localhost\nTLS=1\nPort=" + std::to_string(server.directTlsPort()) +
        "\nCAFile=" + server.certificateFile() + "\nUser=stacja\nPassword=" + sealed.value +
        "\n[Publish]\nEnabled=1\nService=" + server.pubsubService() + "\nNode=" + node +
        "\nAccess=open\nVisitorDomain=" + server.visitorDomain() +
        "\nWebSocket=" + server.webSocketUrl() + "\n");
    ASSERT_NE(copy.port(), 0) << copy.journal().toStdString();
    // Waits for the program's own line that it publishes, so the page is not opened on a node
    // without a publisher. The server's log joins the failure message, as either side can be the
    // cause.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return copy.journal().contains(QString::fromStdString("publikuję w węźle " + node));
        },
        60000))
        << copy.journal().toStdString() << server.Log();

    // The program itself writes the page from the same settings.
    QProcess exporter;
    // Run in the copy's directory, so it reads the same Konfiguracja.ini and the page gets the
    // node and addresses that the copy publishes with.
    exporter.setWorkingDirectory(copy.directory());
    exporter.start(WIATROWNIK_BINARY,
                   {"--export-page", QString::fromStdString(server.pageDirectory())});
    ASSERT_TRUE(exporter.waitForFinished(30000));
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();

    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(server.pageUrl()));
    // Both helpers return script text and take the node's name, because the page will show two
    // stations and a card's page and entry numbers alone would fit either.
    const auto card = [](const std::string& n) {
        return QString::fromStdString("(document.querySelector('.station[data-node=\"" + n +
                                      "\"] .card[data-p=\"0\"][data-e=\"0\"] .value') || "
                                      "{}).textContent");
    };
    const auto state = [](const std::string& n) {
        return QString::fromStdString("(document.querySelector('.station[data-node=\"" + n +
                                      "\"]') || {dataset: {}}).dataset.state");
    };
    const QString temp = card(node);
    ASSERT_TRUE(browser.waitFor(temp + " && " + temp + " !== '–'", 60000))
        << browser.evaluate("document.body.innerText").toString().toStdString();
    // Kept so that the later wait can tell a new value from this one.
    const QString shown = browser.evaluate(temp).toString();
    EXPECT_TRUE(copy.recentTemperatures().count(shown.toStdString())) << shown.toStdString();
    EXPECT_EQ(browser.evaluate(state(node)).toString(), "ok");
    // The station's value moves on; so does the page.
    EXPECT_TRUE(browser.waitFor(temp + " !== '" + shown + "'", 90000)) << "the value never changed";
    // The new value, too, has to be one the station sent; a change alone could be the placeholder.
    EXPECT_TRUE(copy.recentTemperatures().count(browser.evaluate(temp).toString().toStdString()));

    // A second station (a publisher of its own on the same service) whose
    // link is at fault, listed beside the first as the README tells.
    const std::string second = "wiatrownik/szkola";
    StationPublisher other;
    // Signs in with the same station account but publishes to a node of its own, so the copy's
    // items are untouched.
    ASSERT_TRUE(other.Start(server.port(), server.stationJid(), "stacja-pass",
                            server.pubsubService(), {second}, error))
        << error;
    // Takes the copy's real answer and changes the link alone, so the item has the true shape and
    // differs in just the state under test.
    QJsonObject current = QJsonDocument::fromJson(Get(copy.port(), "/api/current").body).object();
    current["link"] = "fault";
    ASSERT_TRUE(other.Publish(
        second, "current",
        ReadingsPayload(QJsonDocument(current).toJson(QJsonDocument::Compact).toStdString()),
        error))
        << error;
    const QString configFile =
        QDir(QString::fromStdString(server.pageDirectory())).filePath(QStringLiteral("config.js"));
    QFile config(configFile);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QByteArray script = config.readAll();
    config.close();
    const QByteArray listed = "nodes: [\"" + QByteArray::fromStdString(node) + "\"]";
    // Checked first, because replace() changes nothing when the text is absent, and the test would
    // then wait a minute for a second station.
    ASSERT_TRUE(script.contains(listed)) << script.toStdString();
    // The list becomes ["wiatrownik/ogrod", "wiatrownik/szkola"], the edit a user would make by
    // hand.
    script.replace(listed, "nodes: [\"" + QByteArray::fromStdString(node) + "\", \"" +
                               QByteArray::fromStdString(second) + "\"]");
    // Closing flushes the new text before the browser loads the page again; the script is read at
    // load time, so an open page would not notice it.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(script);
    config.close();
    ASSERT_TRUE(browser.navigate(server.pageUrl()));
    ASSERT_TRUE(browser.waitFor("document.querySelectorAll('.station').length === 2", 60000));
    EXPECT_TRUE(browser.waitFor(state(second) + " === 'fault'", 60000))
        << browser.evaluate("document.body.innerText").toString().toStdString();
    EXPECT_TRUE(browser.waitFor(card(node) + " && " + card(node) + " !== '–'", 60000));
    // The fault belongs to the second row; the first has to stay "ok" beside it.
    EXPECT_TRUE(browser.waitFor(state(node) + " === 'ok'", 60000));
}

// The derived values of the simulator's readings on /api/current, after the
// maps' pages and from the very readings beside them, and as MQTT sensors
// with their discovery configs.
TEST(WebProgram, DerivedValuesFollowTheReadingsOnThePageAndMqtt) {
    MosquittoBroker broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    MqttSubscriber subscriber;
    // Subscribed to all topics before the copy starts, so its first messages, the discovery
    // configs among them, are counted as well.
    ASSERT_TRUE(subscriber.Connect(broker.host(), broker.port(), "#", error)) << error;
    // The altitude makes sea level pressure computable; the same 120 is used in the check below.
    WebCopy copy("[Station]\nAltitude=120\n[Mqtt]\nEnabled=1\nHost=" + broker.host() +
                 "\nPort=" + std::to_string(broker.port()) + "\nTopic=dom/stacja\n");
    ASSERT_NE(copy.port(), 0) << copy.journal().toStdString();

    // Lives outside the lambda so that the answer which met the conditions is the one examined.
    // Fetching again could pair readings and derived values with a later poll.
    QJsonObject o;
    ASSERT_TRUE(WaitUntil(
        [&] {
            o = QJsonDocument::fromJson(Get(copy.port(), "/api/current").body).object();
            const QJsonArray pages = o["pages"].toArray();
            return o["link"] == "ok" && pages.size() == 3 &&
                   !pages[2]["entries"][0]["value"].isNull() &&
                   !pages[0]["entries"][0]["value"].isNull();
        },
        20000))
        << copy.journal().toStdString();
    const QJsonArray pages = o["pages"].toArray();
    const QJsonObject last = pages[2].toObject();
    EXPECT_EQ(last["name"].toString(), QString::fromUtf8("Obliczone"));
    const QJsonArray entries = last["entries"].toArray();
    const struct {
        const char* kind;
        const char* unit;
    } expected[] = {{"dew", "°C"}, {"feels", "°C"}, {"slp", "hPa"}, {"ptend", "hPa"}};
    // Fatal, as the loop and the checks below index the four entries.
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i]["kind"].toString().toStdString(), expected[i].kind);
        EXPECT_EQ(entries[i]["unit"].toString().toStdString(), expected[i].unit);
    }
    // Computed from the readings of the same answer (1_Pogoda.txt: temp,
    // humi, press on page 0), within the rounding of one decimal.
    const double t = pages[0]["entries"][0]["value"].toDouble();
    const double h = pages[0]["entries"][1]["value"].toDouble();
    const double p = pages[0]["entries"][2]["value"].toDouble();
    // One decimal is off by at most 0.05; the extra 0.001 absorbs floating point error. The
    // functions return an optional, and the simulator's readings are expected to lie where it is
    // filled.
    EXPECT_NEAR(entries[0]["value"].toDouble(), *derived::DewPoint(t, h), 0.051);
    EXPECT_NEAR(entries[1]["value"].toDouble(), *derived::ApparentTemperature(t, h), 0.051);
    EXPECT_NEAR(entries[2]["value"].toDouble(), *derived::SeaLevelPressure(p, t, 120), 0.1);
    // Three hours are not known yet.
    EXPECT_TRUE(entries[3]["value"].isNull());
    // Without three hours of history there is no change to state, so both fields are null and not
    // 0, which would read as steady.
    EXPECT_TRUE(entries[3]["tendency"].isNull());
    // The page itself has their cards after the maps'.
    const QByteArray page = Get(copy.port(), "/").body;
    EXPECT_TRUE(page.contains("data-p=\"2\" data-e=\"0\" data-kind=\"dew\""));
    EXPECT_TRUE(page.contains("<p class=\"tendency\">"));

    // Reduced with the program's own function, since the topics are built from the host name and
    // it differs from machine to machine.
    const std::string station = mqtt::ReduceName(QSysInfo::machineHostName().toStdString());
    const struct {
        const char* kind;
        const char* fragment;
    } configs[] = {
        {"dew", "\"device_class\":\"temperature\""},
        {"feels", "\"device_class\":\"temperature\""},
        {"slp", "\"device_class\":\"atmospheric_pressure\""},
        {"ptend", "\"unit_of_measurement\":\"hPa\""},
    };
    for (const auto& c : configs) {
        // For a station named pc the dew point's config is at homeassistant/sensor/pc_dew/config.
        const std::string topic = "homeassistant/sensor/" + station + "_" + c.kind + "/config";
        ASSERT_TRUE(WaitUntil([&] { return subscriber.Count(topic) > 0; }, 20000)) << topic;
        EXPECT_NE(subscriber.LastPayload(topic).find(c.fragment), std::string::npos)
            << subscriber.LastPayload(topic);
        // The config has to point at the topic where the value really appears:
        // dom/stacja/dew/state for dew, with the prefix from the Topic setting.
        EXPECT_NE(subscriber.LastPayload(topic).find("\"state_topic\":\"dom/stacja/" +
                                                     std::string(c.kind) + "/state\""),
                  std::string::npos);
    }
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Count("dom/stacja/dew/state") > 0; }, 20000));
    // The station has moved on since the answer above, so the value is checked for being a
    // plausible number and not for equality. stod throws on text that is no number, which fails
    // the test too.
    const double dew = std::stod(subscriber.LastPayload("dom/stacja/dew/state"));
    EXPECT_GT(dew, -45.0);
    EXPECT_LT(dew, 60.0);
    // A value that is not known yet is announced as unavailable instead of being sent as a number.
    EXPECT_EQ(subscriber.LastPayload("dom/stacja/ptend/availability"), "offline");
}

TEST(WebProgram, APortInUseIsOneJournalLineAndTheCopyGoesOn) {
    // Holds its port for the whole test, so the program's attempt to listen there must fail.
    // WebCopy always asks for port 0, which is why the directory is set up by hand here.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    StationSim sim;
    std::filesystem::copy(MAPS_DIR, QDir(dir.path()).filePath("maps").toStdString(),
                          std::filesystem::copy_options::recursive);
    std::ofstream(QDir(dir.path()).filePath("configport.ini").toStdString())
        << "[Serial]\nPort=" << sim.path() << "\nBaudRate=9600\n";
    std::ofstream(QDir(dir.path()).filePath("Konfiguracja.ini").toStdString())
        << "[Web]\nListen=127.0.0.1:" << taken.serverPort() << "\n";
    QProcess copy;
    copy.setWorkingDirectory(dir.path());
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QString journal;
    QObject::connect(&copy, &QProcess::readyRead,
                     [&] { journal += QString::fromLocal8Bit(copy.readAll()); });
    copy.start(WIATROWNIK_BINARY, {"--headless", "--connect", "serial"});
    // Waits for the message itself; the process keeps running, so its end would be no sign.
    ASSERT_TRUE(WaitUntil([&] { return journal.contains("web page not served"); }, 20000))
        << journal.toStdString();
    // It polls on.
    ASSERT_TRUE(sim.waitFor("command ", 10000));
    ASSERT_TRUE(sim.waitFor("command ", 10000));
    EXPECT_EQ(copy.state(), QProcess::Running);
    // Both the success and the failure line contain "web page", so a count of 1 means one failure
    // line, no retries in the journal and no page served after all.
    EXPECT_EQ(journal.count("web page"), 1) << journal.toStdString();
    copy.terminate();
    // The process has to be gone before the locals are destroyed, as `journal` goes first and the
    // output handler still writes to it.
    WaitUntil([&] { return copy.state() == QProcess::NotRunning; }, 10000);
}

}  // namespace
