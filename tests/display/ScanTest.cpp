// The data-map directory read into the page model, and the tab pages built
// from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <filesystem>
#include <functional>

#include "DataMap.h"
#include "FakeDialogs.h"
#include "Md5.h"
#include "Scan.h"
#include "Settings.h"
#include "Support.h"

namespace {

// As the window's first activation has it: the page model reads the
// directory of section Main (a problem is the service's warning), and the
// pages are built from the model.
void Scan(QTabWidget& pageControl, PageMaps& maps, Monitors& monitors, FakeDialogs& dialogs) {
    // The model lives only as long as this call, so each run reads the directory afresh.
    PageModel model;
    std::string problem;
    // A result other than Pages is turned into one warning carrying the problem text. The build
    // below still runs, so a failed load is expected to end with no tabs as well as a message.
    if (model.load(settings::Text(settings::kPathToDataMaps), problem) != PageLoad::Pages)
        dialogs.warning(kDataMapsError, problem);
    BuildPages(&pageControl, model, monitors, dialogs, {});
    // Hands the maps to the caller before the model goes, so the checks can compare the entries of
    // map i with the group boxes of tab i.
    maps = model.maps();
}

// One good line with its newline. A file holding just this gives one entry, which is why the
// tables below expect one box for an ordinary file.
const std::string kEntry = "0;temp;Temperatura;;log1h;C;10;-400\n";

// Runs each case in its own working directory and compares the tabs, the maps and the warning with
// the table. Map i and tab i must belong together, whatever order the files were created in.
TEST(ScanDataMaps, BuildsOnePagePerDataMapFile) {
    struct Case {
        const char* name;
        const char* pathSetting;  // nullptr: key missing (default "maps/")
        // Each is written with kEntry as its whole content, so the name alone decides what differs
        // between cases.
        std::vector<std::string> files;
        // Made before the files, for directories that stay empty or bear a map's name.
        std::vector<std::string> dirs;
        // In tab order, which follows the number in the file name: 2_Dom.txt and 1_Pogoda.txt give
        // "Pogoda", "Dom".
        std::vector<std::string> captions;
        std::vector<int> boxes;  // group boxes per page
        std::string message;     // "" when none
    };
    // A page needs a number, an underscore and the ending ".txt" in small letters: 3-Stare.txt and
    // 1_a.TXT give none, while 1_a.b.txt gives "a.b" and 1_.txt an empty caption. Of eight files
    // the first six by number become pages. A directory with a fitting name keeps its page but has
    // no boxes.
    const Case cases[] = {
        {"empty directory",
         nullptr,
         {},
         {"maps"},
         {},
         {},
         "Brak plików map danych w katalogu \"maps/\""},
        {"no map names",
         nullptr,
         {"maps/readme.txt", "maps/x_1.txt"},
         {},
         {},
         {},
         "Brak plików map danych w katalogu \"maps/\""},
        {"mixed names",
         nullptr,
         {"maps/2_Dom.txt", "maps/notatki.txt", "maps/3-Stare.txt", "maps/1_Pogoda.txt"},
         {},
         {"Pogoda", "Dom"},
         {1, 1},
         ""},
        {"empty caption", nullptr, {"maps/1_.txt"}, {}, {""}, {1}, ""},
        {"extension rule",
         nullptr,
         {"maps/1_a.TXT", "maps/1_a.txt.bak", "maps/1_a.b.txt"},
         {},
         {"a.b"},
         {1},
         ""},
        {"eight files",
         nullptr,
         {"maps/8_h.txt", "maps/7_g.txt", "maps/6_f.txt", "maps/5_e.txt", "maps/4_d.txt",
          "maps/3_c.txt", "maps/2_b.txt", "maps/1_a.txt"},
         {},
         {"a", "b", "c", "d", "e", "f"},
         {1, 1, 1, 1, 1, 1},
         ""},
        {"directory named like a map",
         nullptr,
         {"maps/2_b.txt"},
         {"maps/1_katalog.txt"},
         {"katalog", "b"},
         {0, 1},
         ""},
        {"no trailing separator", "maps", {"maps/1_Pogoda.txt"}, {}, {"Pogoda"}, {1}, ""},
        {"other directory",
         "dane/mapy/",
         {"dane/mapy/1_x.txt", "maps/1_y.txt"},
         {},
         {"x"},
         {1},
         ""},
        {"missing directory",
         "nie_ma/",
         {"maps/1_Pogoda.txt"},
         {},
         {},
         {},
         "Brak katalogu \"nie_ma/\""},
        {"a file, not a directory",
         "maps/1_Pogoda.txt",
         {"maps/1_Pogoda.txt"},
         {},
         {},
         {},
         "Brak katalogu \"maps/1_Pogoda.txt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the files and the scan, because the settings file and the map path
        // are both relative to the current directory.
        TempCwd cwd;
        // Without a setting no Konfiguracja.ini is written at all, so those cases run on the
        // default path.
        if (c.pathSetting)
            cwd.write("Konfiguracja.ini",
                      std::string("[Main]\nPathToDataMaps=") + c.pathSetting + "\n");
        for (const auto& dir : c.dirs) cwd.mkdir(dir);
        for (const auto& file : c.files) cwd.write(file, kEntry);

        QTabWidget pageControl;
        pageControl.setDocumentMode(true);
        pageControl.setGeometry(8, 8, 633, 289);
        // Starts out hidden, so the visibility checks below can pass for a case with pages only if
        // building them shows the control.
        pageControl.setVisible(false);
        PageMaps maps{};
        Monitors monitors{};
        FakeDialogs dialogs;
        Scan(pageControl, maps, monitors, dialogs);

        std::vector<std::string> captions;
        for (int i = 0; i < pageControl.count(); ++i) {
            const std::string caption = pageControl.tabText(i).toStdString();
            captions.push_back(caption);
            QWidget* page = pageControl.widget(i);
            // The name joins the tab's index, counted from 0, and the MD5 of its caption. The
            // first tab "Pogoda" is thus "page0_" followed by the hash of "Pogoda".
            EXPECT_EQ(page->objectName().toStdString(),
                      "page" + std::to_string(i) + "_" + Md5Hex(caption));
            EXPECT_EQ(page->findChildren<QGroupBox*>().size(), c.boxes.at(i));
            // The model and the widgets are counted separately, so an entry without a box, or a
            // box without an entry, shows up.
            EXPECT_EQ(maps[i].entries.size(), static_cast<std::size_t>(c.boxes.at(i)));
        }
        EXPECT_EQ(captions, c.captions);
        // The control has no parent, and isVisibleTo() with a null ancestor is the same as
        // isVisible(). The next line asks for the explicit hidden flag instead.
        EXPECT_EQ(pageControl.isVisibleTo(pageControl.parentWidget()), !c.captions.empty());
        EXPECT_EQ(!pageControl.isHidden(), !c.captions.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.boxes.empty());
        } else {
            // Stops here on a wrong count, since the lines below read the first box.
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].kind, "warning");
            EXPECT_EQ(dialogs.boxes[0].caption, "Błąd ładowania map danych");
            EXPECT_EQ(dialogs.boxes[0].text, c.message);
        }
    }
}

// Files and directories a user (or a mistake) can put where the maps are
// looked for. None may hang, exhaust memory, or cost the other pages.
TEST(ScanDataMaps, HostileFilesAreSkippedAndTheRestStillBuilds) {
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;  // root reads past permission bits
    struct Case {
        const char* name;
        // Runs after maps/2_Dom.txt exists, so a case may add a neighbour, replace the directory
        // or change its permissions.
        std::function<void(const TempCwd&)> make;  // everything besides maps/2_Dom.txt
        std::vector<std::string> captions;
        std::vector<int> boxes;
        std::string message;  // "" when none
        bool needsNonRoot = false;
    };
    // The filler alone is as long as the limit, so the fields around it push the line over.
    const std::string longLine = "0;long;" + std::string(kMaxDataMapLine, 'x') + ";;;C;10;0\n";
    const Case cases[] = {
        {"a FIFO named like a map",
         [](const TempCwd& cwd) {
             // Opening a FIFO for reading normally blocks until a writer comes, and none does
             // here. A plain open would hang the test.
             ASSERT_EQ(::mkfifo((cwd.path() + "/maps/1_Fifo.txt").c_str(), 0644), 0);
         },
         {"Fifo", "Dom"},
         {0, 1},
         ""},
        {"a link to /dev/zero",
         [](const TempCwd& cwd) {
             // This source has neither an end nor a newline, so reading to the end of the file or
             // of the line would not finish.
             fs::create_symlink("/dev/zero", cwd.path() + "/maps/1_Zero.txt");
         },
         {"Zero", "Dom"},
         {0, 1},
         ""},
        {"an over-long line among good ones",
         [&](const TempCwd& cwd) {
             // Two entries are expected: the long line is dropped by itself, and the good line
             // after it is still read.
             cwd.write("maps/1_Dlugi.txt", kEntry + longLine + "2;humi;W;;;%;10;0\n");
         },
         {"Dlugi", "Dom"},
         {2, 1},
         ""},
        {"a line exactly at the limit is read",
         [](const TempCwd& cwd) {
             // These are 14 characters. The padding brings them to the limit less one and the "\r"
             // fills the last place, so the carriage return counts towards the limit and the
             // newline does not.
             std::string line = "0;t;T;;;C;10;0";
             line += std::string(kMaxDataMapLine - line.size() - 1, ' ') + "\r\n";
             cwd.write("maps/1_Rowny.txt", line);
         },
         {"Rowny", "Dom"},
         {1, 1},
         ""},
        {"a file over 1 MiB",
         [](const TempCwd& cwd) {
             // The first line is good, yet no entry is expected: one byte too many refuses the
             // whole file instead of cutting it short.
             std::string big = kEntry;
             big.resize(kMaxDataMapFile + 1, '\n');
             cwd.write("maps/1_Duzy.txt", big);
         },
         {"Duzy", "Dom"},
         {0, 1},
         ""},
        {"a file of exactly 1 MiB is read",
         [](const TempCwd& cwd) {
             // The same content one byte shorter is accepted. The newlines that fill it up are
             // blank lines and add no entries.
             std::string big = kEntry;
             big.resize(kMaxDataMapFile, '\n');
             cwd.write("maps/1_Pelny.txt", big);
         },
         {"Pelny", "Dom"},
         {1, 1},
         ""},
        {"a directory that links to itself",
         [](const TempCwd& cwd) {
             // The link can take the name only once the real directory is gone. Its relative
             // target is its own name, so resolving it runs in a circle.
             fs::remove_all(cwd.path() + "/maps");
             fs::create_directory_symlink("maps", cwd.path() + "/maps");
         },
         {},
         {},
         "Nie można odczytać katalogu \"maps/\": pętla dowiązań symbolicznych"},
        {"a directory without read permission",
         [](const TempCwd& cwd) { ::chmod((cwd.path() + "/maps").c_str(), 0311); },
         {},
         {},
         "Nie można odczytać katalogu \"maps/\": brak uprawnień do odczytu lub przeszukania",
         true},
        {"a directory without search permission",
         [](const TempCwd& cwd) { ::chmod((cwd.path() + "/maps").c_str(), 0644); },
         {},
         {},
         "Nie można odczytać katalogu \"maps/\": brak uprawnień do odczytu lub przeszukania",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && root) {
            // Permission bits cannot keep root out; the reason text is
            // still checked through the link loop above.
            std::printf("[ NOTE ] %s: not checked as root\n", c.name);
            continue;
        }
        TempCwd cwd;
        // The good neighbour: cases that leave the directory readable must still show "Dom" as the
        // last tab.
        cwd.write("maps/2_Dom.txt", "6;tin;Temperatura;w domu;;C;10;-400\n");
        c.make(cwd);

        QTabWidget pageControl;
        pageControl.setGeometry(8, 8, 633, 289);
        PageMaps maps{};
        Monitors monitors{};
        FakeDialogs dialogs;
        Scan(pageControl, maps, monitors, dialogs);
        ::chmod((cwd.path() + "/maps").c_str(), 0755);  // lets the directory go

        std::vector<std::string> captions;
        std::vector<int> boxes;
        for (int i = 0; i < pageControl.count(); ++i) {
            captions.push_back(pageControl.tabText(i).toStdString());
            // Counts the entries of the model here, not the widgets; a refused file keeps its tab
            // with a count of 0.
            boxes.push_back(static_cast<int>(maps[i].entries.size()));
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(boxes, c.boxes);
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.boxes.empty());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].caption, "Błąd ładowania map danych");
            EXPECT_EQ(dialogs.boxes[0].text, c.message);
        }
    }
}
}  // namespace
