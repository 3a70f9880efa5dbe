// The toolkit's side of a Polish program with the classic fonts: Qt's own
// texts (standard buttons, context menus) in Polish, and the Windows font
// names of the windows' design mapped to their metric-compatible Liberation
// fonts, so no fallback font shows.
#pragma once

class QCoreApplication;

// Loads Qt's Polish translation (qtbase_pl.qm) into `app`; false when it is
// not installed (package qt6-translations-l10n).
bool UsePolishTranslation(QCoreApplication& app);

// Arial and "MS Sans Serif" draw as Liberation Sans, "Courier New" as
// Liberation Mono; with an application object, the toolkit's own dialogs
// and message boxes take Liberation Sans too, at their usual size. Safe to
// call more than once.
void UseLiberationFonts();

// The texts of a dialog's standard buttons, set on the buttons themselves so
// they stay Polish with or without the translation.
inline constexpr const char* kOkText = "OK";
inline constexpr const char* kCancelText = "Anuluj";

class QDialogButtonBox;
// Gives `buttons`' OK and Cancel buttons the texts above.
void PolishButtons(QDialogButtonBox& buttons);
