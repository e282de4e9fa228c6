/*
 * Keeps a record, per watched folder, of what the watcher did with each file. Each line holds an
 * outcome letter, the size, the modification time in nanoseconds and the escaped path, separated
 * by tabs. The constructor loads the file, with later lines overriding earlier ones, rewrites it
 * compacted through QSaveFile, and then keeps it open for appending. Note and Forget each update
 * the map and append one line. A file's outcome counts only while its size and time still match
 * the noted stamp.
 */
#include "WatchRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vidorra {

namespace {

// The letters on disk are T for taken, C for converted and F for failed; Forget writes '-'.
char OutcomeLetter(TWatchOutcome AOutcome) {
    switch (AOutcome) {
        case TWatchOutcome::woTaken: return 'T';
        case TWatchOutcome::woConverted: return 'C';
        case TWatchOutcome::woFailed: return 'F';
    }
    return 'T';
}

std::optional<TWatchOutcome> OutcomeOfLetter(const std::string& AText) {
    if (AText == "T") return TWatchOutcome::woTaken;
    if (AText == "C") return TWatchOutcome::woConverted;
    if (AText == "F") return TWatchOutcome::woFailed;
    // Both '-' and any unknown letter give no outcome, which makes Load drop the path.
    if (AText == "-") return std::nullopt;  // forgotten
    return std::nullopt;
}

// Tabs and newlines are escaped so that a path cannot split a field or a line. Backslashes are
// doubled so that Unescaped can tell an escape apart from a backslash that is part of the path.
std::string Escaped(const std::string& APath) {
    std::string text;
    for (char c : APath) {
        if (c == '\\') text += "\\\\";
        else if (c == '\t') text += "\\t";
        else if (c == '\n') text += "\\n";
        else text += c;
    }
    return text;
}

std::string Unescaped(const std::string& AText) {
    std::string path;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        // A backslash at the very end is kept as it is. A backslash before any letter other than t
        // or n gives that letter, so "\\\\" gives one backslash.
        if (AText[i] != '\\' || i + 1 == AText.size()) {
            path += AText[i];
            continue;
        }
        const char next = AText[++i];
        path += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return path;
}

std::string Line(char ALetter, const TFileStamp& AStamp, const std::string& APath) {
    return std::string(1, ALetter) + "\t" + std::to_string(AStamp.Size) + "\t" + std::to_string(AStamp.Modified) +
           "\t" + Escaped(APath) + "\n";
}

}  // namespace

std::optional<TFileStamp> StampOf(const std::string& APath) {
    struct stat info{};
    // Only regular files get a stamp; a directory or a missing path gives none.
    if (::stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // The time is in nanoseconds: seconds times 1000000000 plus the nanosecond part. For example,
    // 1 s and 500 ns give 1000000500.
    return TFileStamp{static_cast<std::int64_t>(info.st_size),
                      std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

TWatchRecord::TWatchRecord(std::string AFile) : FFile(std::move(AFile)) {
    Load();
    // Compacted: one line per path, written atomically before appending goes on.
    const QString name = QString::fromStdString(FFile);
    // The record's folder is created first, because it may not exist yet on first use.
    QDir().mkpath(QFileInfo(name).absolutePath());
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly)) {
        std::string text;
        for (const auto& [path, entry] : FEntries) text += Line(OutcomeLetter(entry.Outcome), entry.Stamp, path);
        file.write(text.data(), static_cast<qint64>(text.size()));
        if (!file.commit()) FError = "the record " + FFile + " cannot be written: " + file.errorString().toStdString();
    } else {
        FError = "the record " + FFile + " cannot be written: " + file.errorString().toStdString();
    }
    if (FError.empty()) {
        // The append descriptor is opened only after the compacted rewrite succeeded, so every
        // appended line goes after the rewritten ones.
        FFd = ::open(FFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (FFd < 0) FError = "the record " + FFile + " cannot be opened: " + std::strerror(errno);
    }
}

TWatchRecord::~TWatchRecord() {
    if (FFd >= 0) ::close(FFd);
}

void TWatchRecord::Load() {
    std::ifstream in(FFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string letter, size, modified, path;
        if (!std::getline(fields, letter, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, modified, '\t') || !std::getline(fields, path))
            continue;  // a line cut short by a kill: what it noted is not known
        const std::string name = Unescaped(path);
        const std::optional<TWatchOutcome> outcome = OutcomeOfLetter(letter);
        if (!outcome) {
            // A '-' line removes whatever an earlier line noted for the path.
            FEntries.erase(name);
            continue;
        }
        try {
            // A size or time that does not parse skips the line and leaves any earlier entry for
            // the path in place.
            FEntries[name] = {*outcome, {std::stoll(size), std::stoll(modified)}};
        } catch (const std::exception&) {
            continue;
        }
    }
}

void TWatchRecord::Append(const std::string& ALine) {
    if (FFd < 0) return;
    // One write per line: a kill leaves whole lines, or a last line cut short that Load passes over.
    if (::write(FFd, ALine.data(), ALine.size()) != static_cast<ssize_t>(ALine.size()) && FError.empty())
        FError = "the record " + FFile + " cannot be written: " + std::strerror(errno);
}

std::optional<TWatchOutcome> TWatchRecord::OutcomeOf(const std::string& APath, const TFileStamp& AStamp) const {
    const auto found = FEntries.find(APath);
    // A different size or time means a different file at the same path, so no outcome is returned.
    if (found == FEntries.end() || !(found->second.Stamp == AStamp)) return std::nullopt;
    return found->second.Outcome;
}

void TWatchRecord::Note(TWatchOutcome AOutcome, const std::string& APath, const TFileStamp& AStamp) {
    FEntries[APath] = {AOutcome, AStamp};
    Append(Line(OutcomeLetter(AOutcome), AStamp, APath));
}

void TWatchRecord::Forget(const std::string& APath) {
    // Only a path that is in the record gets a '-' line.
    if (FEntries.erase(APath)) Append(Line('-', {}, APath));
}

std::vector<std::string> TWatchRecord::Unfinished() const {
    std::vector<std::string> paths;
    // Paths marked taken have been started, but no conversion or failure has been noted for them.
    for (const auto& [path, entry] : FEntries)
        if (entry.Outcome == TWatchOutcome::woTaken) paths.push_back(path);
    return paths;
}

std::string DefaultWatchRecordFile(const std::string& AFolder) {
    const QString folder = QFileInfo(QString::fromStdString(AFolder)).absoluteFilePath();
    // The record's name is the first 16 hex digits of the SHA-1 of the folder's absolute path, so
    // each watched folder gets its own file under the user's data folder.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Vidorra/watch/" +
            QString::fromLatin1(hash) + ".record")
        .toStdString();
}

}  // namespace vidorra
