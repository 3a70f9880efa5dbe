// The dialogs the program takes from the toolkit speak Polish: the port
// dialog's rows and buttons, the password dialog's buttons, and Qt's own
// texts once its Polish translation is loaded. The port box shows a whole
// /dev/serial/by-id name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "PasswordDialog.h"
#include "PolishUi.h"
#include "SerialSettingsDialog.h"

namespace {

// Builds the port and password dialogs and a plain Qt button box, then reads their widgets back to
// check the wording, the preselected port and the settings handed out. Widgets are reached through
// the layout or by object name, so a renamed one stops its test at an ASSERT_NE before the pointer
// is used. Captions are compared as sorted lists, because the order of buttons in a
// QDialogButtonBox depends on the platform's style.
QStringList ButtonTexts(const QDialogButtonBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text();
    texts.sort();
    return texts;
}

}  // namespace

TEST(PolishDialogs, PortDialogRowsAndButtons) {
    SerialSettings settings;
    const QString byId =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1234567-if00-port0");
    settings.port = byId.toStdString();
    // The by-id device need not exist on the machine running the test: with the last argument true
    // the dialog keeps the settings' port, whatever availablePorts() finds.
    SerialSettingsDialog dialog(settings, SerialSettingsDialog::availablePorts(), true);
    auto* form = qobject_cast<QFormLayout*>(dialog.layout());
    ASSERT_NE(form, nullptr);
    QStringList labels;
    // A row with no item in the label column, or with something other than a QLabel there, is
    // passed over, so the list holds just the captions, from top to bottom.
    for (int row = 0; row < form->rowCount(); ++row)
        if (auto* item = form->itemAt(row, QFormLayout::LabelRole))
            if (auto* label = qobject_cast<QLabel*>(item->widget())) labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Port", "Prędkość", "Bity danych", "Bity stopu", "Parzystość",
                                   "Sterowanie przepływem"}));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(ButtonTexts(*buttons), (QStringList{"Anuluj", "OK"}));

    auto* port = dialog.findChild<QComboBox*>(QStringLiteral("CbPort"));
    ASSERT_NE(port, nullptr);
    // Qt gives the widgets their real sizes when the dialog is shown; before that the width of the
    // edit field measured below would mean nothing.
    dialog.show();
    EXPECT_EQ(port->currentText(), byId);
    EXPECT_EQ(port->toolTip(), byId);
    // The edit field holds the whole name.
    EXPECT_GE(port->lineEdit()->width(), port->fontMetrics().horizontalAdvance(byId));
    // The tooltip has to follow the text after construction too, not just repeat the port the
    // dialog was opened with.
    port->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(port->toolTip(), QStringLiteral("/dev/ttyUSB7"));
}

TEST(PolishDialogs, PortDialogShowsNoneAsBrakAndKeepsNoneStored) {
    SerialSettings settings;  // parity and flow control None
    SerialSettingsDialog dialog(settings, {}, true);
    for (const char* name : {"CbParity", "CbFlowControl"}) {
        SCOPED_TRACE(name);
        auto* box = dialog.findChild<QComboBox*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), QStringLiteral("Brak"));
        // findText gives -1 for a text that is not in the list.
        EXPECT_EQ(box->findText(QStringLiteral("None")), -1) << "no English item";
    }
    // The translation stops at the screen: the box says "Brak" while settings() still gives
    // "None", the word the settings themselves use.
    EXPECT_EQ(dialog.settings().parity, "None");
    EXPECT_EQ(dialog.settings().flowControl, "None");

    auto* parity = dialog.findChild<QComboBox*>(QStringLiteral("CbParity"));
    parity->setCurrentText(QStringLiteral("Even"));
    EXPECT_EQ(dialog.settings().parity, "Even");
    settings.parity = "Odd";
    settings.flowControl = "Hardware";
    // Values other than None must come through the dialog unchanged; comparing the whole struct
    // also catches a field that the dialog drops or rewrites.
    const SerialSettingsDialog other(settings, {}, true);
    EXPECT_EQ(other.settings(), settings);
}

TEST(PolishDialogs, FreshCopysPortDialogPreselectsTheFirstDeviceFound) {
    struct Case {
        const char* name;
        QStringList found;
        bool stored;
        std::string port;     // the settings' port
        QString preselected;  // what the dialog offers
    };
    const QStringList two = {QStringLiteral("/dev/serial/by-id/usb-FTDI-if00-port0"),
                             QStringLiteral("/dev/ttyUSB0")};
    // The port found first wins only when nothing is stored and something was found. With nothing
    // stored and no devices, COM1 stays; with stored settings COM1 stays as well, although two
    // devices were found and it is not among them.
    const Case cases[] = {
        {"FreshWithDevices", two, false, "COM1", two.first()},
        {"FreshWithoutDevices", {}, false, "COM1", QStringLiteral("COM1")},
        {"StoredKeepsItsPort", two, true, "COM1", QStringLiteral("COM1")},
        {"StoredDevice", two, true, "/dev/ttyUSB0", QStringLiteral("/dev/ttyUSB0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialSettings settings;
        settings.port = c.port;
        SerialSettingsDialog dialog(settings, c.found, c.stored);
        auto* port = dialog.findChild<QComboBox*>(QStringLiteral("CbPort"));
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->currentText(), c.preselected);
        // The list holds the found ports and no more: in StoredKeepsItsPort the box shows COM1 but
        // still has two items, and in FreshWithoutDevices it shows COM1 with none.
        EXPECT_EQ(port->count(), c.found.size());
        EXPECT_EQ(dialog.settings().port, c.preselected.toStdString());
        // The dialog works on its own copy; the caller's settings keep their port even where the
        // dialog preselects another.
        EXPECT_EQ(settings.port, c.port) << "nothing stored before OK";
    }
}

TEST(PolishDialogs, PasswordDialogTexts) {
    PasswordDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hasło XMPP"));
    EXPECT_EQ(dialog.CbRemember->text(), QStringLiteral("Zapamiętaj hasło"));
    EXPECT_EQ(dialog.EdPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ButtonTexts(*dialog.Buttons), (QStringList{"Anuluj", "OK"}));
}

TEST(PolishDialogs, QtOwnTextsAfterTheTranslationIsLoaded) {
    // Fatal on failure, since without Qt's Polish catalogue the captions below could not match and
    // would only hide the real cause.
    ASSERT_TRUE(UsePolishTranslation(*QCoreApplication::instance()))
        << "qtbase_pl.qm missing (qt6-translations-l10n)";
    // Created after the translation is loaded, so that the standard buttons take their captions
    // from it.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(ButtonTexts(box), (QStringList{"Anuluj", "Zamknij"}));
}
