/*
 * Turns the parsed options into the start's journal line, the service's unattended settings and
 * the end on a refused password. The run's exit code belongs to the caller; the refusal handler
 * here only writes to it.
 */
#include "ProgramStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <string>

#include "IniFile.h"
#include "Journal.h"
#include "PasswordStore.h"
#include "Settings.h"
#include "StationService.h"
#include "XmppSession.h"

void LogStart(const Options& options) {
    journal::log(VersionLine() + " started in " + QDir::currentPath().toStdString() +
                 ", options: " + options.describe());
}

// Reads serve alone, so serveIfAccount must already be folded into it. With only --connect xmpp
// the sign-in is retried, but the service is not set unattended.
void SetUpUnattended(StationService& service, const Options& options) {
    service.setUnattended(options.connectSerial || options.serve);
    service.setServeWhenLinked(options.serve);
    service.setXmppReconnect(options.connectSerial || options.connectXmpp || options.serve);
    service.setRemoteChoice(options.remote);
}

bool HasXmppAccount(const IniFile& config) {
    const settings::Key& key = settings::kPassword;
    // rfind from position 0 matches only at the start; a missing key reads as "" and gives false.
    return config.readString(key.section, key.name, "").rfind(secret::kProtectedPrefix, 0) == 0;
}

void StopOnRefusedPassword(XmppSession& session, int& exitCode, std::function<void()> steps) {
    QObject::connect(&session, &XmppSession::signInRefused, &session,
                     [&session, &exitCode, steps = std::move(steps)] {
                         journal::log(journal::Level::Error,
                                      "the XMPP server refused the account's password: stopping "
                                      "(status " +
                                          std::to_string(kExitSignInRefused) + ")");
                         // Kept by reference: the caller's variable must outlive the session's
                         // signals.
                         exitCode = kExitSignInRefused;
                         // Deferred so that the signal's other handlers finish before the steps
                         // shut the service down.
                         QTimer::singleShot(0, &session, [steps] {
                             if (steps) steps();
                             QCoreApplication::quit();
                         });
                     });
}
