/*
 * Names, reads, writes, measures, locks and removes the hidden work folders that sit beside
 * chunked jobs' outputs. Each run opens an exclusive, non-blocking flock on the folder's ".lock"
 * file. RemoveWorkFolder takes that same lock before deleting anything, and it deletes only names
 * that match the program's own patterns. The folder itself goes only when the lock file is its
 * last entry. RemoveStaleWorkFolders goes over the work folders of one output folder and skips
 * those of kept outputs and those whose record was written within the given age. It hands each
 * remaining folder to RemoveWorkFolder.
 */
#include "WorkFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace vidorra {

namespace {

constexpr const char* LockFileName = ".lock";

// What the program puts in a work folder: its record, its lock, pieces and the engine's
// temporary names of pieces being written (".chunk-0001.mp4.vidorra-PID-XXXXXX.part"), a sized
// job's statistics.
bool IsOwnFile(const QString& AName) {
    // Four or more digits because PieceFileName pads to four: index 0 gives "chunk-0001.mp4",
    // while index 12345 gives "chunk-12346.mp4", which still matches.
    static const QRegularExpression piece(QStringLiteral("^chunk-\\d{4,}\\.[a-z0-9]+$"));
    static const QRegularExpression partial(QStringLiteral("^\\.chunk-\\d{4,}\\.[a-z0-9]+\\.vidorra-.*\\.part$"));
    // Matches "pass-0.log", "pass-0.log.mbtree" and "pass-0.log.cutree.temp", the names under
    // SizedStatsName.
    static const QRegularExpression stats(QStringLiteral("^pass-\\d+\\.log(\\.mbtree|\\.cutree)?(\\.temp)?$"));
    return AName == RecordFileName || AName == LockFileName || piece.match(AName).hasMatch() ||
           partial.match(AName).hasMatch() || stats.match(AName).hasMatch();
}

bool IsWorkFolderName(const QString& AName) {
    // The length test requires at least one character between the dot and the suffix, so a folder
    // named exactly ".vidorra-work" is never taken for a job's folder.
    return AName.startsWith('.') && AName.endsWith(WorkFolderSuffix) && AName.size() > 1 + int(std::strlen(WorkFolderSuffix));
}

}  // namespace

std::string WorkFolderFor(const std::string& AOutputFile) {
    const QFileInfo info(QString::fromStdString(AOutputFile));
    // absolutePath resolves a relative output against the current directory: "out/film.mp4" gives
    // "<cwd>/out/.film.mp4.vidorra-work".
    return (info.absolutePath() + "/." + info.fileName() + WorkFolderSuffix).toStdString();
}

std::string PieceFileName(int AIndex, const std::string& AExtension) {
    char name[32];
    // Numbers are shown from 1 and padded to four digits; wider indexes simply grow, so 12345
    // becomes "chunk-12346".
    std::snprintf(name, sizeof name, "chunk-%04d", AIndex + 1);
    return name + AExtension;
}

std::optional<TResumeRecord> ReadRecord(const std::string& AFolder, std::string& AError) {
    AError.clear();
    QFile file(QString::fromStdString(AFolder + "/" + RecordFileName));
    // A missing record returns nothing with AError left empty, which tells the caller "no earlier
    // run" apart from a failure.
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        AError = "it cannot be read (" + file.errorString().toStdString() + ")";
        return std::nullopt;
    }
    // ParseRecord sets AError itself when the text is damaged or of another version.
    return ParseRecord(file.readAll().toStdString(), AError);
}

bool WriteRecord(const std::string& AFolder, const TResumeRecord& ARecord, std::string& AError) {
    if (!QDir().mkpath(QString::fromStdString(AFolder))) {
        AError = "cannot make the folder " + AFolder;
        return false;
    }
    // QSaveFile writes to a temporary file and renames it over the record only on commit, so a
    // crash mid-write leaves the previous record whole.
    QSaveFile file(QString::fromStdString(AFolder + "/" + RecordFileName));
    const QByteArray text = QByteArray::fromStdString(RecordText(ARecord));
    // A short write counts as a failure too, and then nothing is committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        AError = file.errorString().toStdString();
        return false;
    }
    return true;
}

std::int64_t FolderBytes(const std::string& AFolder) {
    std::int64_t bytes = 0;
    const QDir dir(QString::fromStdString(AFolder));
    // Hidden is included so the dot-named temporary pieces count; only files are summed, not
    // subfolders.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) bytes += info.size();
    return bytes;
}

TWorkFolderLock::TWorkFolderLock(const std::string& AFolder) {
    if (!QDir().mkpath(QString::fromStdString(AFolder))) return;
    // O_CLOEXEC keeps child processes from inheriting the descriptor; an inherited copy would keep
    // the flock alive after this process ended.
    FDescriptor = ::open((AFolder + "/" + LockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a held lock fail at once instead of waiting; on failure or a failed open,
    // FDescriptor stays -1 and Held() is false.
    if (FDescriptor >= 0 && ::flock(FDescriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(FDescriptor);
        FDescriptor = -1;
    }
}

TWorkFolderLock::~TWorkFolderLock() {
    if (FDescriptor >= 0) ::close(FDescriptor);  // closing ends the lock
}

bool RemoveWorkFolder(const std::string& AFolder) {
    QDir dir(QString::fromStdString(AFolder));
    if (!dir.exists()) return true;
    // Refuses any folder not named like a work folder, whatever path it is given.
    if (!IsWorkFolderName(dir.dirName())) return false;
    // The lock is taken before anything is deleted; a folder held by a running job yields false
    // and is left as it is.
    const TWorkFolderLock lock(AFolder);
    if (!lock.Held()) return false;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (IsOwnFile(name) && name != LockFileName) dir.remove(name);
    // Any remaining entry other than the lock, whether a foreign file or a subfolder, keeps the
    // folder.
    const bool onlyLock = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) == QStringList{LockFileName};
    if (!onlyLock) return false;
    dir.remove(LockFileName);  // the lock's file goes while it is held: no other run can take it meanwhile
    // rmdir fails if something appeared after the check, and the result then reports the folder as
    // not gone.
    return QDir().rmdir(dir.absolutePath());
}

std::vector<std::string> RemoveStaleWorkFolders(const std::string& AFolder, const std::vector<std::string>& AKeep,
                                                std::chrono::seconds AAge) {
    std::vector<std::string> removed;
    const QDir dir(QString::fromStdString(AFolder));
    // Folders whose record changed after this moment count as still in use.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-AAge.count());
    // The jobs' outputs lie in AFolder: their work folders are known by name.
    QStringList kept;
    // Kept names come from WorkFolderFor, so they compare equal to the entry names listed below.
    for (const std::string& output : AKeep) kept << QFileInfo(QString::fromStdString(WorkFolderFor(output))).fileName();
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Symbolic links are skipped, so removal never follows a link out of AFolder.
        if (!IsWorkFolderName(info.fileName()) || info.isSymLink()) continue;
        const std::string path = info.absoluteFilePath().toStdString();
        if (kept.contains(info.fileName())) continue;
        const QFileInfo record(info.absoluteFilePath() + "/" + RecordFileName);
        // The record is rewritten after each piece, so its time marks the job's last progress; a
        // folder without a record uses its own time.
        const QDateTime written = record.exists() ? record.lastModified() : info.lastModified();
        if (written.toUTC() > before) continue;
        // A folder that is held or holds foreign files stays and is not listed.
        if (RemoveWorkFolder(path)) removed.push_back(info.fileName().toStdString());
    }
    return removed;
}

}  // namespace vidorra
