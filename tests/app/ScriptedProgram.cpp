// The program itself (RunProgram, as the executable runs it) with a script run once its windows
// are up, for the tests that start the program as a process and kill it:
//   vidorra_scripted_program edit FILE...
// adds the files of its command line as the program does, makes the edits of ScriptedEdits.h
// through the main window (record written back, the grid told, the choices set), prints "saved"
// once the list holding them is on disk, and runs on until it is ended;
//   vidorra_scripted_program convert FOLDER FILE...
// adds the files, puts a file of its own at the first job's output name in FOLDER ("earlier
// output"), converts into FOLDER, pauses the run once it has made progress, prints "converting"
// followed by that output's path, and runs on (paused) until it is ended.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ApplicationWindows.h"
#include "ConvForm.h"
#include "BottomPanel.h"
#include "JobGrid.h"
#include "JobListKeeper.h"
#include "JobListModel.h"
#include "ProgramMain.h"
#include "ScriptedEdits.h"

namespace {

using namespace vidorra;

bool ListOnDiskIs(TMainForm& AForm) {
    TJobListKeeper* keeper = AForm.JobListKeeper();
    if (!keeper || keeper->SavePending()) return false;
    QFile file(QString::fromStdString(keeper->File().Path()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const TJobListReading reading = ParseJobList(file.readAll());
    return reading.Result == TJobListRead::lrRead && reading.List.Jobs == AForm.Jobs() &&
           reading.List.CurrentRow == test::ScriptedCurrentRow && reading.List.Merge;
}

void Edit(TMainForm& AForm) {
    test::ApplyScriptedEdits(AForm.Jobs(), AForm.Catalogue());
    AForm.JobModel->AllJobsChanged();
    AForm.BottomPanel->chMerge->setChecked(true);
    AForm.BottomPanel->chApplyToAll->setChecked(false);
    AForm.sgList->SetCurrentRow(test::ScriptedCurrentRow);
}

// Once the command line's three files are in the list: the edits, then "saved" when on disk.
void EditWhenAdded(TMainForm& AForm) {
    auto* poll = new QTimer(&AForm);
    QObject::connect(poll, &QTimer::timeout, &AForm, [&AForm, poll, edited = false]() mutable {
        if (!edited) {
            if (AForm.Jobs().size() < 3) return;
            Edit(AForm);
            edited = true;
        }
        if (!ListOnDiskIs(AForm)) return;
        poll->stop();
        std::printf("saved\n");
        std::fflush(stdout);
    });
    poll->start(20);
}

// The text of the file the "convert" script puts at the output's name before the run.
constexpr const char* EarlierOutput = "earlier output";

void ConvertWhenAdded(TApplicationWindows& AWindows, const std::string& AFolder, std::size_t AFiles) {
    TMainForm& form = AWindows.MainForm();
    auto* poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, &form,
                     [&AWindows, &form, poll, AFolder, AFiles, started = false, output = std::string()]() mutable {
        if (!started) {
            if (form.Jobs().size() < AFiles) return;
            const TVideoFile& job = form.Jobs().front();
            const TFormat* format = JobFormat(job, form.Catalogue());
            if (!format) return;
            output = AFolder + "/" + job.DestinationTitle + format->FormatExt;
            QFile earlier(QString::fromStdString(output));
            if (!earlier.open(QIODevice::WriteOnly) || earlier.write(EarlierOutput) < 0) {
                std::fprintf(stderr, "cannot write %s\n", output.c_str());
                std::exit(3);
            }
            earlier.close();
            form.BottomPanel->edOutput->setText(QString::fromStdString(AFolder));
            started = true;
            // The run's progress window is modal: it runs in an event loop of its own.
            QTimer::singleShot(0, &form, [&form] { form.StartButtonClick(); });
            return;
        }
        // "42% - Vidorra" once the run made progress.
        bool percent = false;
        if (form.windowTitle().section(QLatin1Char('%'), 0, 0).toInt(&percent) < 1 || !percent) return;
        poll->stop();
        AWindows.Services().ConvForm->PauseButton->click();
        std::printf("converting %s\n", output.c_str());
        std::fflush(stdout);
    });
    poll->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string script = argc > 1 ? argv[1] : "";
    std::vector<char*> arguments{argv[0]};
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    // "convert": its folder is the first argument after the script's name, not a file to add.
    std::string folder;
    if (script == "convert" && arguments.size() > 1) {
        folder = arguments[1];
        arguments.erase(arguments.begin() + 1);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    return RunProgram(count, arguments.data(), [&script, &folder, count](TApplicationWindows& AWindows) {
        if (script == "edit") EditWhenAdded(AWindows.MainForm());
        if (script == "convert") ConvertWhenAdded(AWindows, folder, static_cast<std::size_t>(count - 1));
    });
}
