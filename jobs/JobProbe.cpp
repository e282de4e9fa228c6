/*
 * Turns a path into a job of the list. ProbeSourceJob opens the path with the caller's decoder,
 * copies names, length, trim range, picture size and sound into a TVideoFile, and closes the
 * decoder's file again. AddMediaFile then sets the catalogue's current profile and format,
 * estimates the size and, when asked, probes the subtitle files beside the source before it
 * appends the job. A source that fails to open is reported through ReportLoadFailure. A subtitle
 * file that cannot be read is reported on its own and skipped, and the job is still added.
 */
#include "JobProbe.h"

#include <algorithm>
#include <exception>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "FFDecode.h"
#include "SubtitleFiles.h"
#include "UserMessages.h"

namespace vidorra {

void ReportLoadFailure(const std::string& APath, const std::string& AErrorText, TActionHistory& AHistory,
                       TUserMessages& AMessages) {
    AHistory.AddEmptyLine();
    AHistory.AddHistoryLine("File load error: " + AErrorText);
    AHistory.AddEmptyLine();
    AMessages.ShowInformation("File " + FileNameOf(APath) +
                              " is not a valid media file or its format is not supported.");
}

std::string SubtitleFileProblem(const std::string& APath, const std::string& AReason) {
    return "Subtitle file \"" + FileNameOf(APath) + "\" cannot be read (" + AReason + "); the job converts without it.";
}

bool AddSubtitleFile(TVideoFile& AJob, const std::string& APath, const std::string& ALanguage, TCustomDecoder& ADecoder,
                     std::string& AError) {
    // A path equal, as a string, to one the job already holds is refused before any probing.
    for (const TSubtitleFile& file : AJob.SubtitleFiles)
        if (file.Path == APath) {
            AError = "the job has it already";
            return false;
        }
    TSubtitleFile file;
    // The language is set before probing because ProbeSubtitleFile passes it to the character-set
    // detection. A code in the name ("notes.de.srt" gives "ger") wins, and ALanguage is used only
    // when the name carries none.
    file.Language = LanguageOfFileName(APath);
    if (file.Language.empty()) file.Language = ALanguage;
    if (!ProbeSubtitleFile(APath, ADecoder, file, AError)) return false;
    // Only a file that probed well is appended, with Path, Codec and CharacterSet filled in by
    // ProbeSubtitleFile.
    AJob.SubtitleFiles.push_back(std::move(file));
    return true;
}

bool ProbeSourceJob(const std::string& APath, TCustomDecoder& ADecoder, TVideoFile& AJob, std::string& AError) {
    // loaded stays false when LoadFile throws, so both ways of failing reach the return below with
    // AError set.
    bool loaded = false;
    try {
        loaded = ADecoder.LoadFile(APath);
        if (!loaded) AError = ADecoder.LastErrMsg();
    } catch (const std::exception& e) {  // the decoder's libraries are missing
        AError = e.what();
    }
    if (!loaded) return false;

    AJob.Source = APath;
    AJob.SourceTitleExt = FileNameOf(APath);
    AJob.DestinationTitle = TitleWithoutExtension(AJob.SourceTitleExt);
    AJob.Status = "-";
    AJob.TrimmedLength = ADecoder.FileStreamInfo().Duration;
    // A negative time stamp is clamped to 0.
    AJob.SourceCreationTime = std::max<std::int64_t>(ADecoder.FileStreamInfo().TimeStamp, 0);
    // The picture is that of the video stream a conversion takes (the engine maps the same one),
    // at the size it is shown: a phone's portrait video stored sideways is sized upright, and a
    // cover picture beside sound is no picture. Without one the size keeps the stream
    // information's "unknown" values (-1).
    const int video = ADecoder.ConversionVideoStreamIndex();
    // True when stream 0 is not a video stream, or when ConversionVideoStreamIndex finds none (a
    // negative index).
    AJob.isSourceAudioFormat = !ADecoder.IsVideoStream(0) || video < 0;
    const TVideoStreamInfo picture = video < 0 ? TVideoStreamInfo{} : ADecoder.VideoStreamInfo(video);
    AJob.SourceHasAudio = ADecoder.AudioStreamCount() > 0;
    AJob.SourceWidth = picture.DisplayWidth;
    AJob.SourceHeight = picture.DisplayHeight;
    // The trim range starts as the whole file, from 0 to TrimmedLength.
    AJob.TimeStart = 0;
    AJob.TimeEnd = AJob.TrimmedLength;
    ADecoder.CloseFile();
    return true;
}

void PickUpSubtitleFiles(TVideoFile& AJob, TCustomDecoder& ADecoder, TActionHistory& AHistory, TUserMessages& AMessages) {
    // Each candidate is taken by value so that the probe can fill Codec and CharacterSet into the
    // copy. Its Language, taken from the name by FindSubtitleFiles, guides the character-set
    // detection.
    for (TSubtitleFile file : FindSubtitleFiles(AJob.Source)) {
        std::string error;
        if (!ProbeSubtitleFile(file.Path, ADecoder, file, error)) {
            const std::string problem = SubtitleFileProblem(file.Path, error);
            AHistory.AddHistoryLine(problem);
            AMessages.ShowInformation(problem);
            // An unreadable file is told both in the history and to the user, and the loop goes on
            // with the next one.
            continue;
        }
        // For example "Subtitle file added: /films/film.en.srt (eng), read as CP1252". The bracket
        // part and the part after the comma appear only when the language or the character set is
        // non-empty.
        AHistory.AddHistoryLine("Subtitle file added: " + file.Path +
                                (file.Language.empty() ? "" : " (" + file.Language + ")") +
                                (file.CharacterSet.empty() ? "" : ", read as " + file.CharacterSet));
        AJob.SubtitleFiles.push_back(std::move(file));
    }
}

bool AddMediaFile(const std::string& APath, TCustomDecoder& ADecoder, const TCatalogue& ACatalogue,
                  TJobList& AJobs, TActionHistory& AHistory, TUserMessages& AMessages, bool APickUpSubtitles) {
    TVideoFile job;
    std::string errorText;
    if (!ProbeSourceJob(APath, ADecoder, job, errorText)) {
        ReportLoadFailure(APath, errorText, AHistory, AMessages);
        return false;
    }
    AHistory.AddHistoryLine("File added: " + APath);
    // The indices are stored before EstimateSize, which then gets the job with them already set.
    job.ProfileInd = ACatalogue.CurrentProfileIndex;
    job.FormatInd = ACatalogue.CurrentFormatIndex;
    EstimateSize(job, ACatalogue);
    if (APickUpSubtitles) PickUpSubtitleFiles(job, ADecoder, AHistory, AMessages);
    // The job is appended even when some of its subtitle files failed. Only a source that does not
    // open leaves AJobs unchanged.
    AJobs.push_back(std::move(job));
    return true;
}

}  // namespace vidorra
