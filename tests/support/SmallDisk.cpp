/*
 * Makes writes fail for want of space in two ways. TSmallDisk mounts a tmpfs of a given size on a
 * temporary folder and can fill it with one file until only a spare amount remains. TFileSizeLimit
 * lowers the process's file-size limit and ignores SIGXFSZ, then restores both. TFullFolder uses
 * the disk when the mount worked and the limit otherwise, with RunFull taking the space and
 * Release giving it back.
 */
#include "SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vidorra::test {

TSmallDisk::TSmallDisk(std::size_t ABytes) {
    const std::string options = "size=" + std::to_string(ABytes) + ",mode=0755";
    // Mounting needs the right to mount. On failure errno gives the reason kept in FProblem, and
    // FMounted stays false.
    if (::mount("vidorra-test", Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        FMounted = true;
    else
        FProblem = std::string("a small tmpfs cannot be mounted here (") + std::strerror(errno) + ")";
}

TSmallDisk::~TSmallDisk() {
    // Detached at once even while something still has a file open on it.
    if (FMounted) ::umount2(Path().c_str(), MNT_DETACH);
}

std::int64_t TSmallDisk::Free() const {
    struct statvfs info {};
    if (::statvfs(Path().c_str(), &info) != 0) return -1;
    // Free bytes are the blocks available to unprivileged users times the fragment size; -1 means
    // statvfs failed.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

void TSmallDisk::Fill(std::size_t ASpare) {
    const std::string filler = File("filler");
    // O_APPEND lets a second Fill add to an existing filler instead of overwriting it.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::vector<char> block(4096, '\0');
    // Starts the count at the filler's current size so the truncation below covers all of it.
    off_t size = ::lseek(fd, 0, SEEK_END);
    for (;;) {
        const ssize_t written = ::write(fd, block.data(), block.size());
        // Writing stops at the first short or failed write, normally when the disk is full.
        if (written <= 0) break;
        size += written;
    }
    // Give back what is to stay free, in whole pages.
    const off_t spare = static_cast<off_t>((ASpare + 4095) / 4096 * 4096);
    // Cuts that many bytes off the filler's end to free them, or empties the filler when it is
    // smaller than the spare.
    if (spare > 0) (void)::ftruncate(fd, size > spare ? size - spare : 0);
    ::close(fd);
}

TFileSizeLimit::TFileSizeLimit(std::uint64_t ABytes) {
    ::getrlimit(RLIMIT_FSIZE, &FBefore);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &FSignalBefore);
    // Only the soft limit is lowered; the hard limit stays as it was.
    rlimit limit = FBefore;
    limit.rlim_cur = static_cast<rlim_t>(ABytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FBefore);
    ::sigaction(SIGXFSZ, &FSignalBefore, nullptr);
}

// The small disk is 4 MiB.
TFullFolder::TFullFolder(std::size_t ASpare) : FSpare(ASpare), FDisk(4 * 1024 * 1024) {
    if (!FDisk.Mounted())
        std::printf("%s: a file-size limit of %zu bytes stands in for a full disk\n", FDisk.Problem().c_str(), ASpare);
}

void TFullFolder::RunFull() {
    if (FDisk.Mounted())
        FDisk.Fill(FSpare);
    else
        FLimit = std::make_unique<TFileSizeLimit>(FSpare);
}

void TFullFolder::Release() {
    // Destroying the limit restores the earlier file-size limit and SIGXFSZ handling.
    FLimit.reset();
    // Removing the filler frees the disk's space again.
    if (FDisk.Mounted()) ::unlink(FDisk.File("filler").c_str());
}

}  // namespace vidorra::test
