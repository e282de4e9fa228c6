/*
 * Builds on disk the folder tree the folder tests walk, and lists the media a walk of it is
 * expected to find. The list puts clip 9 before clip 10 and Season 2 before Season 10, so numbers
 * compare by value. It also puts the root's files before its subfolders.
 */
#include "FolderTree.h"

#include <filesystem>

#include "TestSupport.h"

namespace vidorra::test {

void MakeFolderTree(const std::string& ARoot) {
    namespace fs = std::filesystem;
    const std::string video = TestMedia("one_second.mp4");
    const std::string sound = TestMedia("audio.mp3");
    auto copy = [&](const std::string& AFrom, const std::string& ATo) {
        // Parent folders are made first so nested names such as ".cache/inside.mp4" can be copied.
        // copy_file throws when the target already exists, so ARoot must start empty.
        fs::create_directories(fs::path(ARoot + "/" + ATo).parent_path());
        fs::copy_file(AFrom, ARoot + "/" + ATo);
    };
    copy(video, "clip 10.mp4");
    copy(video, "clip 9.mp4");
    WriteFile(ARoot + "/notes.txt", "not a video\n");
    copy(video, ".hidden.mp4");
    copy(video, "movie.mp4.part");
    copy(video, "film.mkv.crdownload");
    copy(video, "show.mp4.!qB");
    copy(video, ".cache/inside.mp4");
    copy(video, "Season 10/ep1.mp4");
    copy(sound, "Season 2/ep 1.mp3");
    copy(video, "Season 2/ep 10.mp4");
    copy(video, "Season 2/ep 2.mp4");
    // The link target ".." is relative to Season 2, so it points back at ARoot, and a walk that
    // follows links goes round forever.
    fs::create_directory_symlink("..", ARoot + "/Season 2/up");
}

// Leaves out notes.txt, the hidden files, the partial downloads and everything reached through the
// link.
std::vector<std::string> FolderTreeMedia() {
    return {"clip 9.mp4", "clip 10.mp4", "Season 2/ep 1.mp3", "Season 2/ep 2.mp4", "Season 2/ep 10.mp4",
            "Season 10/ep1.mp4"};
}

}  // namespace vidorra::test
