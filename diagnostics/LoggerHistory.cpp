/*
 * Formats each logger event as one history line and appends it, either through FFLoggerLog
 * directly or through the handler LogHandler returns.
 */
#include "LoggerHistory.h"

namespace vidorra {

std::string LoggerHistoryLine(TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg) {
    // Thread 12 at level 4 with "msg" gives "#12.4: msg".
    return "#" + std::to_string(AThreadID) + "." + std::to_string(static_cast<int>(ALogLevel)) + ": " + ALogMsg;
}

void TLoggerHistory::FFLoggerLog(const void*, TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg) {
    Append(LoggerHistoryLine(AThreadID, ALogLevel, ALogMsg));
}

TLogEvent TLoggerHistory::LogHandler() {
    return [this](const void* ASender, TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg) {
        FFLoggerLog(ASender, AThreadID, ALogLevel, ALogMsg);
    };
}

}  // namespace vidorra
