/*
 * Turns vidorra-cli's command line into a TArguments. ParseArguments first looks for help or
 * version before any "--", then dispatches on the first word. convert and watch share
 * ParseConvertOptions, which sorts arguments into value-less flags from a table, options with a
 * value (either "--name=value" or the next argument) and FILEs. ParseConvertOption then stores
 * each value through a typed parser. Every bad input throws EUsageError with a message naming the
 * option and its accepted form. ParseConvert and ParseWatch check combinations only after all
 * options are read, so option order never matters for those checks. Options that a host's
 * single-file run also needs are collected in UnitOptions in the order given.
 */
#include "CliArguments.h"

#include <cctype>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "SimultaneousConversions.h"
#include "FFUtilsLoudness.h"
#include "KeptSource.h"
#include "SubtitleFiles.h"
#include "TargetSize.h"
#include "VideoFile.h"

namespace vidorra::cli {

namespace {

bool AllDigits(const std::string& AText) {
    if (AText.empty()) return false;
    for (char c : AText)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A whole number of at most nine digits (no sign); nullopt otherwise.
std::optional<int> SmallNumber(const std::string& AText) {
    // Nine digits at most keep std::stoi inside int: 999999999 fits, and a sign or empty text is
    // refused before the conversion.
    if (!AllDigits(AText) || AText.size() > 9) return std::nullopt;
    return std::stoi(AText);
}

std::vector<std::string> Split(const std::string& AText, char ASeparator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Empty parts are kept so callers can count fields: "1::2" gives {"1","","2"}, and "" gives
    // {""}.
    for (std::size_t at; (at = AText.find(ASeparator, from)) != std::string::npos; from = at + 1)
        parts.push_back(AText.substr(from, at - from));
    parts.push_back(AText.substr(from));
    return parts;
}

// Digits after the decimal point as microseconds (at most six digits).
std::optional<std::int64_t> FractionMicroseconds(const std::string& ADigits) {
    if (!AllDigits(ADigits) || ADigits.size() > 6) return std::nullopt;
    std::int64_t value = std::stoll(ADigits);
    // Pads to six digits: "25" is 25, then 250000 microseconds; an empty fraction is refused by
    // AllDigits, so "12." is not a time.
    for (std::size_t i = ADigits.size(); i < 6; ++i) value *= 10;
    return value;
}

// --crop takes L:T:R:B, or "auto" for the file's black bars (found once the file is probed).
void SetCrop(const std::string& AValue, TConvertArguments& AConvert) {
    // "auto" also drops a crop given earlier, and a later L:T:R:B clears AutoCrop, so the last
    // --crop wins.
    AConvert.AutoCrop = AValue == "auto";
    if (AConvert.AutoCrop) AConvert.Crop.reset();
    else AConvert.Crop = ParseCrop(AValue);
}

void ParseConvertOption(const std::string& AName, const std::string& AValue, TConvertArguments& AConvert) {
    if (AName == "-p" || AName == "--profile") AConvert.Profile = AValue;
    else if (AName == "-f" || AName == "--format") AConvert.Format = AValue;
    else if (AName == "-o" || AName == "--output") AConvert.OutputFolder = AValue;
    else if (AName == "-t" || AName == "--title") AConvert.Title = AValue;
    else if (AName == "--start") AConvert.Start = ParseTime(AValue);
    else if (AName == "--end") AConvert.End = ParseTime(AValue);
    else if (AName == "--crop") SetCrop(AValue, AConvert);
    else if (AName == "--aspect") AConvert.Aspect = ParseAspect(AValue);
    else if (AName == "--brightness") AConvert.Brightness = ParseAdjustment(AName, AValue);
    else if (AName == "--contrast") AConvert.Contrast = ParseAdjustment(AName, AValue);
    else if (AName == "--saturation") AConvert.Saturation = ParseAdjustment(AName, AValue);
    else if (AName == "--audio") AConvert.Audio = ParseTracks(AValue, AVMEDIA_TYPE_AUDIO);
    else if (AName == "--subtitles") AConvert.Subtitles = ParseTracks(AValue, AVMEDIA_TYPE_SUBTITLE);
    else if (AName == "--burn-subtitles") AConvert.BurnSubtitle = ParseBurnSubtitle(AValue);
    else if (AName == "--audio-delay") ParseTrackDelay(AName, AValue, AConvert.AudioDelays);
    else if (AName == "--subtitle-delay") ParseTrackDelay(AName, AValue, AConvert.SubtitleDelays);
    else if (AName == "--subtitle-file") AConvert.SubtitleFiles.push_back(ParseSubtitleFile(AValue));
    else if (AName == "--target-size") AConvert.TargetSize = ParseTargetSize(AValue);
    else if (AName == "--loudness") AConvert.Loudness = ParseLoudness(AValue);
    else if (AName == "-j" || AName == "--jobs") AConvert.Jobs = ParseJobs(AValue);
    else if (AName == "--chunk-length") AConvert.ChunkLength = ParseChunkLength(AValue);
    else if (AName == "--creation-time") AConvert.CreationTime = ParseCreationTime(AValue);
    else if (AName == "--hosts") AConvert.Hosts = ParseHosts(AValue);
    else if (AName == "--ssh") AConvert.Ssh = AValue;
    else if (AName == "--remote-cli") AConvert.RemoteCli = AValue;
    else if (AName == "--remote-folder") AConvert.RemoteFolder = ParseRemoteFolder(AValue);
    else if (AName == "--only-chunks") AConvert.OnlyChunks = ParseOnlyChunks(AValue);
    else if (AName == "--pieces-from") AConvert.PiecesFrom.push_back(AValue);
    else throw EUsageError("unknown option " + AName);
    // What a host's run of one file needs besides the format, its title and its output folder.
    static const std::set<std::string> forwarded{"--start", "--end", "--crop", "--aspect", "--brightness",
                                                 "--contrast", "--saturation", "--audio", "--subtitles",
                                                 "--burn-subtitles", "--audio-delay", "--subtitle-delay",
                                                 "--target-size", "--loudness", "--chunk-length"};
    // Name and value are appended as two entries in the order given, so a repeated option such as
    // --audio-delay is passed on each time.
    if (forwarded.count(AName)) AConvert.UnitOptions.insert(AConvert.UnitOptions.end(), {AName, AValue});
}

// A lone "-" is no option and so is taken as a FILE.
bool IsOption(const std::string& AArgument) { return AArgument.size() > 1 && AArgument[0] == '-'; }

// The options of convert that take no value.
const std::map<std::string, std::function<void(TConvertArguments&)>> Flags{
    {"--merge", [](TConvertArguments& A) { A.Merge = true; }},
    {"--recursive", [](TConvertArguments& A) { A.Recursive = true; }},
    {"--keep-tree", [](TConvertArguments& A) { A.KeepTree = true; }},
    {"--keep-dates", [](TConvertArguments& A) { A.KeepDates = true; }},
    {"--no-keep-dates", [](TConvertArguments& A) { A.KeepDates = false; }},
    {"--restart", [](TConvertArguments& A) { A.Restart = true; }},
    {"--no-chunks", [](TConvertArguments& A) { A.NoChunks = true; }},
    {"--no-subtitle-files", [](TConvertArguments& A) { A.NoSubtitleFiles = true; }},
    {"--shared-folder", [](TConvertArguments& A) { A.SharedFolder = true; }},
};
// The flags that a host's run of one file takes too.
const std::set<std::string> ForwardedFlags{"--no-chunks", "--no-subtitle-files"};

// convert's options and FILEs, unchecked.
TConvertArguments ParseConvertOptions(const std::vector<std::string>& AArguments) {
    TConvertArguments convert;
    bool filesOnly = false;
    for (std::size_t i = 0; i < AArguments.size(); ++i) {
        const std::string& argument = AArguments[i];
        if (filesOnly || !IsOption(argument)) {
            convert.Files.push_back(argument);
            continue;
        }
        // After "--" every argument is a FILE, even one starting with '-'.
        if (argument == "--") {
            filesOnly = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Only long options split at '=': "-p=3" stays a single name and is then refused as
        // unknown.
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (const auto flag = Flags.find(name); flag != Flags.end()) {
            // A flag given as "--merge=x" is refused rather than silently ignoring the value.
            if (value) throw EUsageError(name + " takes no value");
            flag->second(convert);
            // Forwarded flags go into UnitOptions as a name alone, with no value entry.
            if (ForwardedFlags.count(name)) convert.UnitOptions.push_back(name);
            continue;
        }
        if (!value) {
            // The next argument is taken as the value even when it starts with '-', which lets
            // "--brightness -20" work.
            if (i + 1 >= AArguments.size()) throw EUsageError(name + " needs a value");
            value = AArguments[++i];
        }
        ParseConvertOption(name, *value, convert);
    }
    return convert;
}

TConvertArguments ParseConvert(const std::vector<std::string>& AArguments) {
    TConvertArguments convert = ParseConvertOptions(AArguments);
    if (convert.Files.empty()) throw EUsageError("convert needs at least one FILE");
    if (convert.Title && convert.Files.size() > 1) throw EUsageError("--title names the output of a single FILE");
    if (!convert.OnlyChunks.empty() && (convert.NoChunks || convert.Merge || convert.TargetSize))
        throw EUsageError("--only-chunks converts chunks of files converted on their own: not with --no-chunks, --merge "
                          "or --target-size");
    if (convert.Title && !IsSafeDestinationTitle(*convert.Title)) throw EUsageError(UnsafeTitleMessage(*convert.Title));
    if (convert.Start && convert.End && *convert.End <= *convert.Start)
        throw EUsageError("--end must lie after --start");
    if (convert.Merge && convert.ChoosesTracks())
        throw EUsageError("--audio, --subtitles, --burn-subtitles, the delays and --subtitle-file do not apply to --merge "
                          "(a merge keeps each file's first audio track)");
    if (!convert.SubtitleFiles.empty() && convert.Files.size() > 1)
        throw EUsageError("--subtitle-file names subtitles of a single FILE");
    if (convert.TargetSize && convert.Merge)
        throw EUsageError("--target-size fits each FILE converted on its own, and --merge joins them");
    // Ssh, SharedFolder, RemoteCli and RemoteFolder are compared with their defaults to tell
    // whether any of them was given without --hosts.
    if (convert.Hosts.empty() && (convert.Ssh || convert.SharedFolder || convert.RemoteCli != "vidorra-cli" ||
                                  convert.RemoteFolder != TConvertArguments().RemoteFolder))
        throw EUsageError("--ssh, --shared-folder, --remote-cli and --remote-folder go with --hosts");
    if (!convert.Hosts.empty() && convert.Merge)
        throw EUsageError("--hosts spreads files that are converted each on its own, and --merge joins them");
    if (!convert.Hosts.empty() && (!convert.OnlyChunks.empty() || !convert.PiecesFrom.empty()))
        throw EUsageError("--only-chunks and --pieces-from do not go with --hosts");
    if (!convert.Hosts.empty() && !convert.SubtitleFiles.empty())
        throw EUsageError("--subtitle-file does not go with --hosts (the subtitle files beside FILE do)");
    return convert;
}

TWatchArguments ParseWatch(const std::vector<std::string>& AArguments) {
    TWatchArguments watch;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < AArguments.size(); ++i) {
        const std::string& argument = AArguments[i];
        if (argument == "--") {
            // The "--" itself goes into rest, so ParseConvertOptions also takes everything after
            // it as FILEs.
            rest.insert(rest.end(), AArguments.begin() + static_cast<std::ptrdiff_t>(i), AArguments.end());
            break;
        }
        const std::size_t equals = argument.find('=');
        // Short options keep the whole argument as their name and never take a value here; they
        // fall through to rest, with their value following as the next argument.
        const std::string name = argument.rfind("--", 0) == 0 ? argument.substr(0, equals) : argument;
        const bool hasValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
        auto value = [&]() -> std::string {
            if (hasValue) return argument.substr(equals + 1);
            if (i + 1 >= AArguments.size()) throw EUsageError(name + " needs a value");
            return AArguments[++i];
        };
        if (name == "--done" || name == "--existing" || name == "--no-existing") {
            if (hasValue) throw EUsageError(name + " takes no value");
            if (name == "--done") watch.MoveToDone = true;
            else watch.TakeExisting = name == "--existing";
        } else if (name == "--settle") {
            watch.SettleMilliseconds = ParseSettle(value());
        } else if (name == "--record") {
            watch.Record = value();
        } else if (name == "--merge" || name == "-t" || name == "--title" || name == "--recursive") {
            throw EUsageError(name + " does not apply to watch (each file is converted on its own, its subfolders "
                                     "always watched)");
        } else {
            rest.push_back(argument);
        }
    }
    // Every argument watch does not handle itself is parsed as for convert, so unknown options are
    // still refused there.
    watch.Convert = ParseConvertOptions(rest);
    if (!watch.Convert.Hosts.empty() || watch.Convert.Ssh || watch.Convert.SharedFolder)
        throw EUsageError("--hosts, --ssh and --shared-folder do not apply to watch");
    // The single FOLDER arrives in Convert.Files because ParseConvertOptions takes it as a FILE.
    if (watch.Convert.Files.size() != 1) throw EUsageError("watch takes one FOLDER");
    // Repeated here because watch does not go through ParseConvert's checks.
    if (watch.Convert.Start && watch.Convert.End && *watch.Convert.End <= *watch.Convert.Start)
        throw EUsageError("--end must lie after --start");
    return watch;
}

}  // namespace

std::int64_t ParseCreationTime(const std::string& AText) {
    const std::optional<std::int64_t> time = ParseUtcDateText(AText);
    if (!time)
        throw EUsageError("invalid --creation-time \"" + AText + "\": use a UTC date as 2024-05-01T10:00:00Z or "
                          "2024-05-01T10:00:00.250000Z");
    return *time;
}

int ParseSettle(const std::string& AText) {
    const EUsageError invalid("invalid --settle \"" + AText + "\": use seconds from 0.1 to 3600 (\"3\", \"0.5\")");
    std::int64_t microseconds = 0;
    try {
        microseconds = ParseTime(AText);
    } catch (const EUsageError&) {
        throw invalid;
    }
    // Colons are refused even though ParseTime accepts them, and the range is 0.1 s to 3600 s;
    // "0.5" gives 500000 microseconds and so 500 ms, and digits below a millisecond are dropped.
    if (AText.find(':') != std::string::npos || microseconds < 100000 || microseconds > 3600000000LL) throw invalid;
    return static_cast<int>(microseconds / 1000);
}

double ParseLoudness(const std::string& AText) {
    const std::optional<double> target = ParseLoudnessChoice(AText);
    if (!target)
        throw EUsageError("invalid --loudness \"" + AText +
                          "\": use a target from -40 to -5 LUFS, whole or with one decimal (-24, -18.5), or off");
    return *target;
}

std::int64_t ParseTime(const std::string& AText) {
    const EUsageError invalid("invalid time \"" + AText + "\": use seconds (12.5) or hh:mm:ss[.fff]");
    std::string whole = AText;
    std::int64_t fraction = 0;
    // The first '.' splits off the fraction, so a second dot makes the fraction's digits invalid:
    // "1:02:03.5" gives 500000 and whole "1:02:03".
    if (const std::size_t dot = AText.find('.'); dot != std::string::npos) {
        const auto digits = FractionMicroseconds(AText.substr(dot + 1));
        if (!digits) throw invalid;
        fraction = *digits;
        whole = AText.substr(0, dot);
    }
    const std::vector<std::string> parts = Split(whole, ':');
    std::int64_t seconds = 0;
    if (parts.size() == 1) {
        const auto value = SmallNumber(parts[0]);
        if (!value) throw invalid;
        seconds = *value;
    } else if (parts.size() == 3) {
        const auto hours = SmallNumber(parts[0]);
        const auto minutes = SmallNumber(parts[1]);
        const auto secs = SmallNumber(parts[2]);
        // Minutes and seconds need exactly two digits and at most 59, while hours may have up to
        // nine digits.
        if (!hours || !minutes || !secs || parts[1].size() != 2 || parts[2].size() != 2 || *minutes > 59 || *secs > 59)
            throw invalid;
        // Widening to 64 bits before multiplying keeps large hours from overflowing int: "1:02:03"
        // gives 3723 seconds.
        seconds = std::int64_t{*hours} * 3600 + *minutes * 60 + *secs;
    } else {
        throw invalid;
    }
    // 3723 s with fraction 500000 gives 3723500000 microseconds; even nine digits of seconds stay
    // well inside int64.
    return seconds * 1000000 + fraction;
}

TCrop ParseCrop(const std::string& AText) {
    const std::vector<std::string> parts = Split(AText, ':');
    std::vector<int> values;
    for (const std::string& part : parts)
        if (const auto value = SmallNumber(part)) values.push_back(*value);
    if (parts.size() != 4 || values.size() != 4)
        throw EUsageError("invalid crop \"" + AText + "\": use L:T:R:B, pixels cut from each side");
    return {values[0], values[1], values[2], values[3]};
}

int ParseAspect(const std::string& AText) {
    // The numbers stand for the aspect choices in this order; "keep" is 0.
    static const std::map<std::string, int> choices{{"keep", 0}, {"full", 1}, {"4:3", 2}, {"16:9", 3}};
    const auto found = choices.find(AText);
    if (found == choices.end()) throw EUsageError("invalid aspect \"" + AText + "\": use keep, full, 4:3 or 16:9");
    return found->second;
}

int ParseAdjustment(const std::string& AOption, const std::string& AText) {
    const bool negative = !AText.empty() && AText[0] == '-';
    // One leading sign is allowed: "-20" gives -20 and "+20" gives 20, while "--20" fails because
    // "-20" is no SmallNumber.
    const auto magnitude = SmallNumber(negative || (!AText.empty() && AText[0] == '+') ? AText.substr(1) : AText);
    if (!magnitude || *magnitude > 100)
        throw EUsageError("invalid " + AOption + " \"" + AText + "\": use a whole number from -100 to 100");
    return negative ? -*magnitude : *magnitude;
}

std::int64_t ParseChunkLength(const std::string& AText) {
    std::int64_t length = 0;
    try {
        length = ParseTime(AText);
    } catch (const EUsageError&) {
        // Unparsable text becomes 0 so it gets the same message as an out-of-range length.
        length = 0;
    }
    // Allows 1 s to 3600 s in microseconds; "7.5" gives 7500000.
    if (length < 1'000'000 || length > 3600'000'000)
        throw EUsageError("invalid --chunk-length \"" + AText + "\": use seconds from 1 to 3600 (20, 7.5) or hh:mm:ss");
    return length;
}

std::vector<int> ParseOnlyChunks(const std::string& AText) {
    const auto refuse = [&] {
        return EUsageError("invalid --only-chunks \"" + AText + "\": use chunk numbers from 1, as 2,5 or 3-6");
    };
    std::vector<int> chunks;
    std::size_t at = 0;
    // Looping while at <= size means a trailing comma or empty text leaves an empty part, and that
    // part is refused.
    while (at <= AText.size()) {
        const std::size_t comma = std::min(AText.find(',', at), AText.size());
        const std::string part = AText.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        // With no dash, substr(0, npos) takes the whole part, so "5" is both first and last.
        const std::optional<int> first = SmallNumber(part.substr(0, dash));
        const std::optional<int> last = dash == std::string::npos ? first : SmallNumber(part.substr(dash + 1));
        if (!first || !last || *first < 1 || *last < *first || *last > 100000) throw refuse();
        // Numbers are from 1 on the command line and from 0 inside: "2,5" gives {1,4}, "3-6" gives
        // {2,3,4,5}.
        for (int n = *first; n <= *last; ++n) chunks.push_back(n - 1);
        at = comma + 1;
    }
    std::sort(chunks.begin(), chunks.end());
    // Overlapping lists such as "2-4,3" are sorted and deduplicated into {1,2,3}.
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
    return chunks;
}

int ParseJobs(const std::string& AText) {
    // ParseSimultaneous decides which values are valid; this function only turns a refusal into a
    // usage error naming MaxSimultaneous.
    const std::optional<int> jobs = ParseSimultaneous(AText);
    if (!jobs)
        throw EUsageError("invalid --jobs \"" + AText + "\": use auto or a whole number from 1 to " +
                          std::to_string(MaxSimultaneous));
    return *jobs;
}

TTrackRequest ParseTracks(const std::string& AText, AVMediaType AType) {
    try {
        return ParseTrackRequest(AText, AType);
    } catch (const std::invalid_argument& e) {
        throw EUsageError(e.what());
    }
}

TNamedSubtitleFile ParseSubtitleFile(const std::string& AText) {
    TNamedSubtitleFile file{AText, ""};
    // The last colon starts a language only when text follows it and no '/' comes after it, so
    // "movie.srt:en" is split while "dir:x/file.srt" and "movie.srt:" are kept whole as paths.
    const std::size_t colon = AText.find_last_of(':');
    if (colon != std::string::npos && colon + 1 < AText.size() && AText.find('/', colon) == std::string::npos) {
        const std::string code = AText.substr(colon + 1);
        const std::optional<std::string> language = Iso6392Language(code);
        if (!language)
            throw EUsageError("invalid --subtitle-file \"" + AText + "\": \"" + code +
                              "\" is no language code (use two or three letters, as en or eng)");
        // The language is stored as Iso6392Language returns it, not as typed.
        file = {AText.substr(0, colon), *language};
    }
    if (file.Path.empty()) throw EUsageError("--subtitle-file needs a file name");
    return file;
}

void ParseTrackDelay(const std::string& AOption, const std::string& AText, TTrackDelays& ADelays) {
    TTrackDelays delay;
    try {
        delay = ParseTrackDelays(AText);
    } catch (const std::invalid_argument&) {
        throw EUsageError("invalid " + AOption + " \"" + AText + "\": use TRACK:MS, a track number from 1 (see info) and " +
                          "milliseconds from -" + std::to_string(MaxTrackDelay) + " to " + std::to_string(MaxTrackDelay) +
                          " (positive: later)");
    }
    // The comma check comes after ParseTrackDelays, so a list with a bad entry gets the format
    // message first.
    if (AText.find(',') != std::string::npos) throw EUsageError(AOption + " takes one TRACK:MS; repeat the option for more");
    const std::size_t colon = AText.find(':');
    // The track number is read again from the text before the colon.
    const int track = std::stoi(AText.substr(0, colon));
    // When ParseTrackDelays yields no entry, any earlier delay for that track is removed;
    // otherwise its value replaces the old one, so the last delay given for a track wins.
    if (delay.empty()) ADelays.erase(track);
    else ADelays[track] = delay.begin()->second;
}

int ParseBurnSubtitle(const std::string& AText) {
    const auto number = SmallNumber(AText);
    if (!number || *number < 1)
        throw EUsageError("invalid --burn-subtitles \"" + AText + "\": use a subtitle track number from 1 (see vidorra-cli info)");
    return *number;
}

std::int64_t ParseTargetSize(const std::string& AText) {
    try {
        // ParseSizeText's message is kept, prefixed with the option's name.
        return ParseSizeText(AText);
    } catch (const std::invalid_argument& e) {
        throw EUsageError(std::string("--target-size: ") + e.what());
    }
}

TArguments ParseArguments(const std::vector<std::string>& AArguments) {
    TArguments result;
    for (const std::string& argument : AArguments) {
        // Help and version are looked for before "--" only, and they win over everything else,
        // even an unknown command or bad options.
        if (argument == "--") break;
        if (argument == "-h" || argument == "--help") {
            result.Command = TCommand::cmHelp;
            return result;
        }
        if (argument == "--version") {
            result.Command = TCommand::cmVersion;
            return result;
        }
    }
    if (AArguments.empty()) throw EUsageError("no command given");
    const std::string& command = AArguments[0];
    // rest holds the command's own arguments, without the command word.
    const std::vector<std::string> rest(AArguments.begin() + 1, AArguments.end());
    if (command == "list") {
        if (!rest.empty()) throw EUsageError("list takes no arguments");
        result.Command = TCommand::cmList;
    } else if (command == "info") {
        if (rest.size() != 1) throw EUsageError("info takes one FILE");
        result.Command = TCommand::cmInfo;
        result.InfoFile = rest[0];
    } else if (command == "detect-bars") {
        if (rest.size() != 1) throw EUsageError("detect-bars takes one FILE");
        result.Command = TCommand::cmDetectBars;
        result.BarsFile = rest[0];
    } else if (command == "convert") {
        result.Command = TCommand::cmConvert;
        // ParseConvert throws on any usage error, so result is never returned half-filled.
        result.Convert = ParseConvert(rest);
    } else if (command == "watch") {
        result.Command = TCommand::cmWatch;
        result.Watch = ParseWatch(rest);
    } else {
        throw EUsageError("unknown command \"" + command + "\"");
    }
    return result;
}

std::string UsageText() {
    return "Usage:\n"
           "  vidorra-cli list                      profiles and formats: \"P.F<TAB>profile<TAB>format<TAB>ext<TAB>"
           "video codec<TAB>audio codec\"\n"
           "  vidorra-cli info FILE                 the file's information text and its numbered tracks\n"
           "  vidorra-cli detect-bars FILE          the file's black bars as L:T:R:B, then how many pictures "
           "agreed\n"
           "  vidorra-cli convert [options] FILE... convert (a FILE may be a folder: its media files); options:\n"
           "    -p, --profile P       profile index or exact title (default: the recent choice in the settings, "
           "else 0)\n"
           "    -f, --format F        format index within the profile or exact title (default: the recent choice, "
           "else 0)\n"
           "    -o, --output DIR      output folder (default: the program's default output folder)\n"
           "    -t, --title NAME      destination title (one input only)\n"
           "    --start T, --end T    trim; T is seconds (\"12.5\") or hh:mm:ss[.fff]\n"
           "    --crop L:T:R:B        pixels cut from each side; --crop auto: the file's black bars\n"
           "    --aspect A            keep | full | 4:3 | 16:9\n"
           "    --brightness N, --contrast N, --saturation N    -100..100\n"
           "    --target-size SIZE    fit each output into SIZE: bytes, or K, M, G (1000s) or KiB, MiB, GiB "
           "(1024s), as 25M;\n"
           "                          the video is encoded in two passes and again when it misses\n"
           "    --loudness L          even loudness: a target from -40 to -5 LUFS, whole or in tenths, as -23 "
           "(EBU R128 broadcast),\n"
           "                          -24 (North American broadcast), -16 (podcasts, mobile), -14 (streaming); or off;\n"
           "                          each sound track is measured first, true peaks at most -1 dBTP\n"
           "    --merge               all inputs into one file (\"Joined\" + extension)\n"
           "    -j, --jobs N|auto     conversions at once, 1 to 16 (default auto: from the cores and what the "
           "formats' encoders use)\n"
           "    --audio A             audio tracks kept: all (default) | first | LANG[,LANG...] (eng,fra)\n"
           "    --subtitles S         subtitle tracks kept: all (default) | none | LANG[,LANG...]\n"
           "    --burn-subtitles N    draw subtitle track N (from 1, see info) into the picture\n"
           "    --restart             start every file from zero, throwing away the chunks an earlier run finished\n"
           "    --no-chunks           convert every file whole, as one task (a stopped run then starts it again)\n"
           "    --chunk-length T      length of a chunk (default 20 seconds; at least the format's key frame interval)\n"
           "    --only-chunks N,M-K   convert only these chunks of each file (from 1) into its work folder beside\n"
           "                          the output, and write no output: another machine's share of a long file\n"
           "    --pieces-from DIR     first take in the chunks that runs with --only-chunks -o DIR converted\n"
           "    --recursive           a FILE that is a folder gives the media files of its subfolders too (without it,\n"
           "                          its own files); hidden files and folders and partial downloads are skipped\n"
           "    --keep-tree           outputs go to the folders their files were found in below the given folder\n"
           "                          (default: the setting, off)\n"
           "    --keep-dates, --no-keep-dates   outputs keep their sources' modification and creation times\n"
           "                          (default: the setting, on)\n"
           "    --creation-time DATE  the creation time kept dates write instead of the source's, as\n"
           "                          2024-05-01T10:00:00Z (UTC)\n"
           "    --hosts HOST[,HOST...]  spread the files over these machines (user@host, user@host:port; : is this\n"
           "                          machine, in the list only when named), which have the same vidorra-cli and let\n"
           "                          this user in with an SSH key (never a password); through GNU parallel, the files\n"
           "                          sent and the outputs brought back with rsync\n"
           "    --ssh COMMAND         the ssh command (default ssh), as \"ssh -F my_config -i my_key\"\n"
           "    --shared-folder       every machine sees the files and the output folder at the same paths: nothing is\n"
           "                          sent\n"
           "    --remote-cli PROGRAM  the hosts' vidorra-cli (default vidorra-cli on their PATH)\n"
           "    --remote-folder DIR   where the hosts keep a run's files (default .cache/vidorra/hosts in their home)\n"
           "  vidorra-cli watch [options] FOLDER    convert every file that comes into FOLDER (and its subfolders)\n"
           "                          once it is complete, until stopped (Ctrl+C, SIGTERM); convert's options but\n"
           "                          --merge, --title and --recursive, and:\n"
           "    --done                move each converted source into FOLDER/Done\n"
           "    --no-existing         leave the files that are there when watching starts (default: --existing)\n"
           "    --settle SECONDS      a file is complete once unchanged and not open for writing this long (default 3)\n"
           "    --record FILE         where the converted and failed files are noted (default: in\n"
           "                          ~/.local/share/Vidorra/watch)\n"
           "    --subtitle-file PATH[:LANG]  take PATH as a subtitle track (repeatable; LANG as en or eng); the\n"
           "                          subtitle files beside FILE (FILE.srt, FILE.en.srt, .ass, .ssa, .vtt, .sup) are\n"
           "                          taken too, after the file's own subtitle tracks\n"
           "    --no-subtitle-files   take no subtitle file from beside FILE\n"
           "    --audio-delay T:MS    delay audio track T by MS milliseconds, -10000..10000 (positive: later;\n"
           "                          repeatable)\n"
           "    --subtitle-delay T:MS the same for subtitle track T\n"
           "  vidorra-cli --help | --version\n"
           "\n"
           "A FILE that cannot be converted is reported and left out; the others still convert.\n"
           "A long video is converted in chunks kept beside its output: the same command run again after a stop, a\n"
           "kill or a crash goes on where it stopped.\n"
           "Exit status: 0 when every task converted, 1 when any failed, missed its size or a FILE was left out, "
           "2 for a usage error, 130 when interrupted. watch ends with 0 when stopped, 1 when it cannot watch.\n";
}

std::string VersionText() { return "vidorra-cli 1.0\n"; }

}  // namespace vidorra::cli
