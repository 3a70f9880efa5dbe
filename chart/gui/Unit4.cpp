#include "Unit4.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QShowEvent>

#include "ChartAddress.h"
#include "VclWidgets.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TFmChart::TFmChart(chart::ChartJob& job, QWidget* parent) : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("FmChart"));
    setWindowTitle(QStringLiteral("Wykres"));
    setFixedSize(912, 306);
    ImgChart = new QLabel(this);
    ImgChart->setObjectName(QStringLiteral("ImgChart"));
    ImgChart->setGeometry(0, 0, 912, 306);
    ImgChart->setAlignment(Qt::AlignCenter);
    ImgChart->setTextFormat(Qt::PlainText);
    ImgChart->setVisible(false);
    LbInfo = new QLabel(this);
    LbInfo->setObjectName(QStringLiteral("LbInfo"));
    LbInfo->setGeometry(0, 0, 912, 306);
    LbInfo->setAlignment(Qt::AlignCenter);
    LbInfo->setTextFormat(Qt::PlainText);
    LbInfo->setWordWrap(true);  // a long base address still fits
    LbInfo->setAttribute(Qt::WA_TranslucentBackground);
    LbInfo->setFont(vcl::PixelFont(QStringLiteral("MS Sans Serif"), 16));
    LbInfo->setVisible(false);
    connect(&job_, &chart::ChartJob::stateChanged, this, [this] { ShowJob(); });
}

TFmChart::~TFmChart() {
    // No answer may reach a window that is gone; the polling is left to
    // the service, which may be ending too.
    job_.cancel();
}

void TFmChart::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormActivate();
}

void TFmChart::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFmChart::FormActivate() {
    LbInfo->setVisible(false);
    ImgChart->setVisible(false);
    ImgChart->clear();
    job_.start(LogName, ValueKind);
    setWindowTitle(Q(job_.title()));
}

void TFmChart::FormClose() {
    job_.stop();
}

void TFmChart::ShowJob() {
    switch (job_.state()) {
        case chart::ChartJob::State::Idle:
            return;  // closed: the last word stays until the next showing
        case chart::ChartJob::State::AskingLog:
        case chart::ChartJob::State::Downloading:
        case chart::ChartJob::State::Failed:
            return ShowMessage(job_.message());
        case chart::ChartJob::State::Ready:
            break;
    }
    // The bytes the download kept as they arrived: no second read of the file.
    QImage image;
    if (!image.loadFromData(job_.image(), "JPEG")) {
        ShowMessage("Nieprawidłowy plik wykresu \"" + std::string(chart::kChartFile) + "\"!");
        return;
    }
    LbInfo->setVisible(false);
    ImgChart->setPixmap(QPixmap::fromImage(image));
    ImgChart->setVisible(true);
}

void TFmChart::ShowMessage(const std::string& text) {
    ImgChart->setVisible(false);
    LbInfo->setText(Q(text));
    LbInfo->setVisible(true);
}
