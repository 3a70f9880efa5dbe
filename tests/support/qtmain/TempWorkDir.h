// Runs a test inside a fresh temporary working directory, since the
// program reads and writes its INI files in the current directory.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <string>

class TempWorkDir {
  public:
    TempWorkDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~TempWorkDir() { QDir::setCurrent(previous_); }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

  private:
    QString previous_;
    QTemporaryDir dir_;
};
