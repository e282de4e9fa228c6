/*
 * Turns a job's subtitle files into encoder input records and queues them on a task, keeping only
 * those the encoder accepts. SubtitleInputOptions builds one record per file; QueueSubtitleInputs
 * tries each record in order and passes every refusal to the note callback.
 */
#include "SubtitleInputs.h"

#include <exception>

#include "ConversionEncoder.h"
#include "JobProbe.h"

namespace vidorra {

TInputOptions SubtitleInputOptions(const TVideoFile& AJob, std::size_t AIndex, std::int64_t ATimeStart) {
    // at() throws std::out_of_range when AIndex is past the job's subtitle files.
    const TSubtitleFile& file = AJob.SubtitleFiles.at(AIndex);
    TInputOptions input;
    input.FileName = file.Path;
    input.TimeStart = ATimeStart;
    // The record numbers files from 1, so the job's first file (index 0) gets 1.
    input.SubtitleFile = static_cast<int>(AIndex) + 1;
    input.Language = file.Language;
    input.CharacterSet = file.CharacterSet;
    return input;
}

std::vector<TInputOptions> QueueSubtitleInputs(TConversionEncoder& AEncoder, int ATask, const std::vector<TInputOptions>& AInputs,
                                               const std::function<void(const std::string&)>& ANote) {
    std::vector<TInputOptions> added;
    for (const TInputOptions& input : AInputs) {
        std::string reason;
        try {
            // A false answer and a thrown exception both count as a refusal; the reason comes from
            // the encoder's last message or from the exception text.
            if (AEncoder.AddInputFile(ATask, input.FileName, &input)) {
                added.push_back(input);
                continue;
            }
            reason = AEncoder.LastErrMsg();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        // With an empty ANote the refused input is dropped without any note.
        if (ANote) ANote(SubtitleFileProblem(input.FileName, reason));
    }
    return added;
}

}  // namespace vidorra
