#include "KeptSource.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace vidorra {

std::string JobOutputFolder(const std::string& AFolder, const TVideoFile& AJob, bool AKeepTree) {
    if (!AKeepTree || AJob.TreeFolder.empty()) return AFolder;
    return AFolder + "/" + AJob.TreeFolder;
}

std::string MakeOutputFolder(const std::string& AFolder) {
    if (QDir().mkpath(QString::fromStdString(AFolder))) return {};
    return "the folder " + AFolder + " cannot be made";
}

std::optional<TFileTimes> FileTimesOf(const std::string& APath) {
    struct statx info{};
    if (::statx(AT_FDCWD, APath.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) return std::nullopt;
    TFileTimes times;
    times.Modified = std::int64_t{info.stx_mtime.tv_sec} * 1000000 + info.stx_mtime.tv_nsec / 1000;
    if (info.stx_mask & STATX_BTIME)
        times.Born = std::int64_t{info.stx_btime.tv_sec} * 1000000 + info.stx_btime.tv_nsec / 1000;
    return times;
}

std::int64_t SourceCreationTime(std::int64_t ACreationSeconds, const TFileTimes& ATimes) {
    if (ACreationSeconds > 0) return ACreationSeconds * 1000000;
    return ATimes.Born.value_or(ATimes.Modified);
}

std::string UtcDateText(std::int64_t AMicroseconds) {
    std::int64_t seconds = AMicroseconds / 1000000;
    std::int64_t fraction = AMicroseconds % 1000000;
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

void KeepSourceDates(const TVideoFile& AJob, TOutputOptions& AOutput) {
    const std::optional<TFileTimes> times = FileTimesOf(AJob.Source);
    if (!times) return;
    // The option text's stamp is the one used: the record's own would stamp the time of writing.
    AOutput.Info.TimeStamp = -1;
    const std::string lines = "timestamp=" + UtcDateText(SourceCreationTime(AJob.SourceCreationTime, *times)) +
                              "<CRLF>filetime=" + UtcDateText(times->Modified);
    AOutput.ExtOptions = AOutput.ExtOptions.empty() ? lines : AOutput.ExtOptions + "<CRLF>" + lines;
}

}  // namespace vidorra
