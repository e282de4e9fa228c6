/*
 * Writes preview pictures to numbered files, JPEG through libjpeg and BMP through QImage. Take
 * searches from the format's counter for the first number whose file is absent, writes that file,
 * and only on success moves the counter past it; NextFileName runs the same search without
 * writing.
 */
#include "Snapshots.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <jpeglib.h>

namespace vidorra {

namespace {

const char* Extension(TSnapshotFormat AFormat) { return AFormat == TSnapshotFormat::sfJPEG ? ".jpg" : ".bmp"; }

std::string NumberedName(const std::string& AFolder, const std::string& ATitle, int ANumber, TSnapshotFormat AFormat) {
    return AFolder + "/" + ATitle + "_" + std::to_string(ANumber) + Extension(AFormat);
}

struct TFileCloser {
    void operator()(std::FILE* AFile) const { std::fclose(AFile); }
};

}  // namespace

// libjpeg reports errors through error_exit, which ends the program by default: jump back instead.
struct TJpegErrors {
    jpeg_error_mgr Manager{};
    std::jmp_buf Return{};
    // The formatted libjpeg message, read after the jump back to build AError.
    char Message[JMSG_LENGTH_MAX] = {};
};

bool WriteJpeg(const QImage& AImage, const std::string& AFileName, std::string& AError) {
    // libjpeg is told three components in RGB order, which matches this format's bytes, so each
    // scanline goes in unchanged.
    const QImage rgb = AImage.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(AFileName.c_str(), "wb"));
    if (!file) {
        AError = "Cannot create " + AFileName;
        return false;
    }
    jpeg_compress_struct compressor{};
    TJpegErrors errors;
    compressor.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = [](j_common_ptr AInfo) {
        auto* owner = reinterpret_cast<TJpegErrors*>(AInfo->err);  // Manager is the first member
        (*AInfo->err->format_message)(AInfo, owner->Message);
        std::longjmp(owner->Return, 1);
    };
    // setjmp returns nonzero when error_exit jumps back; the compressor is destroyed here, and the
    // file's unique_ptr closes it on return.
    if (setjmp(errors.Return) != 0) {
        jpeg_destroy_compress(&compressor);
        AError = "Cannot write " + AFileName + ": " + errors.Message;
        return false;
    }
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file.get());
    compressor.image_width = static_cast<JDIMENSION>(rgb.width());
    compressor.image_height = static_cast<JDIMENSION>(rgb.height());
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    // next_scanline counts the rows libjpeg has taken, so the loop feeds one row at a time until
    // all are in.
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(compressor.next_scanline)));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    // Flushing here reports a full or failing disk before the file is closed.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        AError = "Cannot write " + AFileName;
        return false;
    }
    return true;
}

int TSnapshots::FreeNumber(const std::string& ATitle) const {
    int number = Counter(Format);
    std::error_code ec;
    while (std::filesystem::exists(NumberedName(Folder, ATitle, number, Format), ec)) ++number;
    return number;
}

std::string TSnapshots::NextFileName(const std::string& ATitle) const {
    return NumberedName(Folder, ATitle, FreeNumber(ATitle), Format);
}

bool TSnapshots::Take(const QImage& AImage, const std::string& ATitle, std::string& AError) {
    // Zero width means there is no picture, so nothing is written and the call still succeeds.
    if (AImage.width() == 0) return true;
    std::error_code ec;
    if (!std::filesystem::is_directory(Folder, ec)) {
        AError = "The snapshot folder " + Folder + " does not exist";
        return false;
    }
    const int number = FreeNumber(ATitle);
    const std::string name = NumberedName(Folder, ATitle, number, Format);
    if (Format == TSnapshotFormat::sfJPEG) {
        if (!WriteJpeg(AImage, name, AError)) {
            // The partly written file is removed so its number stays free for the next try.
            std::filesystem::remove(name, ec);
            return false;
        }
        // The counter moves past the number used, not by one: in the example above it becomes 6.
        FJpegCounter = number + 1;
    } else {
        if (!AImage.save(QString::fromStdString(name), "BMP")) {
            AError = "Cannot write " + name;
            std::filesystem::remove(name, ec);
            return false;
        }
        FBmpCounter = number + 1;
    }
    return true;
}

}  // namespace vidorra
