// The encoder component behind the conversion building's encoder interface: every call is
// forwarded to a TFFEncoder, and its progress and termination events come out as the interface's
// (same threads: progress on the user-interface thread, notices on the encoder's notice threads).
#pragma once

#include "ConversionEncoder.h"
#include "FFEncoder.h"

namespace vidorra {

class TFFEncoderConversion : public TConversionEncoder {
public:
    // AEncoder must outlive the adapter; its OnProgress and OnTerminate become the adapter's.
    explicit TFFEncoderConversion(TFFEncoder& AEncoder);
    ~TFFEncoderConversion() override;

    int AddTask(const std::string& AFileName, const TInputOptions* AOptions) override;
    bool AddInputFile(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions) override;
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions) override;
    int AddDeferredTask(const std::string& AFileName, const TInputOptions& AInput, const std::string& AOutputFile,
                        const TOutputOptions& AOutput) override;
    void ClearTasks() override;
    int TasksCount() const override;

    void Start(int AThreadCount) override;
    void Pause() override;
    void Resume() override;
    void Stop(bool AWaitForStop) override;

    std::string LastErrMsg() const override;
    bool Working() const override;
    bool Terminated() const override;
    bool Paused() const override;
    std::vector<std::string> DeliveredOutputs(int ATaskIndex) const override;
    std::vector<std::string> DroppedOutputs(int ATaskIndex) const override;
    std::vector<std::string> LoudnessNotes(int ATaskIndex) const override;
    std::string LoudnessMeasures(int ATaskIndex) const override;

    TFFEncoder& Encoder() { return FEncoder; }

private:
    TFFEncoder& FEncoder;
};

}  // namespace vidorra
