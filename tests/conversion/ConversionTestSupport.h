// Fakes for the conversion tests: an encoder that records every call (and can refuse any of
// them), messages and end actions that keep what they were given, and the option records as text
// (every field that differs from its default) so that a table states a whole record at once.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "ConversionEncoder.h"
#include "ConversionEnd.h"
#include "UserMessages.h"

namespace vidorra::test {

struct TEncoderCall {
    std::string Name;  // "ClearTasks", "AddTask", "AddInputFile", "SetOutputFile", "Start", ...
    int Index = -1;    // task index (AddInputFile, SetOutputFile), thread count (Start)
    std::string FileName;
    std::optional<TInputOptions> Input;
    std::optional<TOutputOptions> Output;
};

class TRecordingEncoder : public TConversionEncoder {
public:
    int AddTask(const std::string& AFileName, const TInputOptions* AOptions) override {
        CheckIdle("AddTask");
        Calls.push_back({"AddTask", -1, AFileName, Copy(AOptions), std::nullopt});
        if (Refuse == "AddTask") return Fail();
        return FTasks++;
    }
    bool AddInputFile(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions) override {
        CheckIdle("AddInputFile");
        CheckIndex(ATaskIndex);
        Calls.push_back({"AddInputFile", ATaskIndex, AFileName, Copy(AOptions), std::nullopt});
        if (Refuse == "AddInputFile") return Fail() >= 0;
        return true;
    }
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions) override {
        CheckIdle("SetOutputFile");
        CheckIndex(ATaskIndex);
        Calls.push_back({"SetOutputFile", ATaskIndex, AFileName, std::nullopt,
                         AOptions ? std::optional<TOutputOptions>(*AOptions) : std::nullopt});
        ++FOutputs;
        // A refusal of the second output only, for the merged output after a job's own.
        if (Refuse == "SetOutputFile" || (Refuse == "SecondOutput" && FOutputs == 2)) return Fail() >= 0;
        return true;
    }
    void ClearTasks() override {
        if (FWorking && !FTerminated) throw std::runtime_error("Cannot ClearTasks while working.");
        Calls.push_back({"ClearTasks"});
        FTasks = FOutputs = 0;
        FWorking = FTerminated = FPaused = false;
        FLastErrMsg.clear();
    }
    int TasksCount() const override { return FTasks; }
    void Start(int AThreadCount) override {
        CheckIdle("StartTask");
        Calls.push_back({"Start", AThreadCount});
        FWorking = true;
    }
    void Pause() override { Calls.push_back({"Pause"}); FPaused = true; }
    void Resume() override { Calls.push_back({"Resume"}); FPaused = false; }
    void Stop(bool AWaitForStop) override { Calls.push_back({"Stop", AWaitForStop ? 1 : 0}); }
    std::string LastErrMsg() const override { return FLastErrMsg; }
    bool Working() const override { return FWorking; }
    bool Terminated() const override { return FTerminated; }
    bool Paused() const override { return FPaused; }
    std::vector<std::string> LoudnessNotes(int ATaskIndex) const override {
        const auto found = Notes.find(ATaskIndex);
        return found == Notes.end() ? std::vector<std::string>{} : found->second;
    }
    std::string LoudnessMeasures(int ATaskIndex) const override {
        const auto found = Measures.find(ATaskIndex);
        return found == Measures.end() ? std::string() : found->second;
    }

    // Puts the encoder into a running run, as after an earlier Start.
    void SetRunning() { FWorking = true; FTerminated = false; }
    // Ends the run, as after its final notice.
    void SetEnded() { FTerminated = true; }

    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const TEncoderCall& c : Calls) names.push_back(c.Name);
        return names;
    }

    std::vector<TEncoderCall> Calls;
    std::string Refuse;  // name of the call that fails, with RefusalText in LastErrMsg
    std::string RefusalText = "the encoder refused";
    std::map<int, std::vector<std::string>> Notes;  // the loudness lines of each task
    std::map<int, std::string> Measures;            // what each task's loudness measure decided

private:
    static std::optional<TInputOptions> Copy(const TInputOptions* AOptions) {
        return AOptions ? std::optional<TInputOptions>(*AOptions) : std::nullopt;
    }
    void CheckIdle(const char* ACall) const {
        if (FWorking) throw std::runtime_error(std::string("Cannot ") + ACall + " while working.");
    }
    void CheckIndex(int AIndex) const {
        if (AIndex < 0 || AIndex >= FTasks) throw std::out_of_range("List index out of bounds");
    }
    int Fail() {
        FLastErrMsg = RefusalText;
        return -1;
    }

    int FTasks = 0;
    int FOutputs = 0;
    bool FWorking = false;
    bool FTerminated = false;
    bool FPaused = false;
    std::string FLastErrMsg;
};

class TRecordingMessages : public TUserMessages {
public:
    void ShowInformation(const std::string& AText) override { Shown.emplace_back("information", AText); }
    void ShowWarning(const std::string& AText) override { Shown.emplace_back("warning", AText); }
    void ShowError(const std::string& AText) override { Shown.emplace_back("error", AText); }
    bool Confirm(const std::string& AText) override {
        Shown.emplace_back("question", AText);
        return ConfirmAnswer;
    }
    std::vector<std::pair<std::string, std::string>> Shown;  // kind, text
    bool ConfirmAnswer = true;  // what a question is answered
};

class TRecordingEndActions : public TConversionEndActions, public TPowerOff {
public:
    void CloseProgress() override { Actions.push_back("CloseProgress"); }
    void SaveSettings() override { Actions.push_back("SaveSettings"); }
    void OpenFolder(const std::string& AFolder) override { Actions.push_back("OpenFolder " + AFolder); }
    void PowerOff() override {
        Actions.push_back("PowerOff");
        if (PowerOffFails) throw std::runtime_error("Access denied");
    }
    std::vector<std::string> Actions;
    bool PowerOffFails = false;
};

// Every field of the record that differs from its default, as "Name=value" lines in field order.
std::string DescribeInput(const TInputOptions& AOptions);
std::string DescribeOutput(const TOutputOptions& AOptions);

// A complete video format: MP4 with libx264 1280x720 at 29.97 fps, AAC stereo.
TFormat VideoFormat();
// A catalogue of one profile holding AFormats, and "All Profiles".
void FillCatalogue(TCatalogue& ACatalogue, const std::vector<TFormat>& AFormats);

}  // namespace vidorra::test
