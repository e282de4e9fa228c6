// The catalogue the build writes beside the executable: it loads without a report, its values
// are well formed, and its settings work with the installed libraries (every encoder it names
// opens with the format's settings and every choice it offers, and the container takes them).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "FFPtr.h"
#include "KeepAsIs.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::TRecordingReporter;

class ShippedCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same reporter object gets every report raised while these four steps run in this
        // order, so the first test can check that it stayed empty after the whole load.
        catalogue = std::make_unique<TCatalogue>(CatalogueFolder(test::BinDir()), reporter);
        catalogue->LoadProfileIcons();
        catalogue->ReadProfiles();
        catalogue->ReadFormats();
        catalogue->DistributeFormats();
    }
    // Gives the whole format list in catalogue order, not grouped by profile.
    const std::vector<TFormat>& Formats() const { return catalogue->FormatList; }

    TRecordingReporter reporter;
    std::unique_ptr<TCatalogue> catalogue;
};

// Splits option text on the literal marker "<CRLF>", which is six characters long, hence the +6:
// "a=1<CRLF>b=2" gives "a=1" and "b=2".
std::vector<std::string> SplitOptions(const std::string& AText) {
    std::vector<std::string> lines;
    std::string rest = AText;
    for (std::size_t at; (at = rest.find("<CRLF>")) != std::string::npos; rest = rest.substr(at + 6))
        lines.push_back(rest.substr(0, at));
    // A trailing marker leaves no empty last line, so "a=1<CRLF>" gives only "a=1"; an empty line
    // between two markers is still kept.
    if (!rest.empty()) lines.push_back(rest);
    return lines;
}

// Returns the value of the first line that starts with "name="; rfind from position 0 is a prefix
// test, so "f" does not match "fps=25". An absent option and an empty value both give "".
std::string OptionValue(const TFormat& AFormat, const std::string& AName) {
    for (const std::string& line : SplitOptions(AFormat.ExtraParam))
        if (line.rfind(AName + "=", 0) == 0) return line.substr(AName.size() + 1);
    return std::string();
}

int NearestFrameRate(const std::string& AThousandths) {
    // Frame rates are kept in thousandths and rounded to whole pictures per second: "29970" gives
    // 30 and "23976" gives 24.
    return static_cast<int>(std::nearbyint(TextToInt(AThousandths) / 1000.0));
}

std::string ErrorString(int AError) {
    // The zeroed buffer keeps the text terminated at the size the library allows.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av::av_strerror(AError, text, sizeof(text));
    return text;
}

TEST_F(ShippedCatalogueTest, LoadsWithoutAReportIntoTheProfiles) {
    EXPECT_TRUE(reporter.Reports.empty());
    EXPECT_GT(catalogue->ChooserHeight, 0);
    // The last profile is the collected "All Profiles" one, so the loop below stops one short of
    // it.
    ASSERT_GE(catalogue->ProfileList.size(), 11u);  // ten profiles and "All Profiles"
    EXPECT_GE(Formats().size(), 50u);
    // The collected profile must hold every format, so a format placed in no real profile would
    // still be counted here.
    EXPECT_EQ(catalogue->ProfileList.back().Formats.size(), Formats().size());
    std::set<std::string> ids;
    for (std::size_t p = 0; p + 1 < catalogue->ProfileList.size(); ++p) {
        const TProfile& profile = catalogue->ProfileList[p];
        // set::insert reports false in .second when the id is already present, which flags a
        // duplicate.
        EXPECT_TRUE(ids.insert(profile.ID).second) << "profile id used twice: " << profile.ID;
        EXPECT_FALSE(profile.Title.empty());
        EXPECT_FALSE(profile.Formats.empty()) << profile.Title;
    }
    // Every format belongs to a real profile, not only to "All Profiles".
    for (std::size_t i = 0; i < Formats().size(); ++i)
        EXPECT_TRUE(ids.count(Formats()[i].Category)) << Formats()[i].Title;
}

// "Keep as is" offers a copy into each of the four containers, in its own profile.
TEST_F(ShippedCatalogueTest, KeepAsIsOffersACopyIntoEachContainer) {
    // Finds the profile by its shown title rather than its id.
    const auto profile = std::find_if(catalogue->ProfileList.begin(), catalogue->ProfileList.end(),
                                      [](const TProfile& AProfile) { return AProfile.Title == "Keep as is"; });
    ASSERT_NE(profile, catalogue->ProfileList.end());
    std::vector<std::pair<std::string, std::string>> formats;
    for (const TFormat& f : profile->Formats) {
        EXPECT_TRUE(KeepsAsIs(f)) << f.Title;
        formats.emplace_back(f.Title, f.FormatExt);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {{"Same as source (MKV)", ".mkv"},
                                                                       {"Same as source (MP4)", ".mp4"},
                                                                       {"Same as source (MOV)", ".mov"},
                                                                       {"Same as source (MPEG-TS)", ".ts"}};
    // Comparing whole vectors checks the count, the titles, the extensions and their order all at
    // once.
    EXPECT_EQ(formats, expected);
    // No other profile keeps the streams.
    for (const TFormat& f : Formats())
        if (f.Category != profile->ID) {
            EXPECT_FALSE(KeepsAsIs(f)) << f.Title;
        }
}

TEST_F(ShippedCatalogueTest, EveryIconIdHasItsPicture) {
    std::set<std::string> icons;
    for (const TProfileIcon& icon : catalogue->ProfileIconList) {
        EXPECT_FALSE(icon.Picture.isNull()) << icon.ID;
        // Pictures wider than 64 pixels fail the check.
        EXPECT_LE(icon.Picture.width(), 64);
        icons.insert(icon.ID);
    }
    std::set<std::string> used;
    for (const TProfile& p : catalogue->ProfileList) used.insert(p.Icon);
    for (const TFormat& f : Formats()) used.insert(f.Icon);
    // The id "menuall" must be used by at least one profile or format.
    EXPECT_TRUE(used.count("menuall"));
    // Collects icon ids from profiles and formats alike, so an id missing from the icon list fails
    // even if only one format uses it.
    for (const std::string& id : used) EXPECT_TRUE(icons.count(id)) << "no picture for icon id " << id;
}

TEST_F(ShippedCatalogueTest, ValuesAreWellFormed) {
    std::set<std::string> titles;
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.Title);
        EXPECT_TRUE(titles.insert(f.Title).second) << "title used twice";
        EXPECT_GE(f.Description.size(), 20u);
        EXPECT_EQ(f.FormatExt.front(), '.');
        // IsAudioFormat must be exactly "0" or "1"; any other text fails the next check.
        const bool audioOnly = f.IsAudioFormat == "1";
        EXPECT_TRUE(f.IsAudioFormat == "0" || audioOnly);
        // Copy formats have fixed codec texts and empty choice lists, so the numeric and choice
        // checks below are skipped for them.
        if (KeepsAsIs(f)) {
            // Nothing to choose: the streams are copied.
            EXPECT_EQ(f.AudioCodecName, CopyCodecName);
            EXPECT_EQ(f.VideoCodecs, "copy$Same as source");
            EXPECT_EQ(f.AudioCodecs, "copy$Same as source");
            for (const std::string& list : {f.Resolutions, f.FrameRates, f.VideoBitRates, f.AudioBitRates, f.SampleRates,
                                            f.Channels})
                EXPECT_EQ(list, "");
            continue;
        }
        std::vector<std::string> numeric = {f.VideoBitRate, f.SampleRate, f.AudioBitRate, f.Channel};
        // Audio-only formats store no picture size or frame rate, so those three are checked only
        // for video formats.
        if (!audioOnly) numeric.insert(numeric.end(), {f.Width, f.Height, f.FrameRate});
        for (const std::string& value : numeric) EXPECT_TRUE(IsIntegerText(value)) << "'" << value << "'";
        // Each option line must hold an "=" that splits its name from its value.
        for (const std::string& value : SplitOptions(f.ExtraParam))
            EXPECT_NE(value.find('='), std::string::npos) << value;

        // Every item has one "$"; the stored value is among the offered ones (else the editor
        // disables that box).
        const std::vector<std::pair<std::string, std::string>> lists = {
            {f.VideoCodecs, f.VideoCodecName}, {f.FrameRates, f.FrameRate}, {f.VideoBitRates, f.VideoBitRate},
            {f.AudioCodecs, f.AudioCodecName}, {f.SampleRates, f.SampleRate}, {f.Channels, f.Channel},
            {f.AudioBitRates, f.AudioBitRate}, {f.Resolutions, ""}};
        // The Resolutions entry is paired with an empty stored value, so only its item syntax is
        // checked here; its stored size is checked against the labels further down.
        for (const auto& [text, stored] : lists) {
            std::size_t items = 0, dollars = 0;
            // Items are split on commas; at <= size lets a trailing comma yield one last empty
            // item, which then fails the one-"$" check. "a$A,b$B" counts 2 items and 2 dollars,
            // and an empty list counts none.
            for (std::size_t at = 0; at <= text.size() && !text.empty(); ++items) {
                std::size_t end = text.find(',', at);
                if (end == std::string::npos) end = text.size();
                const std::string item = text.substr(at, end - at);
                dollars += std::count(item.begin(), item.end(), '$');
                EXPECT_EQ(std::count(item.begin(), item.end(), '$'), 1) << "item '" << item << "'";
                at = end + 1;
            }
            EXPECT_EQ(items, dollars);
            const TChoiceList list = ParseChoiceList(text);
            EXPECT_EQ(list.Values.size(), list.Labels.size());
            // Audio-only formats may keep a video bit rate that is not offered, so only that
            // stored value is exempt there.
            if (!stored.empty() && !(audioOnly && stored == f.VideoBitRate)) {
                EXPECT_NE(std::find(list.Values.begin(), list.Values.end(), stored), list.Values.end())
                    << "'" << stored << "' not offered in " << text;
            }
        }
        // Resolution labels read width*height within what the editor accepts.
        const TChoiceList resolutions = ParseChoiceList(f.Resolutions);
        // A format offers resolutions exactly when it is not audio-only.
        EXPECT_EQ(resolutions.Labels.empty(), audioOnly);
        for (const std::string& label : resolutions.Labels) {
            const std::size_t star = label.find('*');
            ASSERT_NE(star, std::string::npos) << label;
            const int w = TextToInt(label.substr(0, star)), h = TextToInt(label.substr(star + 1));
            // Each size must be even and lie within 64..1920 wide and 64..1280 high: "1280*720"
            // passes, while "1281*720" and "2560*1440" fail.
            EXPECT_TRUE(w >= 64 && w <= 1920 && h >= 64 && h <= 1280 && w % 2 == 0 && h % 2 == 0) << label;
        }
        if (!audioOnly) {
            // The stored default size, joined as "width*height", must be one of the offered
            // labels.
            EXPECT_NE(std::find(resolutions.Labels.begin(), resolutions.Labels.end(), f.Width + "*" + f.Height),
                      resolutions.Labels.end());
        }
    }
}

// Opens encoders the way a conversion sets them up and caches the answers (formats share them).
class TEncoderProbe {
public:
    // Holds the settings one video probe needs; the fields also form its cache key.
    struct TVideo {
        std::string Codec;
        int Width = 0, Height = 0, FrameRate = 0;
        int64_t BitRate = 0;
        std::string PixelFormat;
        std::vector<std::string> Options;  // name=value lines for the codec's own options
        bool GlobalHeader = false;         // the container wants the stream headers out of band
    };
    // Audio settings for one probe; built with four values, GlobalHeader stays false.
    struct TAudio {
        std::string Codec;
        int SampleRate = 0, Channels = 0;
        int64_t BitRate = 0;
        bool GlobalHeader = false;
    };

    // Empty when the encoder opened, else the reason.
    std::string OpenVideo(const TVideo& V, TCodecContextPtr* AKeep = nullptr) {
        // The key joins the settings but not Options, e.g. "libx264|1280x720|30|2000000||0";
        // probes that differ only in options share one cached answer.
        const std::string key = V.Codec + "|" + std::to_string(V.Width) + "x" + std::to_string(V.Height) + "|" +
                                std::to_string(V.FrameRate) + "|" + std::to_string(V.BitRate) + "|" + V.PixelFormat + "|" +
                                std::to_string(V.GlobalHeader);
        // A caller that asks for the context bypasses the cache, since a cached answer carries no
        // context to hand back.
        if (!AKeep) {
            auto cached = FVideo.find(key);
            if (cached != FVideo.end()) return cached->second;
        }
        std::string result;
        const AVCodec* codec = av::avcodec_find_encoder_by_name(V.Codec.c_str());
        TCodecContextPtr ctx(codec ? av::avcodec_alloc_context3(codec) : nullptr);
        // A name the libraries do not know is remembered as a failure, so it is not looked up
        // again.
        if (!ctx) return FVideo[key] = "no encoder " + V.Codec;
        ctx->width = V.Width;
        ctx->height = V.Height;
        // The time base is one tick per picture: 30 gives 1/30, with framerate 30/1 to match.
        ctx->time_base = AVRational{1, V.FrameRate};
        ctx->framerate = AVRational{V.FrameRate, 1};
        ctx->bit_rate = V.BitRate;
        ctx->sample_aspect_ratio = AVRational{1, 1};
        ctx->thread_count = 1;
        if (V.GlobalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // An explicit pix_fmt option wins; otherwise the codec's listed format nearest to yuv420p
        // is picked, and yuv420p is used when the codec lists none.
        ctx->pix_fmt = !V.PixelFormat.empty() ? av::av_get_pix_fmt(V.PixelFormat.c_str())
                       : codec->pix_fmts
                           ? av::avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_YUV420P, 0, nullptr)
                           : AV_PIX_FMT_YUV420P;
        for (const std::string& option : V.Options) {
            const std::size_t eq = option.find('=');
            const int err = av::av_opt_set(ctx.get(), option.substr(0, eq).c_str(), option.substr(eq + 1).c_str(),
                                           AV_OPT_SEARCH_CHILDREN);
            // Only the message of the last rejected option is kept, and any rejection skips the
            // open below.
            if (err < 0) result = "option " + option + ": " + ErrorString(err);
        }
        if (result.empty()) {
            const int err = av::avcodec_open2(ctx.get(), codec, nullptr);
            if (err < 0) result = "open: " + ErrorString(err);
        }
        // The context is handed over even when opening failed, and the answer is cached on this
        // path too.
        if (AKeep) *AKeep = std::move(ctx);
        return FVideo[key] = result;
    }

    std::string OpenAudio(const TAudio& A, TCodecContextPtr* AKeep = nullptr) {
        const std::string key = A.Codec + "|" + std::to_string(A.SampleRate) + "|" + std::to_string(A.Channels) + "|" +
                                std::to_string(A.BitRate) + "|" + std::to_string(A.GlobalHeader);
        if (!AKeep) {
            auto cached = FAudio.find(key);
            if (cached != FAudio.end()) return cached->second;
        }
        const AVCodec* codec = av::avcodec_find_encoder_by_name(A.Codec.c_str());
        TCodecContextPtr ctx(codec ? av::avcodec_alloc_context3(codec) : nullptr);
        if (!ctx) return FAudio[key] = "no encoder " + A.Codec;
        ctx->sample_rate = A.SampleRate;
        ctx->time_base = AVRational{1, A.SampleRate};
        ctx->bit_rate = A.BitRate;
        if (A.GlobalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Uses the codec's first listed sample format, or 16-bit samples when it lists none.
        ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // The standard layout for the channel count is used, e.g. 2 gives stereo.
        av::av_channel_layout_default(&ctx->ch_layout, A.Channels);
        std::string result;
        if (codec->supported_samplerates) {
            bool found = false;
            // The supported rates end with a zero entry; a rate missing from a given list fails
            // before any open is tried.
            for (const int* r = codec->supported_samplerates; *r; ++r) found |= *r == A.SampleRate;
            if (!found) result = "sample rate not supported";
        }
        if (result.empty()) {
            const int err = av::avcodec_open2(ctx.get(), codec, nullptr);
            if (err < 0) result = "open: " + ErrorString(err);
        }
        if (AKeep) *AKeep = std::move(ctx);
        return FAudio[key] = result;
    }

private:
    // Maps each settings key to "" on success or to the reason for failure, one map for video and
    // one for audio.
    std::map<std::string, std::string> FVideo, FAudio;
};

// The container a format writes: "f=" in its options, else the one its extension names.
const AVOutputFormat* OutputFormat(const TFormat& AFormat) {
    const std::string forced = OptionValue(AFormat, "f");
    // The "x" prefix turns the extension into a file name, e.g. "x.mkv", for the library to match;
    // a forced short name from "f=" is passed alongside it.
    return av::av_guess_format(forced.empty() ? nullptr : forced.c_str(), ("x" + AFormat.FormatExt).c_str(), nullptr);
}

// The video codec a conversion asks for: "libxvid" becomes "mpeg4" with the tag XVID, and a
// title holding "divx" gives the tag DIVX.
std::pair<std::string, std::string> ConversionVideoCodec(const TFormat& AFormat, const std::string& ACodec) {
    // Starts from the format's own "vtag" option, if any.
    std::string tag = OptionValue(AFormat, "vtag");
    std::string title = AFormat.Title;
    for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (title.find("divx") != std::string::npos) tag = "DIVX";
    // libxvid is replaced by mpeg4 with the XVID tag whatever the title says; "DivX 720p" with
    // libx264 keeps libx264 but gets DIVX.
    if (ACodec == "libxvid") return {"mpeg4", "XVID"};
    return {ACodec, tag};
}

TEST_F(ShippedCatalogueTest, EncodersAndContainersExistAndTakeEveryOfferedChoice) {
    // The libraries are loaded before any lookup below.
    test::LoadEngineLibraries();
    TEncoderProbe probe;
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.Title);
        const AVOutputFormat* container = OutputFormat(f);
        ASSERT_NE(container, nullptr) << f.FormatExt;
        if (KeepsAsIs(f)) {
            // An encoder for the sound it cannot carry.
            EXPECT_NE(av::avcodec_find_encoder(container->audio_codec), nullptr) << container->name;
            continue;
        }
        auto takes = [&](const std::string& ACodec) {
            const AVCodec* codec = av::avcodec_find_encoder_by_name(ACodec.c_str());
            if (!codec) return false;
            // The query answers 1 when the codec is accepted, 0 when it is not, and a negative
            // value when it cannot tell; anything but 0 passes here.
            return av::avformat_query_codec(container, codec->id, FF_COMPLIANCE_NORMAL) != 0;
        };
        const bool audioOnly = f.IsAudioFormat == "1";
        if (!audioOnly) {
            const TChoiceList codecs = ParseChoiceList(f.VideoCodecs);
            std::vector<std::string> options;
            std::string pixelFormat;
            for (const std::string& line : SplitOptions(f.ExtraParam)) {
                const std::string name = line.substr(0, line.find('='));
                // Skips the eight characters of "pix_fmt="; "f" and "vtag" choose the container
                // and tag, so they are not encoder options.
                if (name == "pix_fmt") pixelFormat = line.substr(8);
                else if (name != "f" && name != "vtag") options.push_back(line);
            }
            // The stored defaults form the base; each loop below changes one setting from it, so
            // each failure names one choice.
            TEncoderProbe::TVideo base{f.VideoCodecName, TextToInt(f.Width), TextToInt(f.Height),
                                       NearestFrameRate(f.FrameRate), TextToInt(f.VideoBitRate), pixelFormat, options};
            EXPECT_EQ(probe.OpenVideo(base), "") << "defaults";
            for (const std::string& codec : codecs.Values) {
                EXPECT_TRUE(takes(codec)) << container->name << " does not take " << codec;
                TEncoderProbe::TVideo v = base;
                v.Codec = codec;
                // The option lines are tuned for the default codec, so other codecs offered in the
                // list are opened without them.
                if (codec != f.VideoCodecName) v.Options.clear();
                EXPECT_EQ(probe.OpenVideo(v), "") << codec;
            }
            for (const std::string& label : ParseChoiceList(f.Resolutions).Labels) {
                TEncoderProbe::TVideo v = base;
                v.Width = TextToInt(label.substr(0, label.find('*')));
                v.Height = TextToInt(label.substr(label.find('*') + 1));
                EXPECT_EQ(probe.OpenVideo(v), "") << label;
            }
            for (const std::string& rate : ParseChoiceList(f.FrameRates).Values) {
                TEncoderProbe::TVideo v = base;
                v.FrameRate = NearestFrameRate(rate);
                EXPECT_EQ(probe.OpenVideo(v), "") << rate;
            }
            for (const std::string& bitRate : ParseChoiceList(f.VideoBitRates).Values) {
                TEncoderProbe::TVideo v = base;
                v.BitRate = TextToInt(bitRate);
                EXPECT_EQ(probe.OpenVideo(v), "") << bitRate;
            }
        }
        const TChoiceList audioCodecs = ParseChoiceList(f.AudioCodecs);
        for (const std::string& codec : audioCodecs.Values) {
            EXPECT_TRUE(takes(codec)) << container->name << " does not take " << codec;
            // Every combination of offered sample rate, channel count and bit rate is opened for
            // each codec; the cache keeps repeats across formats cheap.
            for (const std::string& rate : ParseChoiceList(f.SampleRates).Values)
                for (const std::string& channels : ParseChoiceList(f.Channels).Values)
                    for (const std::string& bitRate : ParseChoiceList(f.AudioBitRates).Values)
                        EXPECT_EQ(probe.OpenAudio({codec, TextToInt(rate), TextToInt(channels), TextToInt(bitRate)}), "")
                            << codec << " " << rate << " Hz, " << channels << " ch, " << bitRate << " bit/s";
        }
    }
}

// The container writes its header with the format's own settings.
TEST_F(ShippedCatalogueTest, ContainerWritesAHeaderWithTheDefaultSettings) {
    // The libraries are loaded before any lookup below.
    test::LoadEngineLibraries();
    TEncoderProbe probe;
    for (const TFormat& f : Formats()) {
        SCOPED_TRACE(f.Title);
        const AVOutputFormat* container = OutputFormat(f);
        ASSERT_NE(container, nullptr);
        if (KeepsAsIs(f)) continue;  // no encoder: the header is the source's streams'
        AVFormatContext* raw = nullptr;
        ASSERT_GE(av::avformat_alloc_output_context2(&raw, container, nullptr, nullptr), 0);
        TOutputContextPtr output(raw);
        // The test supplies its own in-memory output below, so the library opens no file.
        output->flags |= AVFMT_FLAG_CUSTOM_IO;

        std::vector<TCodecContextPtr> encoders;
        // When the container wants the headers out of band, the encoders must be opened with that
        // flag before the streams are built from them.
        const bool globalHeader = (container->flags & AVFMT_GLOBALHEADER) != 0;
        if (f.IsAudioFormat != "1") {
            // Uses the same codec and tag mapping as a conversion, so libxvid is opened as mpeg4.
            const auto [codec, tag] = ConversionVideoCodec(f, f.VideoCodecName);
            std::vector<std::string> options;
            std::string pixelFormat;
            for (const std::string& line : SplitOptions(f.ExtraParam)) {
                const std::string name = line.substr(0, line.find('='));
                if (name == "pix_fmt") pixelFormat = line.substr(8);
                else if (name != "f" && name != "vtag") options.push_back(line);
            }
            TCodecContextPtr video;
            // Passing &video bypasses the cache and keeps the opened context for copying into the
            // stream.
            ASSERT_EQ(probe.OpenVideo({codec, TextToInt(f.Width), TextToInt(f.Height), NearestFrameRate(f.FrameRate),
                                       TextToInt(f.VideoBitRate), pixelFormat, options, globalHeader},
                                      &video),
                      "");
            AVStream* stream = av::avformat_new_stream(output.get(), nullptr);
            ASSERT_GE(av::avcodec_parameters_from_context(stream->codecpar, video.get()), 0);
            stream->time_base = video->time_base;
            // Only a four-character tag is applied, packed into the stream's codec tag.
            if (tag.size() == 4) stream->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
            encoders.push_back(std::move(video));
        }
        TCodecContextPtr audio;
        // Five values here, so GlobalHeader follows the container's flag.
        ASSERT_EQ(probe.OpenAudio({f.AudioCodecName, TextToInt(f.SampleRate), TextToInt(f.Channel),
                                   TextToInt(f.AudioBitRate), globalHeader},
                                  &audio),
                  "");
        AVStream* stream = av::avformat_new_stream(output.get(), nullptr);
        ASSERT_GE(av::avcodec_parameters_from_context(stream->codecpar, audio.get()), 0);
        stream->time_base = audio->time_base;

        // An in-memory buffer takes the header, so nothing is written to disk.
        ASSERT_GE(av::avio_open_dyn_buf(&output->pb), 0);
        const int err = av::avformat_write_header(output.get(), nullptr);
        EXPECT_GE(err, 0) << container->name << ": " << ErrorString(err);
        // The trailer is written only after a header that succeeded.
        if (err >= 0) av::av_write_trailer(output.get());
        uint8_t* bytes = nullptr;
        av::avio_close_dyn_buf(output->pb, &bytes);
        // The buffer it referred to is closed above, so the output keeps no pointer to it.
        output->pb = nullptr;
        av::av_free(bytes);
    }
}

}  // namespace
}  // namespace vidorra
