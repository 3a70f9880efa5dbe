// The page model: a load with pages replaces the maps and says so; a
// directory without pages leaves them as they were and says why.
#include <gtest/gtest.h>

#include "PageModel.h"
#include "TempCwd.h"

// The steps run in order on one model, so both failed loads meet the pages of the first one and
// must leave them alone.
TEST(PageModel, ALoadWithPagesChangesTheModelAndOneWithoutKeepsIt) {
    TempCwd cwd;
    cwd.write("a/1_Pogoda.txt", "0;temp;Temperatura;na zewnątrz;;C;10;-400\n2;humi;W;;;%;10;0\n");
    cwd.write("a/2_Dom.txt", "4;tin;Temperatura;w domu;;C;10;-400\n");
    cwd.write("b/1_Ogrod.txt", "0;rain;Deszcz;;;mm;10;0\n");
    cwd.mkdir("empty");
    PageModel model;
    int changes = 0;
    // Connected before the first load, so that the count covers each signal the model sends.
    QObject::connect(&model, &PageModel::changed, [&] { ++changes; });
    struct Step {
        const char* dir;
        PageLoad outcome;
        int changes;
        std::vector<std::string> captions;
        std::size_t firstPageEntries;
    };
    const Step steps[] = {
        {"a", PageLoad::Pages, 1, {"Pogoda", "Dom"}, 2},
        {"missing", PageLoad::NoDirectory, 1, {"Pogoda", "Dom"}, 2},
        {"empty", PageLoad::NoPages, 1, {"Pogoda", "Dom"}, 2},
        {"b", PageLoad::Pages, 2, {"Ogrod"}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dir);
        std::string problem;
        EXPECT_EQ(model.load(s.dir, problem), s.outcome);
        // The text says why a load failed, and stays empty when pages were found.
        EXPECT_EQ(problem.empty(), s.outcome == PageLoad::Pages) << problem;
        EXPECT_EQ(changes, s.changes);
        std::vector<std::string> captions;
        // A caption is the file's name without its number and extension: "1_Pogoda.txt" gives
        // "Pogoda".
        for (const DataMapFile& f : model.files()) captions.push_back(f.caption);
        EXPECT_EQ(captions, s.captions);
        EXPECT_EQ(model.maps()[0].entries.size(), s.firstPageEntries);
        // The generation rises together with the signal, 1, 1, 1, 2 over the steps; a failed load
        // must not raise it.
        EXPECT_EQ(model.generation(), static_cast<unsigned>(s.changes));
    }
    // Pages beyond the directory's are empty.
    EXPECT_TRUE(model.maps()[1].entries.empty());
    EXPECT_EQ(model.maps()[0].entries.at(0).kind, "rain");
}
