// A small disk of the test's own, to make writes really fail for want of space: a tmpfs of a few
// kilobytes mounted on a fresh folder (mounting needs the right to, which root has), unmounted
// and removed when the object goes, on every path out of the test. Where mounting is not allowed
// Mounted() is false and Problem() says why; such a test skips or falls back to a file-size limit
// (TFileSizeLimit), which fails the write with "File too large" instead.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "TestSupport.h"

namespace vidorra::test {

class TSmallDisk {
public:
    explicit TSmallDisk(std::size_t ABytes);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& Problem() const { return FProblem; }
    const std::string& Path() const { return FMountPoint.Path(); }
    std::string File(const std::string& AName) const { return FMountPoint.File(AName); }

    // Bytes still free.
    std::int64_t Free() const;
    // Takes the free space with the file "filler" until at most ASpare bytes are left.
    void Fill(std::size_t ASpare = 0);

private:
    TTempDir FMountPoint;
    bool FMounted = false;
    std::string FProblem;
};

// While it lives, no file this process (and a child it starts) writes may grow beyond ABytes: a
// write past it fails with EFBIG ("File too large") instead of raising SIGXFSZ, which is ignored.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(std::uint64_t ABytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FBefore{};
    struct sigaction FSignalBefore {};
};

// A folder whose free space runs out after ASpare bytes: on a small disk (filled up to that) where
// mounting one is allowed, else an ordinary folder with a file-size limit of ASpare for this
// process and the programs it starts (Limit()), taken after the test put its files there.
// Text() is the system's text for the failing write.
class TFullFolder {
public:
    explicit TFullFolder(std::size_t ASpare);
    const std::string& Path() const { return FDisk.Mounted() ? FDisk.Path() : FPlain.Path(); }
    std::string File(const std::string& AName) const { return Path() + "/" + AName; }
    bool OnSmallDisk() const { return FDisk.Mounted(); }
    std::string Text() const { return FDisk.Mounted() ? "No space left on device" : "File too large"; }
    // Takes the space (or sets the limit) from now until Release().
    void RunFull();
    void Release();

private:
    std::size_t FSpare;
    TSmallDisk FDisk;
    TTempDir FPlain;
    std::unique_ptr<TFileSizeLimit> FLimit;
};

}  // namespace vidorra::test
