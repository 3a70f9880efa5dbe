// Where to connect for an XMPP domain: the SRV records of
// _xmpps-client._tcp (direct TLS) and _xmpp-client._tcp put in RFC 2782
// order, then the host itself on 5223 (direct TLS) and 5222. ServerLocator
// runs both lookups asynchronously through the SrvLookup seam (QtSrvLookup
// over QDnsLookup in the program, canned answers in tests).
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace srv {

struct SrvRecord {
    std::string target;
    std::uint16_t port = 0;
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
};

struct ConnectTarget {
    std::string host;
    std::uint16_t port = 0;
    bool directTls = false;  // TLS from the first byte; otherwise STARTTLS or plain
    bool operator==(const ConnectTarget&) const = default;
};

inline constexpr std::uint16_t kDirectTlsPort = 5223;
inline constexpr std::uint16_t kPlainPort = 5222;

// A number in [0, bound], uniformly.
using RandomSource = std::function<std::uint32_t(std::uint32_t bound)>;
RandomSource SystemRandom();

// True when the answer is the single record with target "." that says the
// domain decidedly does not offer the service (RFC 2782).
bool ServiceRefused(const std::vector<SrvRecord>& records);

// RFC 2782 order: priority ascending; within one priority a weighted
// random pick, records of weight 0 having a small chance before the first
// pick. Records with target "." or "" or port 0 are left out.
std::vector<SrvRecord> OrderSrvRecords(std::vector<SrvRecord> records, const RandomSource& random);

// Every address to try, in order. Both record sets are ordered as one by
// RFC 2782, direct TLS first where the order is otherwise free; then the
// host on 5223 (direct TLS) and on 5222, unless a set said "." for that
// kind. Without TLS (useTls false) direct-TLS records and 5223 are left out.
// Duplicates (host compared without regard to case or a final ".") are
// kept once, at their first place.
std::vector<ConnectTarget> ConnectOrder(const std::vector<SrvRecord>& directTls,
                                        const std::vector<SrvRecord>& startTls,
                                        const std::string& host, bool useTls,
                                        const RandomSource& random);

// One asynchronous SRV query.
class SrvLookup {
  public:
    struct Answer {
        std::vector<SrvRecord> records;  // empty when the name has none
        bool failed = false;             // the resolver could not answer
    };
    using Done = std::function<void(Answer)>;

    virtual ~SrvLookup() = default;
    // Calls done once, later, from the event loop. Lookups still running
    // when the object goes are dropped without a call.
    virtual void lookup(const std::string& name, Done done) = 0;
};

// SrvLookup over Qt's QDnsLookup.
class QtSrvLookup : public QObject, public SrvLookup {
    Q_OBJECT
  public:
    explicit QtSrvLookup(QObject* parent = nullptr) : QObject(parent) {}
    void lookup(const std::string& name, Done done) override;
};

// Runs the two SRV lookups of a domain and announces the addresses to try.
class ServerLocator : public QObject {
    Q_OBJECT
  public:
    explicit ServerLocator(SrvLookup& lookup, RandomSource random = SystemRandom(),
                           QObject* parent = nullptr);

    // Starts anew; answers of an earlier locate() are ignored. `domain` is
    // the account's domain, `host` the fallback host (normally the same).
    void locate(const std::string& domain, const std::string& host, bool useTls);
    // Drops a locate() in progress: located() does not come.
    void cancel();

  Q_SIGNALS:
    // Never empty unless both services are refused with ".".
    void located(const std::vector<srv::ConnectTarget>& targets);

  private:
    void answered(unsigned generation, bool directTls, SrvLookup::Answer answer);

    SrvLookup& lookup_;
    RandomSource random_;
    unsigned generation_ = 0;
    int pending_ = 0;
    std::string host_;
    bool useTls_ = true;
    std::vector<SrvRecord> directTls_;
    std::vector<SrvRecord> startTls_;
};

}  // namespace srv
