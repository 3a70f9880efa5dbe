// The account password at rest: `Password` of section `Account` holds only
// "enc1:" followed by Base64 of a random nonce and the libsodium
// crypto_secretbox of the password, under a 32-byte key in a per-user file
// ($XDG_CONFIG_HOME/wiatrownik/password.key, default ~/.config/...). The key
// file is made on first use, mode 0600 in a 0700 directory; one with other
// permissions, another owner, another size, or that is not a regular file is
// refused. Errors come back as values with a message that never holds the
// password or the key.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "Settings.h"

namespace secret {

enum class SecretError {
    None,
    Missing,         // no stored value at all
    NotProtected,    // a plain-text value: never used, the caller asks instead
    Undecryptable,   // damaged, made under another key, or the key file is gone
    KeyRefused,      // the key file fails the permission, owner, type or size checks
    KeyUnavailable,  // the key file could not be made or read
};

struct SecretResult {
    SecretError error = SecretError::None;
    std::string value;    // the protected text, or the password
    std::string message;  // for the user when error is not None
    bool ok() const { return error == SecretError::None; }
};

inline constexpr const char* kProtectedPrefix = "enc1:";
inline constexpr const char* kKeyFileName = "password.key";

class PasswordStore {
  public:
    explicit PasswordStore(std::string keyDirectory = DefaultKeyDirectory());

    // $XDG_CONFIG_HOME/wiatrownik when that is an absolute path, else
    // $HOME/.config/wiatrownik.
    static std::string DefaultKeyDirectory();
    std::string keyFilePath() const;

    // Makes the key file when there is none yet.
    SecretResult protect(std::string_view password) const;
    // Never makes a key file.
    SecretResult unprotect(std::string_view stored) const;

  private:
    std::string directory_;
};

// What to tell the user when a connection has no password because the
// dialog was cancelled or not shown (headless): why the stored one could not
// be used, naming the key file and `--set-password`, when that was the
// reason; else that no password was given.
std::string NoPasswordMessage(const SecretResult& stored);

// Overwrites and empties a string that held a secret.
void WipeSecret(std::string& text);

// One line from the descriptor, without its line end. On a terminal the
// prompt goes to promptFd and the typed text is not echoed; otherwise one
// line is read as it comes. Nothing when the input ends before any byte.
std::optional<std::string> ReadPasswordFromTerminal(int fd = STDIN_FILENO,
                                                    int promptFd = STDERR_FILENO);

struct CommandOutcome {
    int exitCode = 0;
    std::string message;
};

// `--set-password` (`Password` of section `Account`) and
// `--set-mqtt-password` (that of section `Mqtt`): reads the password,
// stores its protected form as `key` of "Konfiguracja.ini" in workdir,
// keeping every other key. Needs no display.
CommandOutcome SetPasswordCommand(const std::string& workdir, int inputFd = STDIN_FILENO,
                                  int promptFd = STDERR_FILENO,
                                  const PasswordStore& store = PasswordStore(),
                                  const settings::Key& key = settings::kPassword);

}  // namespace secret
