/*
 * Rewrites one encoder option of an older naming into current option names. TranslateLegacyOption
 * sends "flags" and "flags2" to TranslateFlags, "partitions" and "me_method" to their own
 * translators, and other keys through rename and removal tables. Each route fills a
 * TTranslatedOption with the lines to set (Options), the lines that have no equivalent (Dropped),
 * and whether anything differs from the input (Changed). SplitFlags turns flag values into
 * sign-prefixed tokens, and JoinFlags rebuilds them.
 */
#include "FFmpegOptionTranslation.h"

#include <cstring>

namespace vidorra {

namespace {

// One element of a flags value: '+' sets, '-' clears, 0 (no sign) replaces.
struct TFlagToken {
    // '+' or '-', or 0 for a leading name without a sign, as "a" in "a+b".
    char Sign;
    std::string Name;
};

std::vector<TFlagToken> SplitFlags(const std::string& AValue) {
    std::vector<TFlagToken> tokens;
    size_t i = 0;
    while (i < AValue.size()) {
        char sign = 0;
        if (AValue[i] == '+' || AValue[i] == '-') sign = AValue[i++];
        // A token runs up to the next '+' or '-': "+a-b" gives {+,a} and {-,b}, and "a+b" gives
        // {0,a} and {+,b}; a lone sign is kept with an empty name.
        const size_t end = AValue.find_first_of("+-", i);
        const std::string name = AValue.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (!name.empty() || sign) tokens.push_back({sign, name});
        if (end == std::string::npos) break;
        i = end;
    }
    return tokens;
}

std::string JoinFlags(const std::vector<TFlagToken>& ATokens) {
    std::string text;
    for (const TFlagToken& t : ATokens) {
        if (t.Sign) text += t.Sign;
        text += t.Name;
    }
    return text;
}

// An unsigned token counts as setting, since it names a flag to turn on.
bool Sets(const TFlagToken& AToken) { return AToken.Sign != '-'; }

// Flags of "flags2" that became libx264 private options (boolean unless noted).
struct TFlagRename {
    const char* Flag;
    const char* Option;
    // OnValue is used when the token sets the flag, OffValue when it clears it.
    const char* OnValue;
    const char* OffValue;
};
constexpr TFlagRename Flags2Renames[] = {
    {"mixed_refs", "mixed-refs", "1", "0"}, {"wpred", "weightb", "1", "0"},
    {"dct8x8", "8x8dct", "1", "0"},         {"fastpskip", "fast-pskip", "1", "0"},
    {"bpyramid", "b-pyramid", "normal", "none"}, {"mbtree", "mbtree", "1", "0"},
    {"aud", "aud", "1", "0"},               {"ssim", "ssim", "1", "0"},
};
// Flags of "flags2" that no encoder of this generation offers any more.
constexpr const char* Flags2Removed[] = {"brdo", "skiprd", "ivlc"};

// Codec-context options of the older generation that are private options now, same values.
constexpr std::pair<const char*, const char*> Renames[] = {
    {"directpred", "direct-pred"}, {"cqp", "qp"},           {"wpredp", "weightp"},
    {"rc_lookahead", "rc-lookahead"}, {"aq_mode", "aq-mode"}, {"aq_strength", "aq-strength"},
};
constexpr const char* RemovedOptions[] = {"deblockalpha", "deblockbeta"};

void TranslateFlags(const std::string& AKey, const std::string& AValue, TTranslatedOption& AResult) {
    std::vector<TFlagToken> kept;
    std::vector<std::pair<std::string, std::string>> added;
    for (const TFlagToken& token : SplitFlags(AValue)) {
        if (AKey == "flags" && token.Name == "loop") {
            // The codec flag still exists (H.263 uses it) but libx264 reads its deblocking switch
            // from its own parameters now.
            kept.push_back(token);
            added.push_back({"x264-params", Sets(token) ? "no-deblock=0" : "no-deblock=1"});
            continue;
        }
        // scan_offset leaves the flags value entirely and becomes a boolean option of its own.
        if (AKey == "flags" && token.Name == "scan_offset") {
            added.push_back({"scan_offset", Sets(token) ? "1" : "0"});
            continue;
        }
        bool done = false;
        if (AKey == "flags2") {
            // Example: flags2="+wpred-dct8x8+x" keeps "+x" as flags2 and adds weightb=1 and
            // 8x8dct=0.
            for (const TFlagRename& r : Flags2Renames) {
                if (token.Name == r.Flag) {
                    added.push_back({r.Option, Sets(token) ? r.OnValue : r.OffValue});
                    done = true;
                }
            }
            for (const char* removed : Flags2Removed) {
                if (token.Name == removed) {
                    // The dropped entry keeps the token's sign, as in "flags2=-brdo".
                    AResult.Dropped.push_back(AKey + "=" + (token.Sign ? std::string(1, token.Sign) : "") + token.Name);
                    done = true;
                }
            }
        }
        if (!done) kept.push_back(token);
    }
    // When nothing was translated, the original value is passed on unchanged and Changed stays
    // false, so the line is not rebuilt from tokens.
    if (added.empty() && AResult.Dropped.empty()) {
        AResult.Options.push_back({AKey, AValue});
        return;
    }
    AResult.Changed = true;
    // Keep the flags this generation still has, unless the line only cleared translated ones.
    if (!kept.empty()) AResult.Options.push_back({AKey, JoinFlags(kept)});
    for (auto& a : added) AResult.Options.push_back(std::move(a));
}

// "+parti8x8+parti4x4-partp8x8..." becomes libx264's list "i8x8,i4x4" ("none" when empty).
void TranslatePartitions(const std::string& AValue, TTranslatedOption& AResult) {
    // Only a signed value that mentions "part" is translated; a plain list such as "i8x8,i4x4"
    // passes unchanged with Changed false.
    if (AValue.empty() || (AValue[0] != '+' && AValue[0] != '-') || AValue.find("part") == std::string::npos) {
        AResult.Options.push_back({"partitions", AValue});
        return;
    }
    std::string list;
    for (const TFlagToken& token : SplitFlags(AValue)) {
        // A name must be "part" plus four characters, like "parti8x8"; anything else is dropped
        // with its sign.
        if (token.Name.rfind("part", 0) != 0 || token.Name.size() != 8) {
            AResult.Dropped.push_back("partitions=" + std::string(token.Sign ? 1 : 0, token.Sign) + token.Name);
            continue;
        }
        // Cleared partitions are simply left out of the list.
        if (!Sets(token)) continue;
        if (!list.empty()) list += ',';
        list += token.Name.substr(4);
    }
    AResult.Changed = true;
    AResult.Options.push_back({"partitions", list.empty() ? "none" : list});
}

void TranslateMotionEstimation(const std::string& AValue, TTranslatedOption& AResult) {
    static const char* const x264Methods[] = {"dia", "hex", "umh", "esa", "tesa"};
    static const char* const mpegMethods[] = {"zero", "epzs", "xone"};
    // Changed is set for every me_method value, since the option is always either renamed or
    // dropped.
    AResult.Changed = true;
    // libx264 method names go to "motion-est" and the other known names to "motion_est"; any other
    // value has no target and is dropped.
    for (const char* m : x264Methods)
        if (AValue == m) return AResult.Options.push_back({"motion-est", AValue});
    for (const char* m : mpegMethods)
        if (AValue == m) return AResult.Options.push_back({"motion_est", AValue});
    AResult.Dropped.push_back("me_method=" + AValue);
}

}  // namespace

TTranslatedOption TranslateLegacyOption(const std::string& AKey, const std::string& AValue) {
    TTranslatedOption result;
    if (AKey == "flags" || AKey == "flags2") {
        TranslateFlags(AKey, AValue, result);
    } else if (AKey == "partitions") {
        TranslatePartitions(AValue, result);
    } else if (AKey == "me_method") {
        TranslateMotionEstimation(AValue, result);
    } else {
        // A renamed key keeps its value unchanged; a key found in no table passes through with
        // Changed false.
        for (const auto& [from, to] : Renames) {
            if (AKey == from) {
                result.Options.push_back({to, AValue});
                result.Changed = true;
                return result;
            }
        }
        for (const char* removed : RemovedOptions) {
            if (AKey == removed) {
                result.Dropped.push_back(AKey + "=" + AValue);
                result.Changed = true;
                return result;
            }
        }
        result.Options.push_back({AKey, AValue});
    }
    return result;
}

}  // namespace vidorra
