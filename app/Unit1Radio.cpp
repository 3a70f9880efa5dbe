// Main window: the HC-12 radio modules' channel. The sequences are the
// service's station::RadioSetup; these handlers fill and drive the box.
#include <QComboBox>

#include "Radio.h"
#include "Unit1.h"

void TForm1::FillChannelList() {
    CbSelChan->clear();
    for (int c = 1; c <= 100; ++c)
        CbSelChan->addItem(QString::fromStdString(station::ChannelName(c)));
    CbSelChan->setCurrentIndex(-1);
}

void TForm1::CbSelChanChange(int index) {
    if (index < 0 || index >= CbSelChan->count()) return;
    service_->setChannel(CbSelChan->itemText(index).toStdString());
}
