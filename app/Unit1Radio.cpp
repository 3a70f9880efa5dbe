// Main window: the HC-12 radio modules' channel. The exchanges are in
// station/Radio; these handlers fill and drive the channel box.
#include <QComboBox>

#include "Radio.h"
#include "Unit1.h"

void TForm1::FillChannelList() {
    CbSelChan->clear();
    for (int c = 1; c <= 100; ++c)
        CbSelChan->addItem(QString::fromStdString(station::ChannelName(c)));
    CbSelChan->setCurrentIndex(-1);
}

void TForm1::RadioSetupAfterOpen() {
    FillChannelList();
    program_.channelLabel = "C000";
    station::RadioPause();
    if (!HC12->isChecked()) return;
    station::ReadRadioChannel(Serial, *linkHost_, program_.channelLabel, [this](int channel) {
        // Selecting by program does not count as the user's choice.
        CbSelChan->setCurrentIndex(channel >= 1 && channel <= 100 ? channel - 1 : -1);
    });
}

void TForm1::CbSelChanChange(int index) {
    if (index < 0 || index >= CbSelChan->count()) return;
    station::SetRadioChannel(Serial, *linkHost_, CbSelChan->itemText(index).toStdString(),
                             program_.channelLabel);
}
