// The program's environment for the benchmark drivers: everything as the program has it, but the
// settings, the default folders and the saved job list in a temporary folder of the run.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "MainForm.h"

namespace vidorra::bench {

inline TMainFormEnvironment DriverEnvironment(const QTemporaryDir& AHome) {
    TMainFormEnvironment environment = TMainFormEnvironment::ForThisProgram(std::nullopt);
    environment.DocumentsFolder = AHome.filePath("Documents").toStdString();
    environment.JobListFile = AHome.filePath("data/joblist.json").toStdString();
    const QString settings = AHome.filePath("Vidorra.conf");
    environment.OpenSettingsStore = [settings] { return std::make_unique<QSettings>(settings, QSettings::IniFormat); };
    return environment;
}

}  // namespace vidorra::bench
