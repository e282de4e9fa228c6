// Error reports: the window, the mail over SMTP to a sink on 127.0.0.1, and the mailto: fallback.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cstdlib>
#include <functional>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ErrorForm.h"
#include "ErrorReport.h"
#include "LoggerHistory.h"
#include "MailErrorReporter.h"
#include "RecordingShell.h"
#include "SmtpSink.h"
#include "TestSupport.h"
#include "WidgetTestApplication.h"

namespace vidorra {
namespace {

using test::TReceivedMail;

// The SMTP user handed to the reporter, and the envelope sender a report gets when the form's
// e-mail has no "@".
constexpr const char* Account = "reports@example.test";
// The recipient given through the environment; every mail and every mailto: address is expected to
// go to it.
constexpr const char* Support = "support@example.test";

using test::TRecordingShell;


// The application's reporter with a real window and the libcurl transport, pointed at APort.
class ReportTest : public ::testing::Test {
protected:
    // ACAFile: the certificate the client trusts for the server (empty: the system's).
    void SetUpReporter(int APort, const std::string& ACAFile = "") {
        // Widgets need the application object, so it is made before the form below.
        test::WidgetTestApplication();
        ::setenv("VIDORRA_SMTP_SERVER", "127.0.0.1", 1);
        ::setenv("VIDORRA_SMTP_PORT", std::to_string(APort).c_str(), 1);
        // The variable is removed rather than set empty, leaving the built-in default, which
        // MailSettingsTest expects to be empty.
        if (ACAFile.empty())
            ::unsetenv("VIDORRA_SMTP_CA_FILE");
        else
            ::setenv("VIDORRA_SMTP_CA_FILE", ACAFile.c_str(), 1);
        ::setenv("VIDORRA_SMTP_USER", Account, 1);
        ::unsetenv("VIDORRA_SMTP_PASSWORD");
        ::setenv("VIDORRA_REPORT_RECIPIENT", Support, 1);
        // Built in this order because the reporter takes the form and the sender, and the sender
        // takes the histories, the transport and the shell.
        form = std::make_unique<TErrorForm>();
        sender = std::make_unique<TErrorReportSender>(loggerHistory, actionHistory, transport, shell);
        reporter = std::make_unique<TMailErrorReporter>(*form, *sender);
    }

    // Runs AAction once the window shows AMessage (checked by a timer while ReportError waits).
    void WhenShowing(const std::string& AMessage, std::function<void()> AAction) {
        // Parented to the form, so a timer whose message never shows is deleted with the form.
        auto* timer = new QTimer(form.get());
        timer->setInterval(5);
        // ReportError does not return while the window is up, so the test cannot act after calling
        // it; a 5 ms timer running inside that wait acts while the window shows.
        QObject::connect(timer, &QTimer::timeout, form.get(), [this, timer, AMessage, AAction] {
            // Comparing the shown message lets two watchers be armed at once, each acting only on
            // its own report's window.
            if (!form->isVisible() || form->lblErrorText->text().toStdString() != AMessage) return;
            // Stopped before the action, which closes the window, so the action runs once only.
            timer->stop();
            timer->deleteLater();
            AAction();
        });
        timer->start();
    }
    // AButton is a pointer to member, so one helper can press either Send or Cancel; empty texts
    // leave a field as it stands, which lets a report keep what the previous one typed.
    void Answer(const std::string& AMessage, QPushButton* TErrorForm::*AButton, const std::string& AName = "",
                const std::string& AEmail = "", const std::string& ADetails = "") {
        // Captures by copy because the lambda runs after Answer has returned.
        WhenShowing(AMessage, [=, this] {
            if (!AName.empty()) form->edName->setText(QString::fromStdString(AName));
            if (!AEmail.empty()) form->edEmail->setText(QString::fromStdString(AEmail));
            if (!ADetails.empty()) form->memDetails->setPlainText(QString::fromStdString(ADetails));
            (form.get()->*AButton)->click();
        });
    }

    // The histories, transport and shell are declared before the owning pointers, so they are
    // destroyed after the reporter and sender that were given them.
    TLoggerHistory loggerHistory;
    TActionHistory actionHistory;
    TCurlMailTransport transport;
    TRecordingShell shell;
    std::unique_ptr<TErrorForm> form;
    std::unique_ptr<TErrorReportSender> sender;
    std::unique_ptr<TMailErrorReporter> reporter;
    test::TWatchdog watchdog{std::chrono::seconds(120), "an error report did not finish"};
};

TEST_F(ReportTest, TheWindowShowsTheMessageAndItsTexts) {
    // A closed port is enough here because the window is cancelled and nothing is sent.
    SetUpReporter(test::ClosedLocalPort());
    EXPECT_EQ(form->windowTitle(), "Error!");
    // All label texts are joined into one string so each expected text can be found wherever it
    // sits; the double space in one of them is matched as it stands.
    const QString texts = [&] {
        QString all;
        for (QLabel* label : form->findChildren<QLabel*>()) all += label->text() + "\n";
        return all;
    }();
    for (const char* text : {"The following error occured:", "Your Name:", "Your E-Mail:", "Details:",
                             "Error report is generated. Please send it to developers to fix the problem.",
                             "If you want to be notified when the problem is fixed,  you can leave",
                             "your contact information. You can also provide details of the problem. "})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(form->btnSend->text(), "Send");
    EXPECT_EQ(form->btnCancel->text(), "Cancel");
    // Size and modality are only checked while the window is showing.
    WhenShowing("Error loading profiles", [this] {
        EXPECT_EQ(form->height(), 255);
        EXPECT_TRUE(form->isModal());
        form->btnCancel->click();
    });
    reporter->ReportError("Error loading profiles", CLM_LoadProfiles);
}

TEST_F(ReportTest, SendMailsTheHistoriesAndASecondReportCarriesTheFirst) {
    test::TSmtpSink sink(test::TSinkTls::stStartTls);
    // The sink's own certificate is passed so the client trusts it and STARTTLS succeeds.
    SetUpReporter(sink.Port(), sink.CertificateFile());
    // Shows up in the body below as "#42.3: decoder failed".
    loggerHistory.Append(LoggerHistoryLine(42, TLogLevel::llError, "decoder failed"));
    actionHistory.AddBareLine("File added: /a.mp4");

    // No "@" in the address: the report comes from the reporting account.
    Answer("Error loading formats", &TErrorForm::btnSend, "Ann", "not an address", "first line\nsecond line");
    reporter->ReportError("Error loading formats", CLM_LoadFormats);
    std::vector<TReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].AuthUser, Account);
    // The built-in password, because SetUpReporter removed the password variable.
    EXPECT_EQ(mails[0].AuthPassword, "tuvolink");
    EXPECT_NE(sink.ClearText().find("STARTTLS"), std::string::npos);
    // STARTTLS shows in the clear text while AUTH does not, so authentication took place after TLS
    // had begun.
    EXPECT_EQ(sink.ClearText().find("AUTH"), std::string::npos);  // the password went under TLS only
    // The form's address has no "@", so the reporting account is the sender.
    EXPECT_EQ(mails[0].MailFrom, Account);
    EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{Support});
    EXPECT_EQ(mails[0].Header("Subject"), "ERROR REPORT | Vidorra");
    const std::vector<std::string> first = {
        "FFLOGGER HISTORY:", "#42.3: decoder failed", "-------------------------", "ACTION HISTORY:",
        "File added: /a.mp4", "-------------------------", "LAST ERROR MESSAGE: Error loading formats",
        "CODE LINE MARK: CLM_LoadFormats", "USER NAME: Ann", "PROBLEM DETAILS:", "first line", "second line"};
    // The body is the logger history, a dashed line, the action history, another dashed line, then
    // the message, the code line mark, the user name and the details split into lines.
    EXPECT_EQ(mails[0].BodyLines(), first);

    // The inputs kept their text; a real address is the sender now; details are cleared.
    actionHistory.AddBareLine(". a line that starts with a dot");
    loggerHistory.Append(LoggerHistoryLine(7, TLogLevel::llWarning, "later"));
    WhenShowing("Second", [this] {
        EXPECT_EQ(form->edName->text(), "Ann");
        EXPECT_EQ(form->memDetails->toPlainText(), "first line\nsecond line");
        // With name and details cleared, the second body has no USER NAME or PROBLEM DETAILS
        // lines.
        form->edName->clear();
        form->edEmail->setText("me@example.test");
        form->memDetails->clear();
        form->btnSend->click();
    });
    reporter->ReportError("Second", CLM_SDlLibLoad);
    mails = sink.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].MailFrom, "me@example.test");
    EXPECT_EQ(mails[1].Header("From"), "me@example.test");
    // The sent body was appended to the logger history, so the second report's logger section
    // starts with the whole first report, followed by the new lines.
    std::vector<std::string> second = first;
    for (const char* line : {"#7.4: later", "-------------------------", "ACTION HISTORY:", "File added: /a.mp4",
                             ". a line that starts with a dot", "-------------------------",
                             "LAST ERROR MESSAGE: Second", "CODE LINE MARK: CLM_SDlLibLoad"})
        second.push_back(line);
    EXPECT_EQ(mails[1].BodyLines(), second);
    // After a send the logger history holds exactly what was mailed.
    EXPECT_EQ(loggerHistory.Lines(), second);
    // The mail went through, so the mailto: fallback never ran.
    EXPECT_TRUE(shell.Opened.empty());
}

TEST_F(ReportTest, ABeforeAnyLogLineReportHasTheSeparatorDirectlyAfterTheFirstLine) {
    test::TSmtpSink sink(test::TSinkTls::stStartTls);
    SetUpReporter(sink.Port(), sink.CertificateFile());
    Answer("Early", &TErrorForm::btnSend);
    reporter->ReportError("Early", CLM_FFAVLibLoad);
    ASSERT_EQ(sink.Mails().size(), 1u);
    // With both histories empty each heading is followed directly by its dashed line, and with no
    // name or details the body ends at the code line mark.
    EXPECT_EQ(sink.Mails()[0].BodyLines(),
              (std::vector<std::string>{"FFLOGGER HISTORY:", "-------------------------", "ACTION HISTORY:",
                                        "-------------------------", "LAST ERROR MESSAGE: Early",
                                        "CODE LINE MARK: CLM_FFAVLibLoad"}));
}

TEST_F(ReportTest, CancelSendsNothing) {
    test::TSmtpSink sink(test::TSinkTls::stStartTls);
    SetUpReporter(sink.Port(), sink.CertificateFile());
    Answer("Nothing to send", &TErrorForm::btnCancel, "Bob", "bob@example.test", "details");
    reporter->ReportError("Nothing to send", CLM_Shut);
    EXPECT_TRUE(sink.Mails().empty());
    EXPECT_TRUE(shell.Opened.empty());
    // A cancelled report is not appended to the logger history, which keeps only its heading.
    EXPECT_EQ(loggerHistory.Lines(), std::vector<std::string>{"FFLOGGER HISTORY:"});
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ReportTest, WithTheServerDownTheMailtoAddressGoesToTheShellEncoded) {
    // Nothing listens on the port, so sending fails and the report goes to the shell as a mailto:
    // address.
    SetUpReporter(test::ClosedLocalPort());
    // "&", "?", "#", "%" and CR LF would each split, end or break the query if not encoded.
    const std::string message = "Cannot set output file: a&b?c#d%e\r\nPlease choose other output folder or rename output file.";
    Answer(message, &TErrorForm::btnSend);
    reporter->ReportError(message, CLM_SetOutputFile);
    ASSERT_EQ(shell.Opened.size(), 1u);
    const std::string& address = shell.Opened[0];
    EXPECT_EQ(address.rfind("mailto:support@example.test?subject=ERROR%20REPORT%20%7C%20Vidorra&body=", 0), 0u) << address;
    // Skipping "mailto:", every character left is unreserved, part of a percent escape, or one of
    // the separators the address itself needs.
    for (char c : address.substr(7)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~%@?=&", c)) << c;

    // StrictMode refuses malformed percent escapes, so a valid URL shows the encoding is well
    // formed.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), Support);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 2);  // nothing injected by the message
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "ERROR REPORT | Vidorra");
    const std::string body = query.queryItemValue("body", QUrl::FullyDecoded).toStdString();
    // The body is the message, " ;CODE LINE MARK:", the mark and ";  YOUR COMMENT (DETAILS):", in
    // that order.
    EXPECT_EQ(body, message + " ;CODE LINE MARK:" + CLM_SetOutputFile + ";  YOUR COMMENT (DETAILS):");
    EXPECT_NE(body.find(" ;CODE LINE MARK:CLM_SetOutputFile"), std::string::npos);
    // The failed send leaves its error behind for later reading.
    EXPECT_FALSE(sender->LastMailError().empty());
}

// A server that offers no TLS (or a network that strips its offer), and one whose certificate is
// not trusted, never see the password: the mail fails before authenticating and the mailto:
// fallback gets the report.
struct TUnsafeServerCase {
    const char* Name;
    test::TSinkTls Tls;
};

// Prints the case name in failure messages instead of the struct's bytes.
void PrintTo(const TUnsafeServerCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Takes ReportTest as its base so the parameterised test can use SetUpReporter and the shared
// members.
class UnsafeServerTest : public ReportTest, public ::testing::WithParamInterface<TUnsafeServerCase> {};

TEST_P(UnsafeServerTest, ThePasswordIsNeverSentAndTheMailtoFallbackRuns) {
    // In the UntrustedCertificate case the sink offers STARTTLS, but its certificate file is not
    // passed to the client.
    test::TSmtpSink sink(GetParam().Tls);
    SetUpReporter(sink.Port());  // trusts only the system's certificates
    Answer("Error loading formats", &TErrorForm::btnSend);
    reporter->ReportError("Error loading formats", CLM_LoadFormats);

    EXPECT_TRUE(sink.Mails().empty());
    // The client never asked to authenticate, on either server.
    EXPECT_FALSE(sink.AuthAsked());
    const std::string clear = sink.ClearText();
    // Proves the client reached the sink, so the test cannot pass merely because the connection
    // failed.
    EXPECT_NE(clear.find("EHLO"), std::string::npos) << "the client never reached the sink";
    // AUTH PLAIN sends NUL, user, NUL, password in base64; both that form and the bare password
    // are searched for in the clear text.
    QByteArray plainAuth;  // what AUTH PLAIN carries
    plainAuth.append('\0').append(Account).append('\0').append("tuvolink");
    for (const std::string& secret : {std::string("tuvolink"), plainAuth.toBase64().toStdString()})
        EXPECT_EQ(clear.find(secret), std::string::npos) << secret;
    EXPECT_FALSE(sender->LastMailError().empty());
    ASSERT_EQ(shell.Opened.size(), 1u);
    const QUrlQuery query(QUrl::fromEncoded(QByteArray::fromStdString(shell.Opened[0]), QUrl::StrictMode));
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded).toStdString(),
              std::string("Error loading formats ;CODE LINE MARK:") + CLM_LoadFormats + ";  YOUR COMMENT (DETAILS):");
}

INSTANTIATE_TEST_SUITE_P(Servers, UnsafeServerTest,
                         ::testing::Values(TUnsafeServerCase{"WithoutTls", test::TSinkTls::stNone},
                                           TUnsafeServerCase{"UntrustedCertificate", test::TSinkTls::stStartTls}),
                         [](const ::testing::TestParamInfo<TUnsafeServerCase>& AInfo) {
                             // Test names come from each case's Name.
                             return std::string(AInfo.param.Name);
                         });

// A second ReportError made while the first window is up must wait for its turn and return only
// after the first is answered.
TEST_F(ReportTest, AReportWhileTheWindowShowsWaitsForItsTurn) {
    test::TSmtpSink sink(test::TSinkTls::stStartTls);
    SetUpReporter(sink.Port(), sink.CertificateFile());
    bool secondReturned = false;
    std::vector<std::string> order;
    WhenShowing("First", [&] {
        // A second failure arrives from a handler while the first window is showing.
        QTimer::singleShot(0, form.get(), [&] {
            reporter->ReportError("Second", CLM_Terminate);
            secondReturned = true;
            order.push_back("second returned");
        });
        QTimer::singleShot(50, form.get(), [&] {
            // Both reports are pending at once, yet the window still shows the first.
            EXPECT_EQ(reporter->PendingCount(), 2u);
            EXPECT_EQ(form->lblErrorText->text(), "First");  // one window at a time
            EXPECT_FALSE(secondReturned);
            order.push_back("first answered");
            form->btnSend->click();
        });
    });
    // Armed before the first report; it acts only once the window shows "Second".
    Answer("Second", &TErrorForm::btnSend);
    reporter->ReportError("First", CLM_Terminate);
    order.push_back("first returned");
    EXPECT_TRUE(secondReturned);
    // The nested second call returns before the outer first one, and only after the first was
    // answered.
    EXPECT_EQ(order, (std::vector<std::string>{"first answered", "second returned", "first returned"}));
    const std::vector<TReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 2u);
    // With no name or details, the first body ends at its code line mark.
    EXPECT_EQ(mails[0].BodyLines().back(), "CODE LINE MARK: CLM_Terminate");
    EXPECT_NE(std::find(mails[0].BodyLines().begin(), mails[0].BodyLines().end(), "LAST ERROR MESSAGE: First"),
              mails[0].BodyLines().end());
    // The second body begins with the whole first report carried over in the logger history, so
    // its message is looked for as the second-to-last line.
    EXPECT_EQ(mails[1].BodyLines()[mails[1].BodyLines().size() - 2], "LAST ERROR MESSAGE: Second");
    EXPECT_EQ(reporter->PendingCount(), 0u);
}

// The sender contains a CR LF: it must be stripped so no second header line appears; the body
// lines cover non-ASCII text, "=", an overlong line, a leading dot and a trailing blank.
TEST(MailTextTest, HeadersStayOnOneLineAndTheBodyIsQuotedPrintable) {
    TMailMessage mail{"me@example.test\r\nBcc: victim@example.test", Support, ReportSubject,
                      {"plain", "caf\xC3\xA9 = 1", std::string(200, 'x'), ".dot", "trailing blank "}};
    const std::string text = ComposeMailText(mail);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    EXPECT_NE(text.find("From: me@example.testBcc: victim@example.test\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    TReceivedMail received;
    // Parsing the composed text as a received mail checks that the quoted-printable body decodes
    // back to the original lines.
    received.Data = text;
    EXPECT_EQ(received.BodyLines(), mail.BodyLines);
    std::size_t at = 0;
    // Every line of the composed text, headers included, stays within quoted-printable's
    // 76-character limit.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        EXPECT_LE(end - at, 76u);
}

TEST(MailSettingsTest, BuiltInDefaultsAndEnvironmentOverrides) {
    // Every variable is removed first so the built-in values show.
    for (const char* name : {"VIDORRA_SMTP_SERVER", "VIDORRA_SMTP_PORT", "VIDORRA_SMTP_USER", "VIDORRA_SMTP_PASSWORD",
                             "VIDORRA_REPORT_RECIPIENT", "VIDORRA_SMTP_CA_FILE"})
        ::unsetenv(name);
    const TMailSettings defaults = TMailSettings::FromEnvironment();
    EXPECT_EQ(defaults.Port, 26);
    EXPECT_EQ(defaults.Password, "tuvolink");
    // Only the presence of "@" is checked, not the addresses themselves.
    EXPECT_NE(defaults.UserName.find('@'), std::string::npos);
    EXPECT_NE(defaults.Recipient.find('@'), std::string::npos);
    EXPECT_FALSE(defaults.Server.empty());
    EXPECT_EQ(defaults.CAFile, "");
    ::setenv("VIDORRA_SMTP_PORT", "2525", 1);
    ::setenv("VIDORRA_SMTP_PASSWORD", "secret", 1);
    EXPECT_EQ(TMailSettings::FromEnvironment().Port, 2525);
    EXPECT_EQ(TMailSettings::FromEnvironment().Password, "secret");
    ::setenv("VIDORRA_SMTP_PORT", "not a port", 1);
    // A port that does not parse falls back to the built-in port rather than to 0.
    EXPECT_EQ(TMailSettings::FromEnvironment().Port, 26);
}

}  // namespace
}  // namespace vidorra
