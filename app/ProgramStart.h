// Pieces of a program's start that every program of the package shares:
// the exit statuses, the journal's first line, the unattended settings,
// whether an XMPP account is set, the end on a refused password.
#pragma once

#include <functional>

#include "Options.h"

class IniFile;
class StationService;
class XmppSession;

// A start that cannot go on (no account, a journal file that cannot be
// opened): the units do not restart on it.
inline constexpr int kExitBadStart = 2;
// EX_CONFIG: the XMPP server refused the password; the units'
// RestartPreventExitStatus.
inline constexpr int kExitSignInRefused = 78;
// The stop could not store the port's settings: the journal has the line.
inline constexpr int kExitStopFailed = 1;

// The journal's first line of a run.
void LogStart(const Options& options);

// Unattended use as the options ask for it.
void SetUpUnattended(StationService& service, const Options& options);

// True when section Account holds a protected password ("enc1:..."), the
// only form the program signs in with.
bool HasXmppAccount(const IniFile& config);

// The XMPP server refused the account's password, which starting again
// would not mend: the journal says so, `steps` run on the event loop's next
// turn, the loop ends and `exitCode` is kExitSignInRefused.
void StopOnRefusedPassword(XmppSession& session, int& exitCode, std::function<void()> steps = {});
