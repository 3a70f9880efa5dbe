// The alarms' logic and the reader of Alarmy.ini (AlarmLogic.h).
#include "AlarmLogic.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "DataMap.h"

namespace alarms {

// The lost-station count begins at construction, so a station that has not answered since start-up
// is noticed too. `lost_` keeps the default hold and repeat of 0, so this alarm starts without a
// hold and is not repeated.
AlarmLogic::AlarmLogic(const Clock& clock) : clock_(clock), lastValid_(clock.now()) {
    lost_.name = kLostAlarm;
    lost_.kind = kLostKind;
    lost_.direction = Direction::Lost;
}

// States are carried over by name and not by position, so moving a section in the file does not
// disturb a running alarm. `kept` begins with blank states; a slot stays blank unless an old
// definition of that name equals the new one in every field.
void AlarmLogic::SetDefinitions(std::vector<AlarmDefinition> definitions) {
    if (definitions.size() > kMaxAlarms) definitions.resize(kMaxAlarms);
    std::vector<State> kept(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const auto old =
            std::find_if(definitions_.begin(), definitions_.end(),
                         [&](const AlarmDefinition& d) { return d.name == definitions[i].name; });
        // The old index is good for `states_` as well, since both vectors run in parallel.
        // `definitions_` must still be the old list here, so the replacement waits until after the
        // loop.
        if (old != definitions_.end() && *old == definitions[i])
            kept[i] = states_[static_cast<std::size_t>(old - definitions_.begin())];
    }
    // Both vectors change together: the loops over definitions index `states_` with the same `i`.
    definitions_ = std::move(definitions);
    states_ = std::move(kept);
}

// The bound is exclusive: in the second `mutedUntil_` itself messages flow again. A value of 0
// means no mute.
bool AlarmLogic::Muted() const {
    return clock_.now() < mutedUntil_;
}

void AlarmLogic::MuteFor(std::int64_t seconds) {
    mutedUntil_ = seconds > 0 ? clock_.now() + seconds : 0;
}

// An expired mute gives nothing, although `mutedUntil_` still holds its old time.
std::optional<std::int64_t> AlarmLogic::MutedUntil() const {
    if (!Muted()) return std::nullopt;
    return mutedUntil_;
}

AlarmEvent AlarmLogic::Event(const AlarmDefinition& def, AlarmEvent::Type type,
                             double value) const {
    AlarmEvent event;
    event.type = type;
    event.alarm = def.name;
    event.kind = def.kind;
    event.direction = def.direction;
    event.value = value;
    event.at = clock_.now();
    return event;
}

// Sets the new state first, then decides whether a message may go out. The event is appended
// either way, so whoever follows the state sees each start and end, and only `message` tells if it
// may be worded to people.
void AlarmLogic::Change(const AlarmDefinition& def, State& state, AlarmEvent::Type type,
                        double value, std::vector<AlarmEvent>& out) {
    const std::int64_t now = clock_.now();
    if (type == AlarmEvent::Type::Start) {
        state.active = true;
        state.acknowledged = false;
        state.since = now;
        // Repeats are counted from the start, so the first one comes a full repeatMinutes later.
        state.lastRepeat = now;
    } else if (type == AlarmEvent::Type::End) {
        state.active = false;
        // Without this an old hold time would survive the alarm, and the next crossing would start
        // it at once instead of waiting out holdSeconds.
        state.holdingSince.reset();
    }
    AlarmEvent event = Event(def, type, value);
    if (Muted()) {
        // A change under a mute is neither counted nor kept, so it is not told afterwards when the
        // mute ends.
        event.message = false;
    } else if (state.lastMessage && now - *state.lastMessage < kMessageGapSeconds) {
        event.message = false;
        // Example: a start is sent at 100 and the end at 130 falls within 60 seconds, so it is
        // held and heldBack is 1. If nothing more happens, Housekeep sends that end at 160.
        // Another start at 150 makes heldBack 2, and at 160 one Flapping event with changes 2 goes
        // out instead.
        ++state.heldBack;
        state.held = event;
    } else {
        state.lastMessage = now;
    }
    out.push_back(std::move(event));
}

// `on` and `off` are separate questions, because between the limit and the hysteresis neither is
// true: an inactive alarm then stays inactive and an active one stays active.
void AlarmLogic::Step(const AlarmDefinition& def, State& state, std::optional<bool> on,
                      std::optional<bool> off, double value, std::vector<AlarmEvent>& out) {
    const std::int64_t now = clock_.now();
    // Stored even while inactive, because Housekeep may start the alarm later from a hold and
    // needs the value to report.
    state.value = value;
    if (!state.active) {
        if (!on.value_or(false)) {
            // One reading back within the limit breaks the hold; the next crossing counts from
            // zero.
            state.holdingSince.reset();
            return;
        }
        if (!state.holdingSince) state.holdingSince = now;
        // With holdSeconds 120 and a first crossing at 1000, the start comes at the first call
        // from 1120 on. With 0 the difference 0 >= 0 already holds, so the alarm starts on the
        // same reading.
        if (now - *state.holdingSince >= def.holdSeconds)
            Change(def, state, AlarmEvent::Type::Start, value, out);
    } else if (off.value_or(false)) {
        Change(def, state, AlarmEvent::Type::End, value, out);
    }
}

// Does what falls due by time alone, in a fixed order: a finished hold, then changes held back,
// then a repeat. The order matters because each message moves `lastMessage`, which makes the later
// steps of the same call keep quiet.
void AlarmLogic::Housekeep(const AlarmDefinition& def, State& state, std::vector<AlarmEvent>& out) {
    const std::int64_t now = clock_.now();
    // A hold that has run out with no reading since.
    if (!state.active && state.holdingSince && now - *state.holdingSince >= def.holdSeconds)
        Change(def, state, AlarmEvent::Type::Start, state.value, out);
    // Changes held back before a mute wait until it is over, since `heldBack` is left untouched
    // while muted.
    if (state.heldBack > 0 && !Muted() && state.lastMessage &&
        now - *state.lastMessage >= kMessageGapSeconds) {
        AlarmEvent event = Event(def, AlarmEvent::Type::Flapping, state.value);
        event.changes = state.heldBack;
        // A count of 1 means `held` was filled by that very change, so it is sent as it was, with
        // its own time and value. `late` keeps the owner from recording the change a second time.
        // From two changes on, only their number is told.
        if (state.heldBack == 1 && state.held) {
            event = *state.held;
            event.message = true;
            event.late = true;
        }
        state.heldBack = 0;
        state.lastMessage = now;
        out.push_back(std::move(event));
    }
    // 0 repeatMinutes turns repeats off. With 30, a repeat is due 1800 seconds after the start or
    // the last repeat.
    if (state.active && !state.acknowledged && def.repeatMinutes > 0 &&
        now - state.lastRepeat >= std::int64_t{def.repeatMinutes} * 60) {
        // Moved on even if the message is withheld below, so a silenced repeat is skipped until
        // the next interval and not retried at each call.
        state.lastRepeat = now;
        AlarmEvent event = Event(def, AlarmEvent::Type::Repeat, state.value);
        if (Muted() || (state.lastMessage && now - *state.lastMessage < kMessageGapSeconds))
            event.message = false;
        else
            state.lastMessage = now;
        out.push_back(std::move(event));
    }
}

// Each call counts as an answer from the station, even with an empty map, so the caller must call
// it only for a real reading. A running lost-station alarm ends first, and its end therefore
// precedes the events of the other alarms.
std::vector<AlarmEvent> AlarmLogic::Observe(const Values& values) {
    std::vector<AlarmEvent> out;
    lastValid_ = clock_.now();
    if (lostState_.active) Change(lost_, lostState_, AlarmEvent::Type::End, 0, out);
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        const AlarmDefinition& def = definitions_[i];
        State& state = states_[i];
        const auto found = values.find(def.kind);
        // A missing or non-finite value breaks a hold but does not end an active alarm; that takes
        // a finite value past the hysteresis.
        if (found == values.end() || !std::isfinite(found->second)) {
            state.holdingSince.reset();  // a hold needs the value all along
            continue;
        }
        const double v = found->second;
        const bool below = def.direction == Direction::Below;
        // The limit itself does not start an alarm. Below 0 with hysteresis 1 starts at -0.1 and
        // ends at 1.0; Above 30 with hysteresis 2 starts at 30.1 and ends at 28. With hysteresis 0
        // a return to the limit ends it.
        const bool on = below ? v < def.limit : v > def.limit;
        const bool off = below ? v >= def.limit + def.hysteresis : v <= def.limit - def.hysteresis;
        Step(def, state, on, off, v, out);
    }
    HousekeepAll(out);
    return out;
}

std::vector<AlarmEvent> AlarmLogic::Tick() {
    std::vector<AlarmEvent> out;
    // With 120 seconds and a last reading at 1000, the first tick from 1120 on starts the alarm.
    // The check for an active one keeps later ticks from starting it again; its end comes from
    // Observe.
    if (lostSeconds_ > 0 && !lostState_.active && clock_.now() - lastValid_ >= lostSeconds_)
        Change(lost_, lostState_, AlarmEvent::Type::Start, 0, out);
    HousekeepAll(out);
    return out;
}

void AlarmLogic::HousekeepAll(std::vector<AlarmEvent>& out) {
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        Housekeep(definitions_[i], states_[i], out);
    // For the lost station only the held-back part can act, as it has no hold and no repeat.
    Housekeep(lost_, lostState_, out);
}

// Alarms acknowledged before are not counted, so a second call with no new start returns 0. The
// flag lasts until the next start clears it.
int AlarmLogic::Acknowledge() {
    int count = 0;
    auto ack = [&](State& state) {
        if (state.active && !state.acknowledged) {
            state.acknowledged = true;
            ++count;
        }
    };
    for (State& state : states_) ack(state);
    ack(lostState_);
    return count;
}

std::vector<AlarmLogic::Active> AlarmLogic::ActiveAlarms() const {
    std::vector<Active> out;
    if (lostState_.active)
        out.push_back({lost_.name, lost_.kind, Direction::Lost, 0, lostState_.since,
                       lostState_.acknowledged});
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        const AlarmDefinition& def = definitions_[i];
        const State& s = states_[i];
        if (s.active)
            out.push_back({def.name, def.kind, def.direction, s.value, s.since, s.acknowledged});
    }
    return out;
}

// A name that is not known counts as not active.
bool AlarmLogic::IsActive(const std::string& alarm) const {
    if (alarm == lost_.name) return lostState_.active;
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        if (definitions_[i].name == alarm) return states_[i].active;
    return false;
}

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char may hold for bytes outside
    // ASCII, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A number with a point or a decimal comma; nothing for anything else.
std::optional<double> Number(std::string text) {
    // "-2,5" becomes "-2.5" and is read the same under any locale. "1,234.5" becomes "1.234.5",
    // where reading stops at the second point, so it is refused.
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also accepts "inf" and "nan"; a limit like that could never be compared sensibly.
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> Whole(const std::string& text, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // A number too large for an int arrives here as an error code, and "1.5" leaves `ptr` at the
    // point; both are refused.
    if (ec != std::errc() || ptr != end || text.empty() || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// A section while it is being read. The flags are needed because a limit of 0 is valid and cannot
// stand for a missing one.
struct Section {
    AlarmDefinition def;
    int line = 0;
    bool hasKind = false;
    bool hasLimit = false;
    bool twoLimits = false;
};

}  // namespace

// Works in two passes: the lines fill `sections`, then each section is judged as a whole, since
// its keys may come in any order. Problems of whole sections therefore follow those of single
// lines and carry the number of the section's header.
ParsedAlarms ParseAlarms(const std::string& text) {
    ParsedAlarms out;
    std::vector<Section> sections;
    Section* current = nullptr;
    auto problem = [&](int line, const std::string& what) {
        out.problems.push_back("Alarmy.ini, wiersz " + std::to_string(line) + ": " + what +
                               ", pominięto");
    };
    int number = 0;
    std::size_t pos = 0;
    // `<=` lets the last line be read without a newline at its end; `pos` then becomes size + 1
    // and the loop stops.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = Trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        ++number;
        // Comments are recognised only at the start of a line; a ';' further on belongs to the
        // value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const std::string name =
                line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string();
            const bool twice = std::any_of(sections.begin(), sections.end(),
                                           [&](const Section& s) { return s.def.name == name; });
            if (name.empty() || twice) {
                problem(number, twice ? "alarm o tej nazwie już jest" : "zła nazwa sekcji");
                // The lines below a refused header must not land in the section before it, so they
                // are reported as outside any section.
                current = nullptr;
                continue;
            }
            sections.push_back({});
            // Taken anew after each push_back, which may move the sections and leave an older
            // pointer dangling.
            current = &sections.back();
            current->def.name = name;
            current->line = number;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string::npos) {
            problem(number, current ? "brak znaku =" : "wiersz poza sekcją");
            continue;
        }
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        AlarmDefinition& def = current->def;
        bool ok = true;
        if (key == "kind") {
            ok = !value.empty() && value.find_first_of(" \t;") == std::string::npos;
            if (ok) def.kind = value, current->hasKind = true;
        } else if (key == "above" || key == "below") {
            const std::optional<double> limit = Number(value);
            ok = limit.has_value();
            if (ok) {
                // Set by a second valid limit, so two Above lines count as well; a refused value
                // does not.
                current->twoLimits = current->hasLimit;
                current->hasLimit = true;
                def.limit = *limit;
                def.direction = key == "above" ? Direction::Above : Direction::Below;
            }
        } else if (key == "hysteresis") {
            const std::optional<double> h = Number(value);
            // A negative hysteresis would let one value satisfy both the start and the end: Above
            // 30 with -2 would do so at 31.
            ok = h && *h >= 0;
            if (ok) def.hysteresis = *h;
        } else if (key == "holdseconds") {
            // At most a day of holding, and below at most a week (10080 minutes) between repeats.
            const std::optional<int> s = Whole(value, 86400);
            ok = s.has_value();
            if (ok) def.holdSeconds = *s;
        } else if (key == "repeatminutes") {
            const std::optional<int> m = Whole(value, 10080);
            ok = m.has_value();
            if (ok) def.repeatMinutes = *m;
        } else {
            problem(number, "nieznany klucz " + key);
            continue;
        }
        if (!ok) problem(number, "zła wartość klucza " + key);
    }
    for (const Section& s : sections) {
        if (!s.hasKind || !s.hasLimit || s.twoLimits) {
            problem(s.line, "alarm " + s.def.name +
                                (s.twoLimits ? " ma i Above, i Below" : " bez Kind albo progu"));
            continue;
        }
        // Only sections that make an alarm use up a place, so a faulty one does not push out a
        // good one.
        if (out.definitions.size() >= kMaxAlarms) {
            problem(s.line, "więcej niż 64 alarmy");
            continue;
        }
        out.definitions.push_back(s.def);
    }
    return out;
}

}  // namespace alarms
