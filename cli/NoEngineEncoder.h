// The encoder of this build of vidorra-cli: the conversion engine is not part of it yet, so every
// task is refused with a plain reason and nothing pretends to convert.
#pragma once

#include <stdexcept>

#include "ConversionEncoder.h"

namespace vidorra::cli {

class TNoEngineEncoder : public TConversionEncoder {
public:
    int AddTask(const std::string&, const TInputOptions*) override { return -1; }
    bool AddInputFile(int, const std::string&, const TInputOptions*) override { return false; }
    bool SetOutputFile(int, const std::string&, const TOutputOptions*) override { return false; }
    void ClearTasks() override {}
    int TasksCount() const override { return 0; }
    void Start(int) override { throw std::logic_error(Reason); }
    void Pause() override {}
    void Resume() override {}
    void Stop(bool) override {}
    std::string LastErrMsg() const override { return Reason; }
    bool Working() const override { return false; }
    bool Terminated() const override { return false; }
    bool Paused() const override { return false; }

    static constexpr const char* Reason = "this build of vidorra-cli has no conversion engine yet";
};

}  // namespace vidorra::cli
