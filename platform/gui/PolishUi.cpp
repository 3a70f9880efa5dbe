/*
 * Sets up Polish texts and Liberation fonts for the whole application, and labels the buttons of
 * single dialogs.
 */
#include "PolishUi.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>

bool UsePolishTranslation(QCoreApplication& app) {
    // installTranslator() takes no ownership, so the application object, as parent, keeps the
    // translator alive.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_pl"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void UseLiberationFonts() {
    static const bool done = [] {
        const QString sans = QStringLiteral("Liberation Sans");
        QFont::insertSubstitution(QStringLiteral("Arial"), sans);
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), sans);
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    (void)done;
    // Outside the run-once block on purpose: a call made before the application object exists only
    // registers the substitutions, and a later call can still set the font. The cast also gives
    // null for an application without a GUI.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font = QGuiApplication::font();
        if (font.family() != QStringLiteral("Liberation Sans")) {
            font.setFamily(QStringLiteral("Liberation Sans"));
            QGuiApplication::setFont(font);
        }
    }
}

void PolishButtons(QDialogButtonBox& buttons) {
    // button() returns null for a button the box was not given.
    if (QPushButton* ok = buttons.button(QDialogButtonBox::Ok))
        ok->setText(QString::fromUtf8(kOkText));
    if (QPushButton* cancel = buttons.button(QDialogButtonBox::Cancel))
        cancel->setText(QString::fromUtf8(kCancelText));
}
