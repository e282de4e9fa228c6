/*
 * Builds and sends an error report. Send appends the action history, error message, code line
 * mark, user name and details to the logger history, then mails every logger history line through
 * the transport. If mailing throws, it asks the shell to open a mailto: address that carries the
 * message and mark, and otherwise it gives up. The mail is composed here as UTF-8 quoted-printable
 * text, with control characters stripped from header values, and sent over SMTP with libcurl;
 * FromEnvironment can take the settings from environment variables.
 */
#include "ErrorReport.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ActionHistory.h"
#include "LoggerHistory.h"

namespace vidorra {

namespace {

// A variable that is unset and one set to the empty string both give ADefault.
std::string EnvOr(const char* AName, const std::string& ADefault) {
    const char* value = std::getenv(AName);
    return value && *value ? std::string(value) : ADefault;
}

// Splits at CR LF, LF or CR; a final line break does not start another line.
std::vector<std::string> SplitTextLines(const std::string& AText) {
    // For example, "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b", and empty text
    // gives no lines.
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            // A CR followed by an LF counts as one break, not two.
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// Header values never carry line breaks or other control characters (no header injection).
std::string HeaderValue(const std::string& AText) {
    std::string out;
    for (unsigned char c : AText)
        if (c >= 32 && c != 127) out += static_cast<char>(c);
    return out;
}

std::string PercentEncode(const std::string& AText, const char* AKeep = "") {
    // Qt leaves unreserved characters and those in AKeep as they are and encodes every other byte;
    // with "@" kept, an address's @ stays literal while a space becomes %20.
    return QByteArray::fromStdString(AText).toPercentEncoding(QByteArray(AKeep)).toStdString();
}

// Line breaks of a mailto: body are CR LF (encoded as %0D%0A).
std::string CrLfLineBreaks(const std::string& AText) {
    std::string out;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\r' || c == '\n') {
            // Every CR, LF or CR LF becomes CR LF, so "a\nb" becomes "a\r\nb", which
            // percent-encodes to a%0D%0Ab.
            out += "\r\n";
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// One physical line as quoted-printable, with soft breaks that keep each line within 76 characters.
void AppendQuotedPrintable(std::string& AOut, const std::string& ALine) {
    static const char* hex = "0123456789ABCDEF";
    // Counts the output characters written since the last hard or soft break.
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < ALine.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ALine[i]);
        const bool last = i + 1 == ALine.size();
        // Printable ASCII other than = is written as it is, and so are space and tab, except at
        // the end of a line, where quoted-printable requires them encoded (=20, =09).
        bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
        // Breaks before any character that would take the line past 75, which leaves room for the
        // soft break's = within 76; at 74 a literal still fits (75), but an encoded =XX (77)
        // starts a new line.
        if (lineLength + (literal ? 1 : 3) > 75) {
            AOut += "=\r\n";
            lineLength = 0;
        }
        // A dot opening a line is encoded, so no transport ever reads it as the end of the data.
        if (c == '.' && lineLength == 0) literal = false;
        if (literal) {
            AOut += static_cast<char>(c);
            lineLength += 1;
        } else {
            AOut += '=';
            AOut += hex[c >> 4];
            AOut += hex[c & 15];
            lineLength += 3;
        }
    }
    // Each physical line ends with a hard CR LF, so an empty line gives only CR LF.
    AOut += "\r\n";
}

void EnsureCurlInitialised() {
    static std::once_flag once;
    // call_once makes curl_global_init run once per process, even when several threads send
    // reports.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUploadState {
    // Points at the composed mail text, which must outlive the transfer; Offset is how much of it
    // libcurl has already read.
    const std::string* Data;
    std::size_t Offset = 0;
};

// libcurl's read callback copies up to ASize*ACount bytes from the current offset; returning 0
// once everything is sent ends the upload.
std::size_t ReadUpload(char* ABuffer, std::size_t ASize, std::size_t ACount, void* AUser) {
    auto* state = static_cast<TUploadState*>(AUser);
    const std::size_t room = ASize * ACount;
    const std::size_t left = state->Data->size() - state->Offset;
    const std::size_t n = left < room ? left : room;
    std::memcpy(ABuffer, state->Data->data() + state->Offset, n);
    state->Offset += n;
    return n;
}

struct TCurlDeleter {
    void operator()(CURL* ACurl) const { curl_easy_cleanup(ACurl); }
};
struct TSlistDeleter {
    void operator()(curl_slist* AList) const { curl_slist_free_all(AList); }
};

}  // namespace

// Defaults come from the member initialisers, and each variable that is set and not empty replaces
// one. The port must be a whole decimal number from 1 to 65535 with nothing after it: "587" is
// taken, while "587x", "0" or "70000" keep the default.
TMailSettings TMailSettings::FromEnvironment() {
    TMailSettings s;
    s.Server = EnvOr("VIDORRA_SMTP_SERVER", s.Server);
    const std::string port = EnvOr("VIDORRA_SMTP_PORT", "");
    if (!port.empty()) {
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        if (end && *end == '\0' && value > 0 && value < 65536) s.Port = static_cast<int>(value);
    }
    s.UserName = EnvOr("VIDORRA_SMTP_USER", s.UserName);
    s.Password = EnvOr("VIDORRA_SMTP_PASSWORD", s.Password);
    s.Recipient = EnvOr("VIDORRA_REPORT_RECIPIENT", s.Recipient);
    s.CAFile = EnvOr("VIDORRA_SMTP_CA_FILE", s.CAFile);
    return s;
}

std::string ReportSender(const std::string& AEmail, const TMailSettings& ASettings) {
    // Any text containing @ becomes the sender; otherwise, for example when the e-mail input is
    // empty, the mail goes out from the account's user name.
    return AEmail.find('@') != std::string::npos ? AEmail : ASettings.UserName;
}

// Appends to the shared logger history itself, not to a copy, so each call adds the sections again
// after those of any earlier report.
void AppendReportSections(TLoggerHistory& ALoggerHistory, const TActionHistory& AActionHistory,
                          const TReportInput& AInput) {
    ALoggerHistory.Append(ReportSeparator);
    ALoggerHistory.Append("ACTION HISTORY:");
    for (const std::string& line : AActionHistory.Lines()) ALoggerHistory.Append(line);
    ALoggerHistory.Append(ReportSeparator);
    // The message and mark lines are always written, even when empty; the name and details only
    // when given; the e-mail is never written here.
    ALoggerHistory.Append("LAST ERROR MESSAGE: " + AInput.Message);
    ALoggerHistory.Append("CODE LINE MARK: " + AInput.Mark);
    if (!AInput.UserName.empty()) ALoggerHistory.Append("USER NAME: " + AInput.UserName);
    if (!AInput.Details.empty()) {
        ALoggerHistory.Append("PROBLEM DETAILS:");
        for (std::string& line : SplitTextLines(AInput.Details)) ALoggerHistory.Append(std::move(line));
    }
}

std::string BuildMailtoAddress(const std::string& ARecipient, const std::string& AMessage,
                               const std::string& AMark) {
    // The mailto body carries only the message and mark, plus a prompt for the user's own comment;
    // neither history is included.
    const std::string body = AMessage + " ;CODE LINE MARK:" + AMark + ";  YOUR COMMENT (DETAILS):";
    // The recipient keeps its @ literal, while the subject and body are fully encoded, so a ?, &
    // or = inside them cannot end the field.
    return "mailto:" + PercentEncode(ARecipient, "@") + "?subject=" + PercentEncode(ReportSubject) +
           "&body=" + PercentEncode(CrLfLineBreaks(body));
}

std::string ComposeMailText(const TMailMessage& AMessage) {
    std::string text;
    // Each header ends with CR LF, and an empty line separates the headers from the body.
    text += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString() + "\r\n";
    text += "From: " + HeaderValue(AMessage.From) + "\r\n";
    text += "To: " + HeaderValue(AMessage.To) + "\r\n";
    text += "Subject: " + HeaderValue(AMessage.Subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: quoted-printable\r\n";
    text += "\r\n";
    for (const std::string& line : AMessage.BodyLines) {
        // A body entry may itself contain line breaks; each part becomes its own quoted-printable
        // line, and an empty entry still gives one blank line.
        const std::vector<std::string> parts = SplitTextLines(line);
        if (parts.empty()) AppendQuotedPrintable(text, std::string());
        for (const std::string& part : parts) AppendQuotedPrintable(text, part);
    }
    return text;
}

void TCurlMailTransport::Send(const TMailSettings& ASettings, const TMailMessage& AMessage) {
    EnsureCurlInitialised();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw EMailError("Cannot create the mail client");

    const std::string url = "smtp://" + ASettings.Server + ":" + std::to_string(ASettings.Port);
    // Angle brackets turn the stripped addresses into SMTP envelope paths.
    const std::string from = "<" + HeaderValue(AMessage.From) + ">";
    const std::string to = "<" + HeaderValue(AMessage.To) + ">";
    // A one-entry recipient list; like the handle, it is freed when Send returns or throws.
    std::unique_ptr<curl_slist, TSlistDeleter> recipients(curl_slist_append(nullptr, to.c_str()));
    const std::string text = ComposeMailText(AMessage);
    TUploadState upload{&text};
    // libcurl writes its detailed message here; the buffer starts empty so the check below can
    // tell whether it wrote one.
    char errors[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, ASettings.UserName.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, ASettings.Password.c_str());
    // A network that strips the server's STARTTLS offer must not get to read the password.
    const long tls = ASettings.Password.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL;
    curl_easy_setopt(c, CURLOPT_USE_SSL, tls);
    // With no CA file, libcurl's default certificate store is used.
    if (!ASettings.CAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ASettings.CAFile.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Upload mode makes libcurl send the read callback's data as the message.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters when it runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // 15 seconds to connect and 60 for the whole exchange, so a slow server ends in EMailError
    // instead of blocking.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);

    const CURLcode result = curl_easy_perform(c);
    // The exception text joins libcurl's general description with the detailed buffer when libcurl
    // filled it.
    if (result != CURLE_OK)
        throw EMailError(std::string(curl_easy_strerror(result)) + (errors[0] ? std::string(": ") + errors : ""));
    // The connection closes (QUIT) when the handle goes.
}

bool TDesktopShell::Open(const std::string& AAddress) {
    // Text containing a colon is read as an encoded URL, such as a mailto: address, in strict mode
    // so malformed escapes make it invalid; text without a colon is a local file path.
    const QUrl url = AAddress.find(':') != std::string::npos
                         ? QUrl::fromEncoded(QByteArray::fromStdString(AAddress), QUrl::StrictMode)
                         : QUrl::fromLocalFile(QString::fromStdString(AAddress));
    // An invalid URL gives false without asking the desktop.
    return url.isValid() && QDesktopServices::openUrl(url);
}

// Keeps references to the histories, transport and shell, which must outlive the sender; the
// settings are its own copy.
TErrorReportSender::TErrorReportSender(TLoggerHistory& ALoggerHistory, const TActionHistory& AActionHistory,
                                       TMailTransport& ATransport, TShell& AShell, TMailSettings ASettings)
    : FLoggerHistory(ALoggerHistory),
      FActionHistory(AActionHistory),
      FTransport(ATransport),
      FShell(AShell),
      FSettings(std::move(ASettings)) {}

// Mails first; only when the transport throws does it try the mailto address, and it answers
// roNothing when that is refused or throws as well.
TErrorReportSender::TOutcome TErrorReportSender::Send(const TReportInput& AInput) {
    TMailMessage mail;
    mail.From = ReportSender(AInput.Email, FSettings);
    mail.To = FSettings.Recipient;
    mail.Subject = ReportSubject;
    AppendReportSections(FLoggerHistory, FActionHistory, AInput);
    // The body is every logger history line, including the sections just appended.
    mail.BodyLines = FLoggerHistory.Lines();
    try {
        FTransport.Send(FSettings, mail);
        // FLastMailError holds the text of the last failure and is cleared after a successful
        // mail.
        FLastMailError.clear();
        return TOutcome::roMailed;
    } catch (const std::exception& e) {
        FLastMailError = e.what();
    } catch (...) {
        FLastMailError = "unknown mail failure";
    }
    // Any exception from the shell is caught, so this step never throws to the caller.
    try {
        if (FShell.Open(BuildMailtoAddress(FSettings.Recipient, AInput.Message, AInput.Mark)))
            return TOutcome::roMailtoOpened;
    } catch (...) {
        // Nothing more happens when the shell cannot open the address either.
    }
    return TOutcome::roNothing;
}

}  // namespace vidorra
