// The program's environment for the benchmark drivers: everything as the program has it, but the
// settings and the default folders in a temporary folder of the run.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "MainForm.h"

namespace vidorra::bench {

inline TMainFormEnvironment DriverEnvironment(const QTemporaryDir& AHome) {
    TMainFormEnvironment environment = TMainFormEnvironment::ForThisProgram(std::nullopt);
    environment.DocumentsFolder = AHome.filePath("Documents").toStdString();
    const QString settings = AHome.filePath("Vidorra.conf");
    environment.OpenSettingsStore = [settings] { return std::make_unique<QSettings>(settings, QSettings::IniFormat); };
    return environment;
}

}  // namespace vidorra::bench
