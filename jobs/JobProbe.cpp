#include "JobProbe.h"

#include <exception>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "FFDecode.h"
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

bool AddMediaFile(const std::string& APath, TCustomDecoder& ADecoder, const TCatalogue& ACatalogue,
                  TJobList& AJobs, TActionHistory& AHistory, TUserMessages& AMessages) {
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
    AJobs.push_back(std::move(job));
    ADecoder.CloseFile();
    return true;
}

}  // namespace vidorra
