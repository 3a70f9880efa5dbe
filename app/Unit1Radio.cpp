// Main window: the HC-12 radio modules' channel. The sequences are
// station::RadioSetup; these handlers fill and drive the channel box.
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
    radio_->afterOpen(HC12->isChecked());
}

void TForm1::CbSelChanChange(int index) {
    if (index < 0 || index >= CbSelChan->count()) return;
    radio_->setChannel(CbSelChan->itemText(index).toStdString());
}
