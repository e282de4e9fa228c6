// convert --hosts through real SSH: two SSH servers on loopback ports, each with host keys of its
// own and an authorized key made for the test (nothing of the user's SSH is read: the ssh command
// takes the test's configuration through --ssh), and this machine. A batch converted over them
// gives what a local run gives, picture time for picture time and sample for sample; an
// unreachable host is named and left out; a host whose server is killed while it converts has its
// file converted elsewhere; Ctrl+C stops every host and leaves nothing on them.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "../Src/DecodedFile.h"
#include "CliProcess.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::Q;
namespace fs = std::filesystem;

const QStringList PspFormat{"-p", "Game Consoles", "-f", "PSP"};

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Listens(int APort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(APort));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Every process below APid, from /proc.
std::vector<pid_t> Descendants(pid_t APid) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = test::ReadFile(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        pid_t parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            children.emplace(parent, static_cast<pid_t>(std::stol(name)));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> open{APid};
    while (!open.empty()) {
        const pid_t pid = open.back();
        open.pop_back();
        for (auto [from, to] = children.equal_range(pid); from != to; ++from) {
            found.push_back(from->second);
            open.push_back(from->second);
        }
    }
    return found;
}

// APid runs "vidorra-cli convert" (not the check's "vidorra-cli --version").
bool Converts(pid_t APid) {
    const std::string command = test::ReadFile("/proc/" + std::to_string(APid) + "/cmdline");
    const std::size_t end = command.find('\0');
    return end != std::string::npos && Contains(command.substr(0, end), "vidorra-cli") &&
           command.substr(end + 1, 8) == std::string("convert") + '\0';
}

// Keys and configurations of the test's own: the servers' host key and the one key they let in.
class TSshKeys {
public:
    TSshKeys() {
        for (const char* key : {"host_key", "user_key"})
            Make("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", Q(folder.File(key))});
        fs::copy_file(folder.File("user_key.pub"), folder.File("authorized_keys"));
        test::WriteFile(folder.File("sshd_config"), "HostKey " + folder.File("host_key") +
                                                        "\nAuthorizedKeysFile " + folder.File("authorized_keys") +
                                                        "\nListenAddress 127.0.0.1\nStrictModes no\nUsePAM no\n"
                                                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                                        "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\n"
                                                        "PidFile none\nLogLevel ERROR\n");
        test::WriteFile(folder.File("ssh_config"), "Host *\n  IdentityFile " + folder.File("user_key") +
                                                       "\n  IdentitiesOnly yes\n  UserKnownHostsFile /dev/null\n"
                                                       "  StrictHostKeyChecking no\n  LogLevel ERROR\n");
    }
    std::string SshCommand() const { return "ssh -F " + folder.File("ssh_config"); }
    std::string ServerConfig() const { return folder.File("sshd_config"); }

private:
    void Make(const QString& AProgram, const QStringList& AArguments) {
        QProcess process;
        process.start(AProgram, AArguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    test::TTempDir folder;
};

// sshd -D on a loopback port of its own.
class TSshServer {
public:
    TSshServer(const TSshKeys& AKeys) : Port(FreePort()) {
        // The server's privilege separation folder, which the system's service makes at boot.
        if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
        FServer.setStandardOutputFile(QProcess::nullDevice());
        FServer.setStandardErrorFile(QProcess::nullDevice());
        FServer.start("/usr/sbin/sshd", {"-D", "-e", "-f", Q(AKeys.ServerConfig()), "-p", QString::number(Port)});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!Listens(Port) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    }
    ~TSshServer() { Kill(); }
    bool Listening() const { return Listens(Port); }
    std::string Login() const { return std::string(::getpwuid(::geteuid())->pw_name) + "@127.0.0.1:" + std::to_string(Port); }
    // A vidorra-cli runs in one of the server's sessions.
    bool Converting() const {
        for (pid_t pid : Descendants(static_cast<pid_t>(FServer.processId())))
            if (Converts(pid)) return true;
        return false;
    }
    // The server and every session it runs, killed by their process ids.
    void Kill() {
        if (FServer.state() == QProcess::NotRunning) return;
        const pid_t server = static_cast<pid_t>(FServer.processId());
        const std::vector<pid_t> sessions = Descendants(server);
        ::kill(server, SIGKILL);
        for (pid_t pid : sessions) ::kill(pid, SIGKILL);
        FServer.waitForFinished(5000);
    }
    const int Port;

private:
    QProcess FServer;
};


// The creation time written into a file's container ("" for none).
std::string CreationTimeOf(const std::string& AFile) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFile), nullptr, nullptr) < 0) return "";
    TInputContextPtr context(raw);
    return MetadataValue(context->metadata, "creation_time", "");
}

// The entries of a folder, hidden ones included.
QStringList Entries(const std::string& AFolder) {
    return QDir(Q(AFolder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class CliHostsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/sbin/sshd") || QStandardPaths::findExecutable("parallel").isEmpty() ||
            QStandardPaths::findExecutable("rsync").isEmpty())
            GTEST_SKIP() << "needs openssh-server, parallel and rsync (./run installs them)";
        test::LoadEngineLibraries();
        ASSERT_TRUE(first.Listening() && second.Listening()) << "the SSH servers did not start";
        for (const char* clip : {"a.mp4", "b.mkv", "c.mp4", "c.srt", "long.mp4"})
            fs::copy_file(test::TestMedia(std::string("hosts/") + clip), sources.File(clip));
    }
    QStringList HostsArguments(const std::string& AHosts, const QStringList& AFiles,
                               const QStringList& AOptions = {}) const {
        QStringList arguments = QStringList{"convert"} + PspFormat + AOptions +
                                QStringList{"--hosts", Q(AHosts), "--ssh", Q(keys.SshCommand()), "--remote-cli",
                                            Q(test::BinDir() + "/vidorra-cli"), "--remote-folder", Q(remote.Path()),
                                            "-o", Q(output.Path())};
        for (const QString& file : AFiles) arguments << Q(sources.File(file.toStdString()));
        return arguments;
    }
    // The files converted here, one after another, as the comparison.
    void ConvertLocally(const QStringList& AFiles, const QStringList& AOptions = {}) {
        QStringList arguments = QStringList{"convert"} + PspFormat + AOptions + QStringList{"-o", Q(local.Path())};
        for (const QString& file : AFiles) arguments << Q(sources.File(file.toStdString()));
        const test::TCliRun run = test::RunCli(home, arguments, 3min);
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    }
    // Nothing of the run stays: no work on the hosts, no staging folder, no temporary output.
    void ExpectNothingLeft(const QStringList& AOutputs) {
        EXPECT_EQ(Entries(remote.Path()), QStringList{}) << "the hosts' work folders stayed";
        QStringList outputs = AOutputs;
        outputs.sort();
        EXPECT_EQ(Entries(output.Path()), outputs);
        EXPECT_FALSE(first.Converting());
        EXPECT_FALSE(second.Converting());
    }

    TSshKeys keys;
    TSshServer first{keys};
    TSshServer second{keys};
    test::TTempDir home;
    test::TTempDir sources;
    test::TTempDir output;
    test::TTempDir local;
    test::TTempDir remote;  // where the hosts keep their work
};

TEST_F(CliHostsRunTest, ABatchOverTwoHostsAndThisMachineGivesTheLocalRunsFiles) {
    const QStringList files{"a.mp4", "b.mkv", "c.mp4"};
    const std::string unreachable = "127.0.0.1:" + std::to_string(FreePort());
    const test::TCliRun run =
        test::RunCli(home, HostsArguments(first.Login() + "," + second.Login() + "," + unreachable + ",:", files), 3min);
    ASSERT_TRUE(run.Exited);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "host " + unreachable + " left out: it cannot be reached")) << run.Err;
    EXPECT_TRUE(Contains(run.Out, " on " + first.Login()) || Contains(run.Out, " on " + second.Login()))
        << "no file was converted on another host:\n" << run.Out;
    ConvertLocally(files);
    const QStringList outputs{"a.mp4", "b.mp4", "c.mp4"};
    for (const QString& name : outputs) {
        EXPECT_TRUE(Contains(run.Out, " -> " + output.File(name.toStdString()) + " on ")) << run.Out;
        test::ExpectSameMedia(local.File(name.toStdString()), output.File(name.toStdString()), 50);
    }
    // The outputs keep their sources' dates, as a local run does: the modification time and the
    // creation time (the source's birth, which the hosts' copies do not share).
    for (const QString& name : outputs) {
        const std::string here = local.File(name.toStdString());
        const std::string there = output.File(name.toStdString());
        EXPECT_EQ(fs::last_write_time(there), fs::last_write_time(here)) << name.toStdString();
        EXPECT_FALSE(CreationTimeOf(here).empty());
        EXPECT_EQ(CreationTimeOf(there), CreationTimeOf(here)) << name.toStdString();
    }
    ExpectNothingLeft(outputs);
}

TEST_F(CliHostsRunTest, AHostWhoseServerDiesHasItsFileConvertedElsewhere) {
    const QStringList files{"long.mp4", "a.mp4"};
    // Chunks of 10 s: the long file is converted in two on its host, as it would be here.
    const QStringList chunks{"--chunk-length", "10"};
    QProcess process;
    test::StartCli(process, home, HostsArguments(first.Login() + "," + second.Login(), files, chunks));
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (!second.Converting() && !process.waitForFinished(10) && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(second.Converting()) << "no file was converted on the second host";
    second.Kill();
    const test::TCliRun run = test::FinishCli(process, 3min);
    ASSERT_TRUE(run.Exited);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    ConvertLocally(files, chunks);
    const QStringList outputs{"a.mp4", "long.mp4"};
    for (const QString& name : outputs) test::ExpectSameMedia(local.File(name.toStdString()), output.File(name.toStdString()), 50);
    // No temporary output or staging folder stays.
    EXPECT_EQ(Entries(output.Path()), outputs);
}

TEST_F(CliHostsRunTest, CtrlCStopsEveryHostAndLeavesNothingOnThem) {
    QProcess process;
    test::StartCli(process, home, HostsArguments(first.Login() + "," + second.Login() + ",:", {"long.mp4", "long.mp4"}));
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (!first.Converting() && !second.Converting() && !process.waitForFinished(10) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(first.Converting() || second.Converting()) << "no host was converting";
    ASSERT_FALSE(Entries(remote.Path()).isEmpty()) << "the host has no work folder";
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const test::TCliRun run = test::FinishCli(process, 1min);
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitStatus, 130) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "interrupted")) << run.Err;
    // Only what finished before the stop is in the output folder.
    QStringList finished;
    for (const std::string& line : test::Lines(run.Out))
        if (const std::size_t arrow = line.find(" -> "); line.rfind("converted ", 0) == 0 && arrow != std::string::npos)
            finished << Q(fs::path(line.substr(arrow + 4, line.rfind(" on ") - arrow - 4)).filename().string());
    ExpectNothingLeft(finished);
}

}  // namespace
}  // namespace vidorra
