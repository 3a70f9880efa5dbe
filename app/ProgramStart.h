// Pieces of a program's start that every program of the package shares:
// the journal's first line, the unattended settings, whether an XMPP
// account is set.
#pragma once

#include "Options.h"

class IniFile;
class StationService;

// The journal's first line of a run.
void LogStart(const Options& options);

// Unattended use as the options ask for it.
void SetUpUnattended(StationService& service, const Options& options);

// True when section Account holds a protected password ("enc1:..."), the
// only form the program signs in with.
bool HasXmppAccount(const IniFile& config);
