#include "Unit2.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "Guard.h"
#include "IniFile.h"
#include "Settings.h"
#include "VclWidgets.h"

TFmDataMaps::TFmDataMaps(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FmDataMaps"));
    setWindowTitle(QStringLiteral("Konfiguracja map danych"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(410, 137);
    setFont(vcl::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    const QString arial = QStringLiteral("Arial");

    Label1 =
        new QLabel(QStringLiteral("Po wprowadzeniu zmian, należy zrestartować aplikację."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(16, 16, 381, 18);
    Label1->setFont(vcl::PixelFont(arial, 16));

    Label2 = new QLabel(QStringLiteral("Ścieżka do katalogu z plikami map:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(16, 48, 207, 16);
    Label2->setFont(vcl::PixelFont(arial, 13));

    EdDataMapsPath = new QLineEdit(this);
    EdDataMapsPath->setObjectName(QStringLiteral("EdDataMapsPath"));
    EdDataMapsPath->setGeometry(16, 64, 377, 24);
    EdDataMapsPath->setFont(vcl::PixelFont(arial, 13));
    vcl::SetTextColor(EdDataMapsPath, vcl::clNavy);

    SBtnSave = new QToolButton(this);
    SBtnSave->setObjectName(QStringLiteral("SBtnSave"));
    SBtnSave->setText(QStringLiteral("Zapisz"));
    SBtnSave->setGeometry(152, 104, 113, 25);
    SBtnSave->setAutoRaise(true);  // flat until hovered, like a speed button
    connect(SBtnSave, &QToolButton::clicked, this, Guard(dialogs_, [this] { SBtnSaveClick(); }));
}

void TFmDataMaps::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFmDataMaps::FormShow() {
    EdDataMapsPath->setText(QString::fromStdString(settings::Text(settings::kPathToDataMaps)));
}

void TFmDataMaps::SBtnSaveClick() {
    settings::SetText(settings::kPathToDataMaps, EdDataMapsPath->text().toStdString());
    accept();
}
