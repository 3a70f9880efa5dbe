// The synchronous chat request of the client role: send a command, wait for
// the answer from exactly that JID.
#include <chrono>

#include "XMPP.h"
#include "XmlText.h"

namespace {

// The body of a chat reply from exactly `from`; false for anything else. A
// bounced message of type "error" carries our own command back and is no
// reply.
bool IsReply(const std::string& unit, const std::string& from, std::string& body) {
    const std::size_t lt = unit.find('<');
    if (lt == std::string::npos || unit.compare(lt, 8, "<message") != 0) return false;
    ElementHolder holder{unit, {}, {}};
    if (FindElement(holder, "message") < 0) return false;
    if (GetAttribute(holder, "from") != from) return false;
    if (GetAttribute(holder, "type") == "error") return false;
    body = ChildText(holder.content, "body");
    return true;
}

}  // namespace

bool XMPP::Request(const std::string& to, const std::string& body, std::string& reply) {
    using SteadyClock = std::chrono::steady_clock;
    SendMessageStanza(to, "", body, "chat");
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(requestTimeoutMs_);
    const bool nested = inRequest_;
    inRequest_ = true;
    bool found = false;
    bool failed = false;
    std::string answer;
    std::string unit;
    while (!found && !failed) {
        for (;;) {
            const StreamFramer::Result r = framer_.Next(unit);
            if (r == StreamFramer::Result::NeedMore) break;
            if (r == StreamFramer::Result::Error) {
                failed = true;  // the scheduled drain meets the same error and reports it
                break;
            }
            if (IsReply(unit, to, answer)) {
                found = true;
                break;
            }
            deferred_.push_back(std::move(unit));
        }
        if (found || failed || !socket_) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                .count();
        if (left <= 0) break;
        if (socket_->ReceiveLength() == 0 && !socket_->WaitForData(static_cast<int>(left))) break;
        framer_.Append(socket_->ReceiveText());
    }
    inRequest_ = nested;
    if (!nested) ScheduleDrain();
    if (found) reply = answer;
    return found;
}

void XMPP::ScheduleDrain() {
    if (drainPosted_ || !socket_) return;
    if (deferred_.empty() && framer_.Buffered() == 0 && !framer_.Failed()) return;
    drainPosted_ = true;
    socket_->Post([this] {
        drainPosted_ = false;
        if (!inRequest_) HandleUnits();
    });
}
