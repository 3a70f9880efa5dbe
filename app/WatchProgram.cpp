/*
 * Runs the watcher process from start to exit: it reads the account, the password and the watch
 * settings, signs in to XMPP and leaves the asking and the alarms to objects driven by the Qt
 * event loop. An unusable account or password ends the run before the application object is made.
 * The clock, timers, session and watcher are locals that refer to one another, so the order of
 * their declarations matters. Signing in waits for the host name, which becomes part of the
 * resource. A signal ends the run through ProgramStop, a refused password through exitCode.
 */
#include "WatchProgram.h"

#include <algorithm>
#include <cstdio>

#include "AlarmNotifier.h"
#include "CoreApplication.h"
#include "IniFile.h"
#include "Journal.h"
#include "Notifier.h"
#include "PasswordStore.h"
#include "ProgramStart.h"
#include "ProgramStop.h"
#include "QuitSignals.h"
#include "Reconnect.h"
#include "Resource.h"
#include "Senders.h"
#include "Settings.h"
#include "StationService.h"
#include "StationWatcher.h"
#include "Timers.h"
#include "XmppSession.h"
#include "XmppSettings.h"

int RunWatcher(int argc, char** argv, const Options& options, const std::string& program) {
    const IniFile config(kConfigFile);
    if (!HasXmppAccount(config)) {
        std::fprintf(stderr,
                     "%s: --watch: brak konta XMPP (w sekcji Account pliku Konfiguracja.ini nie ma "
                     "hasła zapisanego przez '%s --set-password')\n",
                     program.c_str(), program.c_str());
        return kExitBadStart;
    }
    secret::SecretResult password =
        secret::PasswordStore().unprotect(settings::Text(config, settings::kPassword));
    if (!password.ok()) {
        std::fprintf(stderr, "%s: --watch: %s\n", program.c_str(),
                     secret::NoPasswordMessage(password).c_str());
        return kExitBadStart;
    }
    XmppAccount account = xmppsettings::ReadAccount(config, kDefaultXmppServer);
    account.password = std::move(password.value);
    // Moving a short string copies its characters, so the source of a moved password is wiped too,
    // here and once more after account has moved into pending.
    secret::WipeSecret(password.value);

    watcher::WatchSettings watch;
    watch.station = options.watch;
    watch.every = std::chrono::seconds(settings::Number(config, settings::kWatchSeconds));
    // 0 turns the copy's own lost-station alarm off; a watcher is there for
    // nothing else, so it waits at least a second.
    watch.lostAfter = std::chrono::seconds(
        std::max<long long>(1, settings::Number(config, settings::kAlarmsStationLostSeconds)));
    // Notify is written like the AllowedClients list and goes through the same parser.
    const std::vector<std::string> notify =
        remote::ParseAllowedClients(settings::Text(config, settings::kAlarmsNotify));

    TCoreApplication app(argc, argv);
    TCoreApplication::setApplicationName(QStringLiteral("Wiatrownik ver. 1.1"));
    JournalNotifier notifier;
    app.setNotifier(&notifier);
    LogStart(options);
    // Both durations count milliseconds, hence the division: 60 s is held as 60000 and logged as
    // 60.
    journal::log("strażnik: pytam " + watch.station + " o stan co " +
                 std::to_string(watch.every.count() / 1000) + " s, alarm po " +
                 std::to_string(watch.lostAfter.count() / 1000) + " s ciszy");
    // An empty list is no reason to stop; the watcher runs on and its journal is still written.
    if (notify.empty())
        journal::log(journal::Level::Warning,
                     "strażnik: Notify w sekcji Alarms jest puste, nikt nie dostanie wiadomości");

    // Locals are destroyed in reverse order, so the clock and the timers outlive the session, and
    // the session outlives the reconnecting, the notice and the watcher that use it.
    SystemClock clock;
    QtTimers timers;
    XmppSession session(clock, &timers);
    XmppReconnect reconnect(session, timers);
    QStringList notifyList;
    for (const std::string& jid : notify) notifyList << QString::fromStdString(jid);
    alarms::AlarmNotifier notice(session, notifyList);
    watcher::StationWatcher watcher(session, notice, watch, timers, clock);

    QObject::connect(&session, &XmppSession::signedIn, &session,
                     [&session] { journal::log("signed in to XMPP as " + session.OwnJid()); });
    QObject::connect(&session, &XmppSession::disconnected, &session,
                     [] { journal::log("signed out of XMPP"); });
    int exitCode = 0;
    StopOnRefusedPassword(session, exitCode);
    // Signed off properly, so the serving copy detaches this client at once.
    ProgramStop stop([&reconnect, &session] {
        // Reconnecting is stopped before the session leaves, so that the sign-off is not taken for
        // a lost connection and followed by a new sign-in.
        reconnect.Stop();
        session.Leave();
    });
    QuitOnSignals([&stop] { stop.requested(); });

    // A client's resource: the role word, the machine, the start time.
    auto pending = std::make_shared<XmppAccount>(std::move(account));
    secret::WipeSecret(account.password);
    // The answer comes through a callback, which shares ownership of pending and so keeps the
    // account alive until then. startTime is the moment of that answer. The password is wiped only
    // after Start, which still needs it.
    remote::LookUpHostName(&session, [&reconnect, &clock, pending](const std::string& host) {
        remote::ResourceParts parts;
        parts.xmppMode = true;
        parts.startTime = clock.now();
        pending->resource = remote::BuildResource(parts, host);
        reconnect.Start(*pending);
        secret::WipeSecret(pending->password);
    });
    const int code = TCoreApplication::exec();
    journal::log("stopped");
    // A refused password is reported in exitCode, which wins over the event loop's own result: 78
    // and 0 give 78.
    return exitCode != 0 ? exitCode : code;
}
