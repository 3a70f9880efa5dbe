// The protected password form, the key file's checks and `--set-password`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "IniFile.h"
#include "PasswordStore.h"

namespace {

using secret::PasswordStore;
using secret::SecretError;

// Uses lstat, so a symbolic link is not followed. A missing path gives 0, which cannot match the
// modes the tests expect.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// With lstat a link whose target is missing still counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The mode is set afterwards with chmod because the umask affects the mode a new file gets. A
// failed ASSERT here ends only this helper, and the calling test goes on.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A fresh key directory below a temporary directory.
class PasswordStoreTest : public testing::Test {
  protected:
    // Neither of the two lower directories exists at the start, so the store has to create both
    // when it first makes a key.
    std::string dir() const { return tmp_.path().toStdString() + "/cfg/wiatrownik"; }
    std::string keyFile() const { return dir() + "/password.key"; }
    // Must stay above store_: members are initialised in the order of declaration, and dir(),
    // which builds the store's path, reads tmp_.
    QTemporaryDir tmp_;
    PasswordStore store_{dir()};
};

TEST_F(PasswordStoreTest, RoundTrip) {
    // The last password is given with its length of 9, four letters, a NUL and four letters, so
    // that the NUL does not cut it short. Blanks at both ends must survive as well.
    const std::string passwords[] = {"pencil", " spacje na końcu ",   "zażółć gęślą jaźń",
                                     "a",      std::string(300, 'x'), std::string("with\0zero", 9)};
    for (const std::string& password : passwords) {
        const secret::SecretResult sealed = store_.protect(password);
        ASSERT_TRUE(sealed.ok()) << sealed.message;
        // rfind with position 0 looks only at the start, so this asks whether the value begins
        // with the prefix.
        EXPECT_EQ(sealed.value.rfind("enc1:", 0), 0u);
        // A very short password such as "a" can turn up in Base64 text by chance, so only those of
        // six bytes or more are searched for.
        if (password.size() >= 6) {
            EXPECT_EQ(sealed.value.find(password), std::string::npos);
        }
        const secret::SecretResult opened = store_.unprotect(sealed.value);
        ASSERT_TRUE(opened.ok()) << opened.message;
        EXPECT_EQ(opened.value, password);
    }
    // A second store over the same directory (the next run) reads it too.
    const std::string sealed = store_.protect("pencil").value;
    EXPECT_EQ(PasswordStore(dir()).unprotect(sealed).value, "pencil");
    // An empty password is refused, so it has no protected form.
    EXPECT_EQ(store_.protect("").error, SecretError::Missing);
}

// The nonce travels inside the value, which fixes its length: 24 + 16 + 6 = 46 bytes fill 16
// Base64 groups of 4 characters, 64 in total, and with the prefix of 5 the value has 69.
TEST_F(PasswordStoreTest, EveryProtectionUsesAFreshNonce) {
    const std::string a = store_.protect("pencil").value;
    const std::string b = store_.protect("pencil").value;
    ASSERT_FALSE(a.empty());
    // The same password must give different texts, so that equal passwords cannot be recognised
    // from the stored values.
    EXPECT_NE(a, b);
    // Nonce (24 bytes) + MAC (16) + 6 password bytes, Base64-coded.
    EXPECT_EQ(a.size(), std::string("enc1:").size() + (24 + 16 + 6 + 2) / 3 * 4);
    EXPECT_EQ(store_.unprotect(b).value, "pencil");
}

TEST_F(PasswordStoreTest, ValuesThatAreNotAUsableProtectedForm) {
    const std::string good = store_.protect("pencil").value;
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    // The character becomes B if it was A and A otherwise, so it is sure to change. Position 34 of
    // 69 lies well behind the prefix.
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';
    std::string lastByte = good;
    // 46 bytes leave one over for the last Base64 group, which therefore ends in two padding
    // signs. Position 67 is the first of them, and a letter there no longer gives the same form.
    lastByte[good.size() - 2] = lastByte[good.size() - 2] == 'A' ? 'B' : 'A';
    const struct {
        std::string stored;
        // The exact prefix at the very start decides. Without it, as with ENC1: or a leading
        // blank, the value is NotProtected; with it, whatever is wrong further on is
        // Undecryptable. 64 letters decode to 48 bytes, enough for nonce and MAC, yet the MAC does
        // not match.
        SecretError error;
    } cases[] = {
        {"", SecretError::Missing},
        {"pencil", SecretError::NotProtected},
        {"ENC1:" + good.substr(5), SecretError::NotProtected},
        {" " + good, SecretError::NotProtected},
        {flipped, SecretError::Undecryptable},
        {lastByte, SecretError::Undecryptable},
        {good.substr(0, good.size() - 4), SecretError::Undecryptable},
        {good + "AAAA", SecretError::Undecryptable},
        {good + " ", SecretError::Undecryptable},
        {"enc1:", SecretError::Undecryptable},
        {"enc1:AAAA", SecretError::Undecryptable},
        {"enc1:***", SecretError::Undecryptable},
        {"enc1:" + std::string(64, 'A'), SecretError::Undecryptable},
    };
    for (const auto& c : cases) {
        const secret::SecretResult r = store_.unprotect(c.stored);
        EXPECT_EQ(r.error, c.error) << c.stored;
        // A failure must hand out no part of a value and must give a message, since callers show
        // that text to the user.
        EXPECT_TRUE(r.value.empty()) << c.stored;
        EXPECT_FALSE(r.message.empty()) << c.stored;
    }
    // Made under another key.
    QTemporaryDir other;
    // This value is well formed but made with the key of another directory, so only the check of
    // the MAC can reject it.
    const std::string foreign = PasswordStore(other.path().toStdString()).protect("pencil").value;
    EXPECT_EQ(store_.unprotect(foreign).error, SecretError::Undecryptable);
}

TEST_F(PasswordStoreTest, KeyFileMadeOnFirstProtectionOnly) {
    // Reading never makes a key; without one nothing can be decrypted.
    EXPECT_EQ(store_.unprotect("enc1:" + std::string(64, 'A')).error, SecretError::Undecryptable);
    EXPECT_FALSE(Exists(keyFile()));

    ASSERT_TRUE(store_.protect("pencil").ok());
    // The modes are compared exactly: the key is for its owner alone, and so is the directory that
    // holds it.
    EXPECT_EQ(ModeOf(keyFile()), 0600u);
    EXPECT_EQ(ModeOf(dir()), 0700u);
    struct stat st {};
    ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
    // No temporary file is left beside the key.
    int entries = 0;
    // exists() counts as 1 for each entry, so a total of 1 means that the key file is the only
    // thing in the directory.
    for (const auto& e : std::filesystem::directory_iterator(dir())) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST_F(PasswordStoreTest, KeyFileUnderXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer. Later the pointer is
    // only compared with null, to decide between restoring and unsetting.
    const std::string savedValue = saved ? saved : "";
    const std::string xdg = tmp_.path().toStdString() + "/xdg";
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1), 0);
    EXPECT_EQ(PasswordStore::DefaultKeyDirectory(), xdg + "/wiatrownik");
    // Without an argument the store uses the default directory, so it has to be constructed after
    // the variable is set.
    const PasswordStore store;
    EXPECT_EQ(store.keyFilePath(), xdg + "/wiatrownik/password.key");
    const secret::SecretResult sealed = store.protect("pencil");
    EXPECT_TRUE(sealed.ok()) << sealed.message;
    EXPECT_EQ(ModeOf(xdg + "/wiatrownik/password.key"), 0600u);
    EXPECT_EQ(ModeOf(xdg + "/wiatrownik"), 0700u);
    // A relative value is not a base directory; the home one is used.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "relative", 1), 0);
    // Checks that the path begins with a slash, so a relative setting cannot tie the key to the
    // directory the program was started in.
    EXPECT_EQ(PasswordStore::DefaultKeyDirectory().rfind('/', 0), 0u);
    EXPECT_NE(PasswordStore::DefaultKeyDirectory(), "relative/wiatrownik");
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// A key file that is gone, replaced or damaged: the message names the key
// file and says how to store the password again, also as the reason a
// connection goes without a password (no "no password given").
TEST_F(PasswordStoreTest, KeyFileFaultsNameTheKeyFileAndTheWayOut) {
    const std::string sealed = store_.protect("pencil").value;
    ASSERT_FALSE(sealed.empty());
    const struct {
        const char* name;
        // Called in the loop after the old key file has been removed, so it builds the faulty
        // state from nothing. The empty function leaves the key missing.
        std::function<void()> make;
        // 32 bytes of k have the right length and mode, so that key is accepted and fails only at
        // decryption. 7 bytes are refused before any decryption is tried.
        SecretError error;
    } cases[] = {
        {"missing", [] {}, SecretError::Undecryptable},
        {"another key", [&] { WriteFile(keyFile(), std::string(32, 'k'), 0600); },
         SecretError::Undecryptable},
        {"cut short", [&] { WriteFile(keyFile(), std::string(7, 'k'), 0600); },
         SecretError::KeyRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(keyFile());
        c.make();
        const secret::SecretResult opened = store_.unprotect(sealed);
        EXPECT_EQ(opened.error, c.error);
        // The store's own message and the reason given for connecting without a password must both
        // carry the hint, so the two texts go through the same checks.
        for (const std::string& text : {opened.message, secret::NoPasswordMessage(opened)}) {
            EXPECT_NE(text.find(keyFile()), std::string::npos) << text;
            EXPECT_NE(text.find("wiatrownik --set-password"), std::string::npos) << text;
            EXPECT_EQ(text.find("Nie podano"), std::string::npos) << text;
        }
    }
    // With nothing stored the reason is that no password was given.
    EXPECT_NE(secret::NoPasswordMessage(store_.unprotect("")).find("Nie podano hasła"),
              std::string::npos);
}

TEST_F(PasswordStoreTest, KeyFileThatFailsItsChecksIsRefused) {
    const std::string sealed = store_.protect("pencil").value;
    ASSERT_FALSE(sealed.empty());
    std::ifstream in(keyFile(), std::ios::binary);
    // The real key is kept so that the cases can reuse it: each then differs from a good key file
    // in one point, its mode, length or type, and not in being another key.
    const std::string key((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(key.size(), 32u);

    const auto replace = [&](auto make) {
        // remove_all also clears away the directory made by one of the cases. For a symbolic link
        // it removes the link and not the file it points to.
        std::filesystem::remove_all(keyFile());
        make();
    };
    const struct {
        const char* name;
        std::function<void()> make;
        // The message must name the actual fault: the mode as four octal digits, the length, or
        // the file not being a regular one. 0400 is refused too, so the mode has to be 0600
        // exactly and not merely closed to others.
        std::string inMessage;
    } cases[] = {
        {"readable by others", [&] { WriteFile(keyFile(), key, 0644); }, "0644"},
        {"group readable", [&] { WriteFile(keyFile(), key, 0640); }, "0640"},
        {"read-only for the owner", [&] { WriteFile(keyFile(), key, 0400); }, "0400"},
        {"too short", [&] { WriteFile(keyFile(), key.substr(0, 31), 0600); }, "długość"},
        {"too long", [&] { WriteFile(keyFile(), key + "x", 0600); }, "długość"},
        {"empty", [&] { WriteFile(keyFile(), "", 0600); }, "długość"},
        {"directory", [&] { std::filesystem::create_directory(keyFile()); }, "zwykłym"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(keyFile().c_str(), 0600), 0); }, "zwykłym"},
        {"symbolic link",
         [&] {
             // The target is a good key with the right mode, so the link itself is the only ground
             // for refusing it.
             WriteFile(keyFile() + ".real", key, 0600);
             std::filesystem::create_symlink(keyFile() + ".real", keyFile());
         },
         "zwykłym"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replace(c.make);
        // An ordinary blocking open of a FIFO for reading waits for a writer, and there is none
        // here, so the type has to be found out without such an open.
        const secret::SecretResult opened = store_.unprotect(sealed);
        EXPECT_EQ(opened.error, SecretError::KeyRefused);
        EXPECT_TRUE(opened.value.empty());
        EXPECT_NE(opened.message.find(c.inMessage), std::string::npos) << opened.message;
        EXPECT_NE(opened.message.find(keyFile()), std::string::npos) << opened.message;
        // Protecting does not replace a refused key either.
        EXPECT_EQ(store_.protect("pencil").error, SecretError::KeyRefused);
    }
    // With the good key back, the same store opens the old value again, so a refusal is not
    // remembered.
    replace([&] { WriteFile(keyFile(), key, 0600); });
    EXPECT_EQ(store_.unprotect(sealed).value, "pencil");
}

// Writes the text into a pipe and gives its reading end.
int PipeWith(const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
    ::close(fds[1]);
    return fds[0];
}

TEST(ReadPassword, OneLineFromAPipe) {
    const struct {
        std::string input;
        // No value means that the input ended before any byte, while a bare line end gives an
        // empty line. The line end, \n or \r\n, is cut off, blanks are kept, and a second line is
        // ignored.
        std::optional<std::string> line;
    } cases[] = {
        {"pencil\n", "pencil"},       {"pencil", "pencil"}, {"pencil\r\n", "pencil"},
        {"first\nsecond\n", "first"}, {" a b \n", " a b "}, {"\n", ""},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const int fd = PipeWith(c.input);
        ASSERT_GE(fd, 0);
        // The second argument is the descriptor for the prompt; -1 means that there is none.
        EXPECT_EQ(secret::ReadPasswordFromTerminal(fd, -1), c.line) << c.input;
        ::close(fd);
    }
}

// Bytes the pseudo-terminal's master has to read within the bound.
std::string Drain(int master, int msecs) {
    std::string out;
    pollfd p{master, POLLIN, 0};
    // Ends when nothing arrives within the time limit, which is the normal way out. The wait
    // starts again with each piece read.
    while (::poll(&p, 1, msecs) > 0) {
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        msecs = 100;  // the rest follows at once
    }
    return out;
}

TEST(ReadPassword, TerminalDoesNotEchoAndIsRestored) {
    // What is written to the master arrives at the slave as if typed, and what the terminal echoes
    // comes back at the master.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The prompt gets a pipe of its own, so the master carries only what the terminal echoes.
    int prompt[2];
    ASSERT_EQ(::pipe(prompt), 0);
    // The call blocks until a line is typed, so it runs in a second thread while this one plays
    // the user.
    auto reading = std::async(std::launch::async,
                              [&] { return secret::ReadPasswordFromTerminal(slave, prompt[1]); });
    // The prompt shows once echo is off; then the password is typed.
    pollfd p{prompt[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    // Filled with zeros and read with one byte less than its size, so the text is terminated for
    // the comparison.
    char shown[64] = {};
    ASSERT_GT(::read(prompt[0], shown, sizeof shown - 1), 0);
    EXPECT_STREQ(shown, "Hasło: ");
    // Sent only after the prompt has been seen. Typed any earlier, the password could be echoed by
    // the terminal itself before echo is switched off.
    ASSERT_EQ(::write(master, "tajne\n", 6), 6);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reading.get(), "tajne");
    const std::string echoed = Drain(master, 500);
    // Only the password is searched for, not empty output, because a line end may still be echoed.
    EXPECT_EQ(echoed.find("tajne"), std::string::npos) << echoed;
    termios now{};
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    // A new pseudo-terminal starts with echo on, so finding the flag set shows that the former
    // state was put back.
    EXPECT_TRUE(now.c_lflag & ECHO);
    ::close(prompt[0]);
    ::close(prompt[1]);
    ::close(slave);
    ::close(master);
}

TEST_F(PasswordStoreTest, SetPasswordKeepsOtherKeys) {
    const std::string work = tmp_.path().toStdString() + "/work";
    ASSERT_TRUE(std::filesystem::create_directory(work));
    const IniFile ini(work + "/Konfiguracja.ini");
    ini.writeString("Main", "PathToDataMaps", "mapy/");
    ini.writeString("Account", "User", "tarvel");
    // A plain password from earlier, which the command has to replace and not leave behind in the
    // file.
    ini.writeString("Account", "Password", "stare-jawne");
    ini.writeString("Chart", "url", "http://example.org/chart/remote-temp/");

    const int fd = PipeWith("nowe hasło\n");
    const secret::CommandOutcome outcome = secret::SetPasswordCommand(work, fd, -1, store_);
    ::close(fd);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.message;
    // The outcome's message is meant to be shown, so it may not repeat the password.
    EXPECT_EQ(outcome.message.find("nowe hasło"), std::string::npos);

    const std::string stored = ini.readString("Account", "Password", "");
    EXPECT_EQ(stored.rfind("enc1:", 0), 0u) << stored;
    EXPECT_EQ(store_.unprotect(stored).value, "nowe hasło");
    EXPECT_EQ(ini.readString("Main", "PathToDataMaps", ""), "mapy/");
    EXPECT_EQ(ini.readString("Account", "User", ""), "tarvel");
    EXPECT_EQ(ini.readString("Chart", "url", ""), "http://example.org/chart/remote-temp/");
    // The reads above return one value for each key. Going through the raw text also finds a plain
    // password left on some other line.
    std::ifstream file(work + "/Konfiguracja.ini");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.find("nowe"), std::string::npos);
    EXPECT_EQ(text.find("stare-jawne"), std::string::npos);
}

TEST_F(PasswordStoreTest, SetPasswordFailures) {
    const std::string work = tmp_.path().toStdString() + "/work";
    ASSERT_TRUE(std::filesystem::create_directory(work));
    const IniFile ini(work + "/Konfiguracja.ini");
    ini.writeString("Account", "User", "tarvel");
    // No password is stored yet, so this is the default "none". Reading "none" again later shows
    // that the key was not even added with an empty value.
    const std::string before = ini.readString("Account", "Password", "none");

    // No password given: nothing is written.
    for (const char* input : {"", "\n"}) {
        // The two inputs are an end of input at once and an empty line. ReadPasswordFromTerminal
        // tells them apart, but the command treats both as no password given.
        const int fd = PipeWith(input);
        const secret::CommandOutcome outcome = secret::SetPasswordCommand(work, fd, -1, store_);
        ::close(fd);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_FALSE(outcome.message.empty());
        EXPECT_EQ(ini.readString("Account", "Password", "none"), before);
    }
    // A refused key file: a message, no value.
    ASSERT_TRUE(store_.protect("x").ok());
    // The protect call above made the key file. Opening its mode to others is what makes the store
    // refuse it.
    ASSERT_EQ(::chmod(keyFile().c_str(), 0644), 0);
    int fd = PipeWith("pencil\n");
    secret::CommandOutcome outcome = secret::SetPasswordCommand(work, fd, -1, store_);
    ::close(fd);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.message.find("0644"), std::string::npos) << outcome.message;
    // The password is protected before anything is written, so a refused key leaves the INI file
    // as it was.
    EXPECT_EQ(ini.readString("Account", "Password", "none"), before);
    // A working directory that cannot be written.
    ASSERT_EQ(::chmod(keyFile().c_str(), 0600), 0);
    // The mode has just been set back to 0600, so the failure that follows comes from the missing
    // directory and not from the key.
    fd = PipeWith("pencil\n");
    outcome = secret::SetPasswordCommand(work + "/missing", fd, -1, store_);
    ::close(fd);
    EXPECT_EQ(outcome.exitCode, 1);
    // The text of the INI write error is passed on in the outcome, so the user learns which file
    // could not be written.
    EXPECT_NE(outcome.message.find("Unable to write to"), std::string::npos) << outcome.message;
}

}  // namespace
