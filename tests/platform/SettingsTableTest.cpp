// The settings table against README.md's settings tables (the same keys
// with the same defaults, both ways) and the accessors' reading of it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "IniFile.h"
#include "SerialSettings.h"
#include "Settings.h"
#include "TempWorkDir.h"

namespace {

using Row =
    std::tuple<std::string, std::string, std::string, std::string>;  // file, section, key, default

// Splits a Markdown table row at its bars and trims spaces, so "| a | b |" gives "a" and "b". An
// empty cell in the middle stays as an empty string, which keeps the column numbers right; a
// single empty cell at the end is dropped. A bar inside a cell would split it too.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) {
        const auto b = cell.find_first_not_of(' ');
        const auto e = cell.find_last_not_of(' ');
        cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
}

// "`x`" is x; "–" (no default) is empty.
std::string Unquote(const std::string& cell) {
    if (cell == "–") return {};
    // The length check matters for a lone backtick, which is both first and last character and
    // would otherwise pass for an empty quoted value.
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
        return cell.substr(1, cell.size() - 2);
    // The question mark makes a cell without backticks stand out in the failure message instead of
    // passing for a proper value.
    return "?" + cell;
}

// The rows of README's two settings tables.
std::set<Row> ReadmeRows() {
    // If the file cannot be opened the loop below never runs and the set stays empty, which the
    // size check in the test reports.
    std::ifstream readme(WIATROWNIK_SOURCE_DIR "/README.md");
    std::set<Row> rows;
    std::string line, file;
    while (std::getline(readme, line)) {
        // The sentence introducing a table says which file the following rows belong to, until the
        // next "## " heading ends it. These sentences must stay word for word at the start of a
        // line in README.md, or the rows after them are not collected.
        if (line.rfind("`Konfiguracja.ini`, the program's own settings", 0) == 0) file = "program";
        if (line.rfind("`configport.ini`, the serial port's basic settings", 0) == 0) file = "port";
        if (line.rfind("## ", 0) == 0) file.clear();
        // Rows of interest begin with a quoted name, so the column titles and the dashes under
        // them are skipped.
        if (file.empty() || line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> c = Cells(line);
        // The program's table has section, key and default in its first three columns. The port's
        // table names no section, so "Serial" is filled in, the key is the first column and the
        // default again the third.
        if (file == "program" && c.size() >= 3)
            rows.insert({file, Unquote(c[0]), Unquote(c[1]), Unquote(c[2])});
        else if (file == "port" && c.size() >= 3)
            rows.insert({file, "Serial", Unquote(c[0]), Unquote(c[2])});
    }
    return rows;
}

std::set<Row> TableRows() {
    std::set<Row> rows;
    // Gives the program's own table the same shape as README's rows, defaults as text, so the two
    // sets can be compared directly.
    for (const settings::Key& k : settings::Table())
        rows.insert({k.file == settings::File::Program ? "program" : "port", k.section, k.name,
                     settings::DefaultText(k)});
    return rows;
}

}  // namespace

TEST(SettingsTable, ReadmeListsEveryKeyWithItsDefaultAndNoOther) {
    const std::set<Row> readme = ReadmeRows();
    const std::set<Row> table = TableRows();
    // Stops here if the tables were not recognised, rather than reporting every key as
    // undocumented.
    ASSERT_GT(readme.size(), 10u) << "README's tables were not found";
    for (const Row& r : table)
        EXPECT_TRUE(readme.count(r)) << "not in README.md: [" << std::get<1>(r) << "] "
                                     << std::get<2>(r) << " = '" << std::get<3>(r) << "'";
    for (const Row& r : readme)
        EXPECT_TRUE(table.count(r)) << "not in the table: [" << std::get<1>(r) << "] "
                                    << std::get<2>(r) << " = '" << std::get<3>(r) << "'";
}

TEST(SettingsTable, ThePortSettingsStartAtTheTablesDefaults) {
    const SerialSettings s;
    EXPECT_EQ(s.port, settings::kSerialPort.text);
    EXPECT_EQ(s.baudRate, settings::kBaudRate.text);
    EXPECT_EQ(s.customBaudRate, settings::kCustomBaudRate.number);
    EXPECT_EQ(s.stopBits, settings::kStopBits.text);
    EXPECT_EQ(s.dataBits, settings::kDataBits.text);
    EXPECT_EQ(s.parity, settings::kParity.text);
    EXPECT_EQ(s.flowControl, settings::kFlowControl.text);
    // The limits used for custom rates must be the table's own, or a rate could pass one check and
    // fail the other.
    EXPECT_EQ(kMinCustomBaudRate, settings::kCustomBaudRate.min);
    EXPECT_EQ(kMaxCustomBaudRate, settings::kCustomBaudRate.max);
}

TEST(SettingsTable, EveryReadOpensTheFileAgainAndKeepsTheBounds) {
    TempWorkDir dir;
    EXPECT_EQ(settings::Number(settings::kReconnectSeconds), 5) << "no file: the default";
    EXPECT_EQ(settings::Number(settings::kPort), 0) << "not set";
    // Opening the stream this way replaces the whole file, so each read below sees just the keys
    // written last.
    std::ofstream(kConfigFile) << "[main]\nreconnectseconds=7\n[Account]\nPort=70000\n";
    EXPECT_EQ(settings::Number(settings::kReconnectSeconds), 7) << "read anew, letter case aside";
    EXPECT_EQ(settings::Number(settings::kPort), 0) << "out of bounds counts as missing";
    std::ofstream(kConfigFile) << "[Main]\nReconnectSeconds=3601\nHC12=1\n";
    // 3601 is out of bounds and gives the default 5, not the 7 read a moment ago.
    EXPECT_EQ(settings::Number(settings::kReconnectSeconds), 5);
    EXPECT_TRUE(settings::Flag(settings::kHc12));
    settings::SetText(settings::kServer, "xmpp.example.org");
    EXPECT_EQ(settings::Text(settings::kServer), "xmpp.example.org");
    // Setting the server leaves the user alone: no file here names one, so the default comes back.
    EXPECT_EQ(settings::Text(settings::kUser), "tarvel");
}
