#include "SmtpSink.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vidorra::test {

namespace {

int ListenLocal(int& APort, bool AListen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    APort = ntohs(addr.sin_port);
    if (AListen && ::listen(fd, 4) != 0) throw std::runtime_error("listen failed");
    return fd;
}

// Reads one CR LF line; false when the peer went or nothing came for 20 seconds.
bool ReadLine(int ASocket, std::string& ABuffer, std::string& ALine) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::size_t end = ABuffer.find("\r\n");
        if (end != std::string::npos) {
            ALine = ABuffer.substr(0, end);
            ABuffer.erase(0, end + 2);
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{ASocket, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(ASocket, chunk, sizeof(chunk), 0);
        if (n <= 0) return false;
        ABuffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void Reply(int ASocket, const std::string& AText) {
    const std::string line = AText + "\r\n";
    (void)::send(ASocket, line.data(), line.size(), MSG_NOSIGNAL);
}

std::string Address(const std::string& AArgument) {
    const std::size_t open = AArgument.find('<');
    const std::size_t close = AArgument.find('>', open);
    return open == std::string::npos || close == std::string::npos ? AArgument
                                                                  : AArgument.substr(open + 1, close - open - 1);
}

std::string Upper(std::string AText) {
    for (char& c : AText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return AText;
}

}  // namespace

std::string TReceivedMail::Header(const std::string& AName) const {
    const std::string key = AName + ": ";
    std::size_t at = 0;
    while (at < Data.size()) {
        const std::size_t end = Data.find("\r\n", at);
        const std::string line = Data.substr(at, end - at);
        if (line.empty()) break;
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return std::string();
}

std::vector<std::string> TReceivedMail::BodyLines() const {
    const std::size_t start = Data.find("\r\n\r\n");
    std::string body = start == std::string::npos ? std::string() : Data.substr(start + 4);
    std::string decoded;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '=' && body.compare(i, 3, "=\r\n") == 0) {
            i += 2;
        } else if (body[i] == '=' && i + 2 < body.size()) {
            decoded += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += body[i];
        }
    }
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = decoded.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(decoded.substr(at, end - at));
    if (at < decoded.size()) lines.push_back(decoded.substr(at));
    return lines;
}

TSmtpSink::TSmtpSink() {
    FListener = ListenLocal(FPort, true);
    FThread = std::thread([this] { Serve(); });
}

TSmtpSink::~TSmtpSink() {
    FStop = true;
    FThread.join();
    ::close(FListener);
}

std::vector<TReceivedMail> TSmtpSink::Mails() const {
    std::lock_guard lock(FLock);
    return FMails;
}

void TSmtpSink::Serve() {
    while (!FStop) {
        pollfd p{FListener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(FListener, nullptr, nullptr);
        if (client < 0) continue;
        Session(client);
        ::close(client);
    }
}

void TSmtpSink::Session(int ASocket) {
    std::string buffer, line;
    TReceivedMail mail;
    Reply(ASocket, "220 localhost sink ready");
    while (!FStop && ReadLine(ASocket, buffer, line)) {
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        if (verb == "EHLO" || verb == "HELO") {
            Reply(ASocket, "250-localhost");
            Reply(ASocket, "250-AUTH PLAIN");
            Reply(ASocket, "250 8BITMIME");
        } else if (verb == "AUTH") {
            std::string response = line.size() > 11 ? line.substr(11) : std::string();  // "AUTH PLAIN " + data
            if (response.empty()) {
                Reply(ASocket, "334 ");
                if (!ReadLine(ASocket, buffer, response)) return;
            }
            const QByteArray plain = QByteArray::fromBase64(QByteArray::fromStdString(response));
            const QList<QByteArray> parts = plain.split('\0');
            if (parts.size() == 3) {
                mail.AuthUser = parts[1].toStdString();
                mail.AuthPassword = parts[2].toStdString();
            }
            Reply(ASocket, "235 2.7.0 Authentication successful");
        } else if (verb == "MAIL") {
            mail.MailFrom = Address(line);
            Reply(ASocket, "250 OK");
        } else if (verb == "RCPT") {
            mail.Recipients.push_back(Address(line));
            Reply(ASocket, "250 OK");
        } else if (verb == "DATA") {
            Reply(ASocket, "354 End data with <CR><LF>.<CR><LF>");
            std::string data;
            while (ReadLine(ASocket, buffer, line) && line != ".") data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            mail.Data = data;
            {
                std::lock_guard lock(FLock);
                FMails.push_back(mail);
            }
            Reply(ASocket, "250 OK queued");
        } else if (verb == "QUIT") {
            Reply(ASocket, "221 Bye");
            return;
        } else if (verb == "RSET" || verb == "NOOP") {
            Reply(ASocket, "250 OK");
        } else {
            Reply(ASocket, "502 Command not implemented");
        }
    }
}

int ClosedLocalPort() {
    int port = 0;
    const int fd = ListenLocal(port, false);
    ::close(fd);
    return port;
}

}  // namespace vidorra::test
