// The page model: the data maps of the six pages, read once from the
// data-map directory by the station service, with each page's caption and
// each entry's decimals, and a change signal. The link model decodes with
// its maps; the window builds its pages from it; the web page, MQTT and the
// history name their values by it. Nothing else reads the data-map files.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "DataMapFiles.h"
#include "PageMaps.h"

enum class PageLoad {
    Pages,        // at least one page was read
    NoDirectory,  // the directory is not there ("Brak katalogu")
    NoPages,      // it cannot be listed or holds no data-map file
};

class PageModel : public QObject {
    Q_OBJECT
  public:
    explicit PageModel(QObject* parent = nullptr);

    // Reads the data-map files of `dir`. With pages, they replace the
    // model's and changed() follows; otherwise the model stays as it was and
    // `problem` says why (the text of the data-maps warning).
    PageLoad load(const std::string& dir, std::string& problem);

    // The maps by page number; pages beyond pageCount() are empty. The
    // address stays the same for the model's life.
    const PageMaps& maps() const { return maps_; }
    // The pages' files in page order: the tab caption and the file's path.
    const std::vector<DataMapFile>& files() const { return files_; }
    std::size_t pageCount() const { return files_.size(); }
    // True once a load found pages.
    bool loaded() const { return loaded_; }
    // Counts the loads that found pages.
    unsigned generation() const { return generation_; }

  Q_SIGNALS:
    void changed();

  private:
    PageMaps maps_{};
    std::vector<DataMapFile> files_;
    bool loaded_ = false;
    unsigned generation_ = 0;
};
