// SRV ordering (RFC 2782), the connect list and the asynchronous lookups.
#include "SrvOrder.h"

#include <QDnsLookup>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>

namespace srv {

namespace {

// Carries the service a record came from through the sorting, so that records of both services can
// be mixed by priority.
struct Tagged {
    SrvRecord record;
    bool directTls;
};

bool Usable(const SrvRecord& r) {
    return r.port != 0 && !r.target.empty() && r.target != ".";
}

// For comparing only: "Example.ORG." and "example.org" give the same key. The unsigned char
// parameter matters, as tolower is undefined for negative values.
std::string CanonicalHost(const std::string& host) {
    std::string h = host;
    if (!h.empty() && h.back() == '.') h.pop_back();
    std::transform(h.begin(), h.end(), h.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return h;
}

std::string WithoutFinalDot(std::string host) {
    // The length check leaves a lone "." as it is.
    if (host.size() > 1 && host.back() == '.') host.pop_back();
    return host;
}

// RFC 2782 order over records of any tag: priority ascending, weighted
// random within a priority. The input order decides among weight-0 ties.
std::vector<Tagged> Order(std::vector<Tagged> records, const RandomSource& random) {
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const Tagged& t) { return !Usable(t.record); }),
                  records.end());
    std::stable_sort(records.begin(), records.end(), [](const Tagged& a, const Tagged& b) {
        return a.record.priority < b.record.priority;
    });
    std::vector<Tagged> ordered;
    ordered.reserve(records.size());
    std::size_t begin = 0;
    while (begin < records.size()) {
        std::size_t end = begin;
        while (end < records.size() &&
               records[end].record.priority == records[begin].record.priority)
            ++end;
        // Weight-0 records first, as RFC 2782 asks, so they are picked only
        // when the random number is 0.
        std::vector<Tagged> group(records.begin() + static_cast<std::ptrdiff_t>(begin),
                                  records.begin() + static_cast<std::ptrdiff_t>(end));
        std::stable_partition(group.begin(), group.end(),
                              [](const Tagged& t) { return t.record.weight == 0; });
        while (!group.empty()) {
            // Summed anew in each round, since the record chosen last has left the group.
            std::uint32_t total = 0;
            for (const Tagged& t : group) total += t.record.weight;
            // A number from 0 to total, both included; without a random source it is 0 and the
            // first record wins. With weights 0, 10 and 30 the total is 40: 0 picks the first, 1
            // to 10 the second, 11 to 40 the third.
            const std::uint32_t pick = random ? std::min(random(total), total) : 0;
            std::uint32_t running = 0;
            std::size_t chosen = group.size() - 1;
            for (std::size_t i = 0; i < group.size(); ++i) {
                running += group[i].record.weight;
                if (running >= pick) {
                    chosen = i;
                    break;
                }
            }
            ordered.push_back(group[chosen]);
            group.erase(group.begin() + static_cast<std::ptrdiff_t>(chosen));
        }
        begin = end;
    }
    return ordered;
}

}  // namespace

RandomSource SystemRandom() {
    return [](std::uint32_t bound) {
        // bounded() excludes its upper limit, hence the + 1; widening first keeps that from
        // wrapping at the largest 32-bit bound.
        return static_cast<std::uint32_t>(
            QRandomGenerator::global()->bounded(static_cast<quint64>(bound) + 1));
    };
}

bool ServiceRefused(const std::vector<SrvRecord>& records) {
    return records.size() == 1 && records[0].target == ".";
}

std::vector<SrvRecord> OrderSrvRecords(std::vector<SrvRecord> records, const RandomSource& random) {
    std::vector<Tagged> tagged;
    tagged.reserve(records.size());
    // Order does not look at the tag, so any value would do here.
    for (SrvRecord& r : records) tagged.push_back({std::move(r), false});
    std::vector<SrvRecord> out;
    for (Tagged& t : Order(std::move(tagged), random)) out.push_back(std::move(t.record));
    return out;
}

std::vector<ConnectTarget> ConnectOrder(const std::vector<SrvRecord>& directTls,
                                        const std::vector<SrvRecord>& startTls,
                                        const std::string& host, bool useTls,
                                        const RandomSource& random) {
    // Both services go into one list, so a STARTTLS record with a lower priority number comes
    // before a direct TLS one.
    std::vector<Tagged> all;
    if (useTls)
        for (const SrvRecord& r : directTls) all.push_back({r, true});
    for (const SrvRecord& r : startTls) all.push_back({r, false});

    std::vector<ConnectTarget> targets;
    // Skips a target already listed, which keeps its earlier place. The same host and port with
    // and without direct TLS are two different targets.
    const auto add = [&](const std::string& h, std::uint16_t port, bool tls) {
        const std::string key = CanonicalHost(h);
        for (const ConnectTarget& t : targets)
            if (t.port == port && t.directTls == tls && CanonicalHost(t.host) == key) return;
        targets.push_back({WithoutFinalDot(h), port, tls});
    };
    for (const Tagged& t : Order(std::move(all), random))
        add(t.record.target, t.record.port, t.directTls);
    // The host itself on the default ports comes last, and is all there is when the lookups gave
    // no records. Refusal is read from the raw lists, because Order drops the "." record that
    // expresses it.
    if (!host.empty()) {
        if (useTls && !ServiceRefused(directTls)) add(host, kDirectTlsPort, true);
        if (!ServiceRefused(startTls)) add(host, kPlainPort, false);
    }
    return targets;
}

void QtSrvLookup::lookup(const std::string& name, Done done) {
    auto* dns = new QDnsLookup(QDnsLookup::SRV, QString::fromStdString(name), this);
    connect(dns, &QDnsLookup::finished, this, [dns, done = std::move(done)] {
        Answer answer;
        if (dns->error() == QDnsLookup::NoError) {
            const QList<QDnsServiceRecord> records = dns->serviceRecords();
            for (const QDnsServiceRecord& r : records)
                answer.records.push_back(
                    {r.target().toStdString(), r.port(), r.priority(), r.weight()});
        } else {
            // A name without records is a valid, empty answer; other errors are marked as
            // failures.
            answer.failed = dns->error() != QDnsLookup::NotFoundError;
        }
        // Deleted later, not at once, because this runs inside the object's own signal.
        dns->deleteLater();
        done(std::move(answer));
    });
    dns->lookup();
}

ServerLocator::ServerLocator(SrvLookup& lookup, RandomSource random, QObject* parent)
    : QObject(parent), lookup_(lookup), random_(std::move(random)) {}

void ServerLocator::locate(const std::string& domain, const std::string& host, bool useTls) {
    // Each request has its own number, carried by its callbacks, so answers to an earlier one can
    // be told apart and dropped.
    const unsigned generation = ++generation_;
    host_ = host;
    useTls_ = useTls;
    directTls_.clear();
    startTls_.clear();
    // The full count is set before the first ask: an answer arriving inside lookup() would
    // otherwise find nothing pending and be dropped.
    pending_ = useTls ? 2 : 1;
    // A lookup may answer after this object is gone; the guarded pointer is then null.
    const QPointer<ServerLocator> self(this);
    const auto ask = [&](const std::string& service, bool tls) {
        lookup_.lookup(service + domain, [self, generation, tls](SrvLookup::Answer answer) {
            if (self) self->answered(generation, tls, std::move(answer));
        });
    };
    if (useTls) ask("_xmpps-client._tcp.", true);
    // The first answer may come at once; a newer locate() from a slot
    // connected to located() must not be followed by this one's second ask.
    if (generation == generation_) ask("_xmpp-client._tcp.", false);
}

void ServerLocator::cancel() {
    // Lookups under way are not stopped; the new number makes their answers stale, so located() is
    // not emitted for them.
    ++generation_;
    pending_ = 0;
}

// The failed flag is not used: a failed lookup counts as one without records, and ConnectOrder
// falls back to the host.
void ServerLocator::answered(unsigned generation, bool directTls, SrvLookup::Answer answer) {
    if (generation != generation_ || pending_ <= 0) return;
    (directTls ? directTls_ : startTls_) = std::move(answer.records);
    if (--pending_ > 0) return;
    // Last step on purpose: a slot may call locate() again, and no member is touched after the
    // signal.
    Q_EMIT located(ConnectOrder(directTls_, startTls_, host_, useTls_, random_));
}

}  // namespace srv
