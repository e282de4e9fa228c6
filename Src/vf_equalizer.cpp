/*
 * Holds what nativeeq and nativehue share. Argument text is parsed into two values and up to two
 * live-value keys. The values sit in shared atomic cells that a registered live value can replace,
 * so a host can change them while frames flow. FilterFrame reads and clamps each value once per
 * frame and leaves a frame untouched while both are 0. Otherwise it filters in place when the
 * frame is writable, or into a freshly allocated frame that then replaces the caller's, through
 * the subclass's Process.
 */
#include "vf_equalizer.h"

#include <charconv>
#include <string_view>

#include "FFLoadEntryPoints.h"
#include "FFPtr.h"

namespace vidorra {

// The AV_PIX_FMT_NONE entry ends the list.
const AVPixelFormat EqualizerPixFmts[] = {
    AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_YUV410P,
    AV_PIX_FMT_YUV411P,  AV_PIX_FMT_YUV440P,  AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
    AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_NONE};

// Each named library entry point is tested for being bound.
bool EqualizerEntryPointsBound() {
    return av::av_log && av::av_frame_is_writable && av::av_frame_alloc && av::av_frame_get_buffer &&
           av::av_frame_copy_props && av::av_image_copy_plane && av::av_pix_fmt_desc_get &&
           av::av_pix_fmt_get_chroma_sub_sample;
}

namespace {

constexpr std::int32_t MinValue = -100;
constexpr std::int32_t MaxValue = 100;

// Every byte up to and including space counts as a blank, control characters too; the unsigned
// cast keeps bytes of 0x80 and above from passing as negative and being stripped.
std::string_view Trimmed(std::string_view AText) {
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= ' ') AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= ' ') AText.remove_suffix(1);
    return AText;
}

// A decimal integer with an optional sign that fits 32 bits; the whole text must be the number.
bool ParseInt32(std::string_view AText, std::int32_t& AValue) {
    // std::from_chars accepts a leading '-' but not '+', so one '+' is removed here; "++5" or a
    // lone "+" is refused. Out-of-range input fails through ec, and trailing text such as "12x"
    // fails because ptr stops before the end.
    if (!AText.empty() && AText.front() == '+') AText.remove_prefix(1);
    if (AText.empty() || AText.front() == '+') return false;
    const char* end = AText.data() + AText.size();
    auto [ptr, ec] = std::from_chars(AText.data(), end, AValue, 10);
    return ec == std::errc() && ptr == end;
}

// Splits "f1:f2:f3:rest" into at most four trimmed fields; missing fields are empty.
void SplitFields(std::string_view AArgs, std::string_view (&AFields)[4]) {
    // Example: "10: -20 ::7:8" gives "10", "-20", "" and "7:8". The last one then fails
    // ParseInt32, and Init rejects the arguments. With fewer colons the loop returns early, and
    // the caller's remaining fields stay empty.
    for (int i = 0; i < 3; ++i) {
        const size_t colon = AArgs.find(':');
        if (colon == std::string_view::npos) {
            AFields[i] = Trimmed(AArgs);
            return;
        }
        AFields[i] = Trimmed(AArgs.substr(0, colon));
        AArgs.remove_prefix(colon + 1);
    }
    AFields[3] = Trimmed(AArgs);
}

}  // namespace

// Each value starts in a cell of its own holding 0; Init may swap either cell for one shared with
// a live value.
TEqualizerFilter::TEqualizerFilter(const AVClass* AClass, const char* AName1, const char* AName2)
    : FLog{AClass},
      FName1(AName1),
      FName2(AName2),
      FValue1(std::make_shared<std::atomic<std::int32_t>>(0)),
      FValue2(std::make_shared<std::atomic<std::int32_t>>(0)) {}

int TEqualizerFilter::Init(const char* AArgs, std::string& AError) {
    if (AArgs) {
        std::string_view fields[4];
        SplitFields(AArgs, fields);
        std::int32_t numbers[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            // An empty field leaves its number at 0, which for a key means no live value.
            if (fields[i].empty() || ParseInt32(fields[i], numbers[i])) continue;
            AError = "Invalid value \"" + std::string(fields[i]) + "\" in the arguments \"" + AArgs + "\"";
            av::av_log(&FLog, AV_LOG_ERROR, "%s\n", AError.c_str());
            return AVERROR(EINVAL);
        }
        if (!fields[0].empty()) FValue1->store(numbers[0]);
        if (!fields[1].empty()) FValue2->store(numbers[1]);
        // Fields 3 and 4 name live values by their registry key.
        for (int i = 2; i < 4; ++i) {
            if (numbers[i] == 0) continue;
            // When a key names a live value, its cell replaces the one given the explicit value,
            // so the live value wins over field 1 or 2.
            TLiveCell live = FindLiveValue(numbers[i]);
            if (!live) {
                AError = "Live value " + std::to_string(numbers[i]) + " is not registered (arguments \"" +
                         AArgs + "\")";
                av::av_log(&FLog, AV_LOG_ERROR, "%s\n", AError.c_str());
                return AVERROR(EINVAL);
            }
            (i == 2 ? FValue1 : FValue2) = std::move(live);
        }
    }
    // Reading the values here clamps them and records them as the last seen, so the first frame
    // logs only if they change afterwards.
    FLast1 = ReadValue(FValue1, FName1, FLast1);
    FLast2 = ReadValue(FValue2, FName2, FLast2);
    LogValues();
    return 0;
}

// Example: the cell holds 150, so 100 is returned. It is written back only if the cell still holds
// 150. ALast is set to 100 at once, so FilterFrame does not log the same change again at debug
// level.
std::int32_t TEqualizerFilter::ReadValue(TLiveCell& ACell, const char* AName, std::int32_t& ALast) {
    std::int32_t value = ACell->load(std::memory_order_relaxed);
    if (value >= MinValue && value <= MaxValue) return value;
    const std::int32_t forced = value < MinValue ? MinValue : MaxValue;
    // Write back only over the value we read: a newer value from the host wins.
    std::int32_t expected = value;
    // Relaxed order is enough, since each value is a lone integer that publishes no other data.
    ACell->compare_exchange_strong(expected, forced, std::memory_order_relaxed);
    av::av_log(&FLog, AV_LOG_ERROR, "Invalid %s value %d, force to %d\n", AName, value, forced);
    ALast = forced;
    return forced;
}

void TEqualizerFilter::LogValues() {
    av::av_log(&FLog, AV_LOG_DEBUG, "%s:%d, %s %d\n", FName1, FLast1, FName2, FLast2);
}

int TEqualizerFilter::FilterFrame(AVFrame* AFrame) {
    // Each value is read once per frame, so a frame never mixes two settings.
    const std::int32_t value1 = ReadValue(FValue1, FName1, FLast1);
    const std::int32_t value2 = ReadValue(FValue2, FName2, FLast2);
    if (value1 != FLast1 || value2 != FLast2) {
        FLast1 = value1;
        FLast2 = value2;
        LogValues();
    }
    // With both values 0 the frame passes through unchanged, saving the per-pixel work.
    if (value1 == 0 && value2 == 0) return 0;
    // A writable frame owns its buffers alone, so Process may change them in place.
    if (av::av_frame_is_writable(AFrame)) {
        Process(AFrame, AFrame, value1, value2);
        return 0;
    }
    // Someone else still holds the pictures: filter into new ones instead of copying first.
    TFramePtr out = MakeFrame();
    if (!out) return AVERROR(ENOMEM);
    out->width = AFrame->width;
    out->height = AFrame->height;
    out->format = AFrame->format;
    // On either failure the caller's frame is returned untouched.
    if (int ret = av::av_frame_get_buffer(out.get(), 0); ret < 0) return ret;
    if (int ret = av::av_frame_copy_props(out.get(), AFrame); ret < 0) return ret;
    Process(AFrame, out.get(), value1, value2);
    // The caller's frame gives up its old references and takes the new buffers and properties.
    av::av_frame_unref(AFrame);
    av::av_frame_move_ref(AFrame, out.get());
    return 0;
}

void TEqualizerFilter::CopyPlane(const AVFrame* ASrc, AVFrame* ADst, int APlane) {
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(ASrc->format));
    const bool chroma = APlane == 1 || APlane == 2;
    // Negating around an arithmetic shift rounds up. Example: a width of 101 with log2_chroma_w 1
    // gives -((-101) >> 1) = 51, so the last odd column is copied. Planes 0 and 3 keep the full
    // size.
    const int width = chroma ? -((-ASrc->width) >> desc->log2_chroma_w) : ASrc->width;
    const int height = chroma ? -((-ASrc->height) >> desc->log2_chroma_h) : ASrc->height;
    av::av_image_copy_plane(ADst->data[APlane], ADst->linesize[APlane], ASrc->data[APlane], ASrc->linesize[APlane],
                            width, height);
}

}  // namespace vidorra
