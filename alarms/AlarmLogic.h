// The alarms' logic, without widgets, sockets or timers of its own: the
// definitions (Alarmy.ini and the built-in lost-station alarm), and what a
// reading, or time passing, does to them: a start once the condition has
// held HoldSeconds, an end once the value is back past the limit by the
// hysteresis, repeats while unacknowledged, acknowledgement, muting and the
// bound of one message per alarm per minute. Time comes from the clock
// seam; the owner calls Observe for every reading and Tick now and then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"

namespace alarms {

// At most this many alarms are defined; the rest are skipped.
inline constexpr std::size_t kMaxAlarms = 64;
// One message per alarm within this many seconds at most.
inline constexpr std::int64_t kMessageGapSeconds = 60;
// The lost-station alarm's name and kind.
inline constexpr const char* kLostAlarm = "Stacja";
inline constexpr const char* kLostKind = "";

enum class Direction { Above, Below, Lost };

struct AlarmDefinition {
    std::string name;  // the section's name, as the user reads it
    std::string kind;  // a data-map kind; empty for the lost-station alarm
    Direction direction = Direction::Above;
    double limit = 0;
    double hysteresis = 0;
    int holdSeconds = 0;
    int repeatMinutes = 0;

    bool operator==(const AlarmDefinition&) const = default;
};

// What happened to an alarm.
struct AlarmEvent {
    enum class Type {
        Start,
        End,
        Repeat,    // still active and unacknowledged
        Flapping,  // `changes` starts and ends were held back in the last minute
    };
    Type type = Type::Start;
    std::string alarm;
    std::string kind;
    Direction direction = Direction::Above;
    double value = 0;  // the reading that made it (none for the lost station)
    std::int64_t at = 0;
    int changes = 0;
    // A message goes out (journal, chat); false while held back by the
    // one-a-minute bound or a mute. The state (MQTT, page) follows every
    // start and end either way.
    bool message = true;
    // A start or end held back by the bound and sent once the minute is
    // over, as the only change in it: a message, but no change of state.
    bool late = false;
};

// The values of one reading by kind; a kind without a value is absent.
using Values = std::map<std::string, double>;

class AlarmLogic {
  public:
    explicit AlarmLogic(const Clock& clock);

    // Replaces the definitions (at most kMaxAlarms of them). An alarm whose
    // definition stays the same keeps its state; a changed or new one
    // starts afresh.
    void SetDefinitions(std::vector<AlarmDefinition> definitions);
    const std::vector<AlarmDefinition>& Definitions() const { return definitions_; }
    // 0 turns the lost-station alarm off.
    void SetLostSeconds(int seconds) { lostSeconds_ = seconds; }
    int LostSeconds() const { return lostSeconds_; }

    // The copy reads no station for now (no link open): the lost-station
    // alarm's count starts again from now.
    void RestartLostCount() { lastValid_ = clock_.now(); }
    // One valid reading.
    std::vector<AlarmEvent> Observe(const Values& values);
    // Time passes: the lost station, holds, repeats and the flapping lines.
    std::vector<AlarmEvent> Tick();

    // No more repeats for the active alarms; the count acknowledged.
    int Acknowledge();
    // No messages until `seconds` from now (0 ends a mute).
    void MuteFor(std::int64_t seconds);
    std::optional<std::int64_t> MutedUntil() const;

    struct Active {
        std::string alarm;
        std::string kind;
        Direction direction;
        double value;
        std::int64_t since;
        bool acknowledged;
    };
    std::vector<Active> ActiveAlarms() const;
    bool IsActive(const std::string& alarm) const;

  private:
    struct State {
        bool active = false;
        bool acknowledged = false;
        std::optional<std::int64_t> holdingSince;
        std::int64_t since = 0;
        std::int64_t lastRepeat = 0;
        double value = 0;
        // The one-a-minute bound: the last message, and what was held back since.
        std::optional<std::int64_t> lastMessage;
        int heldBack = 0;
        std::optional<AlarmEvent> held;  // the last change held back
    };

    void Step(const AlarmDefinition& def, State& state, std::optional<bool> on,
              std::optional<bool> off, double value, std::vector<AlarmEvent>& out);
    void Change(const AlarmDefinition& def, State& state, AlarmEvent::Type type, double value,
                std::vector<AlarmEvent>& out);
    void Housekeep(const AlarmDefinition& def, State& state, std::vector<AlarmEvent>& out);
    // Housekeep for every alarm and the lost station.
    void HousekeepAll(std::vector<AlarmEvent>& out);
    bool Muted() const;
    AlarmEvent Event(const AlarmDefinition& def, AlarmEvent::Type type, double value) const;

    const Clock& clock_;
    std::vector<AlarmDefinition> definitions_;
    std::vector<State> states_;  // beside definitions_, one each
    AlarmDefinition lost_;
    State lostState_;
    int lostSeconds_ = 120;
    std::int64_t lastValid_;
    std::int64_t mutedUntil_ = 0;
};

// Alarmy.ini: one section per alarm. A bad line (or a section that does not
// make an alarm) is one problem text and is skipped; the others stay.
struct ParsedAlarms {
    std::vector<AlarmDefinition> definitions;
    std::vector<std::string> problems;
};
ParsedAlarms ParseAlarms(const std::string& text);

}  // namespace alarms
