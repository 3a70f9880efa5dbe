// Laying out a page's group boxes and building its gauges.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "Bitmaps.h"
#include "GaugePaint.h"
#include "Md5.h"
#include "Pages.h"
#include "Support.h"
#include "VclWidgets.h"

namespace {

// Gives n acceptable map lines with offsets 0, 2, 4 and so on and the kinds k0, k1 and up, so a
// box can be told by its title and a gauge by its kind.
std::string Lines(int n) {
    std::string text;
    for (int k = 0; k < n; ++k)
        text += std::to_string(2 * k) + ";k" + std::to_string(k) + ";Box " + std::to_string(k) +
                ";;log1h;C;1;0\n";
    return text;
}

// The page owns the widgets that the gauges in monitors point to, so the three members belong
// together and live equally long.
struct Built {
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    PageMaps maps{};
    Monitors monitors{};
};

// Writes the map, reads it and builds page 0 from it. The result sits behind a pointer and never
// moves: a chart button's click hands out the address of its gauge in monitors, which must stay
// the same after the return.
std::unique_ptr<Built> Build(const TempCwd& cwd, const std::string& contents,
                             const ChartClick& onChart = {}) {
    cwd.write("maps/1_Pogoda.txt", contents);
    auto b = std::make_unique<Built>();
    // The size has to be set before BuildPage, which places the boxes from it; the expected places
    // below hold for 625 x 255 only.
    b->page->resize(625, 255);
    b->maps[0].entries = ReadDataMap("maps/1_Pogoda.txt");
    BuildPage(b->maps[0].entries, b->monitors, 0, b->page.get(), "maps/1_Pogoda.txt", onChart);
    return b;
}

// Boxes are 200 x 120. Three of them with gaps of 2 take 604 of the 625 pixels, which leaves 10 at
// the left. One row sits at (255 - 120) / 2 = 67, two rows at 7 and 131. A single box takes the
// middle column, while a second row that is not full starts from the left.
TEST(BuildPage, LaysOutTheBoxesInRowsOfThree) {
    const struct {
        int entries;
        std::vector<QPoint> places;
    } cases[] = {
        {0, {}},
        {1, {{212, 67}}},
        {3, {{10, 67}, {212, 67}, {414, 67}}},
        {4, {{10, 7}, {212, 7}, {414, 7}, {10, 131}}},
        {5, {{10, 7}, {212, 7}, {414, 7}, {10, 131}, {212, 131}}},
        {6, {{10, 7}, {212, 7}, {414, 7}, {10, 131}, {212, 131}, {414, 131}}},
    };
    TempCwd cwd;
    // Box names carry the digest of the file's stem, without directory or extension, followed by
    // the entry's kind.
    const QString digest = QString::fromStdString(Md5Hex("1_Pogoda"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        auto b = Build(cwd, Lines(c.entries));
        // Direct children only, so the count is that of the page's own boxes and nothing nested in
        // them.
        const auto boxes = b->page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(boxes.size(), static_cast<qsizetype>(c.places.size()));
        for (int k = 0; k < c.entries; ++k) {
            QGroupBox* box = b->monitors[0].groupBoxes[k];
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->geometry(), QRect(c.places[k], QSize(200, 120)));
            EXPECT_EQ(box->objectName(), QStringLiteral("GRBX_%1_k%2").arg(digest).arg(k));
            EXPECT_EQ(box->title(), QStringLiteral("Box %1").arg(k));
            EXPECT_EQ(b->monitors[0].gauges[k].groupBox, box);
        }
        // A page has six places; those without an entry stay null, and code that walks them has to
        // check.
        for (int k = c.entries; k < 6; ++k) EXPECT_EQ(b->monitors[0].groupBoxes[k], nullptr);
    }
}

// Looks at a gauge before any value has come: everything that a reading fills is still empty or
// hidden, and the labels stand at their starting places.
TEST(BuildPage, BuildsEachGaugeInsideItsBox) {
    TempCwd cwd;
    auto b = Build(cwd, "0;temp;Temperatura;na zewnatrz;log1h,log12h;C;10;-400\n");
    const Gauge& g = b->monitors[0].gauges[0];
    QGroupBox* box = b->monitors[0].groupBoxes[0];
    EXPECT_EQ(box->font().pixelSize(), 13);
    EXPECT_EQ(box->palette().color(QPalette::Window), vcl::clBtnFace());

    ASSERT_NE(g.panel, nullptr);
    EXPECT_EQ(g.panel->parentWidget(), box);
    EXPECT_EQ(g.panel->objectName(), "PL_temp");
    EXPECT_EQ(g.panel->geometry(), QRect(12, 22, 176, 65));
    EXPECT_EQ(g.panel->innerBevel(), vcl::Panel::Bevel::Lowered);
    EXPECT_EQ(g.panel->outerBevel(), vcl::Panel::Bevel::None);
    // The button colour marks a gauge without a value; it turns white once one is shown.
    EXPECT_EQ(g.panel->color(), vcl::clBtnFace());
    EXPECT_EQ(g.panel->caption(), "");

    const struct {
        QLabel* label;
        const char* name;
        QPoint place;
        int pixels;
        bool bold;
    } labels[] = {
        {g.subTitleLabel, "LBSUBNAME_temp", {4, 2}, 11, false},
        {g.valueLabel, "LBVAL_temp", {10, 2}, 40, true},
        {g.unitLabel, "LBUNIT_temp", {10, 20}, 13, false},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        ASSERT_NE(l.label, nullptr);
        EXPECT_EQ(l.label->parentWidget(), g.panel);
        EXPECT_EQ(l.label->objectName(), l.name);
        EXPECT_EQ(l.label->pos(), l.place);
        EXPECT_EQ(l.label->font().pixelSize(), l.pixels);
        EXPECT_EQ(l.label->font().bold(), l.bold);
        // The sub-title is empty too, although the map gives one: it appears together with the
        // first value.
        EXPECT_EQ(l.label->text(), "");
        EXPECT_EQ(l.label->palette().color(QPalette::WindowText), QColor(74, 74, 76));
        // The alignment is a set of flags, so only the vertical one is tested and the horizontal
        // one is left open.
        EXPECT_TRUE(l.label->alignment() & Qt::AlignVCenter);
    }
    EXPECT_EQ(g.valueLabel->width(), 80);
    // The same metrics on every machine: the fonts or their Liberation twins.
    const QString mono = QFontInfo(g.valueLabel->font()).family();
    EXPECT_TRUE(mono == "Courier New" || mono == "Liberation Mono") << mono.toStdString();
    const QString sans = QFontInfo(g.unitLabel->font()).family();
    EXPECT_TRUE(sans == "Arial" || sans == "Liberation Sans") << sans.toStdString();
    // The object name is made from the kind and finds the same label that the gauge points to.
    EXPECT_EQ(g.panel->findChild<QLabel*>("LBVAL_temp"), g.valueLabel);

    ASSERT_NE(g.trendImage, nullptr);
    EXPECT_EQ(g.trendImage->parentWidget(), g.panel);
    // Only a starting place: showing a value moves the picture, and the unit with it, to the
    // panel's right edge.
    EXPECT_EQ(g.trendImage->pos(), QPoint(10, 40));
    EXPECT_TRUE(g.trendImage->isHidden());
    EXPECT_TRUE(g.trendImage->pixmap().isNull());
    // The gauge carries the texts of its map entry, so that they can be shown again after it was
    // emptied.
    EXPECT_EQ(g.title, "Temperatura");
    EXPECT_EQ(g.subTitle, "na zewnatrz");
    EXPECT_EQ(g.unit, "C");
    EXPECT_EQ(g.kind, "temp");
}

TEST(BuildPage, ASubTitleShowsTheValueFourPixelsLower) {
    TempCwd cwd;
    auto b = Build(cwd, "0;a;A;;;C;1;0\n2;b;B;pod;;C;1;0\n");
    // The place is worked out when a value is shown and not while building, so both gauges need
    // one before they can be compared.
    ShowValue(b->monitors[0].gauges[0], 21.5f, 0, false);
    ShowValue(b->monitors[0].gauges[1], 21.5f, 0, false);
    const QLabel* plain = b->monitors[0].gauges[0].valueLabel;
    const QLabel* sub = b->monitors[0].gauges[1].valueLabel;
    // 65 is the panel's height: the label is centred in it and then moved 5 down, or 9 with a
    // sub-title above it.
    EXPECT_EQ(plain->y(), (65 - plain->height()) / 2 + 5);
    EXPECT_EQ(sub->y(), plain->y() + 4);
    EXPECT_EQ(b->monitors[0].gauges[1].subTitleLabel->text(), "pod");
    EXPECT_EQ(b->monitors[0].gauges[0].subTitleLabel->text(), "");
}

// An empty first command gives no button at all. A second button comes only when the field holds
// exactly two commands; an empty piece between them or a third command leaves just the first. The
// hint follows the command's hours, but the right-hand button shows CHART12H even for log1h.
TEST(BuildPage, MakesTheChartButtonsOfTheChartField) {
    struct Button {
        const char* name;
        const char* hint;
        const char* glyph;  // nullptr: none
    };
    const struct {
        const char* field;
        std::vector<Button> buttons;
    } cases[] = {
        {"", {}},
        {",log1h", {}},
        {"log1h", {{"log1h", "Wykres 1 godz.", "CHART1H"}}},
        {"log12h", {{"log12h", "Wykres 12 godz.", "CHART12H"}}},
        {"log1h,log12h",
         {{"log1h", "Wykres 1 godz.", "CHART1H"}, {"log12h", "Wykres 12 godz.", "CHART12H"}}},
        {"log12h,log1h",
         {{"log12h", "Wykres 12 godz.", "CHART12H"}, {"log1h", "Wykres 1 godz.", "CHART12H"}}},
        {"log1h,,log12h", {{"log1h", "Wykres 1 godz.", "CHART1H"}}},
        {"log1h,log12h,log24h", {{"log1h", "Wykres 1 godz.", "CHART1H"}}},
        {"log24h", {{"log24h", "Wykres 24 godz.", nullptr}}},
    };
    TempCwd cwd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto b = Build(cwd, std::string("0;temp;T;;") + c.field + ";C;1;0\n");
        const Gauge& g = b->monitors[0].gauges[0];
        const std::vector<QPushButton*> made = {g.chartButton1, g.chartButton2};
        // Counts the buttons in the whole box, so one that was made but not kept in either of the
        // gauge's two pointers would be noticed.
        EXPECT_EQ(g.groupBox->findChildren<QPushButton*>().size(),
                  static_cast<qsizetype>(c.buttons.size()));
        for (std::size_t i = 0; i < 2; ++i) {
            QPushButton* button = made[i];
            if (i >= c.buttons.size()) {
                EXPECT_EQ(button, nullptr);
                continue;
            }
            ASSERT_NE(button, nullptr);
            const Button& want = c.buttons[i];
            EXPECT_EQ(button->parentWidget(), g.groupBox);
            EXPECT_EQ(button->objectName(), want.name);
            EXPECT_EQ(button->toolTip(), want.hint);
            EXPECT_EQ(button->text(), "");
            // The buttons line up with the panel above them: the left one starts at its left edge,
            // 12, and the right one ends at 162 + 26 = 188 = 12 + 176. The top at 90 clears the
            // panel's bottom at 87.
            EXPECT_EQ(button->geometry(), QRect(i == 0 ? 12 : 162, 90, 26, 22));
            EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
            // A button stays hidden until its gauge has a value to chart.
            EXPECT_TRUE(button->isHidden());
            // A command without a bitmap, such as log24h, still gets its button; its icon is then
            // empty and equals a null pixmap.
            EXPECT_TRUE(SamePicture(button->icon().pixmap(16, 16),
                                    want.glyph ? LoadBitmap(want.glyph) : QPixmap()));
        }
    }
}

// The click passes on the gauge itself, compared by address, and the command of that very button.
// For humi the left button gives log12h, so the command does not follow from the side. The blank
// in " log1h" comes through as the file has it.
TEST(BuildPage, AChartButtonClickGivesItsGaugeAndCommand) {
    TempCwd cwd;
    std::vector<std::pair<Gauge*, std::string>> clicks;
    auto b = Build(cwd, "0;temp;T;;log1h,log12h;C;1;0\n2;humi;H;;log12h, log1h;%;1;0\n",
                   [&](Gauge& g, const std::string& command) { clicks.emplace_back(&g, command); });
    Gauge& temp = b->monitors[0].gauges[0];
    Gauge& humi = b->monitors[0].gauges[1];
    // The buttons are still hidden, as no value was shown; click() works on them all the same,
    // since it asks only whether a button is enabled.
    temp.chartButton2->click();
    humi.chartButton1->click();
    humi.chartButton2->click();
    const std::vector<std::pair<Gauge*, std::string>> want = {
        {&temp, "log12h"}, {&humi, "log12h"}, {&humi, " log1h"}};
    EXPECT_EQ(clicks, want);
}

TEST(BuildPage, FieldsThatLookLikeMarkupShowAsTheyStand) {
    // Rich text would load the image (reading /dev/zero without end) and
    // render the heading; every text of a gauge is plain.
    const struct {
        const char* field;  // which field holds the markup
        std::string line;
        const char* label;
        QString shown;
    } cases[] = {
        {"unit", "0;k;T;;;<img src='/dev/zero'>;1;0", "LBUNIT_k", "<img src='/dev/zero'>"},
        {"sub-title", "0;k;T;<h1>Duzy</h1>;;C;1;0", "LBSUBNAME_k", "<h1>Duzy</h1>"},
        {"bold and entity", "0;k;T;<b>x</b> &amp y;;C;1;0", "LBSUBNAME_k", "<b>x</b> &amp y"},
    };
    TempCwd cwd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto b = Build(cwd, c.line + "\n");
        ASSERT_EQ(b->maps[0].entries.size(), 1u);
        // One word with the value 5. Without a value the unit and the sub-title stay empty, and
        // there would be no text to check.
        const std::uint8_t payload[2] = {0x05, 0x00};
        Readings readings{}, shown{};
        DecodeState(b->maps, payload, 2, readings);
        PaintReadings(b->maps, b->monitors, readings, shown, true);
        // Found by its object name, which ends in the kind k that the three lines share.
        auto* label = b->page->findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_LT(label->height(), 40) << "a heading or a picture was laid out";
        // Covers the value and picture labels too, so a label that is added later must also be set
        // to plain text.
        for (const QLabel* l : b->page->findChildren<QLabel*>())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    }
}

// A second build of the same page must reuse its boxes and panels: new ones would lie on top of
// the old and leave pointers kept elsewhere aimed at the wrong widgets.
TEST(BuildPage, BuildingAgainKeepsTheWidgets) {
    TempCwd cwd;
    auto b = Build(cwd, Lines(2));
    QGroupBox* box = b->monitors[0].groupBoxes[1];
    vcl::Panel* panel = b->monitors[0].gauges[1].panel;
    BuildPage(b->maps[0].entries, b->monitors, 0, b->page.get(), "maps/1_Pogoda.txt", {});
    EXPECT_EQ(b->monitors[0].groupBoxes[1], box);
    EXPECT_EQ(b->monitors[0].gauges[1].panel, panel);
    // The count shows that no further boxes were made beside the two that are kept.
    EXPECT_EQ(b->page->findChildren<QGroupBox*>().size(), 2);
}

TEST(Bitmaps, AreSixteenSquareOnATransparentBackground) {
    for (const char* name : {"CHART1H", "CHART12H", "TREND_0", "TREND_1", "TREND_2"}) {
        // Converted to a format with an alpha channel, so that the test reads the same bits
        // whatever format the pixmap has.
        const QImage image = LoadBitmap(name).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(16, 16)) << name;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name;
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
        // More than 20 opaque pixels of the 256 rule out a picture that loads but is blank.
        EXPECT_GT(opaque, 20) << name;
    }
    // A name without a bitmap gives a null pixmap and no error; the log24h button relies on this.
    EXPECT_TRUE(LoadBitmap("CHART24H").isNull());
    // The program's icon comes from the Qt resources, so this fails when they are not linked into
    // the test.
    EXPECT_FALSE(QPixmap(":/icons/wiatrownik.png").isNull());
}

}  // namespace
