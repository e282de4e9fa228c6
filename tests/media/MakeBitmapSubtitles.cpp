// make_bitmap_subtitles OUT.mkv WIDTH HEIGHT LANGUAGE START-END...
// Writes a Matroska file holding one DVD subtitle track: one subtitle per START-END (in
// milliseconds), each a white box with a black border in the lower middle of a WIDTHxHEIGHT
// picture. The ffmpeg tool cannot draw subtitles as pictures, so the test clips take their DVD
// subtitles from here and the tool mixes them in.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FFLoad.h"
#include "FFLoadEntryPoints.h"

using namespace vidorra;

namespace {

// The exit status is 1 for a failure here and 2 for wrong usage.
int Fail(const char* AWhat) {
    std::fprintf(stderr, "make_bitmap_subtitles: %s\n", AWhat);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The four fixed arguments need at least one START-END after them.
    if (argc < 6) {
        std::fprintf(stderr, "usage: make_bitmap_subtitles OUT.mkv WIDTH HEIGHT LANGUAGE START-END...\n");
        return 2;
    }
    const char* path = argv[1];
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    TFFLoader& loader = SharedLoader();
    loader.SetLibraryPath("");
    // Every av:: call below goes through the shared loader, so the encoder libraries must be
    // loaded first.
    if (!loader.Load(EncoderLibraries)) return Fail(loader.LastErrMsg().c_str());

    const AVCodec* codec = av::avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* enc = codec ? av::avcodec_alloc_context3(codec) : nullptr;
    if (!enc) return Fail("no DVD subtitle encoder");
    enc->width = width;
    enc->height = height;
    // A millisecond time base lets START and END be used as they are.
    enc->time_base = AVRational{1, 1000};
    if (av::avcodec_open2(enc, codec, nullptr) < 0) return Fail("the DVD subtitle encoder does not open");

    AVFormatContext* oc = nullptr;
    if (av::avformat_alloc_output_context2(&oc, nullptr, "matroska", path) < 0) return Fail("no Matroska muxer");
    AVStream* st = av::avformat_new_stream(oc, nullptr);
    // The stream takes the encoder's codec and picture size.
    av::avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = AVRational{1, 1000};
    // The language is stored as the stream's "language" tag, as given.
    av::av_dict_set(&st->metadata, "language", argv[4], 0);
    if (av::avio_open(&oc->pb, path, AVIO_FLAG_WRITE) < 0 || av::avformat_write_header(oc, nullptr) < 0)
        return Fail("cannot write the file");

    // The box: a quarter of the picture's width, a sixth of its height, 20 pixels above the bottom.
    const int boxWidth = width / 4;
    const int boxHeight = height / 6;
    std::vector<std::uint8_t> indices(static_cast<size_t>(boxWidth) * boxHeight);
    for (int y = 0; y < boxHeight; ++y)
        for (int x = 0; x < boxWidth; ++x) {
            // The outer 3 pixels on each side use palette index 1 and the inside uses index 2.
            // Index 0 is never used by the box.
            const bool border = x < 3 || y < 3 || x >= boxWidth - 3 || y >= boxHeight - 3;
            indices[static_cast<size_t>(y) * boxWidth + x] = border ? 1 : 2;
        }
    std::uint32_t palette[4] = {0x00000000, 0xFF000000, 0xFFFFFFFF, 0xFF808080};
    // One 1 MiB buffer is reused for each subtitle's encoded bytes.
    std::vector<std::uint8_t> buffer(1 << 20);
    // Take "1000-2500" at 720x576: the box is 180x96 at x 270, y 460. The subtitle shows for 1500
    // ms, with pts 1,000,000 in AV_TIME_BASE units.
    for (int i = 5; i < argc; ++i) {
        int start = 0;
        int end = 0;
        if (std::sscanf(argv[i], "%d-%d", &start, &end) != 2 || end <= start) return Fail("a time is not START-END");
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_BITMAP;
        rect.x = (width - boxWidth) / 2;
        rect.y = height - boxHeight - 20;
        rect.w = boxWidth;
        rect.h = boxHeight;
        rect.nb_colors = 4;
        rect.data[0] = indices.data();
        rect.linesize[0] = boxWidth;
        rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
        AVSubtitleRect* rects[] = {&rect};
        AVSubtitle subtitle{};
        subtitle.start_display_time = 0;
        subtitle.end_display_time = static_cast<std::uint32_t>(end - start);
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        // AVSubtitle pts is in AV_TIME_BASE microseconds, hence milliseconds times 1000.
        subtitle.pts = static_cast<std::int64_t>(start) * 1000;
        const int size = av::avcodec_encode_subtitle(enc, buffer.data(), static_cast<int>(buffer.size()), &subtitle);
        if (size <= 0) return Fail("a subtitle does not encode");
        AVPacket* packet = av::av_packet_alloc();
        av::av_new_packet(packet, size);
        std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
        // Packet times are rescaled because avformat_write_header may change st->time_base from
        // what was set.
        packet->pts = packet->dts = av::av_rescale_q(start, AVRational{1, 1000}, st->time_base);
        packet->duration = av::av_rescale_q(end - start, AVRational{1, 1000}, st->time_base);
        // Every subtitle packet stands alone, so each is marked key.
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = 0;
        if (av::av_interleaved_write_frame(oc, packet) < 0) return Fail("a packet is not written");
        av::av_packet_free(&packet);
    }
    // The trailer must be written before the file is closed and the context freed.
    av::av_write_trailer(oc);
    av::avio_closep(&oc->pb);
    av::avformat_free_context(oc);
    av::avcodec_free_context(&enc);
    return 0;
}
