// The error report without its window: the mail settings, the sections a report appends to
// LoggerHistory, the mail itself, the mail transport (libcurl) and the mailto: fallback.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vidorra {

class TActionHistory;
class TLoggerHistory;

inline constexpr const char* ReportSubject = "ERROR REPORT | Vidorra";
inline constexpr const char* ReportSeparator = "-------------------------";

// Where reports go. Fixed in the program and never shown; each value has a built-in default that
// an environment variable overrides (VIDORRA_SMTP_SERVER, VIDORRA_SMTP_PORT, VIDORRA_SMTP_USER,
// VIDORRA_SMTP_PASSWORD, VIDORRA_REPORT_RECIPIENT, VIDORRA_SMTP_CA_FILE).
struct TMailSettings {
    std::string Server = "mail.kestrune.com";
    int Port = 26;
    std::string UserName = "reports@kestrune.com";  // the reporting account, also the fallback sender
    std::string Password = "tuvolink";
    std::string Recipient = "support@kestrune.com";  // also the target of the mailto: fallback
    std::string CAFile;  // certificates that vouch for the server; empty: the system's

    static TMailSettings FromEnvironment();
};

// What the error window collected for one report.
struct TReportInput {
    std::string Message;
    std::string Mark;
    std::string UserName;
    std::string Email;
    std::string Details;  // may hold several lines
};

struct TMailMessage {
    std::string From;
    std::string To;
    std::string Subject;
    std::vector<std::string> BodyLines;
};

// The user's address when it holds "@" anywhere, else the reporting account.
std::string ReportSender(const std::string& AEmail, const TMailSettings& ASettings);

// Appends the report sections to ALoggerHistory: separator, "ACTION HISTORY:", the history lines,
// separator, the message and the mark, then the name and the details when they are given.
void AppendReportSections(TLoggerHistory& ALoggerHistory, const TActionHistory& AActionHistory,
                          const TReportInput& AInput);

// "mailto:" + recipient + "?subject=...&body=..." with the subject and body values (and the
// address) percent-encoded as UTF-8, line breaks as %0D%0A. The body reads: message +
// " ;CODE LINE MARK:" + mark + ";  YOUR COMMENT (DETAILS):".
std::string BuildMailtoAddress(const std::string& ARecipient, const std::string& AMessage,
                               const std::string& AMark);

// The mail as it goes over SMTP: headers, a blank line, the body lines as quoted-printable UTF-8.
std::string ComposeMailText(const TMailMessage& AMessage);

class EMailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends one mail; raises EMailError when connecting, authenticating or sending fails.
class TMailTransport {
public:
    virtual ~TMailTransport() = default;
    virtual void Send(const TMailSettings& ASettings, const TMailMessage& AMessage) = 0;
};

// SMTP through libcurl with user name and password. The password never travels in clear: with
// one the connection must turn to TLS (STARTTLS) with a server whose certificate verifies, or the
// mail fails before anything is sent; without one TLS is used when the server offers it.
class TCurlMailTransport : public TMailTransport {
public:
    void Send(const TMailSettings& ASettings, const TMailMessage& AMessage) override;
};

// The desktop shell's "open" action (folders, web pages, mailto: addresses).
class TShell {
public:
    virtual ~TShell() = default;
    // AAddress is an encoded URL or a local path; returns whether the shell took it.
    virtual bool Open(const std::string& AAddress) = 0;
};

// QDesktopServices::openUrl.
class TDesktopShell : public TShell {
public:
    bool Open(const std::string& AAddress) override;
};

// Sends a report the user confirmed: appends the sections to LoggerHistory, mails its lines, and
// on any mail failure hands the mailto: address to the shell.
class TErrorReportSender {
public:
    enum class TOutcome { roMailed, roMailtoOpened, roNothing };

    TErrorReportSender(TLoggerHistory& ALoggerHistory, const TActionHistory& AActionHistory,
                       TMailTransport& ATransport, TShell& AShell,
                       TMailSettings ASettings = TMailSettings::FromEnvironment());

    TOutcome Send(const TReportInput& AInput);
    const TMailSettings& Settings() const { return FSettings; }
    const std::string& LastMailError() const { return FLastMailError; }

private:
    TLoggerHistory& FLoggerHistory;
    const TActionHistory& FActionHistory;
    TMailTransport& FTransport;
    TShell& FShell;
    TMailSettings FSettings;
    std::string FLastMailError;
};

}  // namespace vidorra
