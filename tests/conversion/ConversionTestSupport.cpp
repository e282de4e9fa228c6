/*
 * Turns the input and output option records into text, and builds a sample video format and a
 * catalogue for the conversion tests. TRecordText gathers one "Name=value" line for each field
 * that differs from the same field of a default-constructed record, in the order the fields are
 * passed. A record left at its defaults therefore describes as an empty string.
 */
#include "ConversionTestSupport.h"

#include <sstream>

namespace vidorra::test {

namespace {

class TRecordText {
public:
    template <typename T>
    void Field(const char* AName, const T& AValue, const T& ADefault) {
        // Skipping equal values keeps each description down to what a test actually set.
        if (AValue == ADefault) return;
        // Enums are written as their integer value and bools as true or false, since the stream
        // would otherwise print bools as 1 or 0; other types use their own stream output.
        if constexpr (std::is_enum_v<T>)
            FText << AName << "=" << static_cast<int>(AValue) << "\n";
        else if constexpr (std::is_same_v<T, bool>)
            FText << AName << "=" << (AValue ? "true" : "false") << "\n";
        else
            FText << AName << "=" << AValue << "\n";
    }
    std::string Text() const { return FText.str(); }

private:
    std::ostringstream FText;
};

}  // namespace

std::string DescribeInput(const TInputOptions& AOptions) {
    // A freshly built record is the baseline, so a field changed only by the record's own default
    // is never listed.
    const TInputOptions d;
    TRecordText t;
    t.Field("FileName", AOptions.FileName, d.FileName);
    t.Field("ForceFormat", AOptions.ForceFormat, d.ForceFormat);
    t.Field("TimeStart", AOptions.TimeStart, d.TimeStart);
    t.Field("ProgramID", AOptions.ProgramID, d.ProgramID);
    t.Field("ExtOptions", AOptions.ExtOptions, d.ExtOptions);
    t.Field("Tag", AOptions.Tag, d.Tag);
    t.Field("Data", AOptions.Data, d.Data);
    return t.Text();
}

std::string DescribeOutput(const TOutputOptions& o) {
    const TOutputOptions d;
    TRecordText t;
// The stringized name labels nested fields with their path, so a changed title is written as
// "Info.Title=...".
#define FIELD(name) t.Field(#name, o.name, d.name)
    FIELD(FileName); FIELD(FileExt); FIELD(ForceFormat); FIELD(PacketSize); FIELD(MuxRate);
    FIELD(MuxDelay); FIELD(MuxPreload); FIELD(AudioCodec); FIELD(AudioPreset); FIELD(DisableAudio);
    FIELD(AudioVolume); FIELD(AudioChannels); FIELD(AudioSampleRate); FIELD(AudioBitrate);
    FIELD(AudioBitRateTolerance); FIELD(AudioLanguage); FIELD(AudioSyncMethod); FIELD(AudioTag);
    FIELD(VideoCodec); FIELD(VideoPreset); FIELD(DisableVideo); FIELD(FrameRate); FIELD(FrameSize);
    FIELD(FrameAspectRatio); FIELD(GroupPictureSize); FIELD(VideoBitrate); FIELD(VideoMaxRate);
    FIELD(VideoMinRate); FIELD(VideoBitRateTolerance); FIELD(VideoBufSize); FIELD(VideoSyncMethod);
    FIELD(VideoTag); FIELD(VideoFilters); FIELD(VideoLanguage); FIELD(SubtitleCodec); FIELD(SubtitlePreset);
    FIELD(DisableSubtitle); FIELD(SubtitleLanguage); FIELD(InputSync); FIELD(CopyTimestamp);
    FIELD(TimeStart); FIELD(TimeLength);
    FIELD(Info.TimeStamp); FIELD(Info.Year); FIELD(Info.Track); FIELD(Info.Title); FIELD(Info.Author);
    FIELD(Info.Copyright); FIELD(Info.Comment); FIELD(Info.Album); FIELD(Info.Genre);
    FIELD(TargetType); FIELD(NormType); FIELD(NormDefault); FIELD(AudioHook); FIELD(VideoInputHook);
    FIELD(VideoOutputHook); FIELD(VideoHookBitsPixel); FIELD(Join); FIELD(ExtOptions); FIELD(Tag); FIELD(Data);
#undef FIELD
    return t.Text();
}

TFormat VideoFormat() {
    TFormat f;
    f.FormatExt = ".mp4";
    f.IsAudioFormat = "0";
    f.Category = "general";
    f.Title = "MP4 H.264 Video";
    f.VideoCodecName = "libx264";
    f.Width = "1280";
    f.Height = "720";
    f.FrameRate = "29970";
    f.VideoBitRate = "2500000";
    f.AudioCodecName = "aac";
    f.SampleRate = "44100";
    f.AudioBitRate = "128000";
    f.Channel = "2";
    f.ExtraParam = "pix_fmt=yuv420p";
    return f;
}

void FillCatalogue(TCatalogue& ACatalogue, const std::vector<TFormat>& AFormats) {
    // Clearing first means a second call replaces the profiles instead of adding to them.
    ACatalogue.ProfileList.clear();
    // Both profiles receive the same formats, and so does FormatList, so a format can be found
    // through either profile.
    ACatalogue.ProfileList.push_back({"General Video", "general", "video", AFormats});
    ACatalogue.ProfileList.push_back({AllProfilesTitle, AllProfilesID, AllProfilesIcon, AFormats});
    ACatalogue.FormatList = AFormats;
}

}  // namespace vidorra::test
