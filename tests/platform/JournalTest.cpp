// The journal's lines: local time stamp, one line per event, the file
// appended and written line by line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "FakeClock.h"
#include "Journal.h"
#include "JournalCapture.h"
#include "Notifier.h"

namespace {

// Runs with a fixed time zone, so the local stamps are known.
class FixedZone {
  public:
    // Changes the zone of the whole process, so an object has to live as long as the stamps are
    // being made. tzset makes the C library take up the new value.
    explicit FixedZone(const char* tz) {
        // The old text is copied before setenv, which may invalidate the pointer from getenv. The
        // comma puts both assignments under the if.
        if (const char* old = ::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Puts back the saved zone, or removes the variable if there was none, and calls tzset again
    // so that later tests get their own local time.
    ~FixedZone() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::string old_;
    // Tells a variable that was not set from one that was set to an empty text; old_ is empty in
    // both cases.
    bool had_ = false;
};

// The marker for an unreadable file differs from empty contents, so a failed comparison shows
// which of the two it was.
std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<cannot read>";
    return f.readAll().toStdString();
}

}  // namespace

TEST(Journal, LineHasLocalStampAndStaysOneLine) {
    // A POSIX zone rule counts hours west of UTC, so -1 means one hour ahead. Summer time runs
    // from the last Sunday in March to the last Sunday in October, ending at 03:00.
    FixedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        std::int64_t when;
        std::string text;
        // A run of line breaks becomes a single blank, so "two\nlines\r\n" turns into "two lines "
        // with one blank at the end. Text beyond ASCII passes through unchanged.
        std::string expected;
    };
    const Case cases[] = {
        // 2024-01-15 11:30:05 UTC is 12:30:05 in winter time
        {1705318205, "port opened /dev/ttyUSB0", "2024-01-15 12:30:05 port opened /dev/ttyUSB0"},
        // summer time: two hours ahead of UTC
        {1720000000, "x", "2024-07-03 11:46:40 x"},
        {1705318205, "two\nlines\r\n", "2024-01-15 12:30:05 two lines "},
        {1705318205, "", "2024-01-15 12:30:05 "},
        {1705318205, "Błąd portu", "2024-01-15 12:30:05 Błąd portu"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(journal::Journal::line(c.when, c.text), c.expected) << c.text;
}

TEST(Journal, FileIsAppendedLineByLine) {
    FixedZone zone("UTC0");
    QTemporaryDir dir;
    const QString path = dir.filePath("wiatrownik.log");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier run\n");
    }
    // 86400 seconds are one day, so in UTC the first stamp is 1970-01-02 00:00:00, and advancing
    // by 61 makes it 00:01:01.
    FakeClock clock(86400);
    journal::Journal j(clock);
    j.setStderr(false);
    std::string error;
    ASSERT_TRUE(j.openFile(path.toStdString(), error)) << error;
    j.log("first");
    // Line-buffered: the line is there before the journal closes the file.
    EXPECT_EQ(ReadAll(path), "earlier run\n1970-01-02 00:00:00 first\n");
    clock.advance(61);
    j.log("second");
    j.closeFile();
    // Logging after closeFile is allowed and must not reach the file, which is why the text
    // compared below ends with the second line.
    j.log("after close");
    EXPECT_EQ(ReadAll(path),
              "earlier run\n1970-01-02 00:00:00 first\n1970-01-02 00:01:01 second\n");
}

TEST(Journal, FileThatCannotBeOpenedIsReportedAndLoggingGoesOn) {
    QTemporaryDir dir;
    FakeClock clock;
    journal::Journal j(clock);
    j.setStderr(false);
    JournalCapture capture(j);
    std::string error;
    // The directories in between do not exist and openFile is not expected to make them.
    const std::string path = dir.filePath("missing/dir/x.log").toStdString();
    EXPECT_FALSE(j.openFile(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    j.log("still here");
    // Exactly one line also shows that the failed open logs nothing by itself; the caller learns
    // of it from the return value and the error text.
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_TRUE(capture.contains("still here"));
}

TEST(Journal, SinksGetEveryLineUntilRemoved) {
    FakeClock clock;
    journal::Journal j(clock);
    j.setStderr(false);
    std::vector<std::string> a;
    {
        JournalCapture b(j);
        // The sink gets a view and stores a copy, so the collected lines do not depend on how long
        // the journal keeps its text.
        const int id = j.addSink([&](std::string_view l) { a.emplace_back(l); });
        j.log("one");
        // The sink is removed between two lines: it must have "one" but not "two", while the
        // capture, still attached, has both.
        j.removeSink(id);
        j.log("two");
        EXPECT_EQ(b.lines.size(), 2u);
    }
    j.log("three");  // the capture is gone: nothing may call into it
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], journal::Journal::line(clock.now(), "one"));
}

TEST(JournalNotifier, MessagesAreJournalLinesAndThePasswordIsNotAsked) {
    FakeClock clock;
    journal::Journal j(clock);
    j.setStderr(false);
    JournalCapture capture(j);
    JournalNotifier notes(j);

    notes.warning("Błąd portu", "Otwarcie portu zakończone niepowodzeniem!");
    notes.information("Zapisano");
    notes.error("bad_alloc");
    // Starts as true so that the false below shows that askPassword cleared it.
    bool remember = true;
    EXPECT_FALSE(notes.askPassword(remember).has_value());
    EXPECT_FALSE(remember);

    const std::vector<std::string> expected = {
        "warning: \"Błąd portu\": \"Otwarcie portu zakończone niepowodzeniem!\"",
        "information: \"Zapisano\"",
        "error: \"bad_alloc\"",
        "password dialog not shown (headless): cancelled",
    };
    ASSERT_EQ(capture.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(capture.lines[i], journal::Journal::line(clock.now(), expected[i]));
}

namespace {

// Sets an environment variable for one test.
class ScopedEnv {
  public:
    // Keeps the pointer to the name and not a copy, so the name must outlive the object; a string
    // literal does.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    // An unset variable is removed again and not left as an empty one, as code that reads the
    // environment can tell the two apart.
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Builds the "device:inode" form that systemd puts into JOURNAL_STREAM, which lets a process check
// whether a stream is really connected to the system journal.
std::string StreamId(std::FILE* f) {
    struct stat st {};
    ::fstat(fileno(f), &st);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Flushes first, so that buffered text is in the file, then reads from the start. The position is
// left at the end of the file.
std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    return out;
}

}  // namespace

// Under systemd standard error is the journal: the lines there carry the
// priority and no time stamp of their own; the file keeps its stamps.
TEST(Journal, SystemJournalLinesCarryPriorityInsteadOfStamp) {
    FixedZone zone("UTC0");
    QTemporaryDir dir;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    struct Case {
        std::string env;  // JOURNAL_STREAM; "self" names the stream
        // The prefixes are syslog levels: 6 for information, 3 for an error, 4 for a warning. A
        // log call without a level counts as information.
        std::string expected;
    };
    const Case cases[] = {
        {"self", "<6>port opened\n<3>cannot open serial port\n<4>warning: \"Błąd\"\n"},
        {"1:1",
         "1970-01-02 00:00:00 port opened\n1970-01-02 00:00:00 cannot open serial "
         "port\n1970-01-02 00:00:00 warning: \"Błąd\"\n"},
        {"",
         "1970-01-02 00:00:00 port opened\n1970-01-02 00:00:00 cannot open serial "
         "port\n1970-01-02 00:00:00 warning: \"Błąd\"\n"},
    };
    for (const auto& c : cases) {
        // Both steps are needed. Truncating alone would leave the position at the old end, and the
        // next write would put a gap of NUL bytes before its text.
        ASSERT_EQ(::ftruncate(fileno(stream), 0), 0);
        std::rewind(stream);
        // Set before the journal is created and given its stream, so the value is in place
        // whenever the journal looks at it. It is put back at the end of each pass.
        ScopedEnv env("JOURNAL_STREAM", c.env == "self" ? StreamId(stream) : c.env);
        FakeClock clock(86400);
        journal::Journal j(clock);
        j.setStderrStream(stream);
        // Having the variable set is not enough: "1:1" does not name this stream, so the lines
        // keep their stamps.
        EXPECT_EQ(j.toSystemJournal(), c.env == "self");
        std::string error;
        // The case's text is part of the file name, because the journal appends: with a shared
        // file the second case would also find the lines of the first.
        const QString path = dir.filePath(QString::fromStdString("log" + c.env));
        ASSERT_TRUE(j.openFile(path.toStdString(), error)) << error;
        j.log("port opened");
        // The line break inside the message becomes a blank in both outputs. Otherwise its second
        // half would reach the system journal as a line without a priority.
        j.log(journal::Level::Error, "cannot open serial\nport");
        j.log(journal::Level::Warning, "warning: \"Błąd\"");
        j.closeFile();
        EXPECT_EQ(Contents(stream), c.expected) << c.env;
        EXPECT_EQ(ReadAll(path),
                  "1970-01-02 00:00:00 port opened\n1970-01-02 00:00:00 cannot open serial "
                  "port\n1970-01-02 00:00:00 warning: \"Błąd\"\n");
    }
    std::fclose(stream);
}
