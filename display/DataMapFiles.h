// The data-map directory: which of its files make the pages, in which
// order. No widgets here: the window's pages and a copy without a window
// read the same list.
#pragma once

#include <string>
#include <vector>

// Caption of the messages about the data-map directory.
inline constexpr const char* kDataMapsError = "Błąd ładowania map danych";

// True when a directory entry named `name` is a data-map file: a digit,
// "_", and the extension ".txt".
bool IsDataMapName(const std::string& name);

// Lists the entry names of `dir` into `names`, sorted by their bytes.
// Returns the message that says why it cannot ("Brak katalogu" only for a
// directory that is not there), or empty text.
std::string ListDataMapDirectory(const std::string& dir, std::vector<std::string>& names);

// One page's file: the tab caption (the name after "N_", UTF-8) and its path.
struct DataMapFile {
    std::string caption;
    std::string path;
};

// The first six data-map files of `dir`, in the byte order of their names.
// Returns why there are none (the directory cannot be listed or holds no
// data-map file), or empty text.
std::string FindDataMapFiles(const std::string& dir, std::vector<DataMapFile>& files);
