#include "ProgramStart.h"

#include <QDir>

#include "IniFile.h"
#include "Journal.h"
#include "PasswordStore.h"
#include "Settings.h"
#include "StationService.h"

void LogStart(const Options& options) {
    journal::log(VersionLine() + " started in " + QDir::currentPath().toStdString() +
                 ", options: " + options.describe());
}

void SetUpUnattended(StationService& service, const Options& options) {
    service.setUnattended(options.connectSerial || options.serve);
    service.setServeWhenLinked(options.serve);
    service.setXmppReconnect(options.connectSerial || options.connectXmpp || options.serve);
    service.setRemoteChoice(options.remote);
}

bool HasXmppAccount(const IniFile& config) {
    const settings::Key& key = settings::kPassword;
    return config.readString(key.section, key.name, "").rfind(secret::kProtectedPrefix, 0) == 0;
}
