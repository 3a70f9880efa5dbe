// The alarms as an observer of the station service (AlarmFeed.h).
#include "AlarmFeed.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DataMap.h"
#include "Journal.h"
#include "Settings.h"
#include "StationService.h"
#include "Subscriptions.h"

namespace alarms {

namespace {

const char* const kStrangerLine = "polecenie alarmów od nadawcy spoza listy Notify, pominięto";

// Drops the resource and the letter case, so that all devices of one account match its single
// entry in the Notify list and share one count of answers.
QString Bare(const QString& jid) {
    return jid.section(QLatin1Char('/'), 0, 0).toLower();
}

}  // namespace

// Reads the settings, loads the alarms and then hooks into the service: readings drive Observe, a
// timer drives Tick, and both hand their events to deliver. The notifier is made before anything
// is connected, because tick and phoneMessage use it without a check.
AlarmFeed::AlarmFeed(StationService& service, QObject* parent)
    : QObject(parent),
      service_(service),
      logic_(service.program().clock),
      strangers_(timers_),
      started_(service.program().clock.now()) {
    strangers_.setCommandPrefix({});
    const IniFile config(kConfigFile);
    logic_.SetLostSeconds(
        static_cast<int>(settings::Number(config, settings::kAlarmsStationLostSeconds)));
    checkSeconds_ = static_cast<int>(settings::Number(config, settings::kAlarmsCheckSeconds));
    recordsOn_ = settings::Flag(config, settings::kAlarmsRecords);
    notifier_ = std::make_unique<AlarmNotifier>(
        service.session(),
        ParseNotifyList(QString::fromStdString(settings::Text(config, settings::kAlarmsNotify))));
    reload();
    service.setChatFilter(
        [this](const QString& from, const QString& body) { return phoneMessage(from, body); });
    connect(&service.session(), &XmppSession::presence, this,
            [this](const QString& from, const QString& type) {
                // Other presence types need no answer here, and without a sender there is nobody
                // to answer.
                if (type != QLatin1String("subscribe") || from.isEmpty()) return;
                XmppSession& session = service_.session();
                session.Engine().SendText(
                    remote::SubscriptionAnswer(from.toStdString(), session.OwnJid()));
            });
    connect(&service.model(), &station::LinkModel::readingsChanged, this,
            &AlarmFeed::readingsChanged);
    // Holds, repeats and the lost-station count are kept in whole seconds, so one tick a second is
    // fine enough.
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &AlarmFeed::tick);
    tick_.start();
}

AlarmFeed::~AlarmFeed() {
    // The filter holds a bare `this`, so it must be gone before the feed is. The signal
    // connections need no such step, as Qt drops them with their receiver.
    service_.setChatFilter({});
    strangers_.flush();
}

// When Alarmy.ini last changed ("-" while there is none).
static QString FileStamp() {
    // The size is part of the stamp so that a rewrite which leaves the same time is still noticed
    // if the length differs. The result is never empty, which lets reload take an empty
    // `fileStamp_` as "not loaded yet".
    const QFileInfo info(QString::fromLatin1(kAlarmsFile));
    if (!info.exists()) return QStringLiteral("-");
    return info.lastModified().toString(Qt::ISODateWithMs) + QLatin1Char('/') +
           QString::number(info.size());
}

void AlarmFeed::reload() {
    const bool first = fileStamp_.isEmpty();
    // Stored before the file is read. An unreadable file is thus logged once and not at every
    // tick, and a change made during the reading gives a new stamp and another reload.
    fileStamp_ = FileStamp();
    const QFileInfo info(QString::fromLatin1(kAlarmsFile));
    std::string text;
    // A missing file is no error: the text stays empty and so does the list of alarms. A file that
    // exists but cannot be read leaves the present alarms in force.
    if (info.exists() && !ReadBoundedFile(kAlarmsFile, text)) {
        journal::log(journal::Level::Error, "Alarmy.ini nie daje się odczytać, alarmy bez zmian");
        return;
    }
    const ParsedAlarms parsed = ParseAlarms(text);
    for (const std::string& problem : parsed.problems) journal::log(problem);
    logic_.SetDefinitions(parsed.definitions);
    // The first load, from the constructor, is not announced; later ones are, so that the user
    // sees an edit has been taken up.
    if (!first)
        journal::log("Alarmy.ini wczytany: " + std::to_string(parsed.definitions.size()) +
                     " alarmów");
    Q_EMIT alarmsChanged();
}

// The order counts: new definitions are loaded before time is applied to them, and an idle copy
// restarts the lost-station count before Tick looks at it.
void AlarmFeed::tick() {
    if (FileStamp() != fileStamp_) reload();
    station::LinkModel& model = service_.model();
    // A copy with the serial link that does not serve signs in for its
    // alarms alone, once (losses are the reconnect policy's).
    if (!alarmSignIn_ && !notifier_->Notify().isEmpty() &&
        model.mode() == station::ConnectionMode::Serial && !service_.servesWhenLinked() &&
        service_.session().state() == XmppSession::State::Offline) {
        // Set before the call and not cleared here, so the sign-in is asked for once and not every
        // second.
        alarmSignIn_ = true;
        service_.signInForAlarms();
    }
    // A copy that reads no station has none to lose.
    if (model.mode() == station::ConnectionMode::Idle) logic_.RestartLostCount();
    // Serving, the copy polls only for its readers: the alarms are one.
    if (model.serverMode())
        service_.readingDemand().wantReadingWithin(std::chrono::seconds(checkSeconds_));
    // Comes after the count was restarted for an idle copy; the other way round, Tick could start
    // a lost-station alarm where no station is read.
    deliver(logic_.Tick());
    const std::int64_t now = service_.program().clock.now();
    // Records are not asked for in the first ten minutes of the feed. TakeBroken hands over what
    // has gathered since its last call, so it is called only when the result will be used.
    if (records_ && recordsOn_ && now - started_ >= 600) {
        for (const BrokenRecord& record : records_->TakeBroken()) {
            const Data* e = entry(record.kind);
            const QString value =
                e ? ValueWithCaption(record.value, *e) : QString::fromStdString(record.kind);
            const QString line =
                QStringLiteral("Rekord: ") + value +
                (record.highest ? QStringLiteral(" (najwyższa)") : QStringLiteral(" (najniższa)"));
            journal::log(line.toStdString());
            // The key differs for each kind, so while signed out a newer record replaces the
            // waiting one of its kind and leaves those of other kinds alone.
            notifier_->Send(QStringLiteral("Rekord ") + QString::fromStdString(record.kind), line);
        }
    }
}

// Returns the first entry of the kind in page order. The pointer leads into the page model's maps,
// so it is for use at once and not for keeping.
const Data* AlarmFeed::entry(const std::string& kind) const {
    for (const PageMap& page : service_.pageModel().maps())
        for (const auto& [key, data] : page.entries)
            if (data.kind == kind) return &data;
    return nullptr;
}

// Flattens the pages into one value per kind. emplace keeps the first value it gets, so a kind
// shown on several pages takes its first present reading. The test of `key` stands before the
// indexing and keeps it within the page's readings.
void AlarmFeed::readingsChanged() {
    const Readings& readings = service_.model().readings();
    const PageMaps& maps = service_.pageModel().maps();
    Values values;
    for (std::size_t p = 0; p < maps.size(); ++p)
        for (const auto& [key, data] : maps[p].entries)
            if (key < kMaxEntries && readings[p][key].present)
                values.emplace(data.kind, readings[p][key].value);
    // Emptied readings are no answer.
    if (values.empty()) return;
    // Only a set with some value gets this far, since Observe takes each call as an answer and
    // would end the lost-station alarm.
    deliver(logic_.Observe(values));
}

// Splits state from messages. Each start and end enters the list of changes, muted or not; the
// journal and the phones get only events whose `message` is set.
void AlarmFeed::deliver(const std::vector<AlarmEvent>& events) {
    bool changed = false;
    for (const AlarmEvent& event : events) {
        const QString line = EventLine(event, entry(event.kind));
        // A late event was entered when it happened and is now only being told, so entering it
        // again would show the change twice.
        if (!event.late &&
            (event.type == AlarmEvent::Type::Start || event.type == AlarmEvent::Type::End)) {
            changes_.push_front({event.alarm, event.kind, event.direction,
                                 event.type == AlarmEvent::Type::Start, event.at, line});
            // The newest stands at the front, so the oldest falls off the back.
            if (changes_.size() > kKeptChanges) changes_.pop_back();
            changed = true;
        }
        if (!event.message) continue;
        journal::log(line.toStdString());
        notifier_->Send(QString::fromStdString(event.alarm), line);
    }
    // One signal for the whole batch, sent after the list is complete.
    if (changed) Q_EMIT alarmsChanged();
}

// Returns true when the body was an alarm command, even if it was refused or left unanswered, and
// false for other chat. The command is parsed before the sender is checked, so ordinary messages
// from strangers are not reported.
bool AlarmFeed::phoneMessage(const QString& from, const QString& body) {
    const std::optional<PhoneCommand> command = ParsePhoneCommand(body);
    if (!command) return false;
    if (!notifier_->Listed(Bare(from))) {
        strangers_.report(kStrangerLine, from.toStdString(), body.toStdString());
        return true;
    }
    const std::int64_t now = service_.program().clock.now();
    auto& [minute, count] = answers_[Bare(from)];
    // `minute` is when the sender's present window began. A command at 1000 opens one that lasts
    // through 1059; the next from 1060 on opens another.
    if (now - minute >= 60) minute = now, count = 0;
    // Beyond the bound the command is not carried out either, since answer both performs it and
    // words the reply.
    if (++count > kAnswersPerMinute) return true;
    // Goes to the full address, so the device that asked gets the reply.
    notifier_->SendTo(from, answer(*command));
    return true;
}

// Acknowledge and Mute change `logic_` here; the other commands only read.
QString AlarmFeed::answer(const PhoneCommand& command) {
    switch (command.type) {
        case PhoneCommand::Type::Acknowledge: {
            const int n = logic_.Acknowledge();
            return n > 0 ? QStringLiteral("Potwierdzono alarmy: ") + QString::number(n)
                         : QStringLiteral("Brak alarmów do potwierdzenia");
        }
        case PhoneCommand::Type::Mute:
            logic_.MuteFor(command.seconds);
            return QStringLiteral("Wyciszono do ") +
                   ClockText(service_.program().clock.now() + command.seconds);
        case PhoneCommand::Type::State:
            return stateText();
        case PhoneCommand::Type::Alarms: {
            const QStringList lines = activeLines();
            return lines.isEmpty() ? QStringLiteral("Brak aktywnych alarmów")
                                   : lines.join(QLatin1Char('\n'));
        }
        case PhoneCommand::Type::Help:
            break;
    }
    return HelpText();
}

// Serves both the phone's "alarmy" and the banner, so the two read alike. An alarm whose kind is
// on no page is listed without its value.
QStringList AlarmFeed::activeLines() const {
    QStringList lines;
    for (const AlarmLogic::Active& a : logic_.ActiveAlarms()) {
        const Data* e = entry(a.kind);
        QString line = QString::fromStdString(a.alarm);
        if (a.direction == Direction::Lost)
            line += QStringLiteral(": stacja nie odpowiada");
        else if (e)
            line += QStringLiteral(": ") + ValueWithCaption(a.value, *e);
        lines.append(line + QStringLiteral(" od ") + ClockText(a.since) +
                     (a.acknowledged ? QStringLiteral(" (potwierdzony)") : QString()));
    }
    return lines;
}

std::vector<std::string> AlarmFeed::bannerLines() const {
    std::vector<std::string> out;
    for (const QString& line : activeLines()) out.push_back(line.toStdString());
    return out;
}

namespace {

QString IsoTime(std::int64_t at) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(at);
    // Qt writes a local time in ISO form without its offset. Converting to a fixed offset first
    // adds it, as in "12:00:00+01:00", so a reader elsewhere gets the right moment.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

const char* DirectionName(Direction d) {
    return d == Direction::Above ? "above" : d == Direction::Below ? "below" : "lost";
}

}  // namespace

// Gives the state as compact JSON: the active alarms, the recent changes with the newest first,
// and the end of a mute.
std::string AlarmFeed::json() const {
    QJsonArray active;
    for (const AlarmLogic::Active& a : logic_.ActiveAlarms()) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), QString::fromStdString(a.alarm));
        o.insert(QStringLiteral("kind"), QString::fromStdString(a.kind));
        o.insert(QStringLiteral("direction"), QLatin1String(DirectionName(a.direction)));
        // A lost station has no reading, so the key is left out instead of showing the filler 0.
        if (a.direction != Direction::Lost) o.insert(QStringLiteral("value"), a.value);
        o.insert(QStringLiteral("since"), IsoTime(a.since));
        o.insert(QStringLiteral("acknowledged"), a.acknowledged);
        active.append(o);
    }
    QJsonArray changes;
    for (const Change& c : changes_) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), QString::fromStdString(c.alarm));
        o.insert(QStringLiteral("active"), c.active);
        o.insert(QStringLiteral("at"), IsoTime(c.at));
        o.insert(QStringLiteral("text"), c.line);
        changes.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("active"), active);
    root.insert(QStringLiteral("changes"), changes);
    // Present only while a mute is running, so its absence means messages are on.
    if (const std::optional<std::int64_t> until = logic_.MutedUntil())
        root.insert(QStringLiteral("mutedUntil"), IsoTime(*until));
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

std::vector<mqtt::AlarmSensor> AlarmFeed::sensors() const {
    std::vector<mqtt::AlarmSensor> out;
    // With the lost-station alarm turned off its sensor is not offered at all.
    if (logic_.LostSeconds() > 0)
        out.push_back(
            {mqtt::AlarmSensorId(kLostAlarm), kLostAlarm, "problem", logic_.IsActive(kLostAlarm)});
    for (const AlarmDefinition& def : logic_.Definitions()) {
        const bool temperature = def.kind == "temp" || def.kind == "tin";
        // A temperature alarm is "cold" or "heat" by the side of its limit; one on another kind is
        // a plain "problem".
        const char* deviceClass = !temperature                        ? "problem"
                                  : def.direction == Direction::Below ? "cold"
                                                                      : "heat";
        out.push_back(
            {mqtt::AlarmSensorId(def.name), def.name, deviceClass, logic_.IsActive(def.name)});
    }
    return out;
}

QString AlarmFeed::stateText() const {
    const Readings& readings = service_.model().readings();
    const PageModel& pages = service_.pageModel();
    QStringList lines;
    // `p` indexes the maps, the files and the readings alike, so the loop stops at the shorter of
    // the page and reading counts.
    for (std::size_t p = 0; p < pages.pageCount() && p < readings.size(); ++p) {
        QStringList values;
        for (const auto& [key, data] : pages.maps()[p].entries)
            if (key < kMaxEntries && readings[p][key].present)
                values.append(ValueWithCaption(readings[p][key].value, data));
        // A page with no present reading gets no line, so its caption does not stand alone.
        if (values.isEmpty()) continue;
        lines.append(QString::fromStdString(pages.files()[p].caption) + QStringLiteral(": ") +
                     values.join(QStringLiteral(", ")));
    }
    return lines.isEmpty() ? QStringLiteral("Brak odczytów ze stacji")
                           : lines.join(QLatin1Char('\n'));
}

}  // namespace alarms
