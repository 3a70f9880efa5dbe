/*
 * Builds the boxes and gauges of one tab page. BuildPage places the boxes in rows of three and
 * passes each one to BuildGauge, which adds the panel, labels, trend picture and the chart buttons
 * its commands call for. Buttons and trend pictures start hidden and are revealed when a value is
 * shown in XMPP mode. A button keeps a reference to its Gauge, so the Monitors array must stay in
 * place while the buttons exist.
 */
#include "Pages.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "Bitmaps.h"
#include "Md5.h"
#include "VclWidgets.h"

namespace {

const QString kArial = QStringLiteral("Arial");
// The dark grey of the gauges' texts.
const QColor kTextColour{74, 74, 76};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void SetBackground(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    // Without this a child widget does not paint the palette's window colour.
    w->setAutoFillBackground(true);
}

QLabel* GaugeLabel(QWidget* panel, const std::string& name, int left, int top, const QFont& font) {
    auto* label = new QLabel(panel);
    label->setObjectName(Q(name));
    label->setTextFormat(Qt::PlainText);  // texts from the data-map file
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    vcl::SetTextColor(label, kTextColour);
    label->adjustSize();
    label->move(left, top);
    return label;
}

QPushButton* ChartButton(Gauge& gauge, const std::string& command, const QString& glyph, int left,
                         int top, const ChartClick& onChart) {
    auto* button = new QPushButton(gauge.groupBox);
    button->setObjectName(Q(command));
    button->setGeometry(left, top, 26, 22);
    vcl::SetPlainToolTip(button, Q(ChartHint(command)));
    button->setCursor(Qt::PointingHandCursor);
    // A command whose digits name no bitmap leaves the button without one.
    const QPixmap pixmap = LoadBitmap(glyph);
    if (!pixmap.isNull()) {
        button->setIcon(QIcon(pixmap));
        button->setIconSize(pixmap.size());
    }
    button->hide();
    // The command is read back from the object name at the click, so renaming the button changes
    // what it requests. The gauge is held by reference, not copied.
    QObject::connect(button, &QPushButton::clicked, button, [&gauge, button, onChart] {
        if (onChart) onChart(gauge, button->objectName().toStdString());
    });
    return button;
}

// The number of non-empty chart commands before the first empty one.
std::size_t LeadingCommands(const std::vector<std::string>& charts) {
    // An empty entry ends the count: "log1h", "", "log12h" gives 1.
    std::size_t n = 0;
    while (n < charts.size() && !charts[n].empty()) ++n;
    return n;
}

}  // namespace

std::string DigitsOf(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

std::string ChartHint(const std::string& command) {
    return "Wykres " + DigitsOf(command) + " godz.";
}

void BuildGauge(Gauge& g, QGroupBox* groupBox, const Data& e, const ChartClick& onChart) {
    g.groupBox = groupBox;
    g.title = e.title;
    g.subTitle = e.subTitle;
    g.kind = e.kind;
    g.unit = e.unit;
    // The texts above are refreshed on each call, but the widgets are built once; a second call
    // must not stack a new panel over the old one.
    if (g.panel) return;

    g.panel = new vcl::Panel(groupBox);
    g.panel->setObjectName(Q("PL_" + e.kind));
    g.panel->setColor(vcl::clBtnFace());
    // A 200 x 120 box gives a panel of 176 x 65 at left 12, top 22: the 55 spare pixels halve to
    // 27, less 5 to leave room for the buttons underneath.
    const int pw = groupBox->width() - 24;
    const int ph = groupBox->height() - 55;
    g.panel->setGeometry((groupBox->width() - pw) / 2, (groupBox->height() - ph) / 2 - 5, pw, ph);
    g.panel->setBevel(vcl::Panel::Bevel::None, vcl::Panel::Bevel::Lowered, 1);
    g.panel->setCaption(QString());

    if (!g.subTitleLabel)
        g.subTitleLabel =
            GaugeLabel(g.panel, "LBSUBNAME_" + e.kind, 4, 2, vcl::PointFont(kArial, 8));
    if (!g.valueLabel) {
        g.valueLabel = GaugeLabel(g.panel, "LBVAL_" + e.kind, 10, 2,
                                  vcl::PointFont(QStringLiteral("Courier New"), 30, true));
        g.valueLabel->resize(80, g.valueLabel->height());
    }
    if (!g.unitLabel)
        g.unitLabel = GaugeLabel(g.panel, "LBUNIT_" + e.kind, 10, 20, vcl::PointFont(kArial, 10));
    if (!g.trendImage) {
        // Every trend picture is 16 x 16; the label draws only its opaque part.
        g.trendImage = new QLabel(g.panel);
        g.trendImage->setTextFormat(Qt::PlainText);
        g.trendImage->setGeometry(10, 40, 16, 16);
        g.trendImage->hide();
    }

    const QRect panel = g.panel->geometry();
    // In that box the buttons start at 22 + 65 + 3 = 90 and, being 22 high, end at 112, still
    // inside the 120.
    const int buttonTop = panel.top() + panel.height() + 3;
    const std::size_t commands = LeadingCommands(e.charts);
    // The picture follows the command's digits: "log1h" selects CHART1H.
    if (!g.chartButton1 && commands >= 1) {
        const std::string& t1 = e.charts[0];
        g.chartButton1 =
            ChartButton(g, t1, Q("CHART" + DigitsOf(t1) + "H"), panel.left(), buttonTop, onChart);
    }
    if (!g.chartButton2 && commands == 2)
        g.chartButton2 = ChartButton(g, e.charts[1], QStringLiteral("CHART12H"),
                                     panel.left() + panel.width() - 26, buttonTop, onChart);
}

void BuildPage(const DataMap& entries, Monitors& monitors, unsigned pageIndex, QWidget* page,
               const std::string& path, const ChartClick& onChart) {
    // at() throws for a page number beyond the six monitors.
    Monitor& m = monitors.at(pageIndex);
    const int n = static_cast<int>(entries.size());
    if (n == 0) return;
    const int columns = n < 3 ? n : 3;
    // Three columns take 3 * 200 + 2 * 2 = 604 pixels; on a page 800 wide the first box then
    // starts at 98.
    const int rowWidth = columns * kBoxWidth + (columns - 1) * (kColumnStep - kBoxWidth);
    const int left0 = (page->width() - rowWidth) / 2;
    const int top0 = (page->height() - (n <= 3 ? kBoxHeight : 2 * kBoxHeight)) / 2;
    const std::string digest = Md5Hex(FileStem(path));

    for (int k = 0; k < n; ++k) {
        // A slot that already has its box is kept, so building the same page again adds no
        // duplicates. The slots are indexed unchecked: a page may hold at most six entries.
        if (m.groupBoxes[k]) continue;
        // Entries are looked up by position, so their keys must run from 0 without gaps.
        const Data& e = entries.at(static_cast<unsigned>(k));
        auto* box = new QGroupBox(page);
        SetBackground(box, vcl::clBtnFace());
        // Sized before BuildGauge runs, because the panel and buttons are measured from the box.
        box->resize(kBoxWidth, kBoxHeight);
        box->setTitle(Q(e.title));
        box->setFont(vcl::PointFont(kArial, 10));
        box->setObjectName(Q("GRBX_" + digest + "_" + e.kind));
        m.groupBoxes[k] = box;
        BuildGauge(m.gauges[k], box, e, onChart);
        // Entry 4 lands in column 1 of the second row, at left0 + 202 and top0 + 124.
        const int column = k < 3 ? k : k - 3;
        box->move(left0 + column * kColumnStep, k < 3 ? top0 : top0 + kRowStep);
    }
}
