// A small SMTP server on 127.0.0.1 for the report tests: it takes mails on an ephemeral port on a
// thread of its own, keeps what it received, and stops with the object. With STARTTLS it offers
// TLS under a certificate of its own for 127.0.0.1 (written to CertificateFile, for the client to
// trust); everything the client sent before TLS is kept as the clear-text transcript.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidorra::test {

enum class TSinkTls { stNone, stStartTls };

struct TReceivedMail {
    std::string AuthUser;
    std::string AuthPassword;
    std::string MailFrom;  // envelope addresses, without the angle brackets
    std::vector<std::string> Recipients;
    std::string Data;      // headers and body as sent, without the terminating dot line
    std::string Header(const std::string& AName) const;
    std::vector<std::string> BodyLines() const;  // quoted-printable decoded, split at CR LF
};

class TSmtpSink {
public:
    explicit TSmtpSink(TSinkTls ATls = TSinkTls::stNone);
    ~TSmtpSink();
    int Port() const { return FPort; }
    std::vector<TReceivedMail> Mails() const;
    // The PEM file of the sink's certificate (empty without TLS).
    const std::string& CertificateFile() const { return FCertificateFile; }
    // Every byte the clients sent before TLS began (the whole session without it).
    std::string ClearText() const;
    // Whether a client asked for AUTH at all (in clear or under TLS).
    bool AuthAsked() const { return FAuthAsked.load(); }

private:
    struct TTls;
    class TConnection;
    void Serve();
    void Session(int ASocket);
    void Session(TConnection& AConnection);

    int FListener = -1;
    int FPort = 0;
    std::unique_ptr<TTls> FTls;
    std::string FCertificateFile;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FAuthAsked{false};
    mutable std::mutex FLock;
    std::vector<TReceivedMail> FMails;
    std::string FClearText;
    std::thread FThread;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int ClosedLocalPort();

}  // namespace vidorra::test
