// The library option store of a task (TFFOptions): option names the engine does not handle itself
// are set on default library contexts that exist only to hold their values, and copied into the
// real contexts when those are created (ApplyContextOptions).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "FFPtr.h"

namespace vidorra {

// The flag sets ApplyContextOptions is called with: an option is copied only when its library
// flags hold all of them (AV_OPT_FLAG_ENCODING_PARAM 1, DECODING 2, AUDIO 8, VIDEO 16, SUBTITLE 32).
inline constexpr int InputFormatFlags = 2;
inline constexpr int InputVideoDecoderFlags = 18;
inline constexpr int InputAudioDecoderFlags = 10;
inline constexpr int OutputFormatFlags = 1;
inline constexpr int VideoEncoderFlags = 17;
inline constexpr int AudioEncoderFlags = 9;
inline constexpr int SubtitleEncoderFlags = 33;

// The last failure of SetDefaultOption on the calling thread (each thread has its own text, so two
// tasks built at once on different threads cannot swap their errors).
const std::string& LastOptionError();

class TFFOptions {
public:
    // Creates the default contexts: one codec context per media type (video, audio, data,
    // subtitle, attachment), a format context and a scaler context with the given scaler flags.
    // The encoder's libraries must be loaded; without them the store stays empty (Ready false).
    explicit TFFOptions(int ASwsFlags);
    TFFOptions(const TFFOptions&) = delete;
    TFFOptions& operator=(const TFFOptions&) = delete;

    bool Ready() const { return FFormat != nullptr; }
    AVCodecContext* CodecDefaults(AVMediaType AType) const;  // avcodec_opts[type]
    AVFormatContext* FormatDefaults() const { return FFormat.get(); }  // avformat_opts
    SwsContext* ScalerDefaults() const { return FScaler.get(); }       // sws_opts

    // Sets a library option by name; never raises. On failure LastOptionError() holds
    // "Invalid value \"%s\" for option \"%s\"" or "Unrecognized option \"%s\"".
    // Lookup order: the codec defaults of every media type whose flag the option carries, else the
    // format defaults, the scaler defaults, then a name beginning with "a", "v" or "s" without that
    // letter on the audio, video or subtitle codec defaults, else the private options of every
    // codec and every output format (the value is then kept here, since no default context has it).
    bool SetDefaultOption(const std::string& AName, const std::string& AValue);

    // Copies the stored options into ATarget: an option the default context ADefault has is read
    // from it and set when its flags hold all of AFlags (for a codec default, only when the option
    // was set on that media type; a flags option as the bits set and cleared relative to its
    // default, so a codec's own default flags survive); an option it lacks is set on APrivate (the target's private
    // data, may be null) with the stored value. Returns "name=value" of every value the target
    // rejected (logged as warnings); options the target does not have are skipped silently.
    std::vector<std::string> ApplyContextOptions(void* ATarget, void* ADefault, void* APrivate, int AFlags) const;
    // The same for a codec context of AType (its codec's private options included) ...
    std::vector<std::string> ApplyCodecOptions(AVCodecContext* ATarget, AVMediaType AType, int AFlags) const;
    // ... and for a format context (its format's private options included).
    std::vector<std::string> ApplyFormatOptions(AVFormatContext* ATarget, int AFlags) const;

    // The accepted names in order, and beside each the value kept here (only for private options).
    int opt_name_count() const { return static_cast<int>(FStored.size()); }
    std::vector<std::string> opt_names() const;
    std::vector<std::optional<std::string>> opt_values() const;

private:
    enum class THome { hCodec, hFormat, hScaler, hPrivate };
    struct TStoredOption {
        std::string Name;          // as given (trimmed)
        std::string OptionName;    // the library option it set ("vb" sets "b")
        THome Home;
        unsigned MediaTypes;       // hCodec: bit t set when the codec defaults of type t got the value
        std::optional<std::string> Value;  // hPrivate only
    };
    static bool IsPrivateOptionOfAny(const std::string& AName);
    int MediaTypeOf(const void* ADefault) const;
    void CheckDebugOption() const;

    static constexpr int MediaTypeCount = 5;
    std::array<TCodecContextPtr, MediaTypeCount> FCodec;
    TFormatContextPtr FFormat;
    TSwsContextPtr FScaler;
    std::vector<TStoredOption> FStored;
};

}  // namespace vidorra
