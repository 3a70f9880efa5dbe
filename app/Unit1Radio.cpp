// Main window: the HC-12 radio modules' channel.
#include <QComboBox>

#include "Unit1.h"

void TForm1::FillChannelList() {
    CbSelChan->clear();
    for (int c = 1; c <= 100; ++c) CbSelChan->addItem(QString::asprintf("C%03d", c));
    CbSelChan->setCurrentIndex(-1);
}

void TForm1::RadioSetupAfterOpen() {
    FillChannelList();
    program_.channelLabel = "C000";
}

void TForm1::CbSelChanChange(int) {}
