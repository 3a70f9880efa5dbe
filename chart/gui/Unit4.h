// The chart window: a view of a chart job. Shown, it starts the job for its
// two properties; it shows the job's message, or decodes and shows the
// image once the job has it; closed, it stops the job, which lets polling
// run again. The window can be closed at any time.
#pragma once

#include <QDialog>
#include <string>

#include "ChartJob.h"

class QLabel;

class TFmChart : public QDialog {
    Q_OBJECT
  public:
    // `job` outlives the window.
    explicit TFmChart(chart::ChartJob& job, QWidget* parent = nullptr);
    ~TFmChart() override;

    QLabel* ImgChart;
    QLabel* LbInfo;

    // Which log to ask for ("log1h", "log12h") and which value ("temp"...).
    std::string LogName;
    std::string ValueKind;

    // Starts the job for the two properties. Called each time the window
    // is shown.
    void FormActivate();
    // Stops the job (polling runs again).
    void FormClose();

  public Q_SLOTS:
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void ShowJob();
    void ShowMessage(const std::string& text);

    chart::ChartJob& job_;
};
