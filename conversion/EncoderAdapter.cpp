/*
 * Forwards every encoder-interface call to the referenced TFFEncoder and passes its progress and
 * termination events on with the adapter itself as sender. The constructor takes over the
 * encoder's two handlers. The destructor stops the encoder and waits before clearing them, because
 * both lambdas hold this.
 */
#include "EncoderAdapter.h"

namespace vidorra {

TFFEncoderConversion::TFFEncoderConversion(TFFEncoder& AEncoder) : FEncoder(AEncoder) {
    // The encoder's own sender argument is dropped. An empty handler on the adapter makes the
    // event do nothing.
    FEncoder.OnProgress = [this](TCustomEncoder*, TProgressInfo* AInfo) {
        if (OnProgress) OnProgress(*this, *AInfo);
    };
    FEncoder.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& AInfo) {
        if (OnTerminate) OnTerminate(*this, AInfo);
    };
}

// A run still going is stopped first, so that no event reaches the adapter once it is gone.
TFFEncoderConversion::~TFFEncoderConversion() {
    FEncoder.Stop(true);
    // Cleared so that a later run of the same encoder calls no handler bound to this adapter.
    FEncoder.OnProgress = nullptr;
    FEncoder.OnTerminate = nullptr;
}

int TFFEncoderConversion::AddTask(const std::string& AFileName, const TInputOptions* AOptions) {
    return FEncoder.AddTask(AFileName, AOptions);
}

bool TFFEncoderConversion::AddInputFile(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions) {
    return FEncoder.AddInputFile(ATaskIndex, AFileName, AOptions);
}

bool TFFEncoderConversion::SetOutputFile(int ATaskIndex, const std::string& AFileName,
                                         const TOutputOptions* AOptions) {
    return FEncoder.SetOutputFile(ATaskIndex, AFileName, AOptions);
}

int TFFEncoderConversion::AddDeferredTask(const std::string& AFileName, const TInputOptions& AInput,
                                          const std::string& AOutputFile, const TOutputOptions& AOutput) {
    return FEncoder.AddDeferredTask(AFileName, AInput, AOutputFile, AOutput);
}

void TFFEncoderConversion::ClearTasks() { FEncoder.ClearTasks(); }
int TFFEncoderConversion::TasksCount() const { return FEncoder.TasksCount(); }
// AThreadCount passes through unchanged; what it means is up to the encoder.
void TFFEncoderConversion::Start(int AThreadCount) { FEncoder.Start(AThreadCount); }
void TFFEncoderConversion::Pause() { FEncoder.Pause(); }
void TFFEncoderConversion::Resume() { FEncoder.Resume(); }
void TFFEncoderConversion::Stop(bool AWaitForStop) { FEncoder.Stop(AWaitForStop); }
std::string TFFEncoderConversion::LastErrMsg() const { return FEncoder.LastErrMsg(); }
bool TFFEncoderConversion::Working() const { return FEncoder.Working(); }
bool TFFEncoderConversion::Terminated() const { return FEncoder.Terminated(); }
bool TFFEncoderConversion::Paused() const { return FEncoder.Paused(); }

std::vector<std::string> TFFEncoderConversion::DeliveredOutputs(int ATaskIndex) const {
    // An index that is negative or not below TasksCount gives an empty list instead of reaching
    // Task. The same guard holds for the three lookups below.
    if (ATaskIndex < 0 || ATaskIndex >= FEncoder.TasksCount()) return {};
    return FEncoder.Task(ATaskIndex)->DeliveredOutputs();
}

std::vector<std::string> TFFEncoderConversion::DroppedOutputs(int ATaskIndex) const {
    if (ATaskIndex < 0 || ATaskIndex >= FEncoder.TasksCount()) return {};
    return FEncoder.Task(ATaskIndex)->DroppedOutputs();
}

std::vector<std::string> TFFEncoderConversion::LoudnessNotes(int ATaskIndex) const {
    if (ATaskIndex < 0 || ATaskIndex >= FEncoder.TasksCount()) return {};
    return FEncoder.Task(ATaskIndex)->LoudnessNotes();
}

std::string TFFEncoderConversion::LoudnessMeasures(int ATaskIndex) const {
    // An out-of-range task gives an empty string.
    if (ATaskIndex < 0 || ATaskIndex >= FEncoder.TasksCount()) return {};
    return FEncoder.Task(ATaskIndex)->LoudnessMeasures();
}

}  // namespace vidorra
