// A temporary working directory for the display tests, with the files
// they write into it. Qt Core only.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <string>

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
