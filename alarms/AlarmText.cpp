// The alarms' words (AlarmText.h).
#include "AlarmText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

#include "DataMap.h"
#include "ValueText.h"

namespace alarms {

namespace {

// Lower case without diacritics: "Wyciśź" -> "wyciszz"; ł has no
// decomposition and is mapped by hand.
QString Folded(const QString& text) {
    // Form D splits "ś" into "s" and a combining accent, which the loop drops. Lower-casing comes
    // first, so only the small "ł" has to be mapped.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        out.append(c == QChar(0x0142) ? QLatin1Char('l') : c);
    }
    // Trims the ends and turns each run of blanks or line breaks into one space, which the
    // comparisons and the pattern of ParsePhoneCommand rely on.
    return out.simplified();
}

}  // namespace

// The whole body has to be a command: "ok" with another word after it is none, so ordinary chat is
// left alone.
std::optional<PhoneCommand> ParsePhoneCommand(const QString& body) {
    const QString text = Folded(body);
    PhoneCommand command;
    if (text == QLatin1String("ok")) {
        command.type = PhoneCommand::Type::Acknowledge;
    } else if (text == QLatin1String("stan")) {
        command.type = PhoneCommand::Type::State;
    } else if (text == QLatin1String("alarmy")) {
        command.type = PhoneCommand::Type::Alarms;
    } else if (text == QLatin1String("pomoc")) {
        command.type = PhoneCommand::Type::Help;
    } else {
        // The unit is required once a number is given: "wycisz 2h" and "wycisz 30 min" match,
        // "wycisz 30" does not. The end anchor makes "min" match in full although "m" is listed
        // before it.
        static const QRegularExpression mute(
            QStringLiteral("^wycisz(?: (\\d{1,4}) ?(h|m|min|godz))?$"));
        const QRegularExpressionMatch m = mute.match(text);
        if (!m.hasMatch()) return std::nullopt;
        command.type = PhoneCommand::Type::Mute;
        if (m.captured(1).isEmpty()) {
            command.seconds = 3600;  // "wycisz" alone: an hour
        } else {
            const std::int64_t n = m.captured(1).toLongLong();
            const bool hours =
                m.captured(2) == QLatin1String("h") || m.captured(2) == QLatin1String("godz");
            // Capped at a week: "200h" is 720000 seconds and becomes 604800. Zero is let through,
            // since MuteFor takes it as the end of a mute.
            command.seconds = std::min<std::int64_t>(n * (hours ? 3600 : 60), 7 * 86400);
        }
    }
    return command;
}

QString GaugeValue(double value, const Data& entry) {
    // The number of decimals follows from the entry's divisor, so a line shows the value as finely
    // as the gauge does.
    QString text = QString::fromStdString(ValueText(value, DecimalsOf(entry.divisor)));
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString ValueWithCaption(double value, const Data& entry) {
    QString line =
        QString::fromStdString(entry.title).toLower() + QLatin1Char(' ') + GaugeValue(value, entry);
    if (!entry.unit.empty()) line += QLatin1Char(' ') + QString::fromStdString(entry.unit);
    return line;
}

QString ClockText(std::int64_t secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("HH:mm"));
}

// Words the value first, then puts it into the sentence of the event's type. The lost station is
// tested before `entry`, as its value is only a filler 0. A kind without an entry is written as
// its bare name and up to six significant digits.
QString EventLine(const AlarmEvent& event, const Data* entry) {
    const QString name = QString::fromStdString(event.alarm);
    QString value;
    if (event.direction == Direction::Lost)
        value = QStringLiteral("stacja nie odpowiada");
    else if (entry)
        value = ValueWithCaption(event.value, *entry);
    else
        value = QString::fromStdString(event.kind) + QLatin1Char(' ') +
                QString::number(event.value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
    switch (event.type) {
        case AlarmEvent::Type::Start:
            return name + QStringLiteral(": ") + value + QStringLiteral(" o ") +
                   ClockText(event.at);
        case AlarmEvent::Type::Repeat:
            return name + QStringLiteral(": nadal ") + value + QStringLiteral(" (") +
                   ClockText(event.at) + QLatin1Char(')');
        case AlarmEvent::Type::End:
            // The shared wording says the station does not answer, which would be false at the
            // end, so this case has its own sentence.
            if (event.direction == Direction::Lost)
                return QStringLiteral("Koniec: ") + name +
                       QStringLiteral(", stacja znów odpowiada");
            return QStringLiteral("Koniec: ") + name + QStringLiteral(", ") + value;
        case AlarmEvent::Type::Flapping:
            // Several changes have no single value, so only their number is told.
            return name + QStringLiteral(": ") + QString::number(event.changes) +
                   QStringLiteral(" zmian w ostatniej minucie");
    }
    return name;
}

QString HelpText() {
    return QStringLiteral(
        "Polecenia: ok (potwierdza alarmy, bez przypomnień), wycisz 2h / wycisz 30m (bez "
        "wiadomości na ten czas), stan (bieżące wartości), alarmy (aktywne alarmy), pomoc");
}

}  // namespace alarms
