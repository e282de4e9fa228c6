// The program itself (RunProgram, as the executable runs it) with a script run once its windows
// are up, for the tests that start the program as a process and kill it:
//   vidorra_scripted_program edit FILE...
// adds the files of its command line as the program does, makes the edits of ScriptedEdits.h
// through the main window (record written back, the grid told, the choices set), prints "saved"
// once the list holding them is on disk, and runs on until it is ended.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationWindows.h"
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

}  // namespace

int main(int argc, char** argv) {
    const std::string script = argc > 1 ? argv[1] : "";
    std::vector<char*> arguments{argv[0]};
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    return RunProgram(count, arguments.data(), [&script](TApplicationWindows& AWindows) {
        if (script == "edit") EditWhenAdded(AWindows.MainForm());
    });
}
