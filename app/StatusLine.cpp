/*
 * Keeps the whole message in message_ and gives the label only the part that fits, so a new text
 * or a resize cuts it afresh and a wider line regains its words.
 */
#include "StatusLine.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include "VclWidgets.h"

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void StatusLine::setMessage(const QString& text) {
    // A message of several lines is shown as one.
    message_ = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    vcl::SetPlainToolTip(this, message_);
    elide();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void StatusLine::elide() {
    const int room = contentsRect().width() - 2 * margin();
    // Margins wider than the label make room negative, which counts as zero.
    setText(fontMetrics().elidedText(message_, Qt::ElideRight, std::max(room, 0)));
}
