// The alarms' words: the chat and journal lines in Polish, values written
// as the gauge shows them (the entry's decimals, a decimal comma), and the
// owners' answers from the phone read as commands, whatever their letter
// case and diacritics ("OK", "Wycisz 2h", "stan", "alarmy", "pomoc").
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "AlarmLogic.h"

struct Data;

namespace alarms {

// What a phone's answer asks for.
struct PhoneCommand {
    enum class Type { Acknowledge, Mute, State, Alarms, Help };
    Type type = Type::Help;
    std::int64_t seconds = 0;  // Mute: how long; 0 ends a mute
};

// Nothing for a body that is none of the commands.
std::optional<PhoneCommand> ParsePhoneCommand(const QString& body);

// A value with the entry's decimals and a comma: "-2,4".
QString GaugeValue(double value, const Data& entry);
// "temperatura -2,4 °C" (the caption in lower case, the unit when there is one).
QString ValueWithCaption(double value, const Data& entry);

// The line for an event; `entry` is the alarm's data-map entry (none for
// the lost-station alarm or a kind no page has). Times are local HH:MM.
QString EventLine(const AlarmEvent& event, const Data* entry);

// The answer to "pomoc".
QString HelpText();

// HH:MM of seconds since the epoch, local time.
QString ClockText(std::int64_t secondsSinceEpoch);

}  // namespace alarms
