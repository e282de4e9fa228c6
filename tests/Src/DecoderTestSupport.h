// Shared set-up of the decoder tests: the libraries, and a logger that records every line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FFDecode.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "TestSupport.h"

namespace vidorra::test {

// One line the logger recorded: who sent it, its level and its text.
struct TLoggedLine {
    const void* Sender;
    TLogLevel Level;
    std::string Text;
};

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEngineLibraries();
        Logger = std::make_unique<TFFLogger>();
        Logger->TriggerEventInMainThread = false;
        Logger->SetLogLevel(TLogLevel::llInfo);
        Logger->OnLog = [this](const void* ASender, TThreadID, TLogLevel ALevel, const std::string& AText) {
            // Only lines whose sender is this test's Decoder are kept, so lines from any other
            // sender are dropped.
            if (ASender == &Decoder) Lines.push_back({ASender, ALevel, AText});
        };
    }
    void TearDown() override {
        // The decoder is closed while the logger still exists, so anything it logs on closing is
        // still recorded.
        Decoder.CloseFile();
        Logger.reset();
    }

    // The decoder's own lines of ALevel.
    std::vector<std::string> LinesOf(TLogLevel ALevel) const {
        std::vector<std::string> out;
        for (const auto& l : Lines)
            if (l.Level == ALevel) out.push_back(l.Text);
        return out;
    }
    // Empty when nothing has been recorded yet.
    std::string LastLine() const { return Lines.empty() ? std::string() : Lines.back().Text; }

    // A failed ASSERT_TRUE here ends only this helper, not the calling test; the message carries
    // the decoder's last error.
    void Load(const std::string& AClip) { ASSERT_TRUE(Decoder.LoadFile(TestMedia(AClip))) << Decoder.LastErrMsg(); }

    std::unique_ptr<TFFLogger> Logger;
    std::vector<TLoggedLine> Lines;
    TFFDecoder Decoder;
};

}  // namespace vidorra::test
