/*
 * Builds a fixed window whose two labels cover the same 912 by 306 rectangle, so that either the
 * picture or the text can fill it.
 */
#include "Unit4.h"

#include <QLabel>

#include "VclWidgets.h"

TFmChart::TFmChart(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FmChart"));
    setWindowTitle(QStringLiteral("Wykres"));
    setFixedSize(912, 306);
    ImgChart = new QLabel(this);
    ImgChart->setObjectName(QStringLiteral("ImgChart"));
    ImgChart->setGeometry(0, 0, 912, 306);
    ImgChart->setAlignment(Qt::AlignCenter);
    ImgChart->setTextFormat(Qt::PlainText);
    // Created after ImgChart, so it lies above it; the translucent background keeps the picture
    // visible underneath.
    LbInfo = new QLabel(this);
    LbInfo->setObjectName(QStringLiteral("LbInfo"));
    LbInfo->setGeometry(0, 0, 912, 306);
    LbInfo->setAlignment(Qt::AlignCenter);
    LbInfo->setTextFormat(Qt::PlainText);  // may show text from the network
    LbInfo->setAttribute(Qt::WA_TranslucentBackground);
    LbInfo->setFont(vcl::PixelFont(QStringLiteral("MS Sans Serif"), 16));
}
