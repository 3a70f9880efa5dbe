/*
 * A std::exception thrown while an event is delivered ends here, in a dialog or, until
 * setDialogs() is called, in a journal line, and the event counts as unhandled.
 */
#include "Application.h"

#include <exception>

#include "Journal.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (dialogs_)
            dialogs_->error(e.what());
        else
            journal::log(std::string("error: ") + e.what());
    }
    return false;
}
