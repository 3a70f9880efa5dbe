// The status strip's message: one line of its own, elided at the right end
// when it is wider than the line, the whole text as its tooltip.
#pragma once

#include <QLabel>
#include <QString>

class StatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text` (plain, one line); an empty text clears the line.
    void setMessage(const QString& text);
    const QString& message() const { return message_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString message_;
};
