// The decoder's pictures and sound: decoding forward, stepping back by frames and key frames,
// seeking, still pictures, deinterlacing, and audio in a chosen channel count, rate and format.
#include <QImage>

#include <cstring>
#include <set>

#include "DecoderTestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// gop10.mp4: 4 s at 25 pictures per second, a key frame every 10 pictures.
constexpr std::int64_t Frame = 40000;
constexpr std::int64_t Gop = 10 * Frame;
constexpr int FrameCount = 100;

}  // namespace

class DecodeTest : public DecoderTest {
protected:
    // Decodes forward until the picture at APTS.
    void DecodeTo(std::int64_t APTS) {
        while (!Decoder.FrameInfo().Ready || Decoder.FrameInfo().PTS < APTS) {
            ASSERT_TRUE(Decoder.Decode()) << Decoder.LastErrMsg();
        }
        ASSERT_EQ(Decoder.FrameInfo().PTS, APTS);
    }
};

TEST_F(DecodeTest, DecodesEveryPictureInOrderThenReportsTheEnd) {
    Load("gop10.mp4");
    int count = 0;
    while (Decoder.Decode()) {
        const TFrameInfo& f = Decoder.FrameInfo();
        ASSERT_TRUE(f.Ready);
        EXPECT_EQ(f.PTS, count * Frame) << "picture " << count;
        EXPECT_EQ(f.IsKeyFrame, count % 10 == 0) << "picture " << count;
        if (count % 10 == 0) {
            EXPECT_EQ(f.PictureType, TPictureType::ptI);
        }
        EXPECT_EQ(f.Width, 320);
        EXPECT_EQ(f.Height, 240);
        EXPECT_EQ(f.PixFmt, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(f.StreamIndex, 0);
        EXPECT_EQ(f.Size, 320 * 240 * 3 / 2);
        EXPECT_EQ(f.Picture.data[0], f.Buffer);
        EXPECT_GT(f.Position, 0);
        ++count;
    }
    // The pictures the codec still held at the end of the input come out too.
    EXPECT_EQ(count, FrameCount);
    EXPECT_TRUE(Decoder.Eof());
    EXPECT_EQ(Decoder.LastErrMsg(), "stream eof reached.");
    EXPECT_FALSE(Decoder.Decode());
    EXPECT_EQ(LinesOf(TLogLevel::llInfo), (std::vector<std::string>{"stream eof reached.", "stream eof reached."}));
    // A seek starts again.
    EXPECT_TRUE(Decoder.Seek(0));
    EXPECT_FALSE(Decoder.Eof());
    EXPECT_TRUE(Decoder.Decode());
    EXPECT_EQ(Decoder.FrameInfo().PTS, 0);
}

TEST_F(DecodeTest, DecodesOtherContainersCountingFromTheStreamStart) {
    const struct {
        const char* Clip;
        int Pictures;
        bool Timed;  // a raw stream's packets carry no time stamps
    } cases[] = {{"two_audio_subs.mkv", 50, true}, {"mpeg4_mp3.avi", 50, true}, {"program.ts", 13, true},
                 {"raw.h264", 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Clip);
        Load(c.Clip);
        int count = 0;
        std::int64_t last = -1;
        while (Decoder.Decode()) {
            const std::int64_t pts = Decoder.FrameInfo().PTS;
            if (!c.Timed) {
                EXPECT_EQ(pts, AV_NOPTS_VALUE);
            } else {
                if (count == 0) {
                    EXPECT_EQ(pts, 0);  // the stream's start time is subtracted
                }
                EXPECT_GT(pts, last);
            }
            last = pts;
            ++count;
        }
        EXPECT_EQ(count, c.Pictures);
        EXPECT_TRUE(Decoder.Eof());
    }
}

TEST_F(DecodeTest, SeekingLandsOnTheKeyFrameAroundTheTarget) {
    Load("gop10.mp4");
    const struct {
        std::int64_t Target;
        TSeekFlags Flags;
        std::int64_t Expected;
    } cases[] = {
        {1000000, {TSeekFlag::sfBackward}, 800000},  // the key frame before
        {1200000, {TSeekFlag::sfBackward}, 1200000},  // exactly on a key frame
        {1000000, {}, 1200000},                       // without backward: the key frame after
        {0, {}, 0},
        {-5000000, {}, 0},  // negative counts as 0
        {3990000, {TSeekFlag::sfBackward}, 3600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        ASSERT_TRUE(Decoder.Seek(c.Target, c.Flags)) << Decoder.LastErrMsg();
        EXPECT_FALSE(Decoder.FrameInfo().Ready);  // a seek forgets the picture
        ASSERT_TRUE(Decoder.Decode());
        EXPECT_EQ(Decoder.FrameInfo().PTS, c.Expected);
        EXPECT_TRUE(Decoder.FrameInfo().IsKeyFrame);
        ASSERT_TRUE(Decoder.Decode());
        EXPECT_EQ(Decoder.FrameInfo().PTS, c.Expected + Frame);  // and goes on from there
    }
}

TEST_F(DecodeTest, SteppingBackByFramesAndKeyFrames) {
    Load("gop10.mp4");
    ASSERT_NO_FATAL_FAILURE(DecodeTo(15 * Frame));
    // Previous pictures, across a key frame.
    for (std::int64_t expected = 14 * Frame; expected >= 8 * Frame; expected -= Frame) {
        ASSERT_TRUE(Decoder.DecodePreviousFrame()) << Decoder.LastErrMsg();
        EXPECT_EQ(Decoder.FrameInfo().PTS, expected);
    }
    // Previous key frames: from a picture inside a group to its key frame, from a key frame to the one before.
    ASSERT_NO_FATAL_FAILURE(DecodeTo(27 * Frame));
    ASSERT_TRUE(Decoder.DecodePreviousKeyFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, 2 * Gop);
    ASSERT_TRUE(Decoder.DecodePreviousKeyFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, Gop);
    ASSERT_TRUE(Decoder.DecodePreviousKeyFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, 0);
    // At the first picture there is nothing before: it stays there.
    ASSERT_TRUE(Decoder.DecodePreviousKeyFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, 0);
    ASSERT_TRUE(Decoder.DecodePreviousFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, 0);
    // Forward to the next key frame.
    ASSERT_TRUE(Decoder.DecodeNextKeyFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, Gop);
    ASSERT_NO_FATAL_FAILURE(DecodeTo(Gop + 3 * Frame));
    ASSERT_TRUE(Decoder.DecodeNextKeyFrame());
    EXPECT_EQ(Decoder.FrameInfo().PTS, 2 * Gop);
}

TEST_F(DecodeTest, PreviousKeyFrameRightAfterOpeningStepsBackFromTheEnd) {
    Load("gop10.mp4");
    ASSERT_TRUE(Decoder.DecodePreviousKeyFrame()) << Decoder.LastErrMsg();
    EXPECT_EQ(Decoder.FrameInfo().PTS, 9 * Gop);
    EXPECT_TRUE(Decoder.FrameInfo().IsKeyFrame);
}

TEST_F(DecodeTest, AStillPictureIsDecodedOnceAndCannotBeSeeked) {
    ASSERT_TRUE(Decoder.LoadFile(TestMedia("still.png"), "image2")) << Decoder.LastErrMsg();
    ASSERT_TRUE(Decoder.Decode());
    const std::uint8_t* buffer = Decoder.FrameInfo().Buffer;
    EXPECT_EQ(Decoder.FrameInfo().Width, 96);
    EXPECT_TRUE(Decoder.Decode());  // the picture again, without reading
    EXPECT_TRUE(Decoder.Decode());
    EXPECT_EQ(Decoder.FrameInfo().Buffer, buffer);
    EXPECT_FALSE(Decoder.Eof());
    EXPECT_FALSE(Decoder.Seek(0));
    EXPECT_EQ(Decoder.LastErrMsg(), "\"image2\" format cannot to be seeked.");
}

TEST_F(DecodeTest, DecodeReportsStreamErrors) {
    Load("audio.mp3");
    EXPECT_FALSE(Decoder.Decode());
    EXPECT_EQ(Decoder.LastErrMsg(), "no video stream.");
    Load("two_audio_subs.mkv");
    EXPECT_FALSE(Decoder.Decode(1));
    EXPECT_EQ(Decoder.LastErrMsg(), "stream #1 is not video stream.");
    EXPECT_FALSE(Decoder.Decode(9));
    EXPECT_EQ(Decoder.LastErrMsg(), "stream index #9 is invalid.");
    EXPECT_FALSE(Decoder.DecodeAudio(3));
    EXPECT_EQ(Decoder.LastErrMsg(), "stream #3 is not audio stream.");
    Decoder.CloseFile();
    EXPECT_FALSE(Decoder.Decode());
    EXPECT_EQ(Decoder.LastErrMsg(), "file not loaded.");
    EXPECT_EQ(Decoder.Position(), -1);
    EXPECT_EQ(Decoder.LastErrMsg(), "cannot get position");
}

TEST_F(DecodeTest, DeinterlacingFiltersThePictureAndKeepsItsProperties) {
    Load("gop10.mp4");
    ASSERT_TRUE(Decoder.Decode());
    const std::vector<std::uint8_t> plain(Decoder.FrameInfo().Buffer, Decoder.FrameInfo().Buffer + Decoder.FrameInfo().Size);
    Decoder.SetDeinterlace(true);
    ASSERT_TRUE(Decoder.Seek(0));
    ASSERT_TRUE(Decoder.Decode());
    EXPECT_TRUE(Decoder.Deinterlace()) << Decoder.LastErrMsg();
    const TFrameInfo& f = Decoder.FrameInfo();
    EXPECT_EQ(f.PTS, 0);
    EXPECT_TRUE(f.IsKeyFrame);
    ASSERT_EQ(static_cast<size_t>(f.Size), plain.size());
    // The vertical filter changes the rows at the pattern's horizontal edges, not the flat areas.
    EXPECT_NE(std::memcmp(f.Buffer, plain.data(), plain.size()), 0);
    size_t same = 0;
    for (size_t i = 0; i < plain.size(); ++i) same += f.Buffer[i] == plain[i];
    EXPECT_GT(same, plain.size() / 2);
}

// ---- audio ----

namespace {

struct TAudioCase {
    const char* Clip;
    int Stream;
    int Channels;
    int Rate;
    AVSampleFormat Format;
};

}  // namespace

class DecodeAudioTest : public DecoderTest {
protected:
    // Decodes the whole stream in the desired format; answers the sample count per channel.
    std::int64_t DecodeAll(const TAudioCase& ACase) {
        EXPECT_TRUE(Decoder.LoadFile(TestMedia(ACase.Clip))) << Decoder.LastErrMsg();
        Decoder.SetDesireAudioChannels(ACase.Channels);
        Decoder.SetDesireAudioSampleRate(ACase.Rate);
        Decoder.SetDesireAudioSampleFormat(ACase.Format);
        std::int64_t bytes = 0;
        std::int64_t lastPTS = INT64_MIN;
        while (Decoder.DecodeAudio(ACase.Stream)) {
            const TWaveInfo& w = Decoder.WaveInfo();
            EXPECT_TRUE(w.Ready);
            EXPECT_EQ(w.Channels, ACase.Channels);
            EXPECT_EQ(w.SampleRate, ACase.Rate);
            EXPECT_EQ(w.SampleFormat, ACase.Format);
            EXPECT_EQ(w.BytesPerSample, av::av_get_bytes_per_sample(ACase.Format));
            EXPECT_EQ(w.BytesPerSecond, w.BytesPerSample * ACase.Rate * ACase.Channels);
            EXPECT_EQ(w.Size % (w.BytesPerSample * ACase.Channels), 0);
            EXPECT_EQ(w.Duration, std::int64_t{1000000 / w.BytesPerSample} * w.Size / (ACase.Rate * ACase.Channels));
            EXPECT_EQ(w.StreamIndex, ACase.Stream < 0 ? Decoder.FirstAudioStreamIndex() : ACase.Stream);
            if (w.PTS != AV_NOPTS_VALUE) {
                EXPECT_GT(w.PTS, lastPTS);
                lastPTS = w.PTS;
            }
            bytes += w.Size;
        }
        EXPECT_TRUE(Decoder.Eof());
        EXPECT_EQ(Decoder.LastErrMsg(), "stream eof reached.");
        return bytes / (av::av_get_bytes_per_sample(ACase.Format) * ACase.Channels);
    }
};

TEST_F(DecodeAudioTest, ConvertsToTheDesiredChannelsRateAndFormatWithTheRightSampleCount) {
    // The source's own sample count, decoded without conversion.
    const struct {
        const char* Clip;
        int Stream;
        int Channels;
        int Rate;
        AVSampleFormat Format;
    } sources[] = {{"h264_aac.mp4", -1, 1, 44100, AV_SAMPLE_FMT_FLT},
                   {"two_audio_subs.mkv", 2, 1, 48000, AV_SAMPLE_FMT_FLT},
                   {"audio.wav", -1, 1, 44100, AV_SAMPLE_FMT_S16}};
    for (const auto& s : sources) {
        SCOPED_TRACE(s.Clip);
        const std::int64_t native = DecodeAll({s.Clip, s.Stream, s.Channels, s.Rate, s.Format});
        EXPECT_NEAR(native, 2 * s.Rate, s.Rate / 20);  // about 2 s
        const TAudioCase conversions[] = {{s.Clip, s.Stream, 1, 22050, AV_SAMPLE_FMT_S16},
                                          {s.Clip, s.Stream, 2, 48000, AV_SAMPLE_FMT_FLT},
                                          {s.Clip, s.Stream, s.Channels, s.Rate, AV_SAMPLE_FMT_S16}};
        for (const TAudioCase& c : conversions) {
            SCOPED_TRACE(std::to_string(c.Channels) + " channels " + std::to_string(c.Rate) + " Hz");
            const std::int64_t expected = native * c.Rate / s.Rate;
            EXPECT_NEAR(DecodeAll(c), expected, 2);
        }
    }
}

TEST_F(DecodeAudioTest, ConvertedSamplesKeepTheTone) {
    // The 440 Hz sine of audio.wav at 22050 Hz mono s16: the zero crossings give the frequency back.
    Decoder.SetDesireAudioChannels(1);
    Decoder.SetDesireAudioSampleRate(22050);
    Load("audio.wav");
    std::vector<std::int16_t> samples;
    while (Decoder.DecodeAudio()) {
        const auto* p = reinterpret_cast<const std::int16_t*>(Decoder.WaveInfo().Buffer);
        samples.insert(samples.end(), p, p + Decoder.WaveInfo().Size / 2);
    }
    ASSERT_GT(samples.size(), 22050u);
    int crossings = 0;
    for (size_t i = 1000; i < 22050 + 1000; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(crossings, 880, 4);
    int peak = 0;
    for (auto v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 3000);  // not silence
}

TEST_F(DecodeAudioTest, ReadAudioHandsOutBlocksAndPeeksWithoutBuffer) {
    Load("audio.wav");
    const int available = Decoder.ReadAudio(nullptr, 1 << 20);
    ASSERT_GT(available, 100);
    EXPECT_EQ(Decoder.ReadAudio(nullptr, 1 << 20), available);  // nothing consumed
    EXPECT_EQ(Decoder.ReadAudio(nullptr, 10), 10);
    std::vector<std::uint8_t> first(100), rest(available);
    EXPECT_EQ(Decoder.ReadAudio(first.data(), 100), 100);
    EXPECT_EQ(std::memcmp(first.data(), Decoder.WaveInfo().Buffer, 100), 0);
    EXPECT_EQ(Decoder.ReadAudio(rest.data(), available), available - 100);
    EXPECT_EQ(std::memcmp(rest.data(), Decoder.WaveInfo().Buffer + 100, available - 100), 0);
    // All of it, block by block, then the end.
    std::int64_t total = available;
    std::vector<std::uint8_t> block(4096);
    int n;
    while ((n = Decoder.ReadAudio(block.data(), 4096)) > 0) total += n;
    EXPECT_EQ(n, -1);
    EXPECT_EQ(Decoder.LastErrMsg(), "stream eof reached.");
    EXPECT_EQ(total, 2 * 44100 * 2 * 2);  // 2 s, stereo s16 from the mono file
}

TEST_F(DecodeAudioTest, ChoosingAnotherStreamStartsItsOwnBlocks) {
    Load("two_audio_subs.mkv");
    ASSERT_TRUE(Decoder.DecodeAudio());
    EXPECT_EQ(Decoder.WaveInfo().StreamIndex, 1);
    ASSERT_TRUE(Decoder.DecodeAudio(2));
    EXPECT_EQ(Decoder.WaveInfo().StreamIndex, 2);
    ASSERT_TRUE(Decoder.DecodeAudio());  // the stream used last
    EXPECT_EQ(Decoder.WaveInfo().StreamIndex, 2);
    EXPECT_EQ(Decoder.WaveInfo().Channels, 2);
    EXPECT_EQ(Decoder.WaveInfo().SampleRate, 44100);
}

TEST_F(DecodeTest, BitmapsOfTheDecodedPictureShowTheSourceColours) {
    ASSERT_TRUE(Decoder.LoadFile(TestMedia("still.png"), "image2")) << Decoder.LastErrMsg();
    QImage bitmap;
    EXPECT_FALSE(Decoder.CopyToBitmap(bitmap));
    EXPECT_EQ(LastLine(), "picture not ready, please decode first");
    EXPECT_EQ(Decoder.GetBitmapPtr(), nullptr);
    ASSERT_TRUE(Decoder.Decode());

    // still.png holds red, green and blue stripes from top to bottom, each rising from black on
    // the left (level x * 256 / 96) to nearly full on the right.
    auto level = [](int x) { return x * 256 / 96; };
    for (int bits : {24, 32, 16, 8}) {
        SCOPED_TRACE(bits);
        Decoder.SetBitmapBitsPixel(bits);
        ASSERT_TRUE(Decoder.CopyToBitmap(bitmap)) << Decoder.LastErrMsg();
        ASSERT_EQ(bitmap.width(), 96);
        ASSERT_EQ(bitmap.height(), 64);
        const int tolerance = bits >= 24 ? 0 : bits == 16 ? 8 : 40;
        for (int x : {0, 30, 60, 90}) {
            const QColor stripes[3] = {bitmap.pixelColor(x, 8), bitmap.pixelColor(x, 32), bitmap.pixelColor(x, 56)};
            const int channel[3][3] = {{stripes[0].red(), stripes[0].green(), stripes[0].blue()},
                                       {stripes[1].green(), stripes[1].red(), stripes[1].blue()},
                                       {stripes[2].blue(), stripes[2].red(), stripes[2].green()}};
            for (const auto& c : channel) {
                EXPECT_NEAR(c[0], level(x), tolerance) << "x " << x;
                EXPECT_NEAR(c[1], 0, tolerance) << "x " << x;
                EXPECT_NEAR(c[2], 0, tolerance) << "x " << x;
            }
        }
    }
    Decoder.SetBitmapBitsPixel(24);
    const TDIB* dib = Decoder.GetBitmapPtr();
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->Width, 96);
    EXPECT_EQ(dib->Height, 64);
    EXPECT_EQ(dib->BitsPixel, 24);
    ASSERT_NE(dib->Bits, nullptr);
    // Row 8, column 90 in BGR order: the red stripe.
    const std::uint8_t* px = dib->Bits + 8 * dib->WidthBytes + 90 * 3;
    EXPECT_EQ(px[2], level(90));
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[0], 0);

    Decoder.SetBitmapBitsPixel(15);
    EXPECT_EQ(Decoder.BitmapBitsPixel(), 16);
    try {
        Decoder.SetBitmapBitsPixel(12);
        ADD_FAILURE() << "12 bits accepted";
    } catch (const EDecoderError& e) {
        EXPECT_STREQ(e.what(), "Invalid BitsPixel 12");
    }
}

TEST_F(DecodeTest, BitmapsOfAVideoPictureKeepTheTestPatternColours) {
    Load("h264_aac.mp4");
    ASSERT_TRUE(Decoder.Decode());
    QImage bitmap;
    ASSERT_TRUE(Decoder.CopyToBitmap(bitmap));
    ASSERT_EQ(bitmap.size(), QSize(320, 240));
    // The test pattern's top row of colour bars starts with white-ish bars and ends with black;
    // the picture is neither empty nor uniform.
    std::set<QRgb> colours;
    for (int x = 5; x < 320; x += 40) colours.insert(bitmap.pixel(x, 20) & 0xF0F0F0);
    EXPECT_GE(colours.size(), 4u);
}
