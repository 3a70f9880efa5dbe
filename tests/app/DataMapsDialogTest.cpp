// The data-maps dialog reads and saves the data-map directory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "FakeDialogs.h"
#include "IniFile.h"
#include "TempWorkDir.h"
#include "Unit2.h"

// Drives the dialog through its own buttons in a throwaway working directory and judges the result
// by reading the INI file back. One test covers the default text and a save, the other a cancel
// followed by a second showing. The working directory comes first because the INI name is
// relative.
TEST(DataMapsDialog, ShowsTheDefaultAndSaveCreatesTheKey) {
    TempWorkDir dir;
    FakeDialogs dialogs;
    TFmDataMaps dialog(dialogs);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Konfiguracja map danych"));
    // At least its designed size, and wide enough for its sentence.
    EXPECT_GE(dialog.width(), 410);
    EXPECT_EQ(dialog.height(), 137);
    dialog.show();
    EXPECT_GE(dialog.Label1->width(),
              dialog.Label1->fontMetrics().horizontalAdvance(dialog.Label1->text()));
    EXPECT_LE(dialog.Label1->geometry().right(), dialog.width());
    EXPECT_FALSE(dialog.SBtnSave->autoRaise());
    EXPECT_EQ(dialog.SBtnCancel->text(), QStringLiteral("Anuluj"));
    EXPECT_EQ(dialog.EdDataMapsPath->text(), QStringLiteral("maps/"));
    // Constructing and showing the dialog may only read, so the key found after Save can only come
    // from Save.
    EXPECT_FALSE(std::filesystem::exists("Konfiguracja.ini"));

    dialog.EdDataMapsPath->setText(QStringLiteral("/srv/mapy"));
    dialog.SBtnSave->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(IniFile(kConfigFile).readString("Main", "PathToDataMaps", ""), "/srv/mapy");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(DataMapsDialog, ClosingWithoutSaveWritesNothingAndShowingReadsAgain) {
    TempWorkDir dir;
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // dialog reads it.
    std::ofstream("Konfiguracja.ini") << "[Main]\nPathToDataMaps=mapy\n";
    FakeDialogs dialogs;
    TFmDataMaps dialog(dialogs);
    dialog.show();
    EXPECT_EQ(dialog.EdDataMapsPath->text(), QStringLiteral("mapy"));
    // The typed text differs from the stored one, so a stray write or a field left unrefreshed
    // would show below.
    dialog.EdDataMapsPath->setText(QStringLiteral("inne/"));
    dialog.SBtnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(IniFile(kConfigFile).readString("Main", "PathToDataMaps", ""), "mapy");
    dialog.show();
    EXPECT_EQ(dialog.EdDataMapsPath->text(), QStringLiteral("mapy"));
}
