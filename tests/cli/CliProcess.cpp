/*
 * Starts the built vidorra-cli with an environment of its own and collects how it ended. StartCli
 * and FinishCli split RunCli in two, so a test can act on a running process before waiting for it.
 */
#include "CliProcess.h"

namespace vidorra::test {

QProcessEnvironment CliEnvironment(const TTempDir& AHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CONFIG_HOME both point into AHome, so the program's settings and default
    // folders are kept under it.
    environment.insert("HOME", Q(AHome.Path()));
    environment.insert("XDG_CONFIG_HOME", Q(AHome.File("config")));
    return environment;
}

void StartCli(QProcess& AProcess, const TTempDir& AHome, const QStringList& AArguments) {
    AProcess.setProcessEnvironment(CliEnvironment(AHome));
    AProcess.start(Q(BinDir() + "/vidorra-cli"), AArguments);
}

TCliRun FinishCli(QProcess& AProcess, std::chrono::milliseconds ATimeout) {
    TCliRun run;
    const bool finished = AProcess.waitForFinished(static_cast<int>(ATimeout.count()));
    // After a time-out the process is killed and waited for, so its output can still be read and
    // Exited comes out false.
    if (!finished) {
        AProcess.kill();
        AProcess.waitForFinished();
    }
    run.Exited = finished && AProcess.exitStatus() == QProcess::NormalExit;
    // The exit code only has a meaning when Exited is true.
    run.ExitStatus = AProcess.exitCode();
    run.Out = AProcess.readAllStandardOutput().toStdString();
    run.Err = AProcess.readAllStandardError().toStdString();
    return run;
}

TCliRun RunCli(const TTempDir& AHome, const QStringList& AArguments, std::chrono::milliseconds ATimeout) {
    QProcess process;
    StartCli(process, AHome, AArguments);
    return FinishCli(process, ATimeout);
}

std::vector<std::string> Lines(const std::string& AText) {
    // "a\nb" and "a\nb\n" both give {"a", "b"}, and empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = AText.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(AText.substr(from, at - from));
    if (from < AText.size()) lines.push_back(AText.substr(from));
    return lines;
}

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

}  // namespace vidorra::test
