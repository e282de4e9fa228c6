/*
 * A loopback SMTP server that records what test clients send. The constructor optionally builds a
 * throwaway key and certificate, binds a listener on a kernel-chosen port, and starts a thread
 * running Serve. Serve polls for clients and runs one Session at a time. Session answers SMTP
 * verbs over a TConnection, which reads CR LF lines either from the raw socket or under TLS after
 * STARTTLS. Finished mails and the pre-TLS byte transcript are shared with the test thread under
 * FLock. The destructor sets FStop and joins that thread.
 */
#include "SmtpSink.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vidorra::test {

namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back into APort.
// With AListen false the socket is only bound, so ClosedLocalPort can obtain a port number without
// accepting anything.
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

std::string Address(const std::string& AArgument) {
    const std::size_t open = AArgument.find('<');
    const std::size_t close = AArgument.find('>', open);
    return open == std::string::npos || close == std::string::npos ? AArgument
                                                                  : AArgument.substr(open + 1, close - open - 1);
}

// The cast to unsigned char keeps bytes above 127 out of the negative range that std::toupper does
// not accept.
std::string Upper(std::string AText) {
    for (char& c : AText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return AText;
}

}  // namespace

// The sink's TLS side: a key and a self-signed certificate for 127.0.0.1, made per sink.
struct TSmtpSink::TTls {
    SSL_CTX* Context = nullptr;
    std::string Folder;

    TTls() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate) throw std::runtime_error("cannot make the sink's key");
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX extensions;
        X509V3_set_ctx_nodb(&extensions);
        X509V3_set_ctx(&extensions, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* alt = X509V3_EXT_conf_nid(nullptr, &extensions, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(certificate, alt, -1);
        X509_EXTENSION_free(alt);
        X509_sign(certificate, key, EVP_sha256());

        Context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(Context, certificate);
        SSL_CTX_use_PrivateKey(Context, key);

        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // literal.
        char folder[] = "/tmp/vidorra-smtp-sink-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
        Folder = folder;
        std::FILE* out = std::fopen((Folder + "/sink.pem").c_str(), "w");
        PEM_write_X509(out, certificate);
        std::fclose(out);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    // The error_code overload keeps a failed folder removal from throwing out of the destructor.
    ~TTls() {
        SSL_CTX_free(Context);
        std::error_code error;
        std::filesystem::remove_all(Folder, error);
    }
};

// One client: lines read and replies written on the socket, or under TLS once it has begun.
class TSmtpSink::TConnection {
public:
    // Holds references to the sink's lock and transcript, so it lives only as a local inside
    // Session.
    TConnection(int ASocket, std::mutex& ALock, std::string& AClearText)
        : FSocket(ASocket), FLock(ALock), FClearText(AClearText) {}
    ~TConnection() {
        if (FSsl) {
            SSL_shutdown(FSsl);
            SSL_free(FSsl);
        }
    }
    // Emptying FBuffer drops any clear bytes that arrived after the STARTTLS line, so they are not
    // read as if they came under TLS. Returns true only when the handshake completes.
    bool StartTls(SSL_CTX* AContext) {
        FSsl = SSL_new(AContext);
        SSL_set_fd(FSsl, FSocket);
        FBuffer.clear();
        return SSL_accept(FSsl) == 1;
    }
    // Reads one CR LF line; false when the peer went or nothing came for 20 seconds.
    bool ReadLine(std::string& ALine) {
        // A line already buffered is returned before the deadline is checked. SSL_pending covers
        // bytes OpenSSL has decrypted but poll on the socket would not report. The 200 ms poll
        // lets the 20-second deadline be rechecked even while the peer is silent.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::size_t end = FBuffer.find("\r\n");
            if (end != std::string::npos) {
                ALine = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 2);
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!(FSsl && SSL_pending(FSsl) > 0)) {
                pollfd p{FSocket, POLLIN, 0};
                if (::poll(&p, 1, 200) <= 0) continue;
            }
            char chunk[4096];
            const int n = FSsl ? SSL_read(FSsl, chunk, sizeof(chunk))
                               : static_cast<int>(::recv(FSocket, chunk, sizeof(chunk), 0));
            if (n <= 0) return false;
            FBuffer.append(chunk, static_cast<std::size_t>(n));
            // Kept before anything is answered, so a client that saw the answer finds it here.
            if (!FSsl) {
                std::lock_guard lock(FLock);
                FClearText.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }
    // MSG_NOSIGNAL stops a vanished client from raising SIGPIPE in the test process. Write results
    // are ignored, and a dead peer surfaces on the next ReadLine.
    void Reply(const std::string& AText) {
        const std::string line = AText + "\r\n";
        if (FSsl)
            (void)SSL_write(FSsl, line.data(), static_cast<int>(line.size()));
        else
            (void)::send(FSocket, line.data(), line.size(), MSG_NOSIGNAL);
    }

private:
    int FSocket;
    std::mutex& FLock;
    std::string& FClearText;
    SSL* FSsl = nullptr;
    std::string FBuffer;
};

// Scans header lines up to the first empty line, matching "Name: " case-sensitively at the line
// start. With Data "To: x\r\n\r\nbody", Header("To") gives "x" and Header("From") gives "". A
// final line without CR LF is still read to its end.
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

// Decodes quoted-printable in the part after the first blank line. "=\r\n" soft breaks vanish and
// "a=3Db" becomes "a=b". An '=' in the last two characters stays literal. The split keeps a
// trailing piece without CR LF but adds no empty line after a final CR LF.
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

// FTls is set before the thread starts because Session reads it from that thread.
TSmtpSink::TSmtpSink(TSinkTls ATls) {
    if (ATls == TSinkTls::stStartTls) {
        FTls = std::make_unique<TTls>();
        FCertificateFile = FTls->Folder + "/sink.pem";
    }
    FListener = ListenLocal(FPort, true);
    FThread = std::thread([this] { Serve(); });
}

// Serve sees FStop within its 50 ms poll, and a Session sees it only between lines, so a connected
// but idle client can hold the join for up to ReadLine's 20 seconds.
TSmtpSink::~TSmtpSink() {
    FStop = true;
    FThread.join();
    ::close(FListener);
}

// Returns a copy under the lock so the test thread can read while Session appends.
std::vector<TReceivedMail> TSmtpSink::Mails() const {
    std::lock_guard lock(FLock);
    return FMails;
}

std::string TSmtpSink::ClearText() const {
    std::lock_guard lock(FLock);
    return FClearText;
}

// Clients are served strictly one after another. A second connection waits in the listen backlog
// until the current session ends.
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
    TConnection connection(ASocket, FLock, FClearText);
    Session(connection);
}

// A session ends on QUIT, a failed handshake, a failed read, or FStop. AUTH is accepted whatever
// the credentials, and MAIL and RCPT are never checked.
void TSmtpSink::Session(TConnection& AConnection) {
    std::string line;
    TReceivedMail mail;
    bool secure = false;
    AConnection.Reply("220 localhost sink ready");
    while (!FStop && AConnection.ReadLine(line)) {
        // The verb is the text before the first space, uppercased, so "ehlo x" and "EHLO x" are
        // handled alike.
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        if (verb == "EHLO" || verb == "HELO") {
            AConnection.Reply("250-localhost");
            if (FTls && !secure) AConnection.Reply("250-STARTTLS");
            AConnection.Reply("250-AUTH PLAIN");
            AConnection.Reply("250 8BITMIME");
        } else if (verb == "STARTTLS" && FTls && !secure) {
            AConnection.Reply("220 2.0.0 Ready to start TLS");
            if (!AConnection.StartTls(FTls->Context)) return;
            secure = true;
        } else if (verb == "AUTH") {
            FAuthAsked = true;
            // "AUTH PLAIN " is 11 characters, so "AUTH PLAIN AGEAYg==" yields "AGEAYg==". The
            // mechanism name itself is not checked.
            std::string response = line.size() > 11 ? line.substr(11) : std::string();  // "AUTH PLAIN " + data
            if (response.empty()) {
                AConnection.Reply("334 ");
                if (!AConnection.ReadLine(response)) return;
            }
            const QByteArray plain = QByteArray::fromBase64(QByteArray::fromStdString(response));
            // PLAIN decodes to authzid NUL user NUL password. Any other part count leaves the user
            // and password fields as they were.
            const QList<QByteArray> parts = plain.split('\0');
            if (parts.size() == 3) {
                mail.AuthUser = parts[1].toStdString();
                mail.AuthPassword = parts[2].toStdString();
            }
            AConnection.Reply("235 2.7.0 Authentication successful");
        } else if (verb == "MAIL") {
            mail.MailFrom = Address(line);
            AConnection.Reply("250 OK");
        } else if (verb == "RCPT") {
            mail.Recipients.push_back(Address(line));
            AConnection.Reply("250 OK");
        } else if (verb == "DATA") {
            AConnection.Reply("354 End data with <CR><LF>.<CR><LF>");
            std::string data;
            while (AConnection.ReadLine(line) && line != ".") data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            mail.Data = data;
            {
                std::lock_guard lock(FLock);
                FMails.push_back(mail);
            }
            AConnection.Reply("250 OK queued");
        } else if (verb == "QUIT") {
            AConnection.Reply("221 Bye");
            return;
        } else if (verb == "RSET" || verb == "NOOP") {
            AConnection.Reply("250 OK");
        } else {
            AConnection.Reply("502 Command not implemented");
        }
    }
}

// Binds without listening, then closes, so a connect to the returned port is refused.
int ClosedLocalPort() {
    int port = 0;
    const int fd = ListenLocal(port, false);
    ::close(fd);
    return port;
}

}  // namespace vidorra::test
