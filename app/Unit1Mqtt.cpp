// Main window: the MQTT feed's state in a panel of the status strip, made
// only for a copy whose section Mqtt enables the feed. It takes the right
// end of the JID row, which gets that much shorter.
#include "MqttPublisher.h"
#include "Unit1.h"

namespace {

constexpr int kMqttWidth = 160;
constexpr int kGap = 6;

QColor MqttColor(mqtt::MqttStatus status) {
    switch (status) {
        case mqtt::MqttStatus::Online:
            return vcl::clNavy;
        case mqtt::MqttStatus::Waiting:
        case mqtt::MqttStatus::Refused:
            return vcl::clRed;
        case mqtt::MqttStatus::Off:
        case mqtt::MqttStatus::Connecting:
            break;
    }
    return Qt::darkGray;
}

void ShowMqttStatus(vcl::Panel* panel, mqtt::MqttStatus status) {
    panel->setCaption(QString::fromStdString(mqtt::MqttStatusText(status)));
    vcl::SetTextColor(panel, MqttColor(status));
}

}  // namespace

void TForm1::showMqtt(const mqtt::MqttPublisher& feed) {
    if (!PlMqtt) {
        const QRect jid = PlRemoteJID->geometry();
        PlRemoteJID->setGeometry(jid.x(), jid.y(), jid.width() - kMqttWidth - kGap, jid.height());
        PlMqtt = new vcl::Panel(PlStatus);
        PlMqtt->setObjectName(QStringLiteral("PlMqtt"));
        PlMqtt->setGeometry(jid.x() + jid.width() - kMqttWidth, jid.y(), kMqttWidth, jid.height());
        PlMqtt->setFont(vcl::PixelFont(QStringLiteral("Arial"), 13));
        PlMqtt->setBevel(vcl::Panel::Bevel::Lowered, vcl::Panel::Bevel::Lowered);
        PlMqtt->show();
    }
    ShowMqttStatus(PlMqtt, feed.status());
    connect(&feed, &mqtt::MqttPublisher::statusChanged, PlMqtt,
            [panel = PlMqtt](mqtt::MqttStatus status) { ShowMqttStatus(panel, status); });
}
