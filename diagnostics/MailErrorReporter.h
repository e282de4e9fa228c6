// The application's reporter: shows the error window for each report and sends the reports the
// user confirms. One window at a time: a report that arrives while the window shows (for example
// from a handler that runs while the window waits) waits for its turn; none is dropped.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "ErrorReporter.h"

class QEventLoop;

namespace vidorra {

class TErrorForm;
class TErrorReportSender;

class TMailErrorReporter : public TErrorReporter {
public:
    TMailErrorReporter(TErrorForm& AForm, TErrorReportSender& ASender);
    ~TMailErrorReporter() override;

    // Blocks (running the event loop) until this report's window was closed and its mail attempt
    // is over.
    void ReportError(const std::string& AMessage, const std::string& AMark) override;

    // Reports waiting for the window, the one showing included.
    std::size_t PendingCount() const { return FQueue.size(); }

private:
    struct TPending {
        std::string Message;
        std::string Mark;
        bool Done = false;
        QEventLoop* Loop = nullptr;
    };
    void ShowNext();
    void WindowClosed(int AResult);

    TErrorForm& FForm;
    TErrorReportSender& FSender;
    std::deque<std::shared_ptr<TPending>> FQueue;
    bool FShowing = false;
};

}  // namespace vidorra
