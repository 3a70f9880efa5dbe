/*
 * Gives Qt widgets a classic look: a button-face colour, fonts sized in whole pixels, and a label
 * with a coloured background, a bevelled frame and a click signal. Point sizes go through
 * PointsToPixels into PixelFont, which registers the font substitution before it builds its first
 * font.
 */
#include "VclWidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

namespace vcl {

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

// Adding 36, half of 72, before the integer division rounds to the nearest pixel: 8 points give
// 804 / 72 = 11.
int PointsToPixels(int points) {
    return (points * 96 + 36) / 72;
}

QFont PixelFont(const QString& family, int pixels, bool bold) {
    // The classic dialog font is not on Linux; the metric-compatible
    // Liberation Sans keeps the layouts as designed (Arial and Courier New
    // already resolve to Liberation fonts through fontconfig).
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                  QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substituted;
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont PointFont(const QString& family, int points, bool bold) {
    return PixelFont(family, PointsToPixels(points), bold);
}

void SetTextColor(QWidget* widget, const QColor& color) {
    // Starting from the widget's own palette leaves its other colours alone.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

Panel::Panel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setBevel(Bevel::Raised);
}

void Panel::setColor(const QColor& color) {
    color_ = color;
    if (!color.isValid()) {
        setAutoFillBackground(false);
        setPalette(QPalette());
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
    // A lone inner bevel is drawn as the outer one would be; with both set, the outer one decides
    // between sunken and raised.
    const Bevel shown = outer != Bevel::None ? outer : inner;
    setFrameStyle(QFrame::Panel | (shown == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised));
    setLineWidth(width);
    setMidLineWidth(inner != Bevel::None && outer != Bevel::None ? 1 : 0);
}

// The position is tested on release, so dragging off the panel before letting go cancels the
// click.
void Panel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        Q_EMIT clicked();
}

}  // namespace vcl
