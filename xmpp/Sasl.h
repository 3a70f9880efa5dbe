// SASL sign-in pieces of the XMPP session: the choice of mechanism, the
// SCRAM-SHA-1 / SCRAM-SHA-256 client (RFC 5802, RFC 7677), the PLAIN
// message and the kinds of <failure> a server answers with. Everything here
// works on plain texts; the session wraps them in <auth>, <response> and
// <success> elements and Base64-codes them.
//
// Names and passwords go through SASLprep only as far as ASCII needs it:
// ASCII control characters are refused, printable ASCII passes unchanged,
// and non-ASCII UTF-8 is passed through as it is, without the NFKC
// normalisation and mapping tables of RFC 4013. A non-ASCII password that is
// already in normal form (the common case) therefore works; one that needs
// mapping may be refused by the server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sasl {

enum class Mechanism { ScramSha256, ScramSha1, Plain, None };

// The mechanism's name on the wire ("SCRAM-SHA-256", ...); "" for None.
const char* MechanismName(Mechanism mechanism);

// Strongest offered mechanism this client speaks: SCRAM-SHA-256, then
// SCRAM-SHA-1, then PLAIN, which is taken only over TLS since it sends the
// password itself. None when nothing offered is usable.
Mechanism ChooseMechanism(const std::vector<std::string>& offered, bool overTls);

// Kinds of <failure> (RFC 6120, 6.5).
enum class FailureKind {
    Aborted,
    AccountDisabled,
    CredentialsExpired,
    EncryptionRequired,
    IncorrectEncoding,
    InvalidAuthzid,
    InvalidMechanism,
    MalformedRequest,
    MechanismTooWeak,
    NotAuthorized,
    TemporaryAuthFailure,
    Other,  // no condition, or one this client does not know
};

// Kind named by the local names of a <failure>'s children; <text> is
// skipped, the first known condition counts.
FailureKind FailureKindOf(const std::vector<std::string>& childNames);

// Escapes a SCRAM user name: "=" becomes "=3D" and "," becomes "=2C".
std::string EscapeScramName(std::string_view name);

// False when the text holds an ASCII control character (see the note above).
bool SaslPrepAscii(std::string_view text);

// The PLAIN message: no authorisation identity, NUL, user, NUL, password.
// Empty when user or password is refused by SaslPrepAscii.
std::string PlainMessage(std::string_view user, std::string_view password);

enum class ScramError {
    None,
    BadCredentials,        // user or password refused by SaslPrepAscii, or empty
    WrongStep,             // called out of order
    Malformed,             // not the message syntax of RFC 5802
    ServerError,           // the server sent "e=..."
    UnsupportedExtension,  // mandatory extension "m=" given
    NonceMismatch,         // server nonce does not extend ours
    BadIterations,         // iteration count outside [1, kMaxIterations]
    BadSalt,               // salt missing or not valid Base64
    BadServerSignature,    // server-final signature differs: not the real server
};

struct ScramStep {
    ScramError error = ScramError::None;
    std::string message;  // text to send when error is None
    std::string detail;   // the server's "e=" value for ServerError
    bool ok() const { return error == ScramError::None; }
};

// Upper bound on the iteration count a server may ask for: key derivation
// runs on the window thread, and a hostile server must not stall it.
inline constexpr std::uint32_t kMaxIterations = 100000;

class ScramClient {
  public:
    enum class Hash { Sha1, Sha256 };
    // Gives a fresh client nonce: printable ASCII without ",".
    using NonceSource = std::function<std::string()>;

    ScramClient(Hash hash, std::string user, std::string password, NonceSource nonce = RandomNonce);
    ~ScramClient();
    ScramClient(const ScramClient&) = delete;
    ScramClient& operator=(const ScramClient&) = delete;

    // "n,,n=<user>,r=<nonce>".
    ScramStep clientFirst();
    // Checks the server-first message and gives the client-final one.
    ScramStep clientFinal(std::string_view serverFirst);
    // Checks the server-final message; ok() only when the server proved it
    // knows the password. message stays empty.
    ScramStep verifyServerFinal(std::string_view serverFinal);

    // 24 random bytes from the system's generator, Base64-coded.
    static std::string RandomNonce();

  private:
    enum class Stage { Start, SentFirst, SentFinal, Done };
    ScramStep fail(ScramError error, std::string detail = {});

    Hash hash_;
    std::string user_;
    std::string password_;
    NonceSource nonceSource_;
    Stage stage_ = Stage::Start;
    std::string clientNonce_;
    std::string clientFirstBare_;
    std::string serverSignature_;
};

// Strict RFC 4648 Base64 check: whole quartets, alphabet only, "=" only as
// the last one or two characters. Empty text is not valid.
bool IsStrictBase64(std::string_view text);

}  // namespace sasl
