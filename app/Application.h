// The application object: an error escaping any event handler is shown in
// the standard error message and the event loop goes on.
#pragma once

#include <QApplication>

#include "Dialogs.h"

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    Dialogs* dialogs_ = nullptr;
};
