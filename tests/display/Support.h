// Helpers of the display tests: files in a temporary working directory,
// and looking at gauges' widgets.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <string>

class QLabel;

// A temporary directory made the current one for the test's lifetime.
class TempCwd {
  public:
    TempCwd();
    ~TempCwd();
    std::string path() const { return dir_.path().toStdString(); }
    // Writes `bytes` to the file `name` (relative to the directory),
    // creating the folders on its way.
    void write(const std::string& name, const std::string& bytes) const;
    void mkdir(const std::string& name) const;

  private:
    QString previous_;
    QTemporaryDir dir_;
};

// True when two pictures have the same pixels (transparency included).
bool SamePicture(const QPixmap& a, const QPixmap& b);
// The picture a label shows; null when it shows none.
QPixmap PictureOf(const QLabel* label);
