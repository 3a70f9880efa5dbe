#include "Unit4.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

#include "ChartAddress.h"
#include "IniFile.h"
#include "Settings.h"
#include "VclWidgets.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TFmChart::TFmChart(chart::ChartHost& host, QWidget* parent) : QDialog(parent), host_(host) {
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
}

TFmChart::~TFmChart() {
    if (logs_) logs_->cancel();  // no answer may reach a window that is gone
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
    const std::uint64_t generation = ++generation_;
    if (logs_) logs_->cancel();
    download_.cancel();
    const std::string command = chart::ChartCommand(LogName, ValueKind);
    host_.stopPolling();
    LbInfo->setVisible(false);
    ImgChart->setVisible(false);
    ImgChart->clear();
    setWindowTitle(Q(chart::ChartTitle(ValueKind, LogName)));
    ShowMessage("Pobieranie wykresu...");

    const std::string jid = host_.remoteJid();
    auto answered = [this, generation, command, jid](std::optional<std::string> reply) {
        if (generation == generation_) LogReceived(command, jid, reply);
    };
    if (logs_)
        logs_->requestLog(jid, command, answered);
    else
        QTimer::singleShot(0, this, [answered] { answered(std::nullopt); });
}

void TFmChart::LogReceived(const std::string& command, const std::string& jid,
                           const std::optional<std::string>& reply) {
    if (!reply) {
        ShowMessage("Brak odpowiedzi od \"" + jid + "\" dla komendy \"" + command + "\"!");
        return;
    }
    if (reply->empty() || *reply == "n/a") {
        ShowMessage("Wykres niedostępny!");
        return;
    }
    const std::vector<std::string> lines = chart::LogLines(*reply);
    if (lines.size() < 3) {
        ShowMessage("Wykres zostanie wygenerowany po odebraniu minimum dwóch logów.");
        return;
    }
    lastBaseUrl_ = settings::Text(settings::kChartUrl);
    const std::string address =
        chart::ChartAddress(lastBaseUrl_, chart::LogPairs(lines), ValueKind);
    const std::uint64_t generation = generation_;
    download_.DownloadFile(address, chart::kChartFile,
                           [this, generation](chart::DownloadResult result) {
                               if (generation == generation_) Downloaded(result);
                           });
}

void TFmChart::Downloaded(chart::DownloadResult result) {
    const std::string file = chart::kChartFile;
    if (result == chart::DownloadResult::Failed) {
        ShowMessage("Wystąpił błąd pobierania pliku z adresu: \"" + lastBaseUrl_ + "\"!");
        return;
    }
    if (result == chart::DownloadResult::NoFile || !QFileInfo::exists(Q(file))) {
        ShowMessage("Brak pliku \"" + file + "\"!");
        return;
    }
    // The bytes the download kept as they arrived: no second read of the file.
    QImage image;
    if (!image.loadFromData(download_.body(), "JPEG")) {
        ShowMessage("Nieprawidłowy plik wykresu \"" + file + "\"!");
        return;
    }
    LbInfo->setVisible(false);
    ImgChart->setPixmap(QPixmap::fromImage(image));
    ImgChart->setVisible(true);
}

void TFmChart::FormClose() {
    ++generation_;
    if (logs_) logs_->cancel();
    download_.cancel();
    host_.startPolling();
}

void TFmChart::ShowMessage(const std::string& text) {
    ImgChart->setVisible(false);
    LbInfo->setText(Q(text));
    LbInfo->setVisible(true);
}
