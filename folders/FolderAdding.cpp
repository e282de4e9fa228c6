/*
 * Runs a folder adding on its own thread in two passes. Every folder is scanned first, so the
 * total is known early; then each file is probed and sent back in batches. After each folder comes
 * its count and its left-out entries, and OnDone comes at the end. Every result goes through Post,
 * which drops it once stopping has begun.
 */
#include "FolderAdding.h"

#include <chrono>

#include "FFDecode.h"
#include "FFUtilsThread.h"
#include "JobProbe.h"

namespace vidorra {

namespace {
// A batch is sent when it holds 64 files or when 150 ms have passed since the last one went. This
// is checked after each probe, so a slow probe holds its batch longer.
constexpr std::size_t BatchFiles = 64;
constexpr auto BatchTime = std::chrono::milliseconds(150);
}  // namespace

TFolderAdding::TFolderAdding(std::vector<std::string> AFolders, bool ARecursive)
    : FFolders(std::move(AFolders)), FRecursive(ARecursive) {}

TFolderAdding::~TFolderAdding() { Stop(); }

void TFolderAdding::Start() {
    if (FThread.joinable()) return;
    FThread = std::thread([this] { Run(); });
}

void TFolderAdding::Stop() {
    // Set before the joinable check, so that even without a thread nothing posted is delivered
    // from now on.
    FStopping = true;
    if (!FThread.joinable()) return;
    // The libraries' log reaches the creating thread and waits for it there: its calls keep
    // running while this waits.
    while (!FFinished) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FThread.join();
}

void TFolderAdding::Post(std::function<void()> AMethod) {
    PostToThreadOf(&FPosts, [this, AMethod = std::move(AMethod)] {
        // Checked when the call runs on the creating thread, not when it is posted, so anything
        // still on its way at Stop is dropped.
        if (!FStopping) AMethod();
    });
}

void TFolderAdding::Run() {
    std::vector<TFolderScan> scans;
    int total = 0;
    for (const std::string& folder : FFolders) {
        if (FStopping) break;
        scans.push_back(ScanFolder(folder, FRecursive));
        total += static_cast<int>(scans.back().Files.size());
        Post([this, total] {
            if (OnProgress) OnProgress(0, total);
        });
    }
    TCustomDecoder decoder;
    int done = 0;
    for (std::size_t f = 0; f < scans.size() && !FStopping; ++f) {
        TFolderScan& scan = scans[f];
        int added = 0;
        std::vector<TProbedSource> batch;
        auto sent = std::chrono::steady_clock::now();
        auto flush = [&] {
            if (batch.empty()) return;
            Post([this, batch = std::move(batch), done, total] {
                if (OnProbed) OnProbed(batch);
                if (OnProgress) OnProgress(done, total);
            });
            batch = {};
            sent = std::chrono::steady_clock::now();
        };
        for (const TFoundFile& file : scan.Files) {
            if (FStopping) break;
            TProbedSource probed;
            probed.Path = file.Path;
            probed.Usable = ProbeSourceJob(file.Path, decoder, probed.Job, probed.Error);
            if (probed.Usable) {
                probed.Job.TreeFolder = file.Tree;
                ++added;
            } else {
                const std::string below = file.Tree.empty() ? FileNameOf(file.Path) : file.Tree + "/" + FileNameOf(file.Path);
                scan.Skipped.push_back({TSkipReason::srNotMedia, below});
            }
            batch.push_back(std::move(probed));
            // Counts every file probed, usable or not, across all folders, so it ends equal to
            // total unless the work was stopped.
            ++done;
            if (batch.size() >= BatchFiles || std::chrono::steady_clock::now() - sent >= BatchTime) flush();
        }
        flush();
        if (!scan.RootReadable) scan.Skipped.push_back({TSkipReason::srUnreadable, FFolders[f]});
        Post([this, folder = FFolders[f], added, skipped = scan.Skipped] {
            if (OnFolderDone) OnFolderDone(folder, added, skipped);
        });
    }
    Post([this] {
        if (OnDone) OnDone();
    });
    // Set only after the last Post, so Stop keeps pumping messages until every result has been
    // posted.
    FFinished = true;
}

}  // namespace vidorra
