/*
 * Builds the texts shown when a copy-only format meets an edit that needs encoding, and the time
 * notes for cuts made without encoding. WordsOf picks the sentence parts for each edit and
 * EncodingNeededText assembles them. CutTimeText formats the times that both key-frame notes
 * embed.
 */
#include "KeepAsIs.h"

#include <algorithm>
#include <cstdio>

#include "Catalogue.h"

namespace vidorra {

namespace {

struct TEditWords {
    const char* Subject;  // what needs encoding, as a sentence starts with it
    const char* Verb;     // "needs" or "need"
    const char* Action;   // what the user wanted to do
};

TEditWords WordsOf(TEncodingEdit AEdit) {
    switch (AEdit) {
        case TEncodingEdit::eeCropAndAdjust: return {"Cropping and picture adjustment", "need", "crop or adjust the picture"};
        case TEncodingEdit::eeCrop: return {"Cropping", "needs", "crop"};
        case TEncodingEdit::eeAdjust: return {"Picture adjustment", "needs", "adjust the picture"};
        case TEncodingEdit::eeFrameSize: return {"A frame size", "needs", "change the frame size"};
        case TEncodingEdit::eeFrameRate: return {"A frame rate", "needs", "change the frame rate"};
        case TEncodingEdit::eeFitSize: return {"Fitting into a size", "needs", "fit into a size"};
        case TEncodingEdit::eeLoudness: return {"Even loudness", "needs", "even the loudness"};
        case TEncodingEdit::eeBurnSubtitle:
            return {"Drawing subtitles into the picture", "needs", "draw subtitles into the picture"};
    }
    // Reached only for a value outside the listed edits, so the sentence still reads whole.
    return {"This", "needs", "use it"};
}

}  // namespace

bool KeepsAsIs(const TFormat& AFormat) { return AFormat.VideoCodecName == CopyCodecName; }

std::string EncodingNeededText(const TFormat& AFormat, TEncodingEdit AEdit) {
    // An empty result tells the caller that the edit is allowed.
    if (!KeepsAsIs(AFormat)) return {};
    const TEditWords words = WordsOf(AEdit);
    return std::string(words.Subject) + " " + words.Verb + " encoding: \"" + AFormat.Title +
           "\" keeps the picture and the sound as they are. Choose another format to " + words.Action + ".";
}

std::string CutTimeText(std::int64_t ATime) {
    // Times count millionths of a second: 10000 units make one hundredth, and integer division
    // drops the rest. Example: 62,350,000 gives 6235 hundredths, shown as 00:01:02.35. Negative
    // times show as zero.
    const std::int64_t hundredths = std::max<std::int64_t>(ATime, 0) / 10000;
    char text[32];
    // Hours are not wrapped at 24, so 100 hours prints as "100".
    std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 360000),
                  static_cast<long long>(hundredths / 6000 % 60), static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
    return text;
}

std::string KeyPictureNote(std::int64_t AKeyTime) { return "starts at the key frame " + CutTimeText(AKeyTime); }

std::string KeyPictureCutNote(const std::string& AName, std::int64_t AChosen, std::int64_t AKeyTime) {
    return "\"" + AName + "\" " + KeyPictureNote(AKeyTime) + ", before its chosen start " + CutTimeText(AChosen) +
           " (a cut without encoding starts on a key frame)";
}

}  // namespace vidorra
