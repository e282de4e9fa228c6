// The action history: the lines of the events log window and the "ACTION HISTORY:" section of an
// error report. It lives for the whole run, is never trimmed and never saved.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QTime;
class QLocale;

namespace vidorra {

class TActionHistory {
public:
    // Timed line: the local time in the locale's long time format, directly followed by "-> ".
    void AddHistoryLine(const std::string& AText);
    // A component's text without time (used after library load failures).
    void AddBareLine(const std::string& AText);
    // Used before and after a "File load error: " line.
    void AddEmptyLine();

    const std::vector<std::string>& Lines() const { return FLines; }

    // Called after each appended line (the events log window mirrors the list).
    std::function<void(const std::string& ALine)> OnLineAdded;

private:
    void Append(std::string ALine);
    std::vector<std::string> FLines;
};

// The locale's long time format without its time-zone part: hours, minutes and seconds with the
// locale's separator and AM/PM designator where the locale uses one.
std::string LongTimeText(const QTime& ATime, const QLocale& ALocale);
// ATime in the system locale's long time format + "-> " + AText.
std::string TimedHistoryLine(const QTime& ATime, const std::string& AText);

}  // namespace vidorra
