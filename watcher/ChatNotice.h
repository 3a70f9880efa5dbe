// Chat lines to the people to be told (the watcher's `[Alarms] Notify`):
// one short line from this copy's account to each bare JID. A line that
// cannot go out now (signed out) waits for the next sign-in; only the
// latest line of each subject waits, so a long outage sends one line, not
// a backlog.
#pragma once

#include <QObject>
#include <map>
#include <string>
#include <vector>

class XmppSession;

namespace watcher {

class ChatNotice : public QObject {
    Q_OBJECT
  public:
    // At most this many subjects wait; a new one beyond them is dropped
    // with a journal line.
    static constexpr std::size_t kMaxWaiting = 16;

    ChatNotice(XmppSession& session, std::vector<std::string> recipients,
               QObject* parent = nullptr);

    // Sends `text` to every recipient now, or keeps it as `subject`'s
    // latest line until signed in.
    void say(const std::string& subject, const std::string& text);

    const std::vector<std::string>& recipients() const { return recipients_; }
    std::size_t waiting() const { return waiting_.size(); }

  private:
    bool send(const std::string& text);
    void flush();

    XmppSession& session_;
    std::vector<std::string> recipients_;
    std::map<std::string, std::string> waiting_;  // subject -> latest line
};

}  // namespace watcher
