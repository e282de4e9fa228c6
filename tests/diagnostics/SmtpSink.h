// A small SMTP server on 127.0.0.1 for the report tests: it takes mails on an ephemeral port on a
// thread of its own, keeps what it received, and stops with the object.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidorra::test {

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
    TSmtpSink();
    ~TSmtpSink();
    int Port() const { return FPort; }
    std::vector<TReceivedMail> Mails() const;

private:
    void Serve();
    void Session(int ASocket);

    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::vector<TReceivedMail> FMails;
    std::thread FThread;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int ClosedLocalPort();

}  // namespace vidorra::test
