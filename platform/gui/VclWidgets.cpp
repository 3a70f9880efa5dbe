/*
 * Supplies classic-looking colours, fonts and panels, and a tab bar that wraps into rows. The
 * bar's layout() computes the tab rectangles afresh on each call, and painting, hit testing and
 * the size hint all rely on it, so what is drawn and what is clicked agree. QTabBar still holds
 * the tabs and the current index, but its own one-row geometry is not used for these.
 */
#include "VclWidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTextDocument>
#include <algorithm>

#include "PolishUi.h"

namespace vcl {

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

// Adding half the divisor rounds to nearest for sizes from 0 up: 10 points give 996 / 72 = 13.
int PointsToPixels(int points) {
    return (points * 96 + 36) / 72;
}

QFont PixelFont(const QString& family, int pixels, bool bold) {
    // The classic fonts are not on Linux; their metric-compatible Liberation
    // fonts keep the layouts as designed.
    UseLiberationFonts();
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont PointFont(const QString& family, int points, bool bold) {
    return PixelFont(family, PointsToPixels(points), bold);
}

QString PlainToolTip(const QString& text) {
    // Tooltips guess rich text from their content: a text that would be
    // taken as markup becomes an escaped paragraph that shows it literally.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void SetPlainToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(PlainToolTip(text));
}

void SetTextColor(QWidget* widget, const QColor& color) {
    // Labels, edits and buttons take their text colour from different roles, so all three are set;
    // the rest of the palette is kept.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

Panel::Panel(QWidget* parent) : QLabel(parent) {
    // Captions come from the port, the network and files: never markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setBevel(Bevel::Raised);
}

void Panel::setColor(const QColor& color) {
    color_ = color;
    if (!color.isValid()) {
        // The parent's background again; the text keeps its own colour.
        QPalette p = palette();
        // Only the Window role is rewritten, since resetting the whole palette would lose a colour
        // set by SetTextColor. A panel without a parent takes the application's colour.
        p.setColor(QPalette::Window, parentWidget()
                                         ? parentWidget()->palette().color(QPalette::Window)
                                         : QApplication::palette().color(QPalette::Window));
        setPalette(p);
        setAutoFillBackground(false);
        return;
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

void Panel::setBevel(Bevel outer, Bevel inner, int width) {
    outer_ = outer;
    inner_ = inner;
    if (outer == Bevel::None && inner == Bevel::None) {
        setFrameStyle(QFrame::NoFrame);
        return;
    }
    // A lone inner bevel is drawn in place of the outer one; with both set, the outer one picks
    // the shadow.
    const Bevel shown = outer != Bevel::None ? outer : inner;
    setFrameStyle(QFrame::Panel | (shown == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised));
    setLineWidth(width);
    setMidLineWidth(inner != Bevel::None && outer != Bevel::None ? 1 : 0);
}

void Panel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Letting go outside the panel, or with another button, emits nothing.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        Q_EMIT clicked();
}

RowTabBar::RowTabBar(QWidget* parent) : QTabBar(parent) {
    // Wrapping replaces scrolling, and tabs keep their natural width instead of stretching to fill
    // a row.
    setUsesScrollButtons(false);
    setExpanding(false);
    setElideMode(Qt::ElideRight);  // only a name wider than a whole row
}

// Measured on the parent, because the bar's own width follows from its size hint, which is built
// from this value. At least 1, so the layout never works with a zero width.
int RowTabBar::rowWidth() const {
    const QWidget* pageControl = parentWidget();
    return std::max(1, pageControl ? pageControl->width() : width());
}

int RowTabBar::rowHeight() const {
    return fontMetrics().height() + 10;
}

// Places tabs left to right and starts a new row when the next one would not fit. At a width of
// 200, captions 60, 100 and 30 wide make tabs of 80, 120 and 50: the first two fill row 0 exactly,
// and the third goes to row 1.
std::vector<QRect> RowTabBar::layout() const {
    std::vector<QRect> rects;
    const int width = rowWidth();
    const int h = rowHeight();
    int x = 0;
    int y = 0;
    for (int i = 0; i < count(); ++i) {
        const int w =
            std::min(width, std::max(40, fontMetrics().horizontalAdvance(tabText(i)) + 20));
        // The x > 0 test keeps a tab as wide as the row from leaving an empty row before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h;
        }
        rects.emplace_back(x, y, w, h);
        x += w;
    }
    return rects;
}

int RowTabBar::rowCount() const {
    const std::vector<QRect> rects = layout();
    // bottom() is the last pixel inside the rectangle: with rows 26 high, the second ends at 51,
    // and 51 / 26 + 1 = 2.
    return rects.empty() ? 0 : rects.back().bottom() / rowHeight() + 1;
}

QRect RowTabBar::rowTabRect(int index) const {
    const std::vector<QRect> rects = layout();
    return index >= 0 && index < static_cast<int>(rects.size())
               ? rects[static_cast<std::size_t>(index)]
               : QRect();
}

int RowTabBar::rowTabAt(const QPoint& pos) const {
    const std::vector<QRect> rects = layout();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos)) return static_cast<int>(i);
    return -1;
}

QSize RowTabBar::sizeHint() const {
    // A bar without tabs still asks for the height of one row.
    return {rowWidth(), std::max(1, rowCount()) * rowHeight()};
}

// Equal to the hint, so a layout does not squeeze rows away.
QSize RowTabBar::minimumSizeHint() const {
    return sizeHint();
}

void RowTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::vector<QRect> rects = layout();
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        // initStyleOption() fills in the base class's one-row rectangle, so it must be replaced
        // after that call.
        opt.rect = rects[static_cast<std::size_t>(i)];
        // A tab at its natural width has 20 pixels beyond its caption, so taking off 12 shortens
        // only captions of tabs cut to the row width.
        opt.text = fontMetrics().elidedText(tabText(i), Qt::ElideRight, opt.rect.width() - 12);
        opt.shape = QTabBar::RoundedNorth;
        style()->drawControl(QStyle::CE_TabBarTab, &opt, &painter, this);
    }
}

void RowTabBar::mousePressEvent(QMouseEvent* event) {
    // The base class would pick from its one-row layout; ours decides.
    if (event->button() != Qt::LeftButton) return;
    const int index = rowTabAt(event->position().toPoint());
    if (index >= 0 && isTabEnabled(index)) setCurrentIndex(index);
}

// Moves and releases are swallowed, as the base class would handle them by its own tab positions.
void RowTabBar::mouseMoveEvent(QMouseEvent*) {}

void RowTabBar::mouseReleaseEvent(QMouseEvent*) {}

void RowTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    // Changed tabs may need another number of rows, so the parent's layout has to ask for the size
    // hint again.
    updateGeometry();
    update();
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), bar_(new RowTabBar) {
    // Must happen before any page is added, as QTabWidget requires. It also makes the page control
    // the bar's parent, which rowWidth() measures.
    setTabBar(bar_);
}

}  // namespace vcl
