// The probe: media bytes opened with LoadFile, then every query the job list, the file
// information window and the encoder make of it.
#include <cstdint>
#include <string>

#include "FFDecode.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    using namespace vidorra;
    fuzz::LoadLibrariesOnce();
    const std::string path = fuzz::WriteScratchFile("media.bin", AData, ASize);
    static TFFDecoder* decoder = new TFFDecoder();  // one per process, as the encoder owns one
    if (!decoder->LoadFile(path)) return 0;
    (void)decoder->FileStreamInfo();
    (void)decoder->FirstAudioStreamInfo();
    (void)decoder->FirstVideoStreamInfo();
    (void)decoder->FirstSubtitleStreamInfo();
    for (int i = -1; i <= decoder->StreamCount(); ++i) {
        if (decoder->IsAudioStream(i)) (void)decoder->AudioStreamInfo(i);
        if (decoder->IsVideoStream(i)) (void)decoder->VideoStreamInfo(i);
        if (decoder->IsSubtitleStream(i)) (void)decoder->SubtitleStreamInfo(i);
    }
    (void)decoder->FileName();
    (void)decoder->FormatName();
    (void)decoder->FormatLongName();
    (void)decoder->FileInfoText();
    decoder->CloseFile();
    return 0;
}
