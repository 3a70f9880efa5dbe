// SASL: SCRAM against the published exchanges, mechanism choice, checks of
// the server's messages, PLAIN and failure kinds.
#include <gtest/gtest.h>

#include <set>

#include "Sasl.h"

namespace {

using sasl::ScramClient;
using sasl::ScramError;

// The messages stand in the order of the exchange. The client nonce is kept apart because it is
// fed to the client, which makes the otherwise random messages repeatable.
struct ScramVector {
    const char* name;
    ScramClient::Hash hash;
    const char* clientNonce;
    const char* clientFirst;
    const char* serverFirst;
    const char* clientFinal;
    const char* serverFinal;
};

// The example exchanges of RFC 5802 (SHA-1) and RFC 7677 (SHA-256), user
// "user", password "pencil".
const ScramVector kVectors[] = {
    {"SCRAM-SHA-1", ScramClient::Hash::Sha1, "fyko+d2lbbFgONRv9qkxdawL",
     "n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL",
     "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096",
     "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=",
     "v=rmF9pqV8S7suAoZWja4dJRkFsKQ="},
    {"SCRAM-SHA-256", ScramClient::Hash::Sha256, "rOprNGfwEbeRWgbNEkqO",
     "n,,n=user,r=rOprNGfwEbeRWgbNEkqO",
     "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
     "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
     "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=",
     "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
};

// Only the pointer is captured, so the characters must outlive the client that holds this source.
// The string literals used here do.
ScramClient::NonceSource Fixed(const char* nonce) {
    return [nonce] { return std::string(nonce); };
}

TEST(Scram, PublishedExchanges) {
    for (const ScramVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        ScramClient client(v.hash, "user", "pencil", Fixed(v.clientNonce));
        // One client object carries the whole exchange: the final message builds on the nonce and
        // name of the first, and the check of the server builds on both. The steps must run in
        // this order on the same object.
        const sasl::ScramStep first = client.clientFirst();
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(first.message, v.clientFirst);
        const sasl::ScramStep final = client.clientFinal(v.serverFirst);
        ASSERT_TRUE(final.ok());
        EXPECT_EQ(final.message, v.clientFinal);
        EXPECT_TRUE(client.verifyServerFinal(v.serverFinal).ok());
    }
}

TEST(Scram, WrongPasswordGivesAnotherProofAndRejectsTheServer) {
    // With a wrong password the proof differs (the server answers
    // not-authorized), and the real server's signature no longer matches.
    for (const ScramVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        ScramClient client(v.hash, "user", "pencil!", Fixed(v.clientNonce));
        ASSERT_TRUE(client.clientFirst().ok());
        const sasl::ScramStep final = client.clientFinal(v.serverFirst);
        // The client cannot notice the wrong password by itself: it builds a well-formed final
        // message all the same. The mistake shows only in the differing proof and in the server
        // signature that fails to match.
        ASSERT_TRUE(final.ok());
        EXPECT_NE(final.message, v.clientFinal);
        EXPECT_EQ(client.verifyServerFinal(v.serverFinal).error, ScramError::BadServerSignature);
    }
}

// A server signature is compared only after it parses. One changed character, or a valid Base64
// text of 24 instead of 28 characters, is a bad signature. An empty value, a missing padding sign
// or a missing "v=" is malformed. An extension after the signature is tolerated.
TEST(Scram, ServerFinalMustProveTheServer) {
    const ScramVector& v = kVectors[0];
    const struct {
        const char* serverFinal;
        ScramError error;
    } cases[] = {
        {"v=rmF9pqV8S7suAoZWja4dJRkFsKQ=", ScramError::None},
        {"v=rmF9pqV8S7suAoZWja4dJRkFsKQ=,x=ext", ScramError::None},
        {"v=AmF9pqV8S7suAoZWja4dJRkFsKQ=", ScramError::BadServerSignature},
        {"v=rmF9pqV8S7suAoZWja4dJRkF", ScramError::BadServerSignature},
        {"v=", ScramError::Malformed},
        {"v=rmF9pqV8S7suAoZWja4dJRkFsKQ", ScramError::Malformed},
        {"", ScramError::Malformed},
        {"rmF9pqV8S7suAoZWja4dJRkFsKQ=", ScramError::Malformed},
        {"e=invalid-proof", ScramError::ServerError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverFinal);
        // A client moves forward through its steps and cannot be reused, so each case goes through
        // the two earlier messages with a new one.
        ScramClient client(v.hash, "user", "pencil", Fixed(v.clientNonce));
        ASSERT_TRUE(client.clientFirst().ok());
        ASSERT_TRUE(client.clientFinal(v.serverFirst).ok());
        const sasl::ScramStep step = client.verifyServerFinal(c.serverFinal);
        EXPECT_EQ(step.error, c.error);
        // The detail is the server's own error word, without the "e=" in front of it.
        if (c.error == ScramError::ServerError) {
            EXPECT_EQ(step.detail, "invalid-proof");
        }
    }
}

TEST(Scram, MalformedServerFirstIsRefused) {
    // The client's nonce is "abc" throughout, so "abcdef" is acceptable and "abc" alone is not,
    // since the server must add something. The fields must come in the order r, s, i. The salt of
    // 15 characters fails because Base64 comes in groups of four. The iteration count of twenty
    // nines does not fit into 64 bits and must be refused, not wrapped round to some smaller
    // number.
    const struct {
        const char* serverFirst;
        ScramError error;
    } cases[] = {
        {"", ScramError::Malformed},
        {"r=abc", ScramError::Malformed},
        {"r=abcdef,s=QSXCR+Q6sek8bf92", ScramError::Malformed},
        {"s=QSXCR+Q6sek8bf92,r=abcdef,i=4096", ScramError::Malformed},
        {"r=abcdef,i=4096,s=QSXCR+Q6sek8bf92", ScramError::Malformed},
        {"m=ext,r=abcdef,s=QSXCR+Q6sek8bf92,i=4096", ScramError::UnsupportedExtension},
        {"e=other-error", ScramError::ServerError},
        // The server's nonce must start with ours and add to it.
        {"r=abc,s=QSXCR+Q6sek8bf92,i=4096", ScramError::NonceMismatch},
        {"r=xbcdef,s=QSXCR+Q6sek8bf92,i=4096", ScramError::NonceMismatch},
        {"r=ab,s=QSXCR+Q6sek8bf92,i=4096", ScramError::NonceMismatch},
        {"r=,s=QSXCR+Q6sek8bf92,i=4096", ScramError::NonceMismatch},
        // Salt: present and strict Base64.
        {"r=abcdef,s=,i=4096", ScramError::BadSalt},
        {"r=abcdef,s=QSXCR+Q6sek8bf9,i=4096", ScramError::BadSalt},
        {"r=abcdef,s=QSXCR*Q6sek8bf92,i=4096", ScramError::BadSalt},
        {"r=abcdef,s=QS=CR+Q6sek8bf92,i=4096", ScramError::BadSalt},
        {"r=abcdef,s=QSXCR+Q6sek8bf=2,i=4096", ScramError::BadSalt},
        // Iteration count: a decimal number in [1, kMaxIterations].
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=0", ScramError::BadIterations},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=", ScramError::BadIterations},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=-1", ScramError::BadIterations},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=+4096", ScramError::BadIterations},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=4k", ScramError::BadIterations},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=100001", ScramError::BadIterations},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=99999999999999999999", ScramError::BadIterations},
        // Accepted: the bounds themselves, and an extension after i.
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=1", ScramError::None},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=100000", ScramError::None},
        {"r=abcdef,s=QSXCR+Q6sek8bf92,i=4096,x=later", ScramError::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverFirst);
        ScramClient client(ScramClient::Hash::Sha256, "user", "pencil", Fixed("abc"));
        ASSERT_TRUE(client.clientFirst().ok());
        const sasl::ScramStep step = client.clientFinal(c.serverFirst);
        EXPECT_EQ(step.error, c.error);
        // A step has a message exactly when it has no error, so a caller never holds text to send
        // after a refusal.
        EXPECT_EQ(step.message.empty(), c.error != ScramError::None);
        // After a refusal nothing more is sent.
        if (c.error != ScramError::None) {
            // The signature given here is well-formed Base64, so the expected error comes from the
            // order of the steps and not from parsing.
            EXPECT_EQ(client.verifyServerFinal("v=AAAA").error, ScramError::WrongStep);
        }
    }
}

TEST(Scram, StepsOutOfOrderAndBadCredentials) {
    {
        ScramClient client(ScramClient::Hash::Sha1, "user", "pencil", Fixed("abc"));
        // This server message would be accepted after a first message with the nonce "abc". The
        // only thing wrong with it is that clientFirst has not been called.
        EXPECT_EQ(client.clientFinal("r=abcdef,s=QSXCR+Q6sek8bf92,i=1").error,
                  ScramError::WrongStep);
    }
    {
        ScramClient client(ScramClient::Hash::Sha1, "user", "pencil", Fixed("abc"));
        ASSERT_TRUE(client.clientFirst().ok());
        // A client serves one exchange. Asking for the first message again is refused, and a new
        // attempt needs a new object.
        EXPECT_EQ(client.clientFirst().error, ScramError::WrongStep);
    }
    // Name and password must not be empty or contain control characters, and the delete character
    // 0x7f counts as one. The refusal comes with the first step, before anything is sent.
    const std::pair<const char*, const char*> refused[] = {
        {"", "pencil"}, {"user", ""}, {"us\ter", "pencil"}, {"user", "pen\ncil"}, {"user", "\x7f"}};
    for (const auto& [user, password] : refused) {
        ScramClient client(ScramClient::Hash::Sha256, user, password, Fixed("abc"));
        EXPECT_EQ(client.clientFirst().error, ScramError::BadCredentials) << user << password;
    }
    // A nonce source giving a comma or nothing is not used.
    for (const char* nonce : {"", "a,b", "a b"}) {
        // A comma separates the fields of a SCRAM message, so one inside the nonce would break the
        // message apart. Only the refusal is checked here, not which error it carries.
        ScramClient client(ScramClient::Hash::Sha256, "user", "pencil", Fixed(nonce));
        EXPECT_FALSE(client.clientFirst().ok()) << nonce;
    }
}

TEST(Scram, NameIsEscapedAndNoncesAreFresh) {
    // The equals sign starts an escape and the comma ends a field, so both are replaced: "a=b,c"
    // becomes "a=3Db=2Cc". Replacing commas first and equals signs in a second pass would spoil
    // the result, as "=2C" would turn into "=3D2C".
    ScramClient client(ScramClient::Hash::Sha1, "a=b,c", "pencil", Fixed("xyz"));
    EXPECT_EQ(client.clientFirst().message, "n,,n=a=3Db=2Cc,r=xyz");
    EXPECT_EQ(sasl::EscapeScramName("=,=,"), "=3D=2C=3D=2C");
    EXPECT_EQ(sasl::EscapeScramName("plain"), "plain");

    std::set<std::string> nonces;
    for (int i = 0; i < 20; ++i) {
        // No nonce source is passed, so this client uses its built-in one.
        ScramClient random(ScramClient::Hash::Sha256, "user", "pencil");
        const std::string first = random.clientFirst().message;
        ASSERT_EQ(first.rfind("n,,n=user,r=", 0), 0u) << first;
        // The prefix "n,,n=user,r=" is 12 characters long, so the rest of the message is the
        // nonce.
        const std::string nonce = first.substr(12);
        EXPECT_GE(nonce.size(), 24u);
        EXPECT_EQ(nonce.find(','), std::string::npos);
        nonces.insert(nonce);
    }
    // The set drops duplicates, so its size reaches 20 only if no nonce was repeated.
    EXPECT_EQ(nonces.size(), 20u);
}

TEST(Sasl, MechanismChoice) {
    using sasl::Mechanism;
    // The strongest known mechanism wins whatever the order of the offer, SHA-256 before SHA-1
    // before PLAIN. Names must match as a whole: "SCRAM-SHA-1-PLUS" is not taken for
    // "SCRAM-SHA-1". PLAIN needs TLS, and without it the choice is None even if nothing else is
    // offered.
    const struct {
        std::vector<std::string> offered;
        bool overTls;
        Mechanism chosen;
    } cases[] = {
        {{"PLAIN", "SCRAM-SHA-1", "SCRAM-SHA-256"}, true, Mechanism::ScramSha256},
        {{"PLAIN", "SCRAM-SHA-1", "SCRAM-SHA-256"}, false, Mechanism::ScramSha256},
        {{"SCRAM-SHA-1", "PLAIN"}, true, Mechanism::ScramSha1},
        {{"SCRAM-SHA-1"}, false, Mechanism::ScramSha1},
        {{"PLAIN"}, true, Mechanism::Plain},
        {{"PLAIN"}, false, Mechanism::None},  // never the password in clear
        {{"DIGEST-MD5", "PLAIN"}, false, Mechanism::None},
        {{"SCRAM-SHA-1-PLUS", "SCRAM-SHA-512", "EXTERNAL"}, true, Mechanism::None},
        {{"scram-sha-1"}, true, Mechanism::None},  // names are case-sensitive
        {{}, true, Mechanism::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sasl::ChooseMechanism(c.offered, c.overTls), c.chosen)
            << testing::PrintToString(c.offered) << " tls=" << c.overTls;
    }
    EXPECT_STREQ(sasl::MechanismName(Mechanism::ScramSha1), "SCRAM-SHA-1");
    // None has an empty name, not a null pointer, which this comparison would reject.
    EXPECT_STREQ(sasl::MechanismName(Mechanism::None), "");
}

TEST(Sasl, PlainMessage) {
    // The explicit length is needed because the text starts with a NUL: 1 + 6 + 1 + 6 = 14 bytes.
    // An empty result means refusal, which cannot be confused with a message, since that holds at
    // least the two NULs.
    EXPECT_EQ(sasl::PlainMessage("tarvel", "sekret"), std::string("\0tarvel\0sekret", 14));
    EXPECT_EQ(sasl::PlainMessage("", "sekret"), "");
    EXPECT_EQ(sasl::PlainMessage("tarvel", ""), "");
    // NUL is the separator of this message. One inside the name or the password would move the
    // border between the fields, so such input is refused.
    EXPECT_EQ(sasl::PlainMessage(std::string("tar\0vel", 7), "x"), "");
    EXPECT_EQ(sasl::PlainMessage("tarvel", std::string("se\0kret", 7)), "");
    // Non-ASCII passes through unchanged.
    EXPECT_EQ(sasl::PlainMessage("tarvel", "zażółć"), std::string("\0tarvel\0", 8) + "zażółć");
}

TEST(Sasl, FailureKinds) {
    using sasl::FailureKind;
    // The kind is taken from the names of the failure's child elements. The optional "text" may
    // stand before or after the condition and is passed over; an unknown condition, a lone text or
    // no child at all gives Other.
    const struct {
        std::vector<std::string> children;
        FailureKind kind;
    } cases[] = {
        {{"not-authorized"}, FailureKind::NotAuthorized},
        {{"text", "account-disabled"}, FailureKind::AccountDisabled},
        {{"credentials-expired", "text"}, FailureKind::CredentialsExpired},
        {{"aborted"}, FailureKind::Aborted},
        {{"encryption-required"}, FailureKind::EncryptionRequired},
        {{"incorrect-encoding"}, FailureKind::IncorrectEncoding},
        {{"invalid-authzid"}, FailureKind::InvalidAuthzid},
        {{"invalid-mechanism"}, FailureKind::InvalidMechanism},
        {{"malformed-request"}, FailureKind::MalformedRequest},
        {{"mechanism-too-weak"}, FailureKind::MechanismTooWeak},
        {{"temporary-auth-failure"}, FailureKind::TemporaryAuthFailure},
        {{"something-new"}, FailureKind::Other},
        {{"text"}, FailureKind::Other},
        {{}, FailureKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sasl::FailureKindOf(c.children), c.kind) << testing::PrintToString(c.children);
}

TEST(Sasl, StrictBase64) {
    // Strict means the standard alphabet with plus and slash, a length that is a multiple of four,
    // and at most two padding signs, at the very end. The empty text, line breaks, blanks and the
    // URL alphabet with minus and underscore are refused.
    for (const char* good : {"QSXCR+Q6sek8bf92", "W22ZaJ0SNY7soEsUEjb6gQ==", "AAA=", "/+9a"})
        EXPECT_TRUE(sasl::IsStrictBase64(good)) << good;
    for (const char* bad : {"", "A", "AAA", "A===", "AA=A", "=AAA", "AA AA", "AA\nA", "AA-_"})
        EXPECT_FALSE(sasl::IsStrictBase64(bad)) << bad;
}

}  // namespace
