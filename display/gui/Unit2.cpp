/*
 * Builds the dialog's widgets in code, loads the stored directory into the field when the dialog
 * is shown, and on saving stores the text, closes and notifies through onSaved. Cancelling only
 * rejects, so the edit is dropped and the next showing starts from the stored path again. The
 * widgets are children of the dialog and are deleted with it.
 */
#include "Unit2.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "Guard.h"
#include "IniFile.h"
#include "Settings.h"
#include "VclWidgets.h"

// Only a reference to `dialogs` is kept, so it must outlive this window.
TFmDataMaps::TFmDataMaps(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FmDataMaps"));
    setWindowTitle(QStringLiteral("Konfiguracja map danych"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(vcl::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    const QString arial = QStringLiteral("Arial");

    Label1 =
        new QLabel(QStringLiteral("Po wprowadzeniu zmian, należy zrestartować aplikację."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    // Set before the text is measured below, since the width depends on the font.
    Label1->setFont(vcl::PixelFont(arial, 16));
    // The designed 381 px cut the sentence with the fonts at hand: the
    // dialog grows to its text, never below its designed size.
    const int sentence = Label1->fontMetrics().horizontalAdvance(Label1->text()) + 4;
    // A sentence of 400 gives 16 + 400 + 16 = 432; one of 370 needs 402 and stays at 410.
    const int width = std::max(410, 16 + sentence + 16);
    setFixedSize(width, 137);
    Label1->setGeometry(16, 16, std::max(381, sentence), 20);

    Label2 = new QLabel(QStringLiteral("Ścieżka do katalogu z plikami map:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(16, 48, 207, 16);
    Label2->setFont(vcl::PixelFont(arial, 13));

    EdDataMapsPath = new QLineEdit(this);
    EdDataMapsPath->setObjectName(QStringLiteral("EdDataMapsPath"));
    EdDataMapsPath->setGeometry(16, 64, width - 33, 24);
    EdDataMapsPath->setFont(vcl::PixelFont(arial, 13));
    vcl::SetTextColor(EdDataMapsPath, vcl::clNavy);

    SBtnSave = new QToolButton(this);
    SBtnSave->setObjectName(QStringLiteral("SBtnSave"));
    SBtnSave->setText(QStringLiteral("Zapisz"));
    // Framed, so it reads as a button, with "Anuluj" beside it.
    SBtnSave->setGeometry(width / 2 - 113 - 4, 104, 113, 25);
    connect(SBtnSave, &QToolButton::clicked, this, Guard(dialogs_, [this] { SBtnSaveClick(); }));

    SBtnCancel = new QToolButton(this);
    SBtnCancel->setObjectName(QStringLiteral("SBtnCancel"));
    SBtnCancel->setText(QStringLiteral("Anuluj"));
    // The pair is centred 8 pixels apart: at width 410 the left button covers 88 to 201 and this
    // one starts at 209.
    SBtnCancel->setGeometry(width / 2 + 4, 104, 113, 25);
    connect(SBtnCancel, &QToolButton::clicked, this, &QDialog::reject);
}

void TFmDataMaps::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFmDataMaps::FormShow() {
    EdDataMapsPath->setText(QString::fromStdString(settings::Text(settings::kPathToDataMaps)));
}

void TFmDataMaps::SBtnSaveClick() {
    // Stored before closing: if this throws, the dialog stays open and onSaved is not called.
    settings::SetText(settings::kPathToDataMaps, EdDataMapsPath->text().toStdString());
    accept();
    if (onSaved) onSaved();
}
