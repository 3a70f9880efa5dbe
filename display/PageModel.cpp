/*
 * Loads a directory's pages into local copies first and replaces the members only once pages were
 * found.
 */
#include "PageModel.h"

#include "DataMap.h"

PageModel::PageModel(QObject* parent) : QObject(parent) {}

PageLoad PageModel::load(const std::string& dir, std::string& problem) {
    std::vector<DataMapFile> files;
    problem = FindDataMapFiles(dir, files);
    if (!problem.empty())
        return problem.rfind("Brak katalogu", 0) == 0 ? PageLoad::NoDirectory : PageLoad::NoPages;
    PageMaps maps{};
    for (std::size_t i = 0; i < files.size() && i < maps.size(); ++i)
        maps[i].entries = ReadDataMap(files[i].path);
    maps_ = std::move(maps);
    files_ = std::move(files);
    loaded_ = true;
    ++generation_;
    // Sent last, so that receivers already see the new maps, files and generation.
    Q_EMIT changed();
    return PageLoad::Pages;
}
