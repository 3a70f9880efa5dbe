// The alarms' words: Alarmy.ini read with its bad lines named and skipped,
// the phone's answers read whatever their case and diacritics, and the
// lines written with the gauge's decimals and a decimal comma.
#include <gtest/gtest.h>

#include <QDateTime>

#include "AlarmNotifier.h"
#include "AlarmText.h"
#include "DataMap.h"

namespace {

using alarms::PhoneCommand;

// Of the five section headings only the first Mróz and Upał become definitions. A bad line costs
// only itself, while a section with no usable single limit, or with a name already taken, is
// dropped whole.
TEST(AlarmsIni, GoodSectionsStayBadLinesAreNamedAndSkipped) {
    const alarms::ParsedAlarms parsed = alarms::ParseAlarms(
        "; frost at night\n"
        "[Mróz]\nKind=temp\nBelow=0,5\nHysteresis=1\nHoldSeconds=60\nRepeatMinutes=30\n"
        "Colour=red\n"
        "[Upał]\nkind = temp\nAbove = 30\nHoldSeconds=-4\n"
        "[Oba]\nKind=temp\nAbove=1\nBelow=0\n"
        "[Bez progu]\nKind=humi\n"
        "poza\n"
        "[Mróz]\nKind=temp\nBelow=1\n");
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(parsed.definitions.size(), 2u);
    const alarms::AlarmDefinition& frost = parsed.definitions[0];
    EXPECT_EQ(frost.name, "Mróz");
    EXPECT_EQ(frost.kind, "temp");
    EXPECT_EQ(frost.direction, alarms::Direction::Below);
    // The file says 0,5: a decimal comma is read as a decimal point.
    EXPECT_DOUBLE_EQ(frost.limit, 0.5);
    EXPECT_DOUBLE_EQ(frost.hysteresis, 1);
    EXPECT_EQ(frost.holdSeconds, 60);
    EXPECT_EQ(frost.repeatMinutes, 30);
    EXPECT_EQ(parsed.definitions[1].name, "Upał");
    EXPECT_EQ(parsed.definitions[1].direction, alarms::Direction::Above);
    // The refused -4 leaves the field at 0 and the rest of the section in force.
    EXPECT_EQ(parsed.definitions[1].holdSeconds, 0);
    // Colour, HoldSeconds=-4, the section with two limits, the one with
    // none, "poza" (no "="), the second Mróz and its two lines.
    ASSERT_EQ(parsed.problems.size(), 8u);
    EXPECT_EQ(parsed.problems[0], "Alarmy.ini, wiersz 8: nieznany klucz colour, pominięto");
}

// The whole body has to match after trimming and folding: "okej" starts with "ok" yet is no
// command. Mute times come out in seconds, so 2h is 2 * 3600 = 7200 and "45 min" is 45 * 60 =
// 2700.
TEST(PhoneCommands, CaseAndDiacriticsDoNotMatter) {
    struct Row {
        const char* body;
        bool command;
        PhoneCommand::Type type;
        std::int64_t seconds;
    };
    const Row rows[] = {
        {"ok", true, PhoneCommand::Type::Acknowledge, 0},
        {" OK ", true, PhoneCommand::Type::Acknowledge, 0},
        {"wycisz 2h", true, PhoneCommand::Type::Mute, 7200},
        {"Wycisz 30m", true, PhoneCommand::Type::Mute, 1800},
        {"WYCISZ 45 min", true, PhoneCommand::Type::Mute, 2700},
        {"Stan", true, PhoneCommand::Type::State, 0},
        {"alarmy", true, PhoneCommand::Type::Alarms, 0},
        {"Pomóc", true, PhoneCommand::Type::Help, 0},
        {"at+state?", false, PhoneCommand::Type::Help, 0},
        {"okej", false, PhoneCommand::Type::Help, 0},
        {"wycisz 2x", false, PhoneCommand::Type::Help, 0},
    };
    for (const Row& row : rows) {
        const std::optional<PhoneCommand> c =
            alarms::ParsePhoneCommand(QString::fromUtf8(row.body));
        ASSERT_EQ(c.has_value(), row.command) << row.body;
        // Rows that are no command end here, so their type and seconds are only fillers.
        if (!c) continue;
        EXPECT_EQ(c->type, row.type) << row.body;
        EXPECT_EQ(c->seconds, row.seconds) << row.body;
    }
}

TEST(AlarmLines, ValuesAsTheGaugeShowsThem) {
    Data temp;
    temp.kind = "temp";
    temp.title = "Temperatura";
    temp.unit = "°C";
    // A divisor of 10 stands for one decimal, hence -2,4 in the lines below; the event's value is
    // already scaled.
    temp.divisor = 10;
    alarms::AlarmEvent start;
    start.alarm = "Mróz";
    start.kind = "temp";
    start.direction = alarms::Direction::Below;
    start.value = -2.4;
    // Built from local time, as the line shows local time, so 03:12 does not depend on the
    // machine's time zone.
    start.at = QDateTime(QDate(2027, 1, 2), QTime(3, 12)).toSecsSinceEpoch();
    EXPECT_EQ(alarms::EventLine(start, &temp), QStringLiteral("Mróz: temperatura -2,4 °C o 03:12"));
    alarms::AlarmEvent end = start;
    end.type = alarms::AlarmEvent::Type::End;
    end.value = 0.6;
    EXPECT_EQ(alarms::EventLine(end, &temp), QStringLiteral("Koniec: Mróz, temperatura 0,6 °C"));
    alarms::AlarmEvent flap = start;
    flap.type = alarms::AlarmEvent::Type::Flapping;
    flap.changes = 7;
    EXPECT_EQ(alarms::EventLine(flap, &temp), QStringLiteral("Mróz: 7 zmian w ostatniej minucie"));
}

// Six entries give two: the empty one, the repeat, the one without "@" and the one with a resource
// fall out. Order is that of first appearance.
TEST(NotifyList, BareJidsFoldedDoublesAndJunkLeftOut) {
    EXPECT_EQ(alarms::ParseNotifyList(QStringLiteral(" Ala@Example.org ,bob@x.y,,ala@example.org,"
                                                     "nobody, c@d/phone")),
              (QStringList{QStringLiteral("ala@example.org"), QStringLiteral("bob@x.y")}));
}

}  // namespace
