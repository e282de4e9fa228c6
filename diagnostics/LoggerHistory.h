// LoggerHistory: the engine log collected since start-up, one line per log event of the process
// logger, followed by the sections of every error report sent in this run. It becomes the body
// of the report mail and is never trimmed or cleared.
#pragma once

#include <string>
#include <vector>

#include "FFLog.h"

namespace vidorra {

class TLoggerHistory {
public:
    static constexpr const char* FirstLine = "FFLOGGER HISTORY:";

    TLoggerHistory() : FLines{FirstLine} {}

    void Append(std::string ALine) { FLines.push_back(std::move(ALine)); }
    const std::vector<std::string>& Lines() const { return FLines; }

    // The handler of the logger's OnLog event (the main window binds it as FFLoggerLog).
    void FFLoggerLog(const void* ASender, TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg);
    // A handler to assign to TFFLogger::OnLog; the history must outlive the logger's use of it.
    TLogEvent LogHandler();

private:
    std::vector<std::string> FLines;
};

// "#" + thread id (unsigned decimal) + "." + level (0 quiet ... 7 debug) + ": " + message.
std::string LoggerHistoryLine(TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg);

}  // namespace vidorra
