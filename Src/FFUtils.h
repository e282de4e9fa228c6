// Small services shared by the decoder, the player and the transcoding engine: file names for the
// libraries, error texts, text forms of durations and sizes, the time-stamp correction rule,
// stream-description helpers and a few file and string routines.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/rational.h>
}

namespace vidorra {

// ---- text formatting ----

// printf into a string of any length.
std::string FormatText(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* AFormat, va_list AArgs) __attribute__((format(printf, 1, 0)));

// ---- file names handed to the libraries ----

// The prefix of names that our own file access opens ("unicode:utf8:" + the name's bytes).
inline constexpr const char* UnicodeNamePrefix = "unicode:utf8:";

// False for library addresses ("http:...", "pipe:...", ...); otherwise true when the name does
// not survive the round trip through the system's 8-bit encoding (UTF-8 here), i.e. a name that
// is not valid UTF-8.
bool NeedsUnicodeForm(const std::string& AName);
// The text to hand to the libraries: the name itself, or the unicode form when it needs it.
// Returned by value: any length, safe on any thread.
std::string FileNameForLibrary(const std::string& AName);
// The file name back from such a text (the unicode prefix removed).
std::string FileNameFromLibrary(const std::string& AText);

// ---- error texts ----

// AName + ": " + the message of ACode ("Error number %d occurred" for a code not in the table).
std::string ErrorText(const std::string& AName, int ACode);
std::string ErrorMessage(int ACode);

// ---- text forms ----

// "%.2d:%.2d:%.2d.%.3d" (hours not limited to 24), "N/A" for the unknown time stamp.
std::string DurationText(std::int64_t AMicroseconds);
// The windows' play and length times: "%.2d:%.2d:%.2d", whole hours (not limited to 24), minutes
// and seconds, each truncated; a negative time (undetermined) gives "00:00:00".
std::string PlayTimeText(std::int64_t AMicroseconds);
// "%d Byte", "%.2f KB", "%.2f MB" or "%.2f GB".
std::string SizeText(std::int64_t ABytes);
// A container time stamp (seconds since 1970-01-01 UTC) as local date and time text.
std::string TimeStampText(std::int64_t ASeconds);
// Microseconds of one frame at ARate; 40000 (25 per second) when the rate is unknown.
std::int64_t FrameDuration(AVRational ARate);

// ---- time-stamp correction ----

struct TPtsCorrectionContext {
    std::int64_t num_faulty_pts = 0;
    std::int64_t num_faulty_dts = 0;
    std::int64_t last_pts = INT64_MIN;
    std::int64_t last_dts = INT64_MIN;
};
// Chooses the reordered pts or the dts of a decoded frame, whichever has been less faulty.
std::int64_t GuessCorrectPts(TPtsCorrectionContext& ACounters, std::int64_t AReorderedPts, std::int64_t ADts);
void ResetPtsCorrection(TPtsCorrectionContext& ACounters);

// ---- stream description ----

// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int AType);
// The value of the first entry whose key is AKey (in any case, not a prefix), or ADefault.
std::string MetadataValue(const AVDictionary* ADictionary, const std::string& AKey, const std::string& ADefault);

// ---- files and strings ----

// Reads a whole regular file: 0, -1 (cannot open, or no regular file) or -12 (out of memory).
// ABuffer holds the bytes; ASize is their count plus one (the terminating zero the text readers
// rely on).
int ReadWholeFile(const std::string& AName, std::string& ABuffer, std::int64_t& ASize);
// Size of an existing file, -1 when it does not exist or cannot be read.
std::int64_t FileSizeOf(const std::string& AName);
// The executable's folder with a trailing "/".
std::string ApplicationFolder();
// AHead := AText before the first ADelimiter (all of it when there is none); with ARemove, AText
// loses that part and the delimiter.
void SplitFirst(std::string& AText, const std::string& ADelimiter, bool ARemove, std::string& AHead);

}  // namespace vidorra
