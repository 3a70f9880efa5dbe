// Protected password form, the per-user key file and `--set-password`.
#include "PasswordStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IniFile.h"
#include "Settings.h"

namespace secret {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
// Upper limit on the bytes ReadPasswordFromTerminal collects for one password.
constexpr std::size_t kMaxPasswordLength = 4096;
// What the user can do about a key file that fails, said after its name.
constexpr const char* kStoreAgain = " Zapisz hasło ponownie poleceniem wiatrownik --set-password.";
constexpr const char* kRemoveAndStoreAgain =
    " Usuń ten plik i zapisz hasło ponownie poleceniem wiatrownik --set-password.";

// A key that wipes itself.
struct Key {
    // The destructor uses sodium_memzero because the compiler may drop a plain memset on memory
    // that is about to go away.
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Leaves `value` empty, so a failed result carries only the error and its text.
SecretResult Fail(SecretError error, std::string message) {
    SecretResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

// Closes a descriptor on every path.
struct Fd {
    // Owns the descriptor: a copy of this struct would close the same number twice.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write may take only part of the data, so the loop advances by what was accepted and repeats a
// call that a signal interrupted.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes every missing directory of the path with mode 0700.
bool MakeDirectories(const std::string& path) {
    // Starting at 1 skips the leading slash: "/home/u/.config" tries "/home", "/home/u" and then
    // the full path.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        // A directory that already exists is accepted and keeps its mode.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also reported for a plain file of that name, so the final path is checked to be a
    // directory.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Absent is kept apart because protect then creates a key, while Refused means a file is there but
// breaks a rule and is left alone. Failed is an error while reading or creating the file.
enum class KeyLoad { Loaded, Absent, Refused, Failed };

// Checks type, mode, owner and size through the open descriptor, so the file examined is the one
// read even if the name is replaced meanwhile. `key` holds a usable key only when the result is
// Loaded; `message` is left unset for Absent.
KeyLoad ReadKey(const std::string& path, Key& key, std::string& message) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    Fd f{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) {
        if (errno == ENOENT) return KeyLoad::Absent;
        // With O_NOFOLLOW, opening a symbolic link fails with ELOOP, so a link gets the same
        // answer as any other non-regular file.
        if (errno == ELOOP) {
            message = "Plik klucza " + path + " nie jest zwykłym plikiem; nie zostanie użyty." +
                      kRemoveAndStoreAgain;
            return KeyLoad::Refused;
        }
        message = "Nie można odczytać pliku klucza " + path + ": " + std::strerror(errno);
        return KeyLoad::Failed;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        message = "Nie można odczytać pliku klucza " + path + ": " + std::strerror(errno);
        return KeyLoad::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        message = "Plik klucza " + path + " nie jest zwykłym plikiem; nie zostanie użyty." +
                  kRemoveAndStoreAgain;
        return KeyLoad::Refused;
    }
    // The match is exact and includes the set-id and sticky bits: 0400 is refused just as 0644 is.
    if ((st.st_mode & 07777) != 0600) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        message = "Plik klucza " + path + " ma uprawnienia " + mode +
                  " zamiast 0600 (mogą go czytać inni); nie zostanie użyty." + kRemoveAndStoreAgain;
        return KeyLoad::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        message = "Plik klucza " + path + " należy do innego użytkownika; nie zostanie użyty." +
                  kRemoveAndStoreAgain;
        return KeyLoad::Refused;
    }
    if (st.st_size != static_cast<off_t>(kKeySize)) {
        message = "Plik klucza " + path + " ma złą długość (uszkodzony?); nie zostanie użyty." +
                  kRemoveAndStoreAgain;
        return KeyLoad::Refused;
    }
    std::size_t got = 0;
    // Collects short reads until the key is whole; a file that shrank after the size check ends
    // the loop early and is caught below.
    while (got < kKeySize) {
        const ssize_t n = ::read(f.fd, key.bytes.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != kKeySize) {
        message = "Nie można odczytać pliku klucza " + path + ".";
        return KeyLoad::Failed;
    }
    return KeyLoad::Loaded;
}

// Writes a fresh key beside the final name and links it into place, so the
// key file appears whole or not at all, and a racing second writer loses
// to the first (link does not replace).
KeyLoad CreateKey(const std::string& dir, const std::string& path, Key& key, std::string& message) {
    const auto failed = [&](const std::string& what) {
        message = "Nie można utworzyć pliku klucza " + path + ": " + what;
        return KeyLoad::Failed;
    };
    if (!MakeDirectories(dir)) return failed(std::strerror(errno));
    // The temporary name sits in the same directory because link cannot cross file systems.
    std::string tmp = path + ".XXXXXX";
    Fd f{::mkstemp(tmp.data())};  // mode 0600
    if (f.fd < 0) return failed(std::strerror(errno));
    randombytes_buf(key.bytes.data(), key.bytes.size());
    // fchmod gives the exact mode ReadKey insists on, and fsync comes before the link so that the
    // final name never stands for data not yet flushed.
    const bool written = ::fchmod(f.fd, 0600) == 0 && WriteAll(f.fd, key.bytes.data(), kKeySize) &&
                         ::fsync(f.fd) == 0;
    const int linked = written ? ::link(tmp.c_str(), path.c_str()) : -1;
    // Saved now because the unlink that follows may overwrite errno.
    const int linkErrno = errno;
    ::unlink(tmp.c_str());
    if (!written) return failed(std::strerror(linkErrno));
    if (linked != 0) {
        // Another writer was first, so its key replaces the one generated here. Sealing with the
        // unlinked key would give a text that no stored key can open.
        if (linkErrno == EEXIST) return ReadKey(path, key, message);
        return failed(std::strerror(linkErrno));
    }
    return KeyLoad::Loaded;
}

bool SodiumReady() {
    // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure, so
    // repeated calls are fine.
    return sodium_init() >= 0;
}

}  // namespace

// Missing and unprotected passwords share the general sentence; other errors put their own message
// in front of the note that no connection was made.
std::string NoPasswordMessage(const SecretResult& stored) {
    if (stored.error == SecretError::Missing || stored.error == SecretError::NotProtected ||
        stored.message.empty())
        return "Nie podano hasła konta XMPP: połączenie nie zostało nawiązane.";
    return stored.message + " Połączenie nie zostało nawiązane.";
}

void WipeSecret(std::string& text) {
    // clear only resets the length, so the characters are overwritten first.
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

PasswordStore::PasswordStore(std::string keyDirectory) : directory_(std::move(keyDirectory)) {}

std::string PasswordStore::DefaultKeyDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute path counts: "/home/u/cfg" gives "/home/u/cfg/wiatrownik", while a relative
    // value is ignored in favour of the home directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // Used when HOME is unset or relative: the home directory then comes from the account
            // entry of the effective user.
            const passwd* pw = ::getpwuid(::geteuid());
            home = pw ? pw->pw_dir : "";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/wiatrownik";
}

std::string PasswordStore::keyFilePath() const {
    return directory_ + "/" + kKeyFileName;
}

// Seals the password with the key from the key file and returns the prefix followed by base64 of
// nonce, MAC and ciphertext. unprotect reads the same layout, so the two must change together.
SecretResult PasswordStore::protect(std::string_view password) const {
    if (password.empty()) return Fail(SecretError::Missing, "Nie podano hasła.");
    if (!SodiumReady())
        return Fail(SecretError::KeyUnavailable, "Biblioteka libsodium nie daje się uruchomić.");
    Key key;
    std::string message;
    KeyLoad load = ReadKey(keyFilePath(), key, message);
    // Only an absent file leads to a new key. Replacing a refused or unreadable one would make
    // passwords sealed with it impossible to open.
    if (load == KeyLoad::Absent) load = CreateKey(directory_, keyFilePath(), key, message);
    if (load == KeyLoad::Refused) return Fail(SecretError::KeyRefused, message);
    if (load != KeyLoad::Loaded) return Fail(SecretError::KeyUnavailable, message);

    // An 8-character password takes 24 + 16 + 8 = 48 bytes, which become 64 base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   password.size());
    // A new random nonce for each call, since secretbox must not see one twice under the same key.
    // Sealing the same password again therefore gives a different text.
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                          box.data(), key.bytes.data());
    std::string coded(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(coded.data(), coded.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating NUL, which must not end up in the stored text: 65
    // becomes 64 in the example above.
    coded.resize(std::strlen(coded.c_str()));
    SecretResult r;
    r.value = kProtectedPrefix + coded;
    return r;
}

// Checks the form of the text before touching the key file, so a missing or unprotected password
// is reported as such whatever state the key is in.
SecretResult PasswordStore::unprotect(std::string_view stored) const {
    if (stored.empty()) return Fail(SecretError::Missing, "Brak zapisanego hasła.");
    const std::string_view prefix = kProtectedPrefix;
    if (stored.substr(0, prefix.size()) != prefix)
        return Fail(SecretError::NotProtected,
                    "Hasło w Konfiguracja.ini nie jest zapisane w postaci chronionej; nie "
                    "zostanie użyte. Zapisz je poleceniem wiatrownik --set-password.");
    if (!SodiumReady())
        return Fail(SecretError::KeyUnavailable, "Biblioteka libsodium nie daje się uruchomić.");
    // One answer for damaged base64 and for a failed MAC check, as neither can tell a corrupted
    // text from a wrong key.
    const auto undecryptable = [this] {
        return Fail(SecretError::Undecryptable,
                    "Zapisanego hasła nie da się odszyfrować kluczem z pliku " + keyFilePath() +
                        " (hasło uszkodzone albo zapisane innym kluczem)." + kStoreAgain);
    };
    // A nonce and MAC are 24 + 16 = 40 bytes, or 56 base64 characters, so a shorter text is turned
    // away before decoding.
    const std::string_view coded = stored.substr(prefix.size());
    // Shorter than a nonce and a MAC (an empty text among them) holds nothing.
    if (coded.size() <
        sodium_base64_ENCODED_LEN(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES,
                                  sodium_base64_VARIANT_ORIGINAL) -
            1)
        return undecryptable();
    // Decoding shrinks the text, four characters to at most three bytes, so its own length is
    // always enough room.
    std::vector<unsigned char> box(coded.size());
    std::size_t boxLength = 0;
    const char* end = nullptr;
    // Given an `end` pointer, the decoder stops at a foreign character without failing, so the
    // comparison of `end` is what rejects trailing text.
    if (sodium_base642bin(box.data(), box.size(), coded.data(), coded.size(), nullptr, &boxLength,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != coded.data() + coded.size() ||
        boxLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return undecryptable();

    Key key;
    std::string message;
    // Unlike protect, an absent key is an error here: a newly made one could not open a text
    // sealed earlier.
    switch (ReadKey(keyFilePath(), key, message)) {
        case KeyLoad::Loaded:
            break;
        case KeyLoad::Absent:
            return Fail(SecretError::Undecryptable,
                        "Brak pliku klucza " + keyFilePath() +
                            "; zapisanego hasła nie da się odszyfrować." + kStoreAgain);
        case KeyLoad::Refused:
            return Fail(SecretError::KeyRefused, message);
        case KeyLoad::Failed:
            return Fail(SecretError::KeyUnavailable, message + kStoreAgain);
    }
    // Cannot wrap below zero, because boxLength was checked against the same sum; 48 bytes leave 8
    // for the password.
    const std::size_t length = boxLength - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    SecretResult r;
    r.value.assign(length, '\0');
    // The MAC is verified as part of opening, so a changed text or another key ends here and not
    // in a wrong password.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(r.value.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES,
                                   boxLength - crypto_secretbox_NONCEBYTES, box.data(),
                                   key.bytes.data()) != 0) {
        WipeSecret(r.value);
        return undecryptable();
    }
    return r;
}

// Reads one line, with a prompt and echo off only when `fd` is a terminal; piped input is read
// silently. Nothing is returned when the input ends before the first byte, and an empty string for
// a bare Enter.
std::optional<std::string> ReadPasswordFromTerminal(int fd, int promptFd) {
    const bool terminal = ::isatty(fd) == 1;
    termios saved{};
    bool echoOff = false;
    sigset_t blocked, previous;
    if (terminal) {
        // Ctrl-C or Ctrl-Z while echo is off would leave the terminal mute;
        // they wait until it is restored (Ctrl-D cancels).
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGQUIT);
        sigaddset(&blocked, SIGTSTP);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        if (::tcgetattr(fd, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
            // Still echoes the newline, so that output after Enter starts on a new line.
            quiet.c_lflag |= ECHONL;
            // TCSAFLUSH discards what was typed before the prompt, so it cannot become part of the
            // password.
            echoOff = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
        }
        // The prompt comes once echo is off, so nothing typed after it shows.
        const char prompt[] = "Hasło: ";
        WriteAll(promptFd, prompt, sizeof prompt - 1);
    }
    std::string line;
    bool any = false;
    while (line.size() < kMaxPasswordLength) {
        char c = 0;
        // One byte at a time, so nothing after the newline is taken from a pipe that others may go
        // on reading.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (terminal) {
        // The terminal is restored before the signals are released, because a waiting Ctrl-C takes
        // effect as soon as the mask is lifted.
        if (echoOff) ::tcsetattr(fd, TCSAFLUSH, &saved);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    // Input with CR LF line ends would otherwise leave the carriage return in the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!any) return std::nullopt;
    return line;
}

// Reads, seals and stores the password, giving 1 with a message on failure and 0 on success. The
// INI file is written only after sealing has succeeded, so an earlier failure leaves the stored
// password as it was.
CommandOutcome SetPasswordCommand(const std::string& workdir, int inputFd, int promptFd,
                                  const PasswordStore& store, const settings::Key& key) {
    std::optional<std::string> password = ReadPasswordFromTerminal(inputFd, promptFd);
    if (!password || password->empty()) {
        if (password) WipeSecret(*password);
        return {1, "Nie podano hasła; nic nie zapisano."};
    }
    SecretResult sealed = store.protect(*password);
    // Wiped before the result is examined, so the plain text is gone on the failing path too.
    WipeSecret(*password);
    if (!sealed.ok()) return {1, sealed.message};
    // An empty `workdir` means the current directory, giving "./Konfiguracja.ini".
    const IniFile ini((workdir.empty() ? std::string(".") : workdir) + "/Konfiguracja.ini");
    try {
        settings::SetText(ini, key, sealed.value);
    } catch (const EIniFileException& e) {
        return {1, e.what()};
    }
    return {0, "Hasło zapisane w postaci chronionej w " + ini.fileName() + "."};
}

}  // namespace secret
