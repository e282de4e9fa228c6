// The action history, LoggerHistory and the events log window.
#include <gtest/gtest.h>

#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

#include "AboutForm.h"
#include "ActionHistory.h"
#include "FFLog.h"
#include "LogForm.h"
#include "LoggerHistory.h"
#include "TestSupport.h"
#include "WidgetTestApplication.h"

#include <QLabel>

namespace vidorra {
namespace {

// The three kinds of line are kept in the order added, and OnLineAdded fires for each of them,
// empty line included. That is why the notified list equals Lines().
TEST(ActionHistoryTest, TimedBareAndEmptyLines) {
    TActionHistory history;
    std::vector<std::string> notified;
    history.OnLineAdded = [&](const std::string& ALine) { notified.push_back(ALine); };
    history.AddHistoryLine("Started Conversion");
    history.AddBareLine("SDL error text");
    history.AddEmptyLine();
    ASSERT_EQ(history.Lines().size(), 3u);
    // The clock time, then "-> " with no blank before the arrow.
    const QRegularExpression timed(QStringLiteral("^\\d{1,2}[:.]\\d{2}[:.]\\d{2}( ?[AaPp]\\.? ?[Mm]\\.?)?-> Started Conversion$"));
    // The pattern accepts ':' or '.' separators and an optional AM/PM marker, so the line matches
    // in any system locale.
    EXPECT_TRUE(timed.match(QString::fromStdString(history.Lines()[0])).hasMatch()) << history.Lines()[0];
    EXPECT_EQ(history.Lines()[1], "SDL error text");
    EXPECT_EQ(history.Lines()[2], "");
    EXPECT_EQ(notified, history.Lines());
}

// 14:03:07 should come out in 12-hour form with PM for en_US and in 24-hour form for de_DE and the
// C locale. In no case is a time zone appended.
TEST(ActionHistoryTest, LongTimeFormatOfTheLocaleWithoutTimeZone) {
    const QTime time(14, 3, 7);
    struct TCase {
        const char* Locale;
        std::string Expected;
    };
    const std::vector<TCase> cases = {{"en_US", "2:03:07\u202fPM"}, {"de_DE", "14:03:07"}, {"C", "14:03:07"}};
    for (const TCase& c : cases) {
        const std::string text = LongTimeText(time, QLocale(QString::fromLatin1(c.Locale)));
        // Qt's locale data may put a narrow or a normal blank before the designator.
        QString normalised = QString::fromStdString(text);
        normalised.replace(QChar(0x202F), QChar(' '));
        QString expected = QString::fromStdString(c.Expected);
        expected.replace(QChar(0x202F), QChar(' '));
        EXPECT_EQ(normalised, expected) << c.Locale;
    }
    // Only the last four characters are compared, since the clock part depends on the current
    // locale.
    EXPECT_EQ(TimedHistoryLine(time, "x").substr(TimedHistoryLine(time, "x").size() - 4), "-> x");
}

// Each event should become "#<thread id>.<level number>: text", after one heading line. The
// expectations give error 3, warning 4, debug 7 and quiet 0. The debug line passes only because
// the level was raised to llDebug first.
TEST(LoggerHistoryTest, LogEventsBecomeNumberedLines) {
    test::TestApplication();
    TLoggerHistory history;
    EXPECT_EQ(history.Lines(), std::vector<std::string>{"FFLOGGER HISTORY:"});
    TFFLogger logger;
    logger.SetLogLevel(TLogLevel::llDebug);
    logger.OnLog = history.LogHandler();
    logger.Log(&logger, TLogLevel::llError, "could not open %s", "a.mp4");
    logger.Log(&logger, TLogLevel::llWarning, std::string("late frame"));
    logger.Log(&logger, TLogLevel::llDebug, std::string("details"));
    const std::string id = std::to_string(CurrentThreadID());
    EXPECT_EQ(history.Lines(), (std::vector<std::string>{"FFLOGGER HISTORY:", "#" + id + ".3: could not open a.mp4",
                                                         "#" + id + ".4: late frame", "#" + id + ".7: details"}));
    // A thread ID this large is printed in full as an unsigned decimal.
    EXPECT_EQ(LoggerHistoryLine(4294967295u, TLogLevel::llQuiet, "q"), "#4294967295.0: q");
}

// The window shows lines added before it existed as well as lines added while hidden. Running it
// modally must not add lines of its own.
TEST(LogFormTest, ShowsTheHistoryInOrderAndShowingChangesNothing) {
    test::WidgetTestApplication();
    TActionHistory history;
    history.AddBareLine("before the window");
    TLogForm form(history);
    EXPECT_EQ(form.windowTitle(), "Events Log");
    EXPECT_TRUE(form.mmoLog->isReadOnly());
    EXPECT_EQ(form.btnOK->text(), "OK");
    form.History().AddBareLine("first");  // lines arrive while the window is hidden
    form.History().AddEmptyLine();
    form.History().AddHistoryLine("File added: /a.mp4");
    const std::vector<std::string> before = form.History().Lines();

    // The zero-delay timer fires only once ShowModal's event loop runs, and clicking OK there ends
    // the dialog with Rejected. The watchdog fails the test if the loop never returns.
    QTimer::singleShot(0, &form, [&] { form.btnOK->click(); });
    test::TWatchdog watchdog(std::chrono::seconds(30), "the events log did not close");
    EXPECT_EQ(form.ShowModal(), QDialog::Rejected);
    EXPECT_EQ(form.History().Lines(), before);
    // The empty history line survives the split as an empty third entry, giving four entries.
    const QStringList shown = form.mmoLog->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "before the window");
    EXPECT_EQ(shown[1], "first");
    EXPECT_EQ(shown[2], "");
    EXPECT_TRUE(shown[3].endsWith("-> File added: /a.mp4"));
}

TEST(AboutFormTest, VersionProductAndLinks) {
    test::WidgetTestApplication();
    TAboutForm form(TAboutLinks{"http://example.test/", "help@example.test"});
    EXPECT_EQ(form.windowTitle(), "About");
    EXPECT_EQ(form.lblVersion->text(), "Version 1.0");
    EXPECT_EQ(form.lblProduct->text(), "Vidorra");
    EXPECT_TRUE(form.lblHomePage->text().contains("href=\"http://example.test/\""));
    EXPECT_TRUE(form.lblSupport->text().contains("href=\"mailto:help@example.test\""));
    // The height is read inside the timer because only then is the form shown and laid out.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.height(), 260);
        form.btnOK->click();
    });
    test::TWatchdog watchdog(std::chrono::seconds(30), "the about window did not close");
    form.ShowModal();
}

}  // namespace
}  // namespace vidorra
