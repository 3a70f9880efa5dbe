// The journal's lines about the serial link: the port opened (again, after
// tries) and closed with its device, a failed open, a port fault, a failed
// send, the station falling silent and answering again, the radio channel
// read or set. Each change of the link's state gives one line: a station
// that stays silent, or a port that keeps failing to open while it is tried
// again, is not logged on every poll or try.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "LinkModel.h"
#include "Radio.h"

namespace station {

class LinkJournal : public QObject {
    Q_OBJECT
  public:
    // `device` names the port now in use (its path).
    LinkJournal(LinkModel& model, RadioSetup& radio, std::function<std::string()> device,
                QObject* parent = nullptr);

    // The port opened; `tries` > 0 when it opened again by itself.
    void portOpened(int tries = 0);
    void portClosed();
    // An open failed; `retrySeconds` > 0 says when the next try comes.
    void openFailed(const std::string& why, int retrySeconds = 0);
    // Seconds between tries to reopen after a fault (0: none), for the
    // fault's line.
    void setRetrySeconds(int seconds) { retrySeconds_ = seconds; }

  private:
    void log(const std::string& text) const;

    LinkModel& model_;
    std::function<std::string()> device_;
    bool silent_ = false;  // four replies missed, none since
    int retrySeconds_ = 0;
};

}  // namespace station
