/*
 * Sorts the arguments into existing files, resolved against a working folder, and at most one
 * parameter: the first argument that names no file.
 */
#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vidorra {

namespace {

// The absolute path of the existing file AArgument names, or an empty text.
QString ExistingFile(const QString& AArgument, const QDir& AWorkingFolder) {
    if (AArgument.isEmpty()) return {};
    QString path = AArgument;
    // A "file:" address that is invalid or not local gives an empty text, so that argument can
    // become the parameter.
    if (AArgument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(AArgument);
        if (!url.isValid() || !url.isLocalFile()) return {};
        path = url.toLocalFile();
    }
    // A relative path is taken from AWorkingFolder, an absolute one as it is; isFile rejects
    // folders and missing paths.
    const QFileInfo file(AWorkingFolder, path);
    if (!file.isFile()) return {};
    return QDir::cleanPath(file.absoluteFilePath());
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments, const std::string& AWorkingFolder) {
    TCommandLine line;
    const QDir working(QString::fromStdString(AWorkingFolder));
    for (const std::string& argument : AArguments) {
        const QString file = ExistingFile(QString::fromStdString(argument), working);
        if (!file.isEmpty())
            line.Files.push_back(file.toStdString());
        else if (!line.Parameter)
            line.Parameter = argument;
    }
    return line;
}

}  // namespace vidorra
