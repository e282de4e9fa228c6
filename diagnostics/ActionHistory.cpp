/*
 * Keeps the action history lines in memory and formats the timed ones. Every add goes through
 * Append, which stores the line and then calls OnLineAdded, so a listener sees lines in the order
 * they were added.
 */
#include "ActionHistory.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace vidorra {

void TActionHistory::AddHistoryLine(const std::string& AText) {
    Append(TimedHistoryLine(QTime::currentTime(), AText));
}

void TActionHistory::AddBareLine(const std::string& AText) { Append(AText); }

void TActionHistory::AddEmptyLine() { Append(std::string()); }

void TActionHistory::Append(std::string ALine) {
    FLines.push_back(std::move(ALine));
    // The callback gets a reference into FLines, which stays valid only until a later append
    // reallocates the vector.
    if (OnLineAdded) OnLineAdded(FLines.back());
}

std::string LongTimeText(const QTime& ATime, const QLocale& ALocale) {
    // Qt's long format names the time zone ("t"); the history shows the clock time only.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    QString format = ALocale.timeFormat(QLocale::LongFormat);
    format.replace(zone, QStringLiteral(" "));
    format = format.trimmed();
    if (format.isEmpty()) format = QStringLiteral("HH:mm:ss");
    return ALocale.toString(ATime, format).toStdString();
}

std::string TimedHistoryLine(const QTime& ATime, const std::string& AText) {
    // There is no space before the arrow, for example "14:05:09-> Job added".
    return LongTimeText(ATime, QLocale::system()) + "-> " + AText;
}

}  // namespace vidorra
