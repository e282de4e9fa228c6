#include "JobProbe.h"

#include <exception>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "FFDecode.h"
#include "SubtitleFiles.h"
#include "UserMessages.h"

namespace vidorra {

namespace {

void ReportLoadFailure(const std::string& APath, const std::string& AErrorText, TActionHistory& AHistory,
                       TUserMessages& AMessages) {
    AHistory.AddEmptyLine();
    AHistory.AddHistoryLine("File load error: " + AErrorText);
    AHistory.AddEmptyLine();
    AMessages.ShowInformation("File " + FileNameOf(APath) +
                              " is not a valid media file or its format is not supported.");
}

}  // namespace

std::string SubtitleFileProblem(const std::string& APath, const std::string& AReason) {
    return "Subtitle file \"" + FileNameOf(APath) + "\" cannot be read (" + AReason + "); the job converts without it.";
}

bool AddSubtitleFile(TVideoFile& AJob, const std::string& APath, const std::string& ALanguage, TCustomDecoder& ADecoder,
                     std::string& AError) {
    for (const TSubtitleFile& file : AJob.SubtitleFiles)
        if (file.Path == APath) {
            AError = "the job has it already";
            return false;
        }
    TSubtitleFile file;
    file.Language = LanguageOfFileName(APath);
    if (file.Language.empty()) file.Language = ALanguage;
    if (!ProbeSubtitleFile(APath, ADecoder, file, AError)) return false;
    AJob.SubtitleFiles.push_back(std::move(file));
    return true;
}

bool AddMediaFile(const std::string& APath, TCustomDecoder& ADecoder, const TCatalogue& ACatalogue,
                  TJobList& AJobs, TActionHistory& AHistory, TUserMessages& AMessages, bool APickUpSubtitles) {
    bool loaded = false;
    std::string errorText;
    try {
        loaded = ADecoder.LoadFile(APath);
        if (!loaded) errorText = ADecoder.LastErrMsg();
    } catch (const std::exception& e) {  // the decoder's libraries are missing
        errorText = e.what();
    }
    if (!loaded) {
        ReportLoadFailure(APath, errorText, AHistory, AMessages);
        return false;
    }

    TVideoFile job;
    job.Source = APath;
    AHistory.AddHistoryLine("File added: " + APath);
    job.SourceTitleExt = FileNameOf(APath);
    job.DestinationTitle = TitleWithoutExtension(job.SourceTitleExt);
    job.Status = "-";
    job.TrimmedLength = ADecoder.FileStreamInfo().Duration;
    // The picture is that of the video stream a conversion takes (the engine maps the same one),
    // at the size it is shown: a phone's portrait video stored sideways is sized upright, and a
    // cover picture beside sound is no picture. Without one the size keeps the stream
    // information's "unknown" values (-1).
    const int video = ADecoder.ConversionVideoStreamIndex();
    job.isSourceAudioFormat = !ADecoder.IsVideoStream(0) || video < 0;
    const TVideoStreamInfo picture = video < 0 ? TVideoStreamInfo{} : ADecoder.VideoStreamInfo(video);
    job.SourceHasAudio = ADecoder.AudioStreamCount() > 0;
    job.SourceWidth = picture.DisplayWidth;
    job.SourceHeight = picture.DisplayHeight;
    job.TimeStart = 0;
    job.TimeEnd = job.TrimmedLength;
    job.ProfileInd = ACatalogue.CurrentProfileIndex;
    job.FormatInd = ACatalogue.CurrentFormatIndex;
    EstimateSize(job, ACatalogue);
    ADecoder.CloseFile();
    if (APickUpSubtitles) {
        for (TSubtitleFile file : FindSubtitleFiles(APath)) {
            std::string error;
            if (!ProbeSubtitleFile(file.Path, ADecoder, file, error)) {
                const std::string problem = SubtitleFileProblem(file.Path, error);
                AHistory.AddHistoryLine(problem);
                AMessages.ShowInformation(problem);
                continue;
            }
            AHistory.AddHistoryLine("Subtitle file added: " + file.Path +
                                    (file.Language.empty() ? "" : " (" + file.Language + ")") +
                                    (file.CharacterSet.empty() ? "" : ", read as " + file.CharacterSet));
            job.SubtitleFiles.push_back(std::move(file));
        }
    }
    AJobs.push_back(std::move(job));
    return true;
}

}  // namespace vidorra
