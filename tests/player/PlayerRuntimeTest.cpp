// What a player needs before it opens a file: the libraries, the program's filters and its own
// SDL copy loaded once, each failure reported with the runtime's text and mark and written to the
// action history; and the wait that keeps the event loop running.
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>

#include "../catalogue/RecordingReporter.h"
#include "ActionHistory.h"
#include "FFNativeFilter.h"
#include "FFPlay.h"
#include "PlayerFailures.h"
#include "PlayerRuntime.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// Each text and mark is distinct, so a test can tell which runtime field a report or history line
// came from.
TPlayerRuntime TestRuntime() {
    TPlayerRuntime runtime;
    runtime.SDLCopyNumber = 6;
    runtime.LoadAVLibPrefix = "Libraries: ";
    runtime.LoadAVLibMark = "CLM_Libraries";
    runtime.SDLLoadText = "No SDL for the test player";
    runtime.SDLLoadMark = "CLM_SDL";
    return runtime;
}

class PlayerRuntimeTest : public ::testing::Test {
protected:
    // The test application is created before each test, because the wait test runs a QTimer and
    // needs a Qt event loop to exist.
    void SetUp() override { test::TestApplication(); }

    test::TRecordingReporter Reporter;
    TActionHistory History;
    TFFPlayer Player;
};

TEST_F(PlayerRuntimeTest, LoadsTheLibrariesAndTheSDLCopyOnceAndRegistersTheFiltersWhenAsked) {
    TPlayerRuntime runtime = TestRuntime();
    runtime.RegistersNativeFilters = true;
    // Unloading the shared player libraries first means PreparePlayer has to load them itself,
    // instead of finding them still loaded by an earlier test.
    SharedLoader().Unload(PlayerLibraries);
    // This checks the premise: the filter is absent before preparation, so finding it afterwards
    // shows that PreparePlayer registered it because RegistersNativeFilters is set.
    ASSERT_EQ(FindNativeFilter("nativeeq"), nullptr);
    EXPECT_EQ(PreparePlayer(Player, "", runtime, Reporter, History), TPlayerLoad::Ready);
    EXPECT_TRUE(Player.AVLibLoaded());
    EXPECT_TRUE(Player.SDLLibLoaded());
    EXPECT_NE(FindNativeFilter("nativeeq"), nullptr);
    EXPECT_NE(FindNativeFilter("nativehue"), nullptr);
    // A second preparation finds everything there.
    EXPECT_EQ(PreparePlayer(Player, "/nowhere", runtime, Reporter, History), TPlayerLoad::Ready);
    // Neither the first preparation nor the second one, given "/nowhere", reports anything or
    // writes history, so success leaves both empty.
    EXPECT_TRUE(Reporter.Reports.empty());
    EXPECT_TRUE(History.Lines().empty());
}

TEST_F(PlayerRuntimeTest, ALibraryFailureIsReportedWithItsPrefixAndMarkAndNothingElseIsLoaded) {
    // While TMissingMediaLibrary is in scope, library loading fails and PreparePlayer returns
    // LibrariesFailed.
    test::TMissingMediaLibrary missing;
    EXPECT_EQ(PreparePlayer(Player, "", TestRuntime(), Reporter, History), TPlayerLoad::LibrariesFailed);
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0].second, "CLM_Libraries");
    // The report text is LoadAVLibPrefix followed directly by the player's last error message, and
    // its mark is LoadAVLibMark.
    EXPECT_EQ(Reporter.Reports[0].first, "Libraries: " + Player.LastErrMsg());
    EXPECT_NE(Player.LastErrMsg().find(test::TMissingMediaLibrary::MissingFile), std::string::npos);
    ASSERT_EQ(History.Lines().size(), 1u);
    // The history line carries the error after "-> ", unlike the bare SDL line checked in a later
    // test.
    EXPECT_NE(History.Lines()[0].find("-> " + Player.LastErrMsg()), std::string::npos);
    // SDL is never loaded, so a library failure stops preparation before the SDL step.
    EXPECT_FALSE(Player.SDLLibLoaded());
}

TEST_F(PlayerRuntimeTest, LibrariesLoadedByAnotherComponentReportThatComponentsError) {
    TPlayerRuntime runtime = TestRuntime();
    int calls = 0;
    // This hook takes the place of the player's own loader; the text it writes into AError becomes
    // the report after the prefix, and calls staying at 1 shows there is no retry.
    runtime.LoadLibraries = [&](std::string& AError) {
        ++calls;
        AError = "the encoder's own text";
        return false;
    };
    SharedLoader().Unload(PlayerLibraries);
    EXPECT_EQ(PreparePlayer(Player, "", runtime, Reporter, History), TPlayerLoad::LibrariesFailed);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>("Libraries: the encoder's own text",
                                                                        "CLM_Libraries")));
}

TEST_F(PlayerRuntimeTest, AnSDLFailureAddsTheReasonAsABareLineAndReportsTheRuntimesText) {
    // The engine libraries are loaded beforehand, so preparation gets past the library step and
    // fails only at SDL, where TUnsafeSDLFolder makes the load fail.
    test::LoadEngineLibraries();
    test::TUnsafeSDLFolder unsafe;
    EXPECT_EQ(PreparePlayer(Player, "", TestRuntime(), Reporter, History), TPlayerLoad::SDLFailed);
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    // The report carries SDLLoadText and SDLLoadMark as configured; the failure reason goes only
    // to the history.
    EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>("No SDL for the test player", "CLM_SDL")));
    ASSERT_EQ(History.Lines().size(), 1u);
    EXPECT_NE(History.Lines()[0].find(test::TUnsafeSDLFolder::Reason), std::string::npos) << History.Lines()[0];
    EXPECT_EQ(History.Lines()[0].find("-> "), std::string::npos) << "a bare line has no time";
    EXPECT_FALSE(Player.SDLLibLoaded());
}

TEST_F(PlayerRuntimeTest, TheWaitRunsTheEventLoopUntilItsConditionOrItsTimeOut) {
    bool fired = false;
    // Only this timer sets fired, after 30 ms, so the wait can return true only if it keeps
    // processing events while it polls.
    QTimer::singleShot(30, [&] { fired = true; });
    EXPECT_TRUE(WaitKeepingEventLoop([&] { return fired; }, 5s));
    // A condition that never holds makes the wait give up after its 50 ms and return false.
    EXPECT_FALSE(WaitKeepingEventLoop([] { return false; }, 50ms));
}

}  // namespace
}  // namespace vidorra
