/*
 * Works out an output's folder and the dates it keeps from its source. Times come from statx
 * through FileTimesOf, and a creation time is picked by JobCreationTime. KeepSourceDates then
 * writes them as UtcDateText lines into the output's extra options; ParseUtcDateText reads that
 * form back.
 */
#include "KeptSource.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace vidorra {

std::string JobOutputFolder(const std::string& AFolder, const TVideoFile& AJob, bool AKeepTree) {
    // Without AKeepTree, or with an empty TreeFolder, the folder is used as given and no separator
    // is added.
    if (!AKeepTree || AJob.TreeFolder.empty()) return AFolder;
    return AFolder + "/" + AJob.TreeFolder;
}

std::string MakeOutputFolder(const std::string& AFolder) {
    // mkpath also succeeds when the folder already exists, so an existing folder gives an empty
    // message.
    if (QDir().mkpath(QString::fromStdString(AFolder))) return {};
    return "the folder " + AFolder + " cannot be made";
}

std::optional<TFileTimes> FileTimesOf(const std::string& APath) {
    struct statx info{};
    // Flags 0 follow symbolic links; the birth time is requested, but the file system may not
    // return it.
    if (::statx(AT_FDCWD, APath.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return std::nullopt;
    TFileTimes times;
    // Seconds and nanoseconds become microseconds: 12 s and 345678901 ns give 12345678.
    times.Modified = std::int64_t{info.stx_mtime.tv_sec} * 1000000 + info.stx_mtime.tv_nsec / 1000;
    if (info.stx_mask & STATX_BTIME)
        times.Born = std::int64_t{info.stx_btime.tv_sec} * 1000000 + info.stx_btime.tv_nsec / 1000;
    return times;
}

std::int64_t SourceCreationTime(std::int64_t ACreationSeconds, const TFileTimes& ATimes) {
    // A zero or negative creation time counts as none; 1700000000 s gives 1700000000000000.
    if (ACreationSeconds > 0) return ACreationSeconds * 1000000;
    return ATimes.Born.value_or(ATimes.Modified);
}

std::string UtcDateText(std::int64_t AMicroseconds) {
    std::int64_t seconds = AMicroseconds / 1000000;
    std::int64_t fraction = AMicroseconds % 1000000;
    // Division truncates toward zero, so a negative time borrows a second: -1 gives seconds -1 and
    // fraction 999999, which prints as 1969-12-31T23:59:59.999999Z.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(fraction));
    return text;
}

std::optional<std::int64_t> ParseUtcDateText(const std::string& AText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    // consumed must be 19, the length of the fixed part up to the seconds, so short fields or
    // extra characters before the fraction are refused.
    if (std::sscanf(AText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        consumed != 19 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::string rest = AText.substr(19);
    std::int64_t fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        const std::size_t digits = rest.find_first_not_of("0123456789", 1);
        const std::string text = rest.substr(1, digits == std::string::npos ? std::string::npos : digits - 1);
        if (text.empty() || text.size() > 6) return std::nullopt;
        fraction = std::stoll(text);
        // Fewer than six digits are padded on the right: ".25" reads 25 and becomes 250000.
        for (std::size_t i = text.size(); i < 6; ++i) fraction *= 10;
        rest = rest.substr(1 + text.size());
    }
    // Only a Z may follow, so offsets and trailing text are refused.
    if (rest != "Z") return std::nullopt;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // timegm reads the fields as UTC, the reverse of gmtime_r in UtcDateText.
    return static_cast<std::int64_t>(::timegm(&utc)) * 1000000 + fraction;
}

std::optional<std::int64_t> JobCreationTime(const TVideoFile& AJob) {
    if (AJob.KeptCreationTime != 0) return AJob.KeptCreationTime;
    const std::optional<TFileTimes> times = FileTimesOf(AJob.Source);
    if (!times) return std::nullopt;
    return SourceCreationTime(AJob.SourceCreationTime, *times);
}

void KeepSourceDates(const TVideoFile& AJob, TOutputOptions& AOutput) {
    const std::optional<TFileTimes> times = FileTimesOf(AJob.Source);
    const std::optional<std::int64_t> created = JobCreationTime(AJob);
    // Both the file times and a creation time are needed; otherwise AOutput stays unchanged.
    if (!times || !created) return;
    // The option text's stamp is the one used: the record's own would stamp the time of writing.
    AOutput.Info.TimeStamp = -1;
    const std::string lines = "timestamp=" + UtcDateText(*created) +
                              "<CRLF>filetime=" + UtcDateText(times->Modified);
    // Appended after any existing extra options, using the same separator the two new lines use.
    AOutput.ExtOptions = AOutput.ExtOptions.empty() ? lines : AOutput.ExtOptions + "<CRLF>" + lines;
}

}  // namespace vidorra
