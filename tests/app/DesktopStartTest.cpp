// Starting the program from the desktop, without windows: which arguments are files to add, the
// hand-over message, and one instance per user (a later start hands its files to the first, a
// socket left by a dead process is taken over, a running instance that does not answer leaves the
// start on its own).
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "CommandLine.h"
#include "SingleInstance.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::TTempDir;

// ---- the command line ----------------------------------------------------------------------------

TEST(CommandLine, ExistingFilesAreAddedAndTheFirstOtherArgumentIsTheParameter) {
    TTempDir dir;
    test::WriteFile(dir.File("a.mp4"), "x");
    test::WriteFile(dir.File("b c.mkv"), "x");
    std::filesystem::create_directory(dir.File("folder"));
    const std::string a = dir.File("a.mp4"), bc = dir.File("b c.mkv");
    struct TCase {
        std::vector<std::string> Arguments;
        std::vector<std::string> Files;
        std::optional<std::string> Parameter;
    };
    const TCase cases[] = {
        {{}, {}, std::nullopt},
        {{a, bc}, {a, bc}, std::nullopt},
        // Relative names are taken from the working folder and made absolute and clean.
        {{"a.mp4", "./folder/../b c.mkv"}, {a, bc}, std::nullopt},
        {{"file://" + a}, {a}, std::nullopt},
        {{"file://" + dir.File("b%20c.mkv")}, {bc}, std::nullopt},
        // Anything else keeps the parameter's meaning: the first such argument.
        {{"OtherConverter"}, {}, "OtherConverter"},
        {{a, "OtherConverter", bc, "more"}, {a, bc}, "OtherConverter"},
        {{"missing.mp4", a}, {a}, "missing.mp4"},
        {{"folder"}, {}, "folder"},
        {{""}, {}, ""},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = ParseCommandLine(c.Arguments, dir.Path());
        std::string given;
        for (const std::string& argument : c.Arguments) given += "[" + argument + "]";
        EXPECT_EQ(line.Files, c.Files) << given;
        EXPECT_EQ(line.Parameter, c.Parameter) << given;
    }
}

// ---- the hand-over message -----------------------------------------------------------------------

TEST(HandOverMessage, CarriesAnyFileNameAndRefusesWhatIsNotOneMessage) {
    const std::vector<std::string> files = {"/v/a.mp4", "/v/with space and\nnewline.mkv", "/v/ünïcødé ✓.webm", ""};
    const QByteArray message = handover::Encode(files);
    std::vector<std::string> decoded;
    ASSERT_EQ(handover::Decode(message, decoded), handover::TDecode::dcComplete);
    EXPECT_EQ(decoded, files);
    ASSERT_EQ(handover::Decode(handover::Encode({}), decoded), handover::TDecode::dcComplete);
    EXPECT_TRUE(decoded.empty());
    // Every part of it waits for the rest.
    for (qsizetype size = 0; size < message.size(); ++size)
        ASSERT_EQ(handover::Decode(message.left(size), decoded), handover::TDecode::dcIncomplete) << size;
    // Another program's bytes, a size beyond the limit, bytes after the message.
    QByteArray wrongMagic = message;
    wrongMagic[0] = 'X';
    EXPECT_EQ(handover::Decode(wrongMagic, decoded), handover::TDecode::dcInvalid);
    QByteArray huge = message.left(4);
    huge.append("\x7f\xff\xff\xff", 4);
    EXPECT_EQ(handover::Decode(huge, decoded), handover::TDecode::dcInvalid);
    EXPECT_EQ(handover::Decode(message + "x", decoded), handover::TDecode::dcInvalid);
    // A payload whose list does not fill its declared size.
    QByteArray shortList = message.left(4);
    shortList.append(QByteArray("\x00\x00\x00\x02", 4)).append(QByteArray("\x00\x00", 2));
    EXPECT_EQ(handover::Decode(shortList, decoded), handover::TDecode::dcInvalid);
}

// ---- one instance per user -------------------------------------------------------------------------

// The first instance, on a thread of its own with its event loop (as the running program's
// user-interface thread), keeping the files it is handed.
class TFirstInstance {
public:
    explicit TFirstInstance(const std::string& AFolder) {
        FThread.start();
        FContext.moveToThread(&FThread);
        QMetaObject::invokeMethod(
            &FContext,
            [this, AFolder] {
                FInstance = new TSingleInstance(AFolder);
                FInstance->OnFilesReceived = [this](const std::vector<std::string>& AFiles) {
                    std::lock_guard lock(FLock);
                    FReceived.push_back(AFiles);
                };
                FRole = FInstance->Claim({});
            },
            Qt::BlockingQueuedConnection);
    }
    ~TFirstInstance() {
        QMetaObject::invokeMethod(&FContext, [this] { delete FInstance; }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    TSingleInstance::TRole Role() const { return FRole; }
    std::vector<std::vector<std::string>> Received() {
        std::lock_guard lock(FLock);
        return FReceived;
    }
    bool WaitForHandOvers(std::size_t ACount) {
        return test::PumpUntil([&] { return Received().size() >= ACount; }, 10s);
    }

private:
    QThread FThread;
    QObject FContext;
    TSingleInstance* FInstance = nullptr;
    TSingleInstance::TRole FRole = TSingleInstance::TRole::roAlone;
    std::mutex FLock;
    std::vector<std::vector<std::string>> FReceived;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { test::TestApplication(); }
    std::string Socket() const { return TSingleInstance(FRuntime.Path()).SocketPath(); }
    TTempDir FRuntime;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsFilesToTheFirstAndTheFirstKeepsServing) {
    TFirstInstance first(FRuntime.Path());
    ASSERT_EQ(first.Role(), TSingleInstance::TRole::roFirst);
    EXPECT_TRUE(std::filesystem::is_socket(Socket()));
    // Only this user may connect.
    EXPECT_EQ(std::filesystem::status(Socket()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    const std::vector<std::string> files = {"/videos/a.mp4", "/videos/b.mkv"};
    TSingleInstance second(FRuntime.Path());
    EXPECT_EQ(second.Claim(files), TSingleInstance::TRole::roHandedOver);
    TSingleInstance third(FRuntime.Path());
    EXPECT_EQ(third.Claim({}), TSingleInstance::TRole::roHandedOver);  // only comes forward
    ASSERT_TRUE(first.WaitForHandOvers(2));
    EXPECT_EQ(first.Received(), (std::vector<std::vector<std::string>>{files, {}}));
}

TEST_F(SingleInstanceTest, ASocketLeftByADeadProcessIsTakenOver) {
    // A socket file nobody listens on any more, as a process that was killed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::is_socket(Socket()));

    TFirstInstance first(FRuntime.Path());
    ASSERT_EQ(first.Role(), TSingleInstance::TRole::roFirst);
    TSingleInstance second(FRuntime.Path());
    EXPECT_EQ(second.Claim({"/videos/a.mp4"}), TSingleInstance::TRole::roHandedOver);
    ASSERT_TRUE(first.WaitForHandOvers(1));
    EXPECT_EQ(first.Received()[0], std::vector<std::string>{"/videos/a.mp4"});
}

TEST_F(SingleInstanceTest, WhatIsNotAHandOverIsDroppedAndAnInstanceThatDoesNotAnswerIsLeftAlone) {
    {
        TFirstInstance first(FRuntime.Path());
        ASSERT_EQ(first.Role(), TSingleInstance::TRole::roFirst);
        QLocalSocket stranger;
        stranger.connectToServer(QString::fromStdString(Socket()));
        ASSERT_TRUE(stranger.waitForConnected(5000));
        stranger.write("GET / HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(stranger.waitForBytesWritten(5000));
        EXPECT_TRUE(stranger.state() == QLocalSocket::UnconnectedState || stranger.waitForDisconnected(5000))
            << "the first instance keeps a stranger's connection";
        TSingleInstance second(FRuntime.Path());
        EXPECT_EQ(second.Claim({"/videos/a.mp4"}), TSingleInstance::TRole::roHandedOver);
        ASSERT_TRUE(first.WaitForHandOvers(1));
        EXPECT_EQ(first.Received().size(), 1u);
    }
    // The first instance is gone and removed its socket: the next start is the first again.
    EXPECT_FALSE(std::filesystem::exists(Socket()));

    // A process that listens on the socket but never answers (hung: this thread does not run its
    // events while it starts): the start runs on its own and leaves the socket to it.
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(QString::fromStdString(Socket())));
    TSingleInstance start(FRuntime.Path(), 300);
    EXPECT_EQ(start.Claim({"/videos/a.mp4"}), TSingleInstance::TRole::roAlone);
    EXPECT_FALSE(start.LastError().empty());
    EXPECT_TRUE(hung.isListening());
    EXPECT_TRUE(std::filesystem::is_socket(Socket()));
}

}  // namespace
}  // namespace vidorra
