// The folder tree of the folder tests (window, vidorra-cli and the folder library alike): media in
// subfolders whose names need natural order, a file that is no media, hidden files and folders,
// partial downloads and a symbolic link back up the tree.
#pragma once

#include <string>
#include <vector>

namespace vidorra::test {

// Makes the tree in ARoot (an existing, empty folder):
//   clip 10.mp4, clip 9.mp4, notes.txt, .hidden.mp4, movie.mp4.part, film.mkv.crdownload,
//   show.mp4.!qB, .cache/inside.mp4, Season 10/ep1.mp4, Season 2/ep 1.mp3, Season 2/ep 10.mp4,
//   Season 2/ep 2.mp4, Season 2/up -> .. (a link loop)
void MakeFolderTree(const std::string& ARoot);

// The media files of that tree in the order they are added, below ARoot.
std::vector<std::string> FolderTreeMedia();

}  // namespace vidorra::test
