// The job list's commands as the main window runs them: adding files (the Add command with its
// open dialog, dropping, and folders: "Add Folder..." and folders dropped), Remove, Clear All, Move Up, Move Down, Rename, a row click, "Apply to
// all", the file information and the job's tracks. The list logic itself is toolkit-free (JobListCommands.h); this
// class keeps the grid, its model and the window's state in step with it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FFUtilsTracks.h"
#include "VideoFile.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TCustomDecoder;
class TErrorReporter;
class TFileDialogs;
class TFileInfoForm;
class TFitSizeForm;
class TFolderAdding;
class TJobGrid;
class TJobListModel;
class TUserMessages;
struct TFormat;
struct TUserFolders;

class TJobCommands {
public:
    struct TLinks {
        TJobList& Jobs;
        TJobListModel& Model;
        TJobGrid& Grid;
        TCatalogue& Catalogue;
        TCustomDecoder& Decoder;  // the encoder's own decoder, the probe of added files
        TActionHistory& History;
        TUserMessages& Messages;
        TErrorReporter& Reporter;
        TFileDialogs& Dialogs;
        TUserFolders& Folders;
        TFileInfoForm& FileInfoForm;
        const std::string& OpenDialogFilter;
        TFitSizeForm* FitSizeForm = nullptr;  // the "Fit into size" window
    };
    explicit TJobCommands(const TLinks& ALinks);
    ~TJobCommands();

    // The window's side effects.
    std::function<void()> OnPrepareAfterAdd;
    std::function<void()> OnShowCurrentFormat;
    std::function<void()> OnListCleared;  // the window disables the job buttons and the grid's menu
    std::function<bool()> ApplyToAllChecked;
    // Folders being added: files probed of files found; (-1, -1) once done.
    std::function<void(int ADone, int ATotal)> OnAddingProgress;
    // Shows the Tracks window for a job with its source's tracks and its format; true when "OK"
    // changed the job's choice.
    std::function<bool(TVideoFile& AJob, const std::vector<TSourceTrack>& ATracks, const TFormat& AFormat)> ShowTracks;

    bool AddMediaFile(const std::string& APath);
    // Adds the files in their order; the number added.
    int AddMediaFiles(const std::vector<std::string>& APaths);
    void AddButtonClick();
    // Adds the dropped files in drop order; the current row stays (the first job becomes current
    // when there was none).
    // Dropped folders are added as "Add Folder..." adds them, after the dropped files.
    void DropFiles(const std::vector<std::string>& APaths);
    // "Add Folder...": the folder chosen is added with every media file below it.
    void AddFolderClick();
    // Adds every media file below AFolders (FolderAdding.h) on a thread of its own: the jobs join
    // the list as they are probed, in order, and each folder gets one events-log line on what it
    // gave and left out. Folders given while others are being added follow them.
    void AddFolders(const std::vector<std::string>& AFolders);
    bool AddingFolders() const { return FAdding != nullptr; }
    // Ends the adding of folders (the program closes).
    void StopAddingFolders();
    void Remove1Click();
    void ClearAll1Click();
    void MoveUp1Click();
    void MoveDown1Click();
    void Rename1Click();
    void sgListClick(int ARow);
    void ApplyToAllClick(bool AChecked);
    void FileInformation1Click();
    // "Tracks...": the current job's source is probed for its tracks and the Tracks window shown;
    // a source that does not open is reported as the file information reports it.
    void Tracks1Click();
    // "Fit into size...": the window for the current job; a size stored shows in its Size cell.
    void FitIntoSize1Click();
    // "Convert from the start": the current job's kept pieces are thrown away and the list
    // converts (OnConvert), that job from its first picture.
    void ConvertFromStartClick();
    std::function<void()> OnConvert;
    // The output folder box's folder, where a job's kept pieces lie beside its output.
    std::function<std::string()> OutputFolder;

private:
    void StartNextFolders();
    // A job leaving the list takes its kept pieces with it (ChunkedJobs.h).
    void DiscardPieces(const TVideoFile& AJob);

    TLinks F;
    std::unique_ptr<TFolderAdding> FAdding;
    std::vector<std::string> FWaitingFolders;
};

}  // namespace vidorra
