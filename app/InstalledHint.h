// Where an installed copy keeps its example data maps and where the menu
// entry starts it: said when the working directory has no data maps.
#pragma once

#include <optional>
#include <string>

struct InstalledHint {
    std::string statusText;   // Polish, for the status strip
    std::string journalText;  // English, for the journal
};

// The hint for the examples in `exampleMaps` and the data directory from
// `xdgDataHome` (empty: `home`/.local/share); none when the examples are not
// installed there.
std::optional<InstalledHint> MakeInstalledHint(const std::string& exampleMaps,
                                               const std::string& xdgDataHome,
                                               const std::string& home);

// The same for this installation and this user's environment.
std::optional<InstalledHint> InstalledHintHere();
