// Plain records of the XMPP engine: the event record, the roster with its
// presences, a pending IQ query, and the holder the element search fills.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One reported event: the fields of the stanza that caused it.
struct TPL {
    std::string id;
    std::string type;
    std::string show;
    std::string from;
    std::string xmlns;
    std::string queryNs;
    std::string status;
    std::string subject;
    std::string body;
    std::string content;
    std::string queryContent;
    std::string itemContent;
    std::string itemAttrs;
    // A message's delay marks: the stamps of its urn:xmpp:delay (and
    // jabber:x:delay) elements, empty text for a mark without one; none
    // when the message was not delayed. A sender may add marks of its own,
    // so they are all kept.
    std::vector<std::string> delayStamps;

    bool operator==(const TPL&) const = default;
};

// The last presence seen from one resource.
struct TPRESENCE {
    std::string type;
    std::string show;
    std::string status;
};

// A contact, keyed by bare JID in the roster.
struct TROSTER {
    std::string name;
    std::string subscription;
    std::string group;  // kept for the record's shape; never filled
    std::map<std::string, TPRESENCE> presences;
};

// An IQ get written and not yet answered or timed out.
struct TIQ {
    std::int64_t sentAt = 0;
    std::string id;
    std::string to;
    std::string ns;
};

// The text searched and the last element found in it.
struct ElementHolder {
    std::string text;
    std::string content;
    std::string attrs;
};
