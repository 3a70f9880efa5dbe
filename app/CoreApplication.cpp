/*
 * A std::exception thrown while an event is delivered becomes a notifier message, or a journal
 * line until setNotifier() is called, and the event counts as unhandled.
 */
#include "CoreApplication.h"

#include <exception>

#include "Journal.h"

TCoreApplication::TCoreApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {}

bool TCoreApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (notifier_)
            notifier_->error(e.what());
        else
            journal::log(std::string("error: ") + e.what());
    }
    return false;
}
