// End to end: jobs trimmed in the trim window and converted by the conversion building with the
// real encoder (the code the main window's convert command runs); each output holds the pictures
// shown during the trimmed range. One job's range is typed (whole seconds: exactly its length),
// the other's set with "Set start" and "Set end" at positions the player reached.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <mutex>

#include "ClipFormTestSupport.h"
#include "ConversionBuilder.h"
#include "EncoderAdapter.h"
#include "FFDecode.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// The video stream's length as the probe reads it from the output, in seconds.
double VideoSeconds(const std::string& AFileName) {
    TFFDecoder probe;
    if (!probe.LoadFile(AFileName)) return -1;
    return probe.FirstVideoStreamInfo().DurationScaled / 1e6;
}

TEST(TrimConversion, JobsTrimmedInTheWindowConvertToTheirTrimmedLength) {
    test::TClipFormFixture fixture;
    test::TWatchdog watchdog(180s, "trimming and converting hangs");
    TClipForm& form = *fixture.Form;
    auto type = [](QLineEdit* ABox, const char* ADigits) {
        ABox->setFocus();
        ABox->selectAll();
        QTest::keyClicks(ABox, QString::fromLatin1(ADigits));
    };

    TJobList jobs{fixture.ProbedJob("gop10.mp4"), fixture.ProbedJob("gop10.mp4")};
    jobs[1].DestinationTitle = "gop10 positions";
    test::WhenReady(form, [&] { return form.CurrentPosition() > 0; }, [&] {
        type(form.TimeStart, "000001");
        form.btnTimeStartOK->click();
        type(form.TimeEnd, "000003");
        form.btnTimeEndOK->click();
        form.btnOK->click();
    });
    ASSERT_EQ(form.ShowModal(jobs[0]), QDialog::Accepted);
    ASSERT_EQ(jobs[0].TrimmedLength, 2000000);

    // "Set start" past 0.5 s, "Set end" 1.7 s later.
    test::WhenReady(form, [&] { return form.CurrentPosition() > 500000; }, [&] {
        form.btnSetStart->click();
        test::WhenReady(form, [&] { return form.CurrentPosition() > form.TrimStart() + 1700000; }, [&] {
            form.btnSetEnd->click();
            form.btnOK->click();
        });
    });
    ASSERT_EQ(form.ShowModal(jobs[1]), QDialog::Accepted);
    ASSERT_GT(jobs[1].TrimmedLength, 1700000);
    ASSERT_NE(jobs[1].TimeStart % 1000000, 0) << "a position between whole seconds";

    TFFEncoder encoder;
    encoder.SetVerbose(-1);
    TFFEncoderConversion adapter(encoder);
    std::mutex lock;
    std::vector<TTerminateInfo> notices;
    adapter.OnTerminate = [&](TConversionEncoder&, const TTerminateInfo& AInfo) {
        std::lock_guard guard(lock);
        notices.push_back(AInfo);
    };
    test::TTempDir output;
    TConversionState state;
    TConversionBuilder builder(state, adapter, fixture.Reporter, fixture.History, fixture.Messages);
    TConversionChoices choices;
    choices.OutputFolder = output.Path();
    ASSERT_TRUE(builder.BuildConversion(jobs, fixture.Catalogue, choices));
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            std::lock_guard guard(lock);
            return !notices.empty() && notices.back().TaskIndex < 0;
        },
        120s));
    ASSERT_EQ(notices.size(), 3u);  // two tasks and the final notice
    for (int task : {0, 1}) {
        EXPECT_TRUE(notices[task].Finished) << task;
        EXPECT_FALSE(notices[task].Exception) << notices[task].ExceptionMsg;
    }

    // The output holds the pictures shown during the trimmed range: from the one on screen at the
    // start to the one on screen just before the end (source and format: 25 pictures a second).
    // On picture boundaries that is the trimmed length; elsewhere a picture at each end is only
    // partly inside the range, so the output is longer by less than two pictures.
    const std::int64_t picture = 40000;
    for (const TVideoFile& job : jobs) {
        SCOPED_TRACE(job.DestinationTitle + ": trimmed " + std::to_string(job.TimeStart) + " to " +
                     std::to_string(job.TimeEnd));
        const double seconds = VideoSeconds(output.File(job.DestinationTitle + ".mp4"));
        const std::int64_t shown = (job.TimeEnd - 1) / picture - job.TimeStart / picture + 1;
        EXPECT_NEAR(seconds, static_cast<double>(shown * picture) / 1e6, 0.001);
        EXPECT_GE(seconds, job.TrimmedLength / 1e6 - 0.001);
        EXPECT_LT(seconds, static_cast<double>(job.TrimmedLength + 2 * picture) / 1e6);
    }
    EXPECT_NEAR(VideoSeconds(output.File(jobs[0].DestinationTitle + ".mp4")), 2.0, 0.001) << "01 s to 03 s";
    EXPECT_TRUE(fixture.Reporter.Reports.empty());
    adapter.ClearTasks();
}

}  // namespace
}  // namespace vidorra
