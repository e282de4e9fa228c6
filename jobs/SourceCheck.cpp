#include "SourceCheck.h"

#include <QFileInfo>

#include <chrono>
#include <exception>

#include "FFDecode.h"
#include "FFUtilsThread.h"

namespace vidorra {

TSourceCheck::TSourceCheck(std::vector<std::string> ASources, TCheck ACheck, TChecked AOnChecked,
                           std::function<void()> AOnDone)
    : FSources(std::move(ASources)),
      FCheck(std::move(ACheck)),
      FOnChecked(std::move(AOnChecked)),
      FOnDone(std::move(AOnDone)),
      FThread([this] { Run(); }) {}

TSourceCheck::~TSourceCheck() { Stop(); }

void TSourceCheck::Stop() {
    FStopping = true;
    // The libraries' log reaches the user-interface thread and waits for it there: that thread
    // keeps its calls running while it waits.
    while (!FFinished) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (FThread.joinable()) FThread.join();
}

void TSourceCheck::Run() {
    for (std::size_t i = 0; i < FSources.size() && !FStopping; ++i) {
        const bool usable = FCheck(FSources[i]);
        if (!FStopping) FOnChecked(i, usable);
    }
    if (!FStopping && FOnDone) FOnDone();
    FFinished = true;
}

bool SourceStillUsable(const std::string& ASource) {
    if (!QFileInfo(QString::fromStdString(ASource)).isFile()) return false;
    try {
        TCustomDecoder decoder;
        const bool loaded = decoder.LoadFile(ASource);
        decoder.CloseFile();
        return loaded;
    } catch (const std::exception&) {  // the decoder's libraries are missing: the file is there
        return true;
    }
}

}  // namespace vidorra
