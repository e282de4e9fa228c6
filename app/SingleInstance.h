// One running Vidorra per user. The first start listens on a local socket in the user's runtime
// folder; a later start hands its files to it over that socket and exits, and the running one
// adds them and comes forward. A socket left behind by a process that died is taken over. A short
// lock beside the socket keeps two starts at the same moment from both becoming the first.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace vidorra {

// The hand-over message: a magic number, the payload's size, then the files (QDataStream).
namespace handover {
QByteArray Encode(const std::vector<std::string>& AFiles);
enum class TDecode { dcIncomplete, dcComplete, dcInvalid };
TDecode Decode(const QByteArray& AData, std::vector<std::string>& AFiles);
inline constexpr const char* Answer = "OK";
inline constexpr int MaxPayload = 16 * 1024 * 1024;
}  // namespace handover

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class TRole {
        roFirst,        // this process listens: later starts hand their files to it
        roHandedOver,   // a running instance took the files: this process exits
        roAlone,        // neither (no usable folder, or the running one does not answer)
    };

    // AFolder: where the socket and its lock live; ANoAnswerMs: how long a start waits for the
    // running instance to take its files.
    explicit TSingleInstance(std::string AFolder, int ANoAnswerMs = 10000);
    ~TSingleInstance() override;

    TRole Claim(const std::vector<std::string>& AFiles);
    const std::string& LastError() const { return FLastError; }
    std::string SocketPath() const;
    std::string LockPath() const;

    // Files handed over by a later start (possibly none: it only asks to come forward). Called on
    // the user-interface thread once the starting process has its answer.
    std::function<void(const std::vector<std::string>& AFiles)> OnFilesReceived;

    // The user's runtime folder (XDG_RUNTIME_DIR).
    static std::string RuntimeFolder();

private:
    enum class THandOver { hoDelivered, hoNobody, hoNoAnswer };
    THandOver HandOver(const std::vector<std::string>& AFiles);
    bool Listen();
    void Accept();
    void Read(QLocalSocket* ASocket);

    std::string FFolder;
    int FNoAnswerMs;
    std::string FLastError;
    QLocalServer* FServer = nullptr;
};

}  // namespace vidorra
