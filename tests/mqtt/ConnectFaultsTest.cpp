// What the journal says when the feed cannot get onto its broker, one real
// peer per fault on loopback: a listener that never answers, mosquitto with
// a password file, with TLS certificates that do not fit, and plain and TLS
// ports mixed up. Each line names the setting to change.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QTcpServer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeTimers.h"
#include "JournalCapture.h"
#include "MosquittoBroker.h"
#include "MosquittoTransport.h"
#include "MqttPublisher.h"
#include "WaitUntil.h"

using namespace mqtt;

namespace {

// The transport's wait for the CONNACK in these tests.
constexpr int kDeadlineMs = 2000;

// A self-signed certificate for `name` (its CN and DNS name), valid from
// `fromDays` to `toDays` from now, and its key: <base>.crt, <base>.key.
bool WriteCertificate(const std::string& base, const std::string& name, long fromDays,
                      long toDays) {
    // Both results may be null. Then ok is false, the steps below are skipped and the frees at the
    // end still run, as OpenSSL's free functions accept null.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // X.509 counts versions from zero, so 2 means version 3, the first that may carry
        // extensions such as the DNS name.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // The offsets are seconds from now: -3 and -1 days give a certificate that ran out
        // yesterday, -1 and 2 one that is valid today.
        X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400);
        X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
        // The issuer is the subject itself, and the signature below is made with the certificate's
        // own key. Together they make it self-signed.
        X509_set_issuer_name(cert, subject);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, ("DNS:" + name).c_str());
        // X509_sign covers the fields as they are at that moment, so it comes after the extension
        // and everything else. It returns the signature's length, hence the comparison with 0.
        // X509_add_ext stores a copy, so san is freed here whether or not it was added.
        ok = san && X509_add_ext(cert, san, -1) == 1 && X509_sign(cert, key, EVP_sha256()) > 0;
        X509_EXTENSION_free(san);
    }
    // The result of one round decides the next: if the certificate cannot be written, the key file
    // is not opened. The key is written without a passphrase, as the cipher argument is null.
    for (const auto& [suffix, isKey] : {std::pair{".crt", false}, std::pair{".key", true}}) {
        FILE* out = ok ? std::fopen((base + suffix).c_str(), "w") : nullptr;
        ok = out && (isKey ? PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr)
                           : PEM_write_X509(out, cert)) == 1;
        if (out) std::fclose(out);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// Silent is a bare TCP listener, the others are a mosquitto broker. Password has one user, Tls
// keeps the broker's own certificate and TlsExpired gets the one from this test.
enum class Peer { Silent, Plain, Password, Tls, TlsExpired };

// The test fills this with settings that suit the peer, then the case's adjust spoils them.
struct Attempt {
    MqttSettings settings;
    std::string password;
    std::string otherCa;  // a certificate of a CA the broker's is not from
};

// adjust is a plain function pointer, so the lambdas in the table cannot capture anything; what
// they need, such as otherCa, comes in the Attempt.
struct Case {
    const char* name;
    Peer peer;
    void (*adjust)(Attempt&);
    MqttStatus status;
    std::vector<std::string> says;  // all in one line
};

// Refused is expected where the broker turns the login down, Waiting where the publisher will try
// again. The "2 s" in the first case is kDeadlineMs, 2000 ms, so the two have to change together.
const Case kCases[] = {
    {"a listener that never answers",
     Peer::Silent,
     [](Attempt&) {},
     MqttStatus::Waiting,
     {"nie odpowiedział CONNACK w ciągu 2 s", "[Mqtt] Host i Port", "ponowna próba za 5 s"}},
    {"a wrong password",
     Peer::Password,
     [](Attempt& s) {
         // The same user is added to the broker below, so only the password is wrong.
         s.settings.user = "stacja";
         s.password = "zle-haslo";
     },
     MqttStatus::Refused,
     {"nie zezwala na logowanie", "sprawdź [Mqtt] User i hasło", "--set-mqtt-password",
      "bez ponownych prób"}},
    {"no user where the broker wants one",
     Peer::Password,
     [](Attempt&) {},
     MqttStatus::Refused,
     {"broker wymaga logowania: ustaw [Mqtt] User i hasło", "--set-mqtt-password"}},
    {"a certificate from an unknown CA",
     Peer::Tls,
     [](Attempt& s) { s.settings.caFile = s.otherCa; },
     MqttStatus::Waiting,
     {"nie pochodzi od zaufanego CA", "[Mqtt] CAFile"}},
    {"a certificate for another name",
     Peer::Tls,
     [](Attempt& s) { s.settings.host = "127.0.0.1"; },
     MqttStatus::Waiting,
     {"nie jest wystawiony na nazwę 127.0.0.1", "[Mqtt] Host"}},
    {"an expired certificate",
     Peer::TlsExpired,
     [](Attempt&) {},
     MqttStatus::Waiting,
     {"jest nieważny (certificate has expired)"}},
    {"TLS against a plain broker",
     Peer::Plain,
     [](Attempt& s) { s.settings.tls = true; },
     MqttStatus::Waiting,
     {"nie obsługuje TLS", "[Mqtt] TLS=0", "[Mqtt] Port"}},
    {"plain MQTT against a TLS port",
     Peer::Tls,
     [](Attempt& s) { s.settings.tls = false; },
     MqttStatus::Waiting,
     {"nie przyjął MQTT bez TLS", "[Mqtt] TLS=1", "[Mqtt] Port"}},
};

}  // namespace

// Each case starts its peer, fills in working settings, lets adjust change them and starts a
// publisher on the real transport. When the expected status is reached, the journal must hold a
// single line with the address and all the texts of the case.
TEST(MqttConnectFaults, TheJournalNamesTheFaultAndTheSettingToChange) {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/wiatrownik-mqtt-certs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_TRUE(WriteCertificate(dir + "/expired", "localhost", -3, -1));
    ASSERT_TRUE(WriteCertificate(dir + "/other", "localhost", -1, 2));

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The peers are declared before the transport and the publisher, so they are destroyed
        // after them and stay up for the whole attempt.
        std::unique_ptr<MosquittoBroker> broker;
        QTcpServer silent;
        Attempt s;
        s.otherCa = dir + "/other.crt";
        s.settings.enabled = true;
        s.settings.station = "stacja";
        s.settings.topic = "wiatrownik/stacja";
        std::string error;
        if (c.peer == Peer::Silent) {
            // Takes the connection and never says a word.
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
            s.settings.host = "127.0.0.1";
            // listen was given no port, so the system chose a free one, known only after the call.
            s.settings.port = silent.serverPort();
        } else {
            const bool tls = c.peer == Peer::Tls || c.peer == Peer::TlsExpired;
            broker = std::make_unique<MosquittoBroker>(tls ? MosquittoBroker::Setup::Tls
                                                       : c.peer == Peer::Password
                                                           ? MosquittoBroker::Setup::Password
                                                           : MosquittoBroker::Setup::Anonymous);
            if (c.peer == Peer::Password) {
                ASSERT_TRUE(broker->AddUser("stacja", "tajne-haslo", error)) << error;
            }
            if (c.peer == Peer::TlsExpired) {
                ASSERT_TRUE(
                    broker->UseCertificate(dir + "/expired.crt", dir + "/expired.key", error))
                    << error;
            }
            ASSERT_TRUE(broker->Start(error)) << error;
            s.settings.host = tls ? "localhost" : broker->host();
            s.settings.port = broker->port();
            s.settings.tls = tls;
            if (tls) s.settings.caFile = broker->certificateFile();
        }
        // Has to follow the settings above, which would otherwise overwrite it: for the plain
        // broker, tls = true would be set back to false.
        c.adjust(s);

        JournalCapture journal;
        FakeTimers timers;
        MosquittoTransport transport(nullptr, kDeadlineMs);
        MqttPublisher publisher(s.settings, "stacja", s.password, transport, timers,
                                [&] { return timers.NowMs(); });
        publisher.start();
        // The bound is well above the transport's deadline of 2000 ms, which the silent listener
        // uses up in full.
        ASSERT_TRUE(WaitUntil([&] { return publisher.status() == c.status; }, 30000))
            << "status " << static_cast<int>(publisher.status());
        // Built after adjust, so it holds the host the publisher was really given.
        const std::string where = s.settings.host + ":" + std::to_string(s.settings.port);
        // Fails on a second line as well as on none, and stops here because front() on an empty
        // list is undefined.
        ASSERT_EQ(journal.lines.size(), 1u);
        const std::string& line = journal.lines.front();
        EXPECT_NE(line.find("MQTT: "), std::string::npos) << line;
        EXPECT_NE(line.find(where), std::string::npos) << line;
        for (const std::string& text : c.says)
            EXPECT_NE(line.find(text), std::string::npos) << line;
    }
    std::error_code ec;
    // With an error_code, remove_all reports a failure there instead of throwing, so leftover
    // files do not fail the test.
    std::filesystem::remove_all(dir, ec);
}
