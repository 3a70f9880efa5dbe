/*
 * Picks the files that become the pages: the directory is listed and sorted, names of the right
 * form are kept, and the first six give captions and paths. Failures travel as message text, so an
 * empty string means success at each step. Sorting comes before the cut, so the choice does not
 * depend on the order in which the file system lists its entries.
 */
#include "DataMapFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "DataMap.h"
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

bool IsDataMapName(const std::string& name) {
    // The size test comes first, so that name[1] exists. "3_Wind.txt" passes; "10_Wind.txt" does
    // not, as its second character is no underscore.
    return name.size() >= 2 && name[0] >= '0' && name[0] <= '9' && name[1] == '_' &&
           FileExtension(name) == ".txt";
}

std::string FindDataMapFiles(const std::string& dir, std::vector<DataMapFile>& files) {
    std::vector<std::string> names;
    if (std::string problem = ListDataMapDirectory(dir, names); !problem.empty()) return problem;
    // A directory written with a closing separator gets no second one.
    const bool separated = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
    const std::string prefix = separated ? dir : dir + "/";
    for (const std::string& name : names) {
        if (!IsDataMapName(name)) continue;
        // "2_Wind.txt" has the stem "2_Wind" and gets the caption "Wind"; IsDataMapName has made
        // sure of the two characters cut off here.
        files.push_back({TextToUtf8(FileStem(name).substr(2)), prefix + name});
        if (files.size() == kMaxPages) break;
    }
    if (files.empty()) return "Brak plików map danych w katalogu \"" + dir + "\"";
    return {};
}
