// The chart window: shows a downloaded chart image of one value.
#pragma once

#include <QDialog>
#include <string>

class QLabel;

class TFmChart : public QDialog {
    Q_OBJECT
  public:
    explicit TFmChart(QWidget* parent = nullptr);

    QLabel* ImgChart;
    QLabel* LbInfo;

    // Which log to ask for ("log1h", "log12h") and which value ("temp"...).
    std::string LogName;
    std::string ValueKind;
};
