// Small widget helpers that give Qt widgets the look of the program's
// classic controls: panels with bevels and a caption, named colours, and
// fonts given in pixels or points (points at 96 dpi).
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <vector>

namespace vcl {

inline const QColor clLime{0x00, 0xFF, 0x00};
inline const QColor clYellow{0xFF, 0xFF, 0x00};
inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clNavy{0x00, 0x00, 0x80};
inline const QColor clBlue{0x00, 0x00, 0xFF};
inline const QColor clWhite{0xFF, 0xFF, 0xFF};
// The system's button-face colour.
QColor clBtnFace();

// Font of `family` with a height in pixels.
QFont PixelFont(const QString& family, int pixels, bool bold = false);
// Font of `family` with a size in points, converted at 96 dpi.
QFont PointFont(const QString& family, int points, bool bold = false);
// Pixels a point size takes at 96 dpi (rounded as the toolkit does).
int PointsToPixels(int points);

// A tooltip that shows `text` literally, whatever markup it holds.
QString PlainToolTip(const QString& text);
void SetPlainToolTip(QWidget* widget, const QString& text);

// Gives a widget's texts (labels, edit and button texts) one colour.
void SetTextColor(QWidget* widget, const QColor& color);

// Panel: a framed caption area that can be coloured and clicked.
class Panel : public QLabel {
    Q_OBJECT
  public:
    enum class Bevel { None, Lowered, Raised };

    explicit Panel(QWidget* parent = nullptr);

    void setCaption(const QString& text) { setText(text); }
    QString caption() const { return text(); }
    // Paints the background; an invalid colour takes the parent's again.
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setBevel(Bevel outer, Bevel inner = Bevel::None, int width = 1);
    Bevel outerBevel() const { return outer_; }
    Bevel innerBevel() const { return inner_; }

  Q_SIGNALS:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QColor color_;
    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
};

// Tab bar whose tabs wrap into as many rows as the width needs, so every
// page stays reachable however many pages and however long their names.
class RowTabBar : public QTabBar {
    Q_OBJECT
  public:
    explicit RowTabBar(QWidget* parent = nullptr);

    // Where tab `index` is drawn and clicked; empty for no such tab.
    QRect rowTabRect(int index) const;
    // The tab at `pos`, or -1.
    int rowTabAt(const QPoint& pos) const;
    int rowCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabLayoutChange() override;

  private:
    // The width the rows fill: the page control's, while the bar has none.
    int rowWidth() const;
    std::vector<QRect> layout() const;
    int rowHeight() const;
};

// Page control: a tab widget with a RowTabBar.
class PageControl : public QTabWidget {
    Q_OBJECT
  public:
    explicit PageControl(QWidget* parent = nullptr);
    RowTabBar* rowTabBar() const { return bar_; }

  private:
    RowTabBar* bar_;
};

}  // namespace vcl
