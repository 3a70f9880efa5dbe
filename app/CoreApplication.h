// The application object of a copy without a window (--headless): Qt Core
// only, no window system. An error escaping any event handler goes to the
// notifier and the event loop goes on, as the windowed application shows
// it in a box.
#pragma once

#include <QCoreApplication>

#include "Notifier.h"

class TCoreApplication : public QCoreApplication {
  public:
    TCoreApplication(int& argc, char** argv);
    void setNotifier(Notifier* notifier) { notifier_ = notifier; }
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    Notifier* notifier_ = nullptr;
};
