/*
 * Turns parsed samples into a picture and then into JPEG bytes held in memory. The value range is
 * first widened to whole grid steps; two small functions then map minutes and values to pixels,
 * and the grid, ticks and curve share them so that they line up. Painting runs from back to front,
 * which leaves the curve on top. Samples have to come in ascending minute order, because the first
 * and last set the time range.
 */
#include "ChartDrawing.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace chartservice {

namespace {

constexpr int kLeft = 70;
constexpr int kRight = 24;
constexpr int kTop = 36;
constexpr int kBottom = 36;

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most
// `count` parts.
double RoundStep(double span, int count) {
    // Keeps zero and negative spans away from the logarithm below.
    if (span <= 0) return 1;
    // A span of 7 in 5 parts gives raw 1.4 and power 1, so the step becomes 2.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

QString ValueLabel(double value, double step) {
    // Enough decimals to tell neighbouring lines apart: a step of 0.5 gives 1, a step of 0.01
    // gives 2. The small subtraction stops a rounding error in the logarithm from adding a digit.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(value, 'f', std::min(decimals, 6));
}

QString TimeLabel(int minute) {
    // Minutes run past midnight on later days, so 1500 becomes 01:00. Adding 1440 before the
    // second remainder brings negative input into range as well.
    const int m = ((minute % 1440) + 1440) % 1440;
    return QStringLiteral("%1:%2")
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

// The box of a time label centred under `x`, moved inside the image where
// the first or last tick sits near an edge.
QRectF TimeLabelBox(double x, double top) {
    constexpr double kWidth = 60;
    // A tick at the right edge of the plot, x = 888, would start its box at 858; the limit of 852
    // keeps the label whole.
    const double left = std::clamp(x - kWidth / 2, 0.0, kChartWidth - kWidth);
    return {left, top, kWidth, 16};
}

}  // namespace

QImage DrawChart(const ChartSpec& chart) {
    QImage image(kChartWidth, kChartHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot(kLeft, kTop, kChartWidth - kLeft - kRight, kChartHeight - kTop - kBottom);

    QFont titleFont(QStringLiteral("Liberation Sans"));
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(QColor(0x20, 0x20, 0x60));
    p.drawText(QRectF(0, 4, kChartWidth, kTop - 6), Qt::AlignCenter,
               QString::fromStdString(KindTitle(chart.kind)));

    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    p.setFont(font);

    // Without samples only the title is drawn. The code below reads the first, last, lowest and
    // highest sample, so it needs at least one.
    if (chart.samples.empty()) return image;
    const auto [low, high] =
        std::minmax_element(chart.samples.begin(), chart.samples.end(),
                            [](const Sample& a, const Sample& b) { return a.value < b.value; });
    double vmin = low->value, vmax = high->value;
    // A flat line sits in the middle; "flat" is relative to the values, so
    // a span below their precision still gets a grid that can be drawn.
    if (vmax - vmin < 1e-9 * std::max(1.0, std::max(std::abs(vmin), std::abs(vmax)))) {
        // A flat 20 is drawn on a range of 19 to 21. For large values the pad grows with them, so
        // that it is not lost in rounding.
        const double pad = std::max(1.0, std::abs(vmax) * 1e-6);
        vmin -= pad;
        vmax += pad;
    }
    const double vstep = RoundStep(vmax - vmin, 5);
    // Moves both ends outwards to multiples of the step: 3.2 to 10.2 with step 2 becomes 2 to 12.
    vmin = std::floor(vmin / vstep) * vstep;
    vmax = std::ceil(vmax / vstep) * vstep;
    const int tmin = chart.samples.front().minute;
    const int tmax = chart.samples.back().minute;
    const auto xOf = [&](double minute) {
        // With a single minute there is no width to divide by, so the point goes to the middle.
        return tmax == tmin ? plot.center().x()
                            : plot.left() + (minute - tmin) * plot.width() / (tmax - tmin);
    };
    const auto yOf = [&](double value) {
        // Pixel rows count downwards, hence the subtraction from the bottom. The padding above
        // keeps the divisor from being zero.
        return plot.bottom() - (value - vmin) * plot.height() / (vmax - vmin);
    };

    // Value grid and labels.
    const QPen grid(QColor(0xdd, 0xdd, 0xdd), 1);
    const QPen text(QColor(0x30, 0x30, 0x30));
    // Rounded, not cut off, because the quotient may fall just short of a whole number and lose
    // the top line.
    const int lines = static_cast<int>(std::lround((vmax - vmin) / vstep));
    for (int i = 0; i <= lines; ++i) {
        const double v = vmin + i * vstep;
        const double y = yOf(v);
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(text);
        // A value that is only rounding error away from zero is labelled as plain 0, without a
        // minus sign.
        p.drawText(QRectF(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   ValueLabel(std::abs(v) < vstep / 1e6 ? 0.0 : v, vstep));
    }

    // Time ticks on round minutes.
    static const int kMinuteSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    int tstep = kMinuteSteps[0];
    for (const int s : kMinuteSteps) {
        tstep = s;
        // Takes the first step that fits: 600 minutes give 10 at a step of 60 and 5 at 120, so
        // ticks come every two hours. If none fits, the one-day step stays.
        if ((tmax - tmin) / s <= 8) break;
    }
    // Rounds up to a multiple of the step: a start at 605 with step 60 puts the first tick at 660,
    // labelled 11:00.
    const int firstTick = (tmin + tstep - 1) / tstep * tstep;
    for (int t = firstTick; t <= tmax; t += tstep) {
        const double x = xOf(t);
        p.setPen(grid);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(text);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        p.drawText(TimeLabelBox(x, plot.bottom() + 6), Qt::AlignCenter, TimeLabel(t));
    }
    if (tmax == tmin)
        p.drawText(TimeLabelBox(plot.center().x(), plot.bottom() + 6), Qt::AlignCenter,
                   TimeLabel(tmin));

    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.drawRect(plot);

    QPainterPath line;
    line.moveTo(xOf(chart.samples.front().minute), yOf(chart.samples.front().value));
    for (const Sample& s : chart.samples) line.lineTo(xOf(s.minute), yOf(s.value));
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
    p.drawPath(line);
    // A line through one point has no length, so a dot marks the sample.
    if (chart.samples.size() == 1) {
        p.setBrush(QColor(0xc0, 0x20, 0x20));
        p.drawEllipse(QPointF(xOf(tmin), yOf(chart.samples.front().value)), 3, 3);
    }
    return image;
}

QByteArray ChartJpeg(const ChartSpec& chart) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    DrawChart(chart).save(&buffer, "JPEG", 90);
    return bytes;
}

}  // namespace chartservice
