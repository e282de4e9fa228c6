// A small catalogue for the chooser and editor tests, distributed as at start-up:
//   0 "General Video" (icon "video"): "MP4 H.264", "MP4 MPEG-4", "AVI Xvid"
//   1 "Nothing Here" (icon "none"): no formats
//   2 "Audio" (icon "AUDIO", which only a case-blind match finds): "MP3 Audio" (icon "Audio")
//   3 "All Profiles": all four
// with the icons "menuall", "video" and "audio" (in that order), and jobs of 10 s each.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "Catalogue.h"
#include "VideoFile.h"

namespace vidorra::test {

inline TFormat MakeFormat(const std::string& ACategory, const std::string& ATitle, const std::string& AIcon,
                          const std::string& AVideoBitRate, const std::string& AAudioBitRate) {
    TFormat f;
    f.Category = ACategory;
    f.Title = ATitle;
    f.Description = ATitle + ": a format of the test catalogue with a description long enough to wrap.";
    f.Icon = AIcon;
    f.FormatExt = ".mp4";
    f.IsAudioFormat = AVideoBitRate.empty() ? "1" : "0";
    f.VideoBitRate = AVideoBitRate;
    f.AudioBitRate = AAudioBitRate;
    return f;
}

// A video format with every choice list, as the shipped catalogue writes them.
inline TFormat EditableFormat() {
    TFormat f = MakeFormat("general", "MP4 H.264", "video", "2500000", "128000");
    f.VideoCodecName = "libx264";
    f.Width = "1280";
    f.Height = "720";
    f.FrameRate = "29970";
    f.AudioCodecName = "aac";
    f.SampleRate = "44100";
    f.Channel = "2";
    f.Resolutions = "640x360$640*360,1280x720$1280*720,720x576$720*576";
    f.VideoCodecs = "libx264$H.264,mpeg4$MPEG-4 Visual";
    f.FrameRates = "25000$25 fps,29970$29.97 fps";
    f.VideoBitRates = "800000$800 kbps,2500000$2500 kbps";
    f.AudioCodecs = "aac$AAC,libmp3lame$MP3";
    f.SampleRates = "44100$44100 Hz,48000$48000 Hz";
    f.Channels = "1$Mono,2$Stereo";
    f.AudioBitRates = "128000$128 kbps,192000$192 kbps";
    return f;
}

inline QImage SolidIcon(QRgb AColour) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(AColour);
    return image;
}

inline void FillTestCatalogue(TCatalogue& ACatalogue) {
    ACatalogue.ProfileIconList = {{"menuall", SolidIcon(qRgb(0, 0, 255))},
                                  {"video", SolidIcon(qRgb(0, 160, 0))},
                                  {"audio", SolidIcon(qRgb(200, 0, 0))}};
    ACatalogue.ProfileList = {{"General Video", "general", "video", {}},
                              {"Nothing Here", "nothing", "none", {}},
                              {"Audio", "audio", "AUDIO", {}},
                              {AllProfilesTitle, AllProfilesID, AllProfilesIcon, {}}};
    ACatalogue.FormatList = {MakeFormat("general", "MP4 H.264", "video", "2000000", "128000"),
                             MakeFormat("general", "MP4 MPEG-4", "video", "1000000", "128000"),
                             MakeFormat("audio", "MP3 Audio", "Audio", "", "192000"),
                             MakeFormat("general", "AVI Xvid", "video", "3000000", "192000")};
    ACatalogue.FormatAssigned.assign(ACatalogue.FormatList.size(), false);
    ACatalogue.ChooserHeight = 470;
    ACatalogue.DistributeFormats();
}

// AJobs jobs of 10 s on format 0 of profile 0, each with Status "done".
inline TJobList TenSecondJobs(int ACount) {
    TJobList jobs(static_cast<std::size_t>(ACount));
    for (int i = 0; i < ACount; ++i) {
        TVideoFile& job = jobs[static_cast<std::size_t>(i)];
        job.Source = "/videos/clip" + std::to_string(i) + ".mp4";
        job.TimeEnd = job.TrimmedLength = 10'000'000;
        job.Status = "done";
    }
    return jobs;
}

// EstimateSize's arithmetic for 10 s: (video + audio bit rate) / 8000 x 10 / 1024 megabytes.
inline double TenSecondEstimate(double AVideoBitRate, double AAudioBitRate) {
    return (AVideoBitRate + AAudioBitRate) / 8000.0 * 10.0 / 1024.0;
}

}  // namespace vidorra::test
