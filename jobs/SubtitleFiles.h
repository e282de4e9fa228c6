// Subtitle files beside a film, as a job picks them up when the film is added: in the film's
// folder, named as the film (without its extension), an optional language code and a subtitle
// extension the libraries read ("film.srt", "film.en.srt", "film.fre.ass", "film.pt-BR.vtt",
// "film.sup"). The language becomes ISO 639-2 ("en" and "eng" give "eng", "fr", "fre" and "fra"
// give "fre"); a text file that is not UTF-8 gets the character set it is read in (Windows-1252
// and ISO-8859 for Western languages, Windows-1250, -1251 and the matching ISO-8859 parts where
// its language or its letters say Central European or Cyrillic).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FFUtilsTracks.h"

namespace vidorra {

class TCustomDecoder;

// The subtitle extensions picked up and offered by "Add subtitle file...", lower case with the dot.
const std::vector<std::string>& SubtitleFileExtensions();

// The ISO 639-2 code (bibliographic form) of a language code of two or three letters in any
// letter case ("en", "EN", "eng", "fra"); nothing for a code that names no language.
std::optional<std::string> Iso6392Language(const std::string& ACode);

// What a file name says when it is a subtitle file of the film named AVideoName (names only, no
// folders): nothing when it is none; else the language code it carries (ISO 639-2, "" for none).
std::optional<std::string> SubtitleFileLanguage(const std::string& AVideoName, const std::string& AFileName);

// The subtitle files beside AVideoPath in name order, with their languages (Path and Language set).
std::vector<TSubtitleFile> FindSubtitleFiles(const std::string& AVideoPath);

// The character set of a text subtitle file's bytes: "" for UTF-8 (also plain ASCII, and a file
// that starts with a UTF-8 or UTF-16 byte order mark); otherwise the iconv name of the likeliest
// one, helped by ALanguage (ISO 639-2, may be empty).
std::string DetectCharacterSet(const std::string& ABytes, const std::string& ALanguage);

// Opens APath as a subtitle file with ADecoder (its file is closed again) and fills AFile: the
// codec, and the character set of a text file. False with AError when it cannot be read: it does
// not open, or holds no subtitles.
bool ProbeSubtitleFile(const std::string& APath, TCustomDecoder& ADecoder, TSubtitleFile& AFile, std::string& AError);

// A subtitle file the user names by hand: the language its name says before the extension
// ("notes.de.srt": "ger"), whatever film it belongs to; "" when it says none.
std::string LanguageOfFileName(const std::string& AFileName);

}  // namespace vidorra
