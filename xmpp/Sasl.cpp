// SCRAM and PLAIN client messages, mechanism choice and failure kinds.
#include "Sasl.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <utility>

#include "Base64.h"

namespace sasl {

namespace {

// Overwrites a buffer so the compiler cannot drop the stores.
void Wipe(char* data, std::size_t size) {
    volatile char* p = data;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}
void Wipe(std::string& s) {
    Wipe(s.data(), s.size());
    s.clear();
}
// Meant for an array that owns its storage alone: data() detaches a shared one, and the zeros
// would then land in a new copy.
void Wipe(QByteArray& b) {
    if (!b.isEmpty()) Wipe(b.data(), static_cast<std::size_t>(b.size()));
    b.clear();
}

// Makes a deep copy, so a secret passed through here exists twice and the copy needs its own Wipe.
QByteArray Bytes(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string Encode(const QByteArray& b) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(b.constData()),
                        static_cast<std::size_t>(b.size()));
}

// Comparison whose time does not depend on where the texts differ.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    // Leaving early on length gives nothing away, as the digest size follows from the hash in use.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The parts are views into `text`, which must outlive them. There is at least one part even for
// empty text, so callers may read parts[0] unchecked; "a,,b" gives "a", "" and "b".
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Value of "<name>=<value>", or false when the attribute is another one.
bool Attribute(std::string_view part, char name, std::string_view& value) {
    // An attribute with nothing after the "=" matches with an empty value; judging that is left to
    // the caller.
    if (part.size() < 2 || part[0] != name || part[1] != '=') return false;
    value = part.substr(2);
    return true;
}

bool ParseIterations(std::string_view text, std::uint32_t& out) {
    // Ten digits at most keep the 64-bit sum below from overflowing, so the range check sees the
    // true number: "4096" passes, "0" and "100001" do not.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n < 1 || n > kMaxIterations) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
}

// A comma inside the nonce would split it into two attributes when the message is parsed.
bool PrintableNonce(std::string_view nonce) {
    if (nonce.empty()) return false;
    return std::all_of(nonce.begin(), nonce.end(),
                       [](char c) { return c > 0x20 && c < 0x7f && c != ','; });
}

}  // namespace

const char* MechanismName(Mechanism mechanism) {
    switch (mechanism) {
        case Mechanism::ScramSha256:
            return "SCRAM-SHA-256";
        case Mechanism::ScramSha1:
            return "SCRAM-SHA-1";
        case Mechanism::Plain:
            return "PLAIN";
        case Mechanism::None:
            break;
    }
    return "";
}

// Names are compared exactly, case included. An offer of PLAIN alone without TLS gives None.
Mechanism ChooseMechanism(const std::vector<std::string>& offered, bool overTls) {
    const auto has = [&](Mechanism m) {
        return std::find(offered.begin(), offered.end(), MechanismName(m)) != offered.end();
    };
    if (has(Mechanism::ScramSha256)) return Mechanism::ScramSha256;
    if (has(Mechanism::ScramSha1)) return Mechanism::ScramSha1;
    if (overTls && has(Mechanism::Plain)) return Mechanism::Plain;
    return Mechanism::None;
}

FailureKind FailureKindOf(const std::vector<std::string>& childNames) {
    static const std::pair<const char*, FailureKind> kKinds[] = {
        {"aborted", FailureKind::Aborted},
        {"account-disabled", FailureKind::AccountDisabled},
        {"credentials-expired", FailureKind::CredentialsExpired},
        {"encryption-required", FailureKind::EncryptionRequired},
        {"incorrect-encoding", FailureKind::IncorrectEncoding},
        {"invalid-authzid", FailureKind::InvalidAuthzid},
        {"invalid-mechanism", FailureKind::InvalidMechanism},
        {"malformed-request", FailureKind::MalformedRequest},
        {"mechanism-too-weak", FailureKind::MechanismTooWeak},
        {"not-authorized", FailureKind::NotAuthorized},
        {"temporary-auth-failure", FailureKind::TemporaryAuthFailure},
    };
    // The children are the outer loop, so their order in the server's answer decides, not the
    // order of the table.
    for (const std::string& name : childNames) {
        for (const auto& [text, kind] : kKinds)
            if (name == text) return kind;
    }
    return FailureKind::Other;
}

// One pass over the input, so the "=" of an inserted escape is not escaped again: "a=b,c" becomes
// "a=3Db=2Cc".
std::string EscapeScramName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '=')
            out += "=3D";
        else if (c == ',')
            out += "=2C";
        else
            out += c;
    }
    return out;
}

bool SaslPrepAscii(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

std::string PlainMessage(std::string_view user, std::string_view password) {
    // NUL separates the fields, so refusing control characters also keeps a name or password from
    // shifting a field boundary.
    if (user.empty() || password.empty() || !SaslPrepAscii(user) || !SaslPrepAscii(password))
        return {};
    std::string message;
    // Added as a char: the literal "\0" would count as an empty C string and add nothing.
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return message;
}

bool IsStrictBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::size_t pad = 0;
    if (text.back() == '=') ++pad;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
    // Catches "ab=c", where the "=" is followed by a letter. "abc=" and "ab==" pass; in "a==="
    // only two count as padding and the loop below refuses the third.
    if (pad == 1 && text[text.size() - 2] == '=') return false;
    for (std::size_t i = 0; i < text.size() - pad; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok) return false;
    }
    return true;
}

ScramClient::ScramClient(Hash hash, std::string user, std::string password, NonceSource nonce)
    : hash_(hash),
      user_(std::move(user)),
      password_(std::move(password)),
      nonceSource_(std::move(nonce)) {}

// Covers an exchange that is given up halfway, when the password or the expected signature is
// still held.
ScramClient::~ScramClient() {
    Wipe(password_);
    Wipe(serverSignature_);
}

std::string ScramClient::RandomNonce() {
    // Six words of 4 bytes make 24 bytes, which code to 32 characters without padding, none of
    // them a comma.
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const std::string nonce =
        Base64Encode(reinterpret_cast<const unsigned char*>(words.data()), sizeof words);
    Wipe(reinterpret_cast<char*>(words.data()), sizeof words);
    return nonce;
}

// Every failure is final: the stage becomes Done and the password is gone, so a later call on this
// object gives WrongStep. A new attempt needs a new ScramClient.
ScramStep ScramClient::fail(ScramError error, std::string detail) {
    stage_ = Stage::Done;
    Wipe(password_);
    ScramStep step;
    step.error = error;
    step.detail = std::move(detail);
    return step;
}

ScramStep ScramClient::clientFirst() {
    if (stage_ != Stage::Start) return fail(ScramError::WrongStep);
    if (user_.empty() || password_.empty() || !SaslPrepAscii(user_) || !SaslPrepAscii(password_))
        return fail(ScramError::BadCredentials);
    // An empty nonce source falls back to the random one; a supplied one is checked below because
    // its text goes into the message as it is.
    clientNonce_ = nonceSource_ ? nonceSource_() : RandomNonce();
    if (!PrintableNonce(clientNonce_)) return fail(ScramError::Malformed);
    // Kept without the "n,," prefix, because exactly this text is signed again in clientFinal.
    clientFirstBare_ = "n=" + EscapeScramName(user_) + ",r=" + clientNonce_;
    stage_ = Stage::SentFirst;
    return {ScramError::None, "n,," + clientFirstBare_, {}};
}

ScramStep ScramClient::clientFinal(std::string_view serverFirst) {
    if (stage_ != Stage::SentFirst) return fail(ScramError::WrongStep);
    const std::vector<std::string_view> parts = SplitCommas(serverFirst);
    std::string_view value;
    // "e=" and "m=" are looked at before the overall shape, so that they report their own errors
    // instead of Malformed.
    if (Attribute(parts[0], 'e', value)) return fail(ScramError::ServerError, std::string(value));
    if (Attribute(parts[0], 'm', value)) return fail(ScramError::UnsupportedExtension);
    std::string_view nonce, saltText, iterText;
    if (parts.size() < 3 || !Attribute(parts[0], 'r', nonce) ||
        !Attribute(parts[1], 's', saltText) || !Attribute(parts[2], 'i', iterText))
        return fail(ScramError::Malformed);
    // The server must add something of its own: for our "abc" it may send "abcXYZ", but neither
    // "abc" nor "abXYZ".
    if (!PrintableNonce(nonce) || nonce.size() <= clientNonce_.size() ||
        nonce.substr(0, clientNonce_.size()) != clientNonce_)
        return fail(ScramError::NonceMismatch);
    if (!IsStrictBase64(saltText)) return fail(ScramError::BadSalt);
    std::uint32_t iterations = 0;
    // Checked before the derivation below, whose cost grows with this count.
    if (!ParseIterations(iterText, iterations)) return fail(ScramError::BadIterations);

    const QCryptographicHash::Algorithm algo =
        hash_ == Hash::Sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256;
    const int hashLength = QCryptographicHash::hashLength(algo);
    const QByteArray salt = Bytes(Base64Decode(saltText));

    QByteArray password = Bytes(password_);
    QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(
        algo, password, salt, static_cast<int>(iterations), static_cast<quint64>(hashLength));
    Wipe(password);
    // The salted key replaces the password from here on, so it is wiped before the remaining
    // steps.
    Wipe(password_);
    QByteArray clientKey = QMessageAuthenticationCode::hash("Client Key", salted, algo);
    QByteArray serverKey = QMessageAuthenticationCode::hash("Server Key", salted, algo);
    Wipe(salted);
    QByteArray storedKey = QCryptographicHash::hash(clientKey, algo);

    // The "c=" value stands for the "n,," prefix sent by clientFirst; the two have to change
    // together.
    const std::string withoutProof = "c=biws,r=" + std::string(nonce);
    // Both sides sign this text, so the server's message goes in byte for byte, including any
    // attributes after "i=" that are not read here.
    const std::string authMessage =
        clientFirstBare_ + "," + std::string(serverFirst) + "," + withoutProof;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(Bytes(authMessage), storedKey, algo);
    // The proof is the client key XORed with the signature, so the server, which can compute the
    // signature, gets the key back and checks its hash. The first write in the loop detaches the
    // copy, leaving clientKey sole owner of its bytes for the Wipe below.
    QByteArray proof = clientKey;
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = static_cast<char>(proof[i] ^ signature[i]);
    // Worked out now because the server key is wiped below; verifyServerFinal needs only this
    // result.
    const QByteArray serverSignature =
        QMessageAuthenticationCode::hash(Bytes(authMessage), serverKey, algo);
    serverSignature_.assign(serverSignature.constData(),
                            static_cast<std::size_t>(serverSignature.size()));
    Wipe(clientKey);
    Wipe(serverKey);
    Wipe(storedKey);

    stage_ = Stage::SentFinal;
    return {ScramError::None, withoutProof + ",p=" + Encode(proof), {}};
}

ScramStep ScramClient::verifyServerFinal(std::string_view serverFinal) {
    if (stage_ != Stage::SentFinal) return fail(ScramError::WrongStep);
    const std::vector<std::string_view> parts = SplitCommas(serverFinal);
    std::string_view value;
    if (Attribute(parts[0], 'e', value)) return fail(ScramError::ServerError, std::string(value));
    if (!Attribute(parts[0], 'v', value) || !IsStrictBase64(value))
        return fail(ScramError::Malformed);
    const bool same = SameBytes(Bytes(Base64Decode(value)), Bytes(serverSignature_));
    Wipe(serverSignature_);
    // Set before the result is judged, so one object verifies one answer, whether it matches or
    // not.
    stage_ = Stage::Done;
    if (!same) return fail(ScramError::BadServerSignature);
    return {};
}

}  // namespace sasl
