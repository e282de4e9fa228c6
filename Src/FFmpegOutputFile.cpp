#include "FFmpegOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "FFLoadEntryPoints.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {

constexpr std::size_t NameLimit = 255;  // bytes of one name in a folder (NAME_MAX)
constexpr const char* TemporaryInfix = ".vidorra-";
constexpr const char* TemporarySuffix = ".part";
constexpr std::size_t RandomTagLength = 6;  // after the writing process's id and a dash

// The local path a name for the libraries stands for, or "" when it is an address of another
// protocol (which the libraries open themselves, in place).
std::string LocalPath(const std::string& AFileName) {
    const std::string plain = FileNameFromLibrary(AFileName);
    if (plain != AFileName) return plain;  // the unicode form always names a local file
    if (plain.rfind("file:", 0) == 0) return plain.substr(5);
    const char* protocol = av::avio_find_protocol_name(plain.c_str());
    return protocol && std::strcmp(protocol, "file") == 0 ? plain : std::string();
}

std::string RandomTag() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string tag(RandomTagLength, 'x');
    for (char& c : tag) c = letters[pick(generator)];
    return tag;
}

bool IsLetterOrDigit(char AChar) {
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || (AChar >= '0' && AChar <= '9');
}

// A process runs under that id (one of another user's included: kill answers EPERM then).
bool ProcessRuns(long APid) { return ::kill(static_cast<pid_t>(APid), 0) == 0 || errno == EPERM; }

}  // namespace

long WriterOfTemporaryOutput(const std::string& AName) {
    const std::size_t suffix = std::strlen(TemporarySuffix);
    if (AName.size() < suffix + 1 || AName[0] != '.' || AName.compare(AName.size() - suffix, suffix, TemporarySuffix) != 0)
        return 0;
    const std::size_t infix = AName.rfind(TemporaryInfix);
    if (infix == std::string::npos || infix == 0) return 0;
    // id "-" tag between the infix and the suffix
    const std::string tag = AName.substr(infix + std::strlen(TemporaryInfix),
                                         AName.size() - suffix - infix - std::strlen(TemporaryInfix));
    const std::size_t dash = tag.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || tag.size() - dash - 1 != RandomTagLength) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (tag[i] < '0' || tag[i] > '9') return 0;
        pid = pid * 10 + (tag[i] - '0');
    }
    for (std::size_t i = dash + 1; i < tag.size(); ++i)
        if (!IsLetterOrDigit(tag[i])) return 0;
    return pid > 0 && pid <= INT_MAX ? pid : 0;
}

std::vector<std::string> RemoveStaleTemporaryOutputs(const std::string& AFolder) {
    std::vector<std::string> removed;
    DIR* folder = ::opendir(AFolder.c_str());
    if (!folder) return removed;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const long pid = WriterOfTemporaryOutput(name);
        if (pid == 0 || pid == static_cast<long>(::getpid()) || ProcessRuns(pid)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != user) continue;
        if (::unlinkat(::dirfd(folder), name.c_str(), 0) == 0) removed.push_back(name);
    }
    ::closedir(folder);
    return removed;
}

std::string TemporaryOutputName(const std::string& AFinalPath, const std::string& ATag) {
    const std::size_t slash = AFinalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : AFinalPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? AFinalPath : AFinalPath.substr(slash + 1);
    const std::size_t extra = 1 + std::strlen(TemporaryInfix) + ATag.size() + std::strlen(TemporarySuffix);
    if (name.size() + extra > NameLimit) {
        std::size_t keep = NameLimit > extra ? NameLimit - extra : 0;
        // Not in the middle of a UTF-8 sequence: back up over its continuation bytes.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return folder + "." + name + TemporaryInfix + ATag + TemporarySuffix;
}

int PrepareOutputTarget(const std::string& AFileName, TOutputTarget& ATarget) {
    ATarget = TOutputTarget();
    const std::string path = LocalPath(AFileName);
    if (path.empty()) return 0;
    ATarget.FinalName = path;

    // Through a symbolic link the file it points to is replaced, in that file's folder; a link to
    // nothing is written through as the libraries would.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (!exists) return 0;
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return 0;
        ATarget.FinalName = resolved;
        std::free(resolved);
    }
    if (exists && S_ISDIR(st.st_mode)) return AVERROR(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return 0;  // a device or a pipe: nothing to protect
    if (exists) {
        if (::access(ATarget.FinalName.c_str(), W_OK) != 0) return AVERROR(errno);
        ATarget.Mode = static_cast<int>(st.st_mode & 07777);
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            TemporaryOutputName(ATarget.FinalName, std::to_string(static_cast<long>(::getpid())) + "-" + RandomTag());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return AVERROR(errno);
        }
        ::close(fd);
        ATarget.WrittenName = name;
        return 0;
    }
    return AVERROR(EEXIST);
}

namespace {

// The data reaches the disk before the name does, so a crash right after the rename cannot leave
// an empty file under the final name.
int SyncWrittenFile(const TOutputTarget& ATarget) {
    const int fd = ::open(ATarget.WrittenName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return AVERROR(errno);
    const int synced = ::fsync(fd) == 0 ? 0 : AVERROR(errno);
    if (ATarget.Mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(ATarget.Mode));
    if (ATarget.FileTime != INT64_MIN) {
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;  // the access time stays
        times[1].tv_sec = static_cast<time_t>(ATarget.FileTime / 1000000);
        times[1].tv_nsec = static_cast<long>(ATarget.FileTime % 1000000) * 1000;
        if (times[1].tv_nsec < 0) {
            times[1].tv_sec -= 1;
            times[1].tv_nsec += 1000000000L;
        }
        (void)::futimens(fd, times);
    }
    ::close(fd);
    return synced;
}

}  // namespace

int CommitOutput(const TOutputTarget& ATarget) {
    if (ATarget.WrittenName.empty()) return 0;
    if (const int synced = SyncWrittenFile(ATarget); synced < 0) return synced;
    if (::rename(ATarget.WrittenName.c_str(), ATarget.FinalName.c_str()) != 0) return AVERROR(errno);
    return 0;
}

int CommitStoppedOutput(const TOutputTarget& ATarget) {
    if (ATarget.WrittenName.empty()) return 0;
    if (const int synced = SyncWrittenFile(ATarget); synced < 0) return synced;
    if (::renameat2(AT_FDCWD, ATarget.WrittenName.c_str(), AT_FDCWD, ATarget.FinalName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return AVERROR(errno);
    // A file system without an exclusive rename: a second name made exclusively, then the first
    // one removed.
    if (::link(ATarget.WrittenName.c_str(), ATarget.FinalName.c_str()) != 0) return AVERROR(errno);
    ::unlink(ATarget.WrittenName.c_str());
    return 0;
}

void DiscardOutput(const TOutputTarget& ATarget) {
    if (!ATarget.WrittenName.empty()) ::unlink(ATarget.WrittenName.c_str());
}

bool HoldsMedia(const std::string& AFileName) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return false;
    TInputContextPtr context(raw);
    TPacketPtr packet = MakePacket();
    const bool read = av::av_read_frame(context.get(), packet.get()) >= 0;
    av::av_packet_unref(packet.get());
    return read;
}

}  // namespace vidorra
