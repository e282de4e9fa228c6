// The one reporter every guarded step hands its failures to: a human-readable message and the
// step's code line mark (CodeLineMarks.h). The application's reporter shows the error window and
// mails the report (MailErrorReporter.h); the command-line front end and tests use their own.
#pragma once

#include <string>

namespace vidorra {

class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    // Never raises; returns once the report has been dealt with.
    virtual void ReportError(const std::string& AMessage, const std::string& AMark) = 0;
};

}  // namespace vidorra
