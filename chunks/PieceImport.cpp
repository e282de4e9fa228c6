/*
 * Reads the record in the folder brought back, then makes and locks this machine's work folder. It
 * uses that folder's own record, or builds one from the imported record with this machine's source
 * and no finished chunks. It refuses records that differ in settings or chunk count, moves each
 * recorded piece this folder lacks, and writes the merged record sorted by chunk index.
 */
#include "PieceImport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>

#include "WorkFolder.h"

namespace vidorra {

bool ImportPieces(const std::string& AFromFolder, const std::string& AToFolder, const TSourceIdentity& ASource,
                  std::string& AError) {
    std::string error;
    const std::optional<TResumeRecord> from = ReadRecord(AFromFolder, error);
    if (!from) {
        AError = "the pieces in " + AFromFolder + " have no record" + (error.empty() ? std::string() : ": " + error);
        return false;
    }
    if (!QDir().mkpath(QString::fromStdString(AToFolder))) {
        AError = "cannot make the folder " + AToFolder;
        return false;
    }
    TWorkFolderLock lock(AToFolder);
    if (!lock.Held()) {
        AError = AToFolder + " is in use by a conversion";
        return false;
    }
    std::optional<TResumeRecord> to = ReadRecord(AToFolder, error);
    // A missing record with no error is not a failure: the folder is new here.
    if (!to && !error.empty()) {
        AError = "the record in " + AToFolder + " cannot be read: " + error;
        return false;
    }
    if (!to) {
        // The fresh record copies the settings and chunk count of the imported one, so the
        // comparison below passes for it.
        to = *from;
        to->Source = ASource;
        to->Done.clear();
        to->FirstPassDone = false;
    }
    if (to->Settings != from->Settings || to->ChunkCount != from->ChunkCount) {
        AError = "the pieces in " + AFromFolder + " were made with other settings";
        return false;
    }
    for (const TFinishedChunk& chunk : from->Done) {
        // A chunk already recorded here keeps its own piece, and the imported one stays where it
        // is.
        if (to->Chunk(chunk.Index)) continue;
        const QString source = QString::fromStdString(AFromFolder + "/" + chunk.File);
        const QString target = QString::fromStdString(AToFolder + "/" + chunk.File);
        QFile::remove(target);  // a piece left unrecorded by a run that died
        // A copy is tried when the rename fails; the piece then stays in AFromFolder too.
        if (!QFile::rename(source, target) && !QFile::copy(source, target)) {
            AError = "cannot move " + source.toStdString() + " to " + target.toStdString();
            return false;
        }
        to->Done.push_back(chunk);
    }
    std::sort(to->Done.begin(), to->Done.end(),
              [](const TFinishedChunk& A, const TFinishedChunk& B) { return A.Index < B.Index; });
    if (!WriteRecord(AToFolder, *to, error)) {
        AError = "cannot write the record in " + AToFolder + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vidorra
