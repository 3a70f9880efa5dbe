/*
 * Decides whether a sender may give commands by comparing folded bare JIDs. SenderCheck folds the
 * own JID and the allowed entries once, when it is built, and Allows then folds just the incoming
 * sender, so both sides of the comparison have gone through the same Fold.
 */
#include "Senders.h"

#include <QString>
#include <algorithm>

#include "XmlChars.h"

namespace remote {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Case folding through Qt, so that letters outside ASCII (a Polish domain
// or user name) compare without regard to case as well.
std::string Fold(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toCaseFolded()
        .toStdString();
}

}  // namespace

std::string_view BareJid(std::string_view jid) {
    // The first slash counts, as a resource may hold more of them: "a@b/c/d" gives "a@b".
    const auto slash = jid.find('/');
    return slash == std::string_view::npos ? jid : jid.substr(0, slash);
}

std::vector<std::string> ParseAllowedClients(std::string_view value) {
    std::vector<std::string> out;
    while (true) {
        const auto comma = value.find(',');
        // Without a comma the count is npos and the entry is all that remains. "a, ,b" gives "a"
        // and "b".
        const std::string_view entry = TrimBlanks(value.substr(0, comma));
        if (!entry.empty()) out.emplace_back(entry);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

SenderCheck::SenderCheck(std::string_view ownJid, const std::vector<std::string>& allowed)
    : own_(Fold(TrimBlanks(BareJid(ownJid)))) {
    for (const auto& entry : allowed) {
        const std::string folded = Fold(TrimBlanks(entry));
        if (!folded.empty()) allowed_.push_back(folded);
    }
}

bool SenderCheck::Allows(std::string_view from) const {
    const std::string bare = Fold(BareJid(from));
    // This has to come before the next test: own_ is empty when the own JID is unknown, and an
    // empty sender would equal it.
    if (bare.empty()) return false;
    if (bare == own_) return true;
    return std::find(allowed_.begin(), allowed_.end(), bare) != allowed_.end();
}

}  // namespace remote
