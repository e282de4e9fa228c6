/*
 * Keeps library option values on default contexts that exist only to hold them, then replays those
 * values into real contexts. SetDefaultOption trims the name and looks it up in this order: the
 * five per-media-type codec contexts, the format context, the scaler context, a one-letter media
 * prefix, and finally the private classes of all codecs and muxers. Each accepted option is
 * appended to FStored. ApplyCodecOptions and ApplyFormatOptions pass a real context, its default
 * context and its private data to ApplyContextOptions, which reads each stored value back and sets
 * it on the target. SetDefaultOption reports failures through a per-thread text that
 * LastOptionError returns.
 */
#include "FFmpegOptionStore.h"

#include "FFLog.h"
#include "FFmpegOptionText.h"

namespace vidorra {

namespace {

// thread_local so each thread reads back only its own failure; a later success does not clear it,
// so the text is meaningful only right after a false return.
thread_local std::string GLastOptionError;

void SetLastOptionError(std::string AText) { GLastOptionError = std::move(AText); }

// The option flag of each media type in the order video, audio, data, subtitle, attachment;
// 0 lets any option of that name qualify.
constexpr int MediaTypeFlags[] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                  AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Returns null for a null object instead of calling av_opt_find, so a store whose contexts were
// never allocated finds nothing; search flags 0 leave child objects unsearched.
const AVOption* FindOption(void* AObject, const std::string& AName, int AFlags = 0) {
    return AObject ? av::av_opt_find(AObject, AName.c_str(), nullptr, AFlags, 0) : nullptr;
}

// A flags option reaches the target as the bits set and cleared relative to the option's default,
// so that flags a codec sets by default (libx264's closed GOP) survive "flags=+loop".
bool ApplyFlagChanges(void* ATarget, void* ADefault, const AVOption* AOption) {
    // current is the value stored on the default context, target is what the real context already
    // holds, and base is the option's declared default. Example: base 0b100, stored 0b011 and
    // target 0b101 give set 0b011 and cleared 0b100, so the result is (0b101|0b011)&~0b100 =
    // 0b011.
    std::int64_t current = 0;
    std::int64_t target = 0;
    // A value that cannot be read means there is nothing to copy, so true is returned and the
    // option is not reported as rejected.
    if (av::av_opt_get_int(ADefault, AOption->name, 0, &current) < 0) return true;
    if (av::av_opt_get_int(ATarget, AOption->name, 0, &target) < 0) return true;
    const std::int64_t base = AOption->default_val.i64;
    const std::int64_t set = current & ~base;
    const std::int64_t cleared = base & ~current;
    return av::av_opt_set_int(ATarget, AOption->name, (target | set) & ~cleared, 0) >= 0;
}

}  // namespace

const std::string& LastOptionError() { return GLastOptionError; }

TFFOptions::TFFOptions(int ASwsFlags) {
    // Without the library entry points the constructor returns with every context null; Ready() is
    // then false and SetDefaultOption refuses every option.
    if (!av::avcodec_alloc_context3 || !av::avformat_alloc_context || !av::sws_alloc_context) return;
    // Index t is the AVMediaType value t (video 0, audio 1, data 2, subtitle 3, attachment 4), and
    // each context is tagged with that type.
    for (int t = 0; t < MediaTypeCount; ++t) {
        FCodec[t].reset(av::avcodec_alloc_context3(nullptr));
        if (!FCodec[t]) throw std::bad_alloc();
        FCodec[t]->codec_type = static_cast<AVMediaType>(t);
    }
    FScaler.reset(av::sws_alloc_context());
    if (!FScaler) throw std::bad_alloc();
    // The scaler flags go in as the ordinary sws_flags option, so a later sws_flags line overrides
    // them.
    av::av_opt_set_int(FScaler.get(), "sws_flags", ASwsFlags, 0);
    FFormat.reset(av::avformat_alloc_context());
    if (!FFormat) throw std::bad_alloc();
}

AVCodecContext* TFFOptions::CodecDefaults(AVMediaType AType) const {
    const int t = static_cast<int>(AType);
    // A type outside 0..4, such as AVMEDIA_TYPE_UNKNOWN, yields null; ApplyContextOptions then
    // finds no option on it and sets only private values.
    return t >= 0 && t < MediaTypeCount ? FCodec[t].get() : nullptr;
}

bool TFFOptions::IsPrivateOptionOfAny(const std::string& AName) {
    void* it = nullptr;
    // AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find take a pointer to the private class in place of a
    // real object; only codecs and muxers are searched, not demuxers.
    while (const AVCodec* codec = av::av_codec_iterate(&it)) {
        if (codec->priv_class &&
            av::av_opt_find(const_cast<AVClass**>(&codec->priv_class), AName.c_str(), nullptr, 0,
                            AV_OPT_SEARCH_FAKE_OBJ))
            return true;
    }
    // The opaque iterator must start from null again for the muxer walk.
    it = nullptr;
    while (const AVOutputFormat* format = av::av_muxer_iterate(&it)) {
        if (format->priv_class &&
            av::av_opt_find(const_cast<AVClass**>(&format->priv_class), AName.c_str(), nullptr, 0,
                            AV_OPT_SEARCH_FAKE_OBJ))
            return true;
    }
    return false;
}

bool TFFOptions::SetDefaultOption(const std::string& AName, const std::string& AValue) {
    const std::string name = TrimText(AName);
    if (name.empty()) {
        // A blank option line: say so instead of leaving an older, unrelated text behind.
        SetLastOptionError("Unrecognized option \"\"");
        return false;
    }
    if (!Ready()) {
        SetLastOptionError("The media libraries are not loaded");
        return false;
    }
    // Name and OptionName start equal and MediaTypes empty; only the prefix case below changes
    // OptionName.
    TStoredOption stored{name, name, THome::hCodec, 0, std::nullopt};
    const AVOption* matched = nullptr;
    int ret = 0;
    // The lookup always runs on the video defaults, only the flag mask changes per type, and the
    // set goes to the context of type t; data and attachment have mask 0, so any codec option
    // found is set on them too. The loop stops at the first refused value with ret negative.
    for (int t = 0; t < MediaTypeCount && ret >= 0; ++t) {
        const AVOption* o = FindOption(FCodec[AVMEDIA_TYPE_VIDEO].get(), name, MediaTypeFlags[t]);
        if (!o) continue;
        matched = o;
        ret = av::av_opt_set(FCodec[t].get(), name.c_str(), AValue.c_str(), 0);
        // MediaTypes records only the types that took the value; ApplyContextOptions uses it so
        // that an audio-only option does not reach a video encoder.
        if (ret >= 0) stored.MediaTypes |= 1u << t;
    }
    if (!matched) {
        if ((matched = FindOption(FFormat.get(), name))) {
            stored.Home = THome::hFormat;
            ret = av::av_opt_set(FFormat.get(), name.c_str(), AValue.c_str(), 0);
        } else if ((matched = FindOption(FScaler.get(), name))) {
            stored.Home = THome::hScaler;
            ret = av::av_opt_set(FScaler.get(), name.c_str(), AValue.c_str(), 0);
        } else if (name.size() > 1 && (name[0] == 'a' || name[0] == 'v' || name[0] == 's')) {
            const AVMediaType type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                                     : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                                                      : AVMEDIA_TYPE_SUBTITLE;
            const std::string rest = name.substr(1);
            if ((matched = FindOption(FCodec[type].get(), rest))) {
                stored.OptionName = rest;
                stored.MediaTypes = 1u << type;
                ret = av::av_opt_set(FCodec[type].get(), rest.c_str(), AValue.c_str(), 0);
            }
        }
    }
    // A found option whose value was refused is logged and reported, and nothing is appended to
    // FStored.
    if (matched && ret < 0) {
        av::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", AValue.c_str(), name.c_str());
        SetLastOptionError("Invalid value \"" + AValue + "\" for option \"" + name + "\"");
        return false;
    }
    if (!matched) {
        // A name unknown to every default context is accepted only as some codec's or muxer's
        // private option; its value cannot be checked here, so it is kept as text for
        // ApplyContextOptions.
        if (!IsPrivateOptionOfAny(name)) {
            av::av_log(nullptr, AV_LOG_ERROR, "Unrecognized option \"%s\"\n", name.c_str());
            SetLastOptionError("Unrecognized option \"" + name + "\"");
            return false;
        }
        stored.Home = THome::hPrivate;
        stored.Value = AValue;
    }
    FStored.push_back(std::move(stored));
    CheckDebugOption();
    return true;
}

// Raises logging to debug when "debug" on the video defaults or "fdebug" on the format defaults is
// nonzero; an unreadable value counts as zero, and the level is never lowered here.
void TFFOptions::CheckDebugOption() const {
    std::int64_t codecDebug = 0;
    std::int64_t formatDebug = 0;
    av::av_opt_get_int(FCodec[AVMEDIA_TYPE_VIDEO].get(), "debug", 0, &codecDebug);
    av::av_opt_get_int(FFormat.get(), "fdebug", 0, &formatDebug);
    if (codecDebug != 0 || formatDebug != 0) FFLogger().SetLogLevel(TLogLevel::llDebug);
}

// Returns -1 for the format defaults or any other pointer, which switches off the per-media-type
// filter in ApplyContextOptions.
int TFFOptions::MediaTypeOf(const void* ADefault) const {
    for (int t = 0; t < MediaTypeCount; ++t)
        if (FCodec[t].get() == ADefault) return t;
    return -1;
}

std::vector<std::string> TFFOptions::ApplyContextOptions(void* ATarget, void* ADefault, void* APrivate,
                                                         int AFlags) const {
    std::vector<std::string> rejected;
    if (!ATarget) return rejected;
    const int codecType = MediaTypeOf(ADefault);
    // Options are replayed in the order they were set, so a later line for the same option wins on
    // the target.
    for (const TStoredOption& stored : FStored) {
        const AVOption* o = FindOption(ADefault, stored.OptionName);
        if (o) {
            // Every bit of AFlags must be present: VideoEncoderFlags 17 needs both the encoding
            // (1) and the video (16) bit.
            if ((o->flags & AFlags) != AFlags) continue;
            // A value set only for another media type ("vb" on the video defaults) stays there.
            if (codecType >= 0 && stored.Home == THome::hCodec && !(stored.MediaTypes & (1u << codecType))) continue;
            // Flags options skip the text round trip so that bits the target got from its codec
            // are merged instead of replaced.
            if (o->type == AV_OPT_TYPE_FLAGS) {
                if (!ApplyFlagChanges(ATarget, ADefault, o)) rejected.push_back(stored.OptionName);
                continue;
            }
            std::uint8_t* text = nullptr;
            // av_opt_get allocates the text, which must be released with av_free; an unreadable
            // value is skipped.
            if (av::av_opt_get(ADefault, stored.OptionName.c_str(), 0, &text) < 0 || !text) continue;
            const int ret = av::av_opt_set(ATarget, stored.OptionName.c_str(), reinterpret_cast<char*>(text), 0);
            // AVERROR_OPTION_NOT_FOUND only means the target lacks the option, so it is not
            // counted as a rejection.
            if (ret < 0 && ret != AVERROR_OPTION_NOT_FOUND)
                rejected.push_back(stored.OptionName + "=" + reinterpret_cast<char*>(text));
            av::av_free(text);
        } else if (APrivate && stored.Value) {
            const int ret = av::av_opt_set(APrivate, stored.Name.c_str(), stored.Value->c_str(), 0);
            if (ret < 0 && ret != AVERROR_OPTION_NOT_FOUND) rejected.push_back(stored.Name + "=" + *stored.Value);
        }
    }
    // Each entry is split at its first '=' so that value and name are logged separately.
    for (const std::string& r : rejected) {
        const auto eq = r.find('=');
        FFLogger().Log(this, TLogLevel::llWarning, "Invalid value \"%s\" for option \"%s\"",
                       r.substr(eq + 1).c_str(), r.substr(0, eq).c_str());
    }
    return rejected;
}

std::vector<std::string> TFFOptions::ApplyCodecOptions(AVCodecContext* ATarget, AVMediaType AType, int AFlags) const {
    if (!ATarget) return {};
    // priv_data is passed only when the chosen codec has a private class.
    void* priv = ATarget->codec && ATarget->codec->priv_class ? ATarget->priv_data : nullptr;
    return ApplyContextOptions(ATarget, CodecDefaults(AType), priv, AFlags);
}

std::vector<std::string> TFFOptions::ApplyFormatOptions(AVFormatContext* ATarget, int AFlags) const {
    if (!ATarget) return {};
    // A private class on either the output or the input format qualifies the context's priv_data.
    const bool hasPrivate = (ATarget->oformat && ATarget->oformat->priv_class) ||
                            (ATarget->iformat && ATarget->iformat->priv_class);
    return ApplyContextOptions(ATarget, FFormat.get(), hasPrivate ? ATarget->priv_data : nullptr, AFlags);
}

std::vector<std::string> TFFOptions::opt_names() const {
    std::vector<std::string> names;
    // opt_names and opt_values follow the same FStored order, so index i of each describes the
    // same option.
    for (const TStoredOption& s : FStored) names.push_back(s.Name);
    return names;
}

std::vector<std::optional<std::string>> TFFOptions::opt_values() const {
    std::vector<std::optional<std::string>> values;
    for (const TStoredOption& s : FStored) values.push_back(s.Value);
    return values;
}

}  // namespace vidorra
