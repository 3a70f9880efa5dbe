// The main window's side of the station link: its polling timer, the
// ticks of its mode items and its message boxes.
#pragma once

#include <QAction>
#include <QTimer>

#include "Exchange.h"

namespace station {

class WindowHost final : public Host {
  public:
    WindowHost(QTimer& timer, const QAction& serialMode, const QAction& xmppMode, Dialogs& dialogs)
        : timer_(timer), serialMode_(serialMode), xmppMode_(xmppMode), dialogs_(dialogs) {}

    bool serialMode() const override { return serialMode_.isChecked(); }
    bool xmppMode() const override { return xmppMode_.isChecked(); }
    void stopPolling() override { timer_.stop(); }
    void startPolling() override { timer_.start(); }
    Dialogs& dialogs() override { return dialogs_; }

  private:
    QTimer& timer_;
    const QAction& serialMode_;
    const QAction& xmppMode_;
    Dialogs& dialogs_;
};

}  // namespace station
