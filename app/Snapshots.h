// Snapshots of the preview: the picture on screen saved as "<title>_<n>.jpg" (JPEG through
// libjpeg-turbo with the writer's default settings) or "<title>_<n>.bmp" in the snapshot folder.
// Each format has its own counter; a number whose file already exists is passed over, so a
// snapshot never replaces a picture the user already has.
#pragma once

#include <QImage>

#include <string>

namespace vidorra {

enum class TSnapshotFormat { sfJPEG, sfBMP };

// Writes AImage as a baseline JPEG with libjpeg's default settings; false with the reason in
// AError when the file cannot be written.
bool WriteJpeg(const QImage& AImage, const std::string& AFileName, std::string& AError);

class TSnapshots {
public:
    std::string Folder;
    TSnapshotFormat Format = TSnapshotFormat::sfJPEG;

    int Counter(TSnapshotFormat AFormat) const { return AFormat == TSnapshotFormat::sfJPEG ? FJpegCounter : FBmpCounter; }
    void ResetCounters() { FJpegCounter = FBmpCounter = 1; }

    // The file the next snapshot of ATitle goes to in the current format: the counter's number, or
    // the first number after it whose file does not exist yet.
    std::string NextFileName(const std::string& ATitle) const;

    // Saves AImage as the next snapshot of ATitle and moves the format's counter past the number
    // used. A picture without width saves nothing and answers true; a failure (missing folder,
    // unwritable file) answers false with the counter unchanged.
    bool Take(const QImage& AImage, const std::string& ATitle, std::string& AError);

private:
    int FreeNumber(const std::string& ATitle) const;
    int FJpegCounter = 1;
    int FBmpCounter = 1;
};

}  // namespace vidorra
