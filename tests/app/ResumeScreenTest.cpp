// A job converted in chunks on a real X server (Xvfb, Qt's xcb platform): stopped once a chunk is
// kept, it comes back as a restored list shows a job the program was killed in, "Interrupted at
// N %" (a badge on its film icon, the share along its row, the text as the source's tool tip),
// kept as build/screenshots/job-interrupted.png; Convert resumes it and the progress window's title
// line says "Resuming ..." (progress-window-resuming.png). Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <chrono>

#include "BottomPanel.h"
#include "ConvForm.h"
#include "ConversionRun.h"
#include "ElidedLabel.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "ScreenProgram.h"
#include "SkinButton.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

TEST(ResumeScreenTest, AnInterruptedJobShowsItsShareAndConvertResumesIt) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(180s, "the resumed conversion hangs on the X server");
    TMainForm& form = program.Form();
    form.BottomPanel->edOutput->setText(QString::fromStdString(program.Temp().Path()));
    form.JobCommands().DropFiles({TestMedia("h264_aac.mp4"), TestMedia("chunks/cfr_long.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);
    // "PSP" of "Game Consoles", in chunks of 8.4 s: three for the 26 s clip.
    const TCatalogue& catalogue = form.Catalogue();
    for (std::size_t p = 0; p < catalogue.ProfileList.size(); ++p)
        for (std::size_t f = 0; f < catalogue.ProfileList[p].Formats.size(); ++f)
            if (catalogue.ProfileList[p].Formats[f].Title == "PSP")
                for (TVideoFile& job : form.Jobs()) {
                    job.ProfileInd = static_cast<int>(p);
                    job.FormatInd = static_cast<int>(f);
                }
    const auto choices = form.Conversion().Choices;
    form.Conversion().Choices = [choices] {
        TConversionChoices chosen = choices();
        chosen.ChunkLength = 8'400'000;
        return chosen;
    };
    TConvForm* progress = program.Windows().Services().ConvForm;
    TVideoFile& job = form.Jobs()[1];

    // Stopped once its first chunk is kept.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (job.DonePercent > 0 && progress->isVisible()) progress->CancelButton->click();
    });
    look.start(10);
    form.btnConvert->click();
    ASSERT_TRUE(PumpUntil([&] { return !form.Conversion().Running(); }, 120s));
    look.stop();
    ASSERT_EQ(job.State, TJobState::jsStopped);
    // As the list restored after a kill shows it.
    job.State = TJobState::jsInterrupted;
    form.Jobs()[0].State = TJobState::jsConverted;
    form.JobModel->AllJobsChanged();
    form.sgList->SetCurrentRow(2);
    const QString tip = form.JobModel->data(form.JobModel->index(1, TJobListModel::colSource), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.endsWith(QString::fromStdString("Interrupted at " + std::to_string(job.DonePercent) + " %")))
        << tip.toStdString();
    const QRect cell = form.sgList->visualRect(form.JobModel->index(1, TJobListModel::colSource));
    QToolTip::showText(form.sgList->viewport()->mapToGlobal(cell.center()), tip, form.sgList->viewport());
    PumpUntil([] { return false; }, 500ms);
    std::printf("screenshot: %s\n", SaveScreenshot(GrabScreen().copy(form.frameGeometry().adjusted(0, 0, 120, 40)),
                                                   "job-interrupted.png")
                                        .c_str());
    QToolTip::hideText();

    // Resumed: the title line says so.
    const std::string resuming = "Resuming \"cfr_long.mp4\" at " + std::to_string(job.DonePercent) + " %";
    std::string title;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!title.empty() || !progress->isVisible() || !progress->lblConvertingTitle->FullText().startsWith("Resuming"))
            return;
        title = progress->lblConvertingTitle->FullText().toStdString();
        progress->PauseButton->click();
        PumpUntil([] { return false; }, 300ms);
        std::printf("screenshot: %s\n",
                    SaveScreenshot(GrabScreen().copy(form.frameGeometry().united(progress->frameGeometry())),
                                   "progress-window-resuming.png")
                        .c_str());
        progress->PauseButton->click();
    });
    watch.start(10);
    form.btnConvert->click();
    EXPECT_TRUE(PumpUntil([&] { return !form.Conversion().Running(); }, 120s));
    EXPECT_EQ(title, resuming);
    EXPECT_EQ(job.State, TJobState::jsConverted);
}

}  // namespace
}  // namespace vidorra
