#include "Scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "DataMap.h"
#include "Guard.h"
#include "IniFile.h"
#include "Md5.h"
#include "TextCodec.h"

namespace {

constexpr unsigned kMaxPages = 6;

// Why a directory that exists cannot be scanned, for the message.
std::string Reason(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "brak uprawnień do odczytu lub przeszukania";
        case ELOOP:
            return "pętla dowiązań symbolicznych";
        default:
            return std::generic_category().message(error);
    }
}

}  // namespace

std::string ListDataMapDirectory(const std::string& dir, std::vector<std::string>& names) {
    const std::string cannot = "Nie można odczytać katalogu \"" + dir + "\": ";
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        // A link loop or a path through a closed directory is not a
        // missing directory.
        if (errno != ENOENT && errno != ENOTDIR) return cannot + Reason(errno);
        return "Brak katalogu \"" + dir + "\"";
    }
    if (!S_ISDIR(st.st_mode)) return "Brak katalogu \"" + dir + "\"";
    // Listing needs read permission, opening the files in it search
    // permission.
    if (::access(dir.c_str(), R_OK | X_OK) != 0) return cannot + Reason(errno);
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return cannot + Reason(ec.value());
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return {};
}

namespace {

// A page's size once shown: the page control is flat (no frame around the
// pages), so a page takes its whole width and the height below the tabs.
// The pages of a hidden page control are not laid out yet.
QSize PageClientSize(QTabWidget* pageControl) {
    return {pageControl->width(),
            pageControl->height() - pageControl->tabBar()->sizeHint().height()};
}

}  // namespace

bool IsDataMapName(const std::string& name) {
    return name.size() >= 2 && name[0] >= '0' && name[0] <= '9' && name[1] == '_' &&
           FileExtension(name) == ".txt";
}

ScanOutcome ScanDataMaps(QTabWidget* pageControl, Monitors& monitors, Dialogs& dialogs,
                         const ChartClick& onChart) {
    const std::string dir = IniFile(kConfigFile).readString("Main", "PathToDataMaps", "maps/");
    std::vector<std::string> names;
    if (const std::string problem = ListDataMapDirectory(dir, names); !problem.empty()) {
        dialogs.warning(kDataMapsError, problem);
        return problem.rfind("Brak katalogu", 0) == 0 ? ScanOutcome::NoDirectory
                                                      : ScanOutcome::NoPages;
    }
    // An error in the chart window must not escape the button's click.
    const ChartClick guarded = [&dialogs, onChart](Gauge& gauge, const std::string& command) {
        Guard(dialogs, [&] {
            if (onChart) onChart(gauge, command);
        })();
    };

    const bool separated = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
    const std::string prefix = separated ? dir : dir + "/";
    unsigned i = 0;
    for (const std::string& name : names) {
        if (!IsDataMapName(name)) continue;
        const std::string caption = TextToUtf8(FileStem(name).substr(2));
        auto* page = new QWidget;
        page->setObjectName(
            QString::fromStdString("page" + std::to_string(i) + "_" + Md5Hex(caption)));
        pageControl->addTab(page, QString::fromStdString(caption));
        page->resize(PageClientSize(pageControl));
        BuildPage(monitors, i, page, prefix + name, guarded);
        if (++i == kMaxPages) break;
    }
    if (i > 0) {
        pageControl->setVisible(true);
        return ScanOutcome::Pages;
    }
    dialogs.warning(kDataMapsError, "Brak plików map danych w katalogu \"" + dir + "\"");
    return ScanOutcome::NoPages;
}
