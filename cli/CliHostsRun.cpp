/*
 * Runs convert --hosts: it stages each planned file as a numbered unit in a hidden folder inside
 * the output folder, then runs GNU parallel for up to three rounds over the hosts that pass an ssh
 * check. While parallel runs, its job log is read as it grows, and each unit that ended well has
 * its returned result moved to its final path. A unit whose output did not come back stays pending
 * for the next round. FUnits and FStates are indexed alike, and unit N sits at index N-1. Stage
 * must succeed before any round, and Sweep runs after every outcome.
 */
#include "CliHostsRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "Catalogue.h"
#include "CliConsole.h"
#include "CliHosts.h"
#include "CliSignals.h"
#include "ConversionBuilder.h"
#include "FFmpegOutputFile.h"
#include "KeptSource.h"
#include "Settings.h"

namespace vidorra::cli {

namespace {

namespace fs = std::filesystem;

// Rounds of parallel at most: the later ones take the units whose output did not come back.
constexpr int MaximumRounds = 3;

QStringList QArguments(const std::vector<std::string>& AArguments) {
    QStringList list;
    for (const std::string& argument : AArguments) list << QString::fromStdString(argument);
    return list;
}

// Gives the part after the last slash: "/v/a.mkv" gives "a.mkv", "a.mkv" stays as it is, and "/v/"
// gives "".
std::string FileNameOf(const std::string& APath) {
    const std::size_t slash = APath.find_last_of('/');
    return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

// Truncates or creates the file; a stream that failed to open also fails its flush, so both cases
// return false.
bool WriteText(const std::string& APath, const std::string& AText) {
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    out << AText;
    return static_cast<bool>(out.flush());
}

// Pending units are listed again in the next round; failed units are never retried.
enum class TUnitState { usPending, usConverted, usFailed };

// Signal 0 only probes: the call succeeds, or fails with EPERM, for a process that exists (EPERM
// when another user owns it); any other failure means it is gone.
bool ProcessRuns(long APid) { return ::kill(static_cast<pid_t>(APid), 0) == 0 || errno == EPERM; }

// The names in AFolder (none when it cannot be read).
std::vector<std::string> NamesIn(const fs::path& AFolder) {
    std::vector<std::string> names;
    std::error_code error;
    // An error ends the listing, and the names read before it are kept.
    for (fs::directory_iterator entry(AFolder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    return names;
}

// The staging folder is this prefix plus the pid, e.g. ".vidorra-hosts-4242", so StaleRuns can
// find the folders of dead processes by their id.
constexpr const char* StagePrefix = ".vidorra-hosts-";

// One object serves one call of RunOnHosts; FParallel is non-null only while RunRound waits for
// parallel.
class THostsRun {
public:
    // Without --ssh, an empty text goes to SshCommand, which falls back to plain ssh.
    THostsRun(const TConvertArguments& AArguments, const TCatalogue& ACatalogue, std::ostream& AOut, std::ostream& AErr)
        : FArguments(AArguments), FCatalogue(ACatalogue), FOut(AOut), FErr(AErr), FSsh(SshCommand(AArguments.Ssh.value_or(""))) {}

    int Run(TConvertPlan& APlan);

private:
    bool Stage(TConvertPlan& APlan);
    bool StageUnit(const TVideoFile& AJob, TUnit& AUnit);
    // The hosts that pass the check now, as parallel's sshlogins; a line for each one left out.
    std::vector<std::string> CheckHosts();
    // False when no host can take the files.
    bool RunRound(int ARound);
    void ReadJobLog();
    void UnitEnded(const TJobLogEntry& AEntry);
    bool CommitUnit(const TUnit& AUnit, std::string& AError);
    void Interrupt();
    void Sweep();
    void Warn(const std::string& AText) { FErr << ConsoleLine("warning", AText) << std::flush; }
    void Fail(const std::string& AText) { FErr << ConsoleLine("error", AText) << std::flush; }

    const TConvertArguments& FArguments;
    const TCatalogue& FCatalogue;
    std::ostream& FOut;
    std::ostream& FErr;
    const std::string FSsh;
    bool FKeepDates = false;
    std::string FStage;      // the staging folder on this machine
    std::string FRunPrefix;  // the names of this machine's runs' work folders on the hosts, before the id
    std::string FRunFolder;  // the hosts' work folder of this run
    // Filled from each usable host's check answer, and removed in Sweep together with this run's
    // folder.
    std::map<std::string, std::vector<std::string>> FStaleRuns;  // per host, the folders of killed runs
    std::vector<TUnit> FUnits;
    std::vector<TUnitState> FStates;
    std::map<int, std::string> FHostOf;     // unit -> the host that converted it
    std::set<std::string> FCheckedHosts;    // logins of the hosts that took part (their work is removed)
    std::set<std::string> FToldProblems;    // the lines that left hosts out
    std::int64_t FNeededBytes = 0;
    std::string FJobLog;
    // Reset to 0 each round, because every round writes a fresh job log.
    std::size_t FJobLogRead = 0;  // bytes of the job log handled
    QProcess* FParallel = nullptr;
    bool FInterrupted = false;
    // Counts across all rounds, for the "converted K/N" lines.
    int FConverted = 0;
};

// The signal handler only calls Interrupt; the rounds loop stops when no unit is pending, when a
// round finds no host, or on a stop. Sweep then runs on every path.
int THostsRun::Run(TConvertPlan& APlan) {
    TStopSignals stopSignals;
    stopSignals.OnSignal = [this](int) { Interrupt(); };
    FKeepDates = APlan.Choices.KeepDates;
    // Host "box" with pid 4242 and --remote-folder "work" gives the work folder "work/box-4242",
    // apart from other machines' runs and from this machine's other runs.
    FRunPrefix = QSysInfo::machineHostName().toStdString() + "-";
    FRunFolder = FArguments.RemoteFolder + "/" + FRunPrefix + std::to_string(::getpid());
    if (!Stage(APlan)) {
        Sweep();
        return ExitFailed;
    }
    for (int round = 1; round <= MaximumRounds && !FInterrupted && stopSignals.Caught() == 0; ++round) {
        if (std::find(FStates.begin(), FStates.end(), TUnitState::usPending) == FStates.end()) break;
        if (!RunRound(round)) break;
    }
    // A signal caught between rounds, when no parallel was running, still counts as an
    // interruption.
    FInterrupted = FInterrupted || stopSignals.Caught() > 0;
    Sweep();
    if (FInterrupted) {
        FErr << ConsoleLine("", "interrupted: the conversion was stopped on every host") << std::flush;
        return ExitInterrupted;
    }
    // Units left pending after the last round are reported exactly like failed ones.
    bool all = true;
    for (std::size_t i = 0; i < FUnits.size(); ++i) {
        if (FStates[i] == TUnitState::usConverted) continue;
        all = false;
        Fail("not converted: " + FUnits[i].Source);
    }
    return all ? ExitConverted : ExitFailed;
}

bool THostsRun::Stage(TConvertPlan& APlan) {
    std::string folder = APlan.Choices.OutputFolder;
    if (const std::string error = MakeOutputFolder(folder); !error.empty()) {
        Fail("the output folder " + folder + " cannot be made: " + error);
        return false;
    }
    // Titles are numbered before the final paths are derived from them below.
    NumberCollidingTitles(APlan.Jobs, FCatalogue, folder, APlan.Choices.KeepTree);
    const std::string absolute = fs::absolute(folder).lexically_normal().string();
    std::error_code error;
    // What a run killed before it could clean up left here.
    for (const std::string& stale : StaleRuns(NamesIn(absolute), StagePrefix, ProcessRuns))
        fs::remove_all(absolute + "/" + stale, error);
    // The staging folder lies inside the output folder, next to where the results are renamed to.
    FStage = absolute + "/" + StagePrefix + std::to_string(::getpid());
    fs::create_directories(FStage, error);
    if (error) {
        Fail("the staging folder " + FStage + " cannot be made: " + error.message());
        return false;
    }
    for (std::size_t i = 0; i < APlan.Jobs.size(); ++i) {
        const TVideoFile& job = APlan.Jobs[i];
        const TFormat* format = FCatalogue.Format(job.ProfileInd, job.FormatInd);
        if (!format) {
            Fail("the format of " + job.SourceTitleExt + " is missing");
            return false;
        }
        TUnit unit;
        // Unit numbers start at 1 and follow the plan's order; UnitEnded maps number N back to
        // index N-1.
        unit.Number = static_cast<int>(i) + 1;
        unit.Source = fs::absolute(job.Source).string();
        unit.Title = job.DestinationTitle;
        unit.FinalPath = OutputFileName(JobOutputFolder(folder, job, APlan.Choices.KeepTree), job.DestinationTitle, *format);
        unit.OutputName = FileNameOf(unit.FinalPath);
        for (const TSubtitleFile& file : job.SubtitleFiles) unit.SubtitleFiles.push_back(file.Path);
        if (!StageUnit(job, unit)) return false;
        std::error_code sizeError;
        const auto size = fs::file_size(unit.Source, sizeError);
        // The source's copy, the output and the pieces of a chunked conversion beside it.
        FNeededBytes = std::max<std::int64_t>(FNeededBytes, (sizeError ? 0 : static_cast<std::int64_t>(size)) +
                                                                static_cast<std::int64_t>(job.EstimatedSize * 2 * 1048576));
        FUnits.push_back(unit);
    }
    // All units start pending; Run looks for pending ones before each round.
    FStates.assign(FUnits.size(), TUnitState::usPending);
    return true;
}

// The single error_code carries the first failure: later links are skipped and the failure is
// reported once at the end.
bool THostsRun::StageUnit(const TVideoFile& AJob, TUnit& AUnit) {
    const std::string folder = FStage + "/in/" + std::to_string(AUnit.Number);
    std::error_code error;
    fs::create_directories(folder + "/config/" + SettingsOrganization, error);
    auto link = [&](const std::string& APath) {
        // Links point at absolute paths, so they resolve from in/N; a second file with the same
        // name makes create_symlink fail, and the unit is not staged.
        if (!error) fs::create_symlink(fs::absolute(APath), folder + "/" + FileNameOf(APath), error);
    };
    link(AUnit.Source);
    // The subtitle files picked up beside the source keep their names beside its link.
    for (const std::string& file : AUnit.SubtitleFiles) link(file);
    // This run's settings (the last edited format's values among them), so that every host
    // converts with the format as this machine would.
    const std::string settings = OpenSettingsStore()->fileName().toStdString();
    const std::string copy = folder + "/config/" + SettingsOrganization + "/" + SettingsApplication + ".conf";
    // With no settings file on this machine nothing is copied, and this is not an error.
    if (!error && fs::exists(settings)) fs::copy_file(settings, copy, error);
    std::vector<std::string> options{"-p", std::to_string(AJob.ProfileInd), "-f", std::to_string(AJob.FormatInd),
                                     FKeepDates ? "--keep-dates" : "--no-keep-dates"};
    options.insert(options.end(), FArguments.UnitOptions.begin(), FArguments.UnitOptions.end());
    // The host's copy of the source was born later: the creation time comes from here.
    if (FKeepDates)
        if (const std::optional<std::int64_t> created = JobCreationTime(AJob))
            options.insert(options.end(), {"--creation-time", UtcDateText(*created)});
    // The local copy of the script runs this very program, through the path of its executable.
    const std::string script = UnitScript(AUnit, QCoreApplication::applicationFilePath().toStdString(),
                                          FArguments.RemoteCli, options);
    if (error || !WriteText(folder + "/run.sh", script)) {
        Fail("the files of " + AUnit.Source + " cannot be staged in " + folder +
             (error ? ": " + error.message() : std::string()));
        return false;
    }
    return true;
}

// All checks are started first and then awaited one by one, so the hosts answer at the same time;
// each wait allows 10 s to start and 30 s to finish.
std::vector<std::string> THostsRun::CheckHosts() {
    std::vector<std::string> logins;
    std::vector<std::pair<const THost*, std::unique_ptr<QProcess>>> checks;
    const std::string command =
        HostCheckCommand(FArguments.RemoteCli, FArguments.SharedFolder ? "." : FArguments.RemoteFolder,
                         FArguments.SharedFolder ? FStage : std::string(), FRunPrefix);
    for (const THost& host : FArguments.Hosts) {
        // This machine is never checked over ssh; it is always added to the logins below.
        if (host.IsLocal()) continue;
        auto process = std::make_unique<QProcess>();
        const std::vector<std::string> words = SshArguments(FSsh, host, command);
        process->start(QString::fromStdString(words.front()),
                       QArguments(std::vector<std::string>(words.begin() + 1, words.end())));
        checks.emplace_back(&host, std::move(process));
    }
    const std::string version = VersionText().substr(0, VersionText().find('\n'));
    std::map<const THost*, bool> usable;
    for (auto& [host, process] : checks) {
        const bool started = process->waitForStarted(10000);
        const bool finished = started && process->waitForFinished(30000);
        if (!finished) process->kill(), process->waitForFinished(2000);
        const THostCheck check =
            !started ? THostCheck{false, "cannot be reached: the ssh command does not start"}
            : !finished
                ? THostCheck{false, "does not answer within 30 s"}
                : JudgeHostCheck(process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 255,
                                 process->readAllStandardOutput().toStdString(),
                                 process->readAllStandardError().toStdString(), version, FNeededBytes,
                                 FArguments.SharedFolder);
        usable[host] = check.Usable;
        const std::string line = "host " + host->Login + " left out: it " + check.Problem;
        // A later round checks again; a host is named again only when its problem changed.
        if (!check.Usable && FToldProblems.insert(line).second) Warn(line);
        if (check.Usable) {
            FCheckedHosts.insert(host->Login);
            // Stale runs are read only from usable hosts, which are also the only hosts Sweep
            // visits.
            FStaleRuns[host->Login] = StaleRuns(check.Runs, FRunPrefix, ProcessRuns);
        }
    }
    for (const THost& host : FArguments.Hosts)
        if (host.IsLocal() || usable[&host]) logins.push_back("1/" + host.Login);
    return logins;
}

bool THostsRun::RunRound(int ARound) {
    const std::vector<std::string> logins = CheckHosts();
    if (logins.empty()) {
        Fail("no host can take the files");
        return false;
    }
    std::string list;
    int pending = 0;
    for (std::size_t i = 0; i < FUnits.size(); ++i)
        if (FStates[i] == TUnitState::usPending) list += std::to_string(FUnits[i].Number) + "\n", ++pending;
    if (ARound > 1) FOut << pending << " file(s) go again on the hosts that answer\n" << std::flush;
    TParallelRun run;
    run.Logins = logins;
    run.Ssh = FSsh;
    run.Shared = FArguments.SharedFolder;
    run.RunFolder = FRunFolder;
    // A unit whose host fails goes to another, each host tried once.
    run.Retries = static_cast<int>(logins.size());
    run.UnitList = FStage + "/units";
    FJobLog = FStage + "/joblog";
    run.JobLog = FJobLog;
    FJobLogRead = 0;
    std::error_code ignored;
    // The log of the last round is removed so ReadJobLog starts again from byte 0.
    fs::remove(FJobLog, ignored);
    if (!WriteText(run.UnitList, list)) {
        Fail("the unit list cannot be written in " + FStage);
        return false;
    }

    QProcess parallel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VIDORRA_HOSTS_STAGE", QString::fromStdString(FStage));
    parallel.setProcessEnvironment(environment);
    // UnitCommand takes the stage from VIDORRA_HOSTS_STAGE; running in FStage keeps in/ and out/
    // relative paths valid for parallel's transfers.
    parallel.setWorkingDirectory(QString::fromStdString(FStage));
    parallel.setProcessChannelMode(QProcess::ForwardedChannels);
    // Parallel reads its units from the list file, so it gets no terminal input.
    parallel.setStandardInputFile(QProcess::nullDevice());
    // A group of its own: Ctrl+C on the terminal reaches this program, which hands it on once.
    // Should this program be killed, parallel is stopped as by Ctrl+C rather than left running.
    parallel.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] { ReadJobLog(); });
    QObject::connect(&parallel, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&parallel, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError AError) {
        if (AError == QProcess::FailedToStart) loop.quit();
    });
    parallel.start("parallel", QArguments(ParallelArguments(run)));
    if (!parallel.waitForStarted(10000)) {
        Fail("GNU parallel does not start (is the package parallel installed?)");
        return false;
    }
    FParallel = &parallel;
    // A stop that came during CheckHosts, before FParallel was set, is handed on now.
    if (FInterrupted) Interrupt();
    // The job log is polled every 300 ms, so units are committed while others still run.
    poll.start(300);
    // The event loop runs only while parallel still runs; finished or a start failure ends it.
    if (parallel.state() != QProcess::NotRunning) loop.exec();
    parallel.waitForFinished(-1);
    FParallel = nullptr;
    // Catches the lines written after the last poll.
    ReadJobLog();
    return true;
}

// Reads on from FJobLogRead: "head\nA\nB" with B incomplete handles "head" and "A", leaves the
// offset at 7, and reads B on a later call.
void THostsRun::ReadJobLog() {
    std::ifstream in(FJobLog, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(FJobLogRead));
    std::string line;
    // Only whole lines: parallel may be writing the next one.
    while (std::getline(in, line) && !in.eof()) {
        FJobLogRead += line.size() + 1;
        if (const auto entry = ParseJobLogLine(line)) UnitEnded(*entry);
    }
}

void THostsRun::UnitEnded(const TJobLogEntry& AEntry) {
    // Numbers outside 1..size, e.g. from a job log that is not this run's, are ignored.
    if (AEntry.Unit < 1 || static_cast<std::size_t>(AEntry.Unit) > FUnits.size()) return;
    const std::size_t index = static_cast<std::size_t>(AEntry.Unit) - 1;
    const TUnit& unit = FUnits[index];
    // Units already decided, and every line after an interruption, are left alone, so nothing is
    // committed once a stop begins.
    if (FStates[index] != TUnitState::usPending || FInterrupted) return;
    const std::string host = AEntry.Host == ":" ? "this machine" : AEntry.Host;
    // A success whose result cannot be committed stays pending and goes again in the next round.
    if (AEntry.ExitValue == 0 && AEntry.Signal == 0) {
        std::string error;
        if (CommitUnit(unit, error)) {
            FStates[index] = TUnitState::usConverted;
            ++FConverted;
            FOut << "converted " << FConverted << "/" << FUnits.size() << " " << unit.Source << " -> " << unit.FinalPath
                 << " on " << host << "\n"
                 << std::flush;
        } else {
            Warn(unit.Source + ": the output of " + host + " did not come back (" + error + "); it goes again");
        }
        return;
    }
    // Other failures (ssh's 255, a signal) leave the unit pending for parallel's retries or a
    // later round.
    if (ConversionFailed(AEntry)) {
        FStates[index] = TUnitState::usFailed;
        Fail("failed " + unit.Source + " on " + host);
    }
}

// The result must hold media before anything is written; from then on each failure discards the
// prepared target.
bool THostsRun::CommitUnit(const TUnit& AUnit, std::string& AError) {
    const std::string result = FStage + "/out/" + std::to_string(AUnit.Number) + "/result";
    if (!fs::exists(result) || !HoldsMedia(result)) {
        AError = "no media at " + result;
        return false;
    }
    if (const std::string error = MakeOutputFolder(fs::path(AUnit.FinalPath).parent_path().string()); !error.empty()) {
        AError = error;
        return false;
    }
    TOutputTarget target;
    if (const int rc = PrepareOutputTarget(AUnit.FinalPath, target); rc < 0) {
        AError = "cannot write " + AUnit.FinalPath;
        return false;
    }
    // rename does not copy, so a result on another filesystem than the target fails here and is
    // reported as not come back.
    if (target.WrittenName.empty() || ::rename(result.c_str(), target.WrittenName.c_str()) != 0) {
        AError = "cannot move it beside " + AUnit.FinalPath;
        DiscardOutput(target);
        return false;
    }
    if (FKeepDates)
        if (const auto times = FileTimesOf(AUnit.Source)) target.FileTime = times->Modified;
    if (CommitOutput(target) < 0) {
        AError = "cannot rename it to " + AUnit.FinalPath;
        DiscardOutput(target);
        return false;
    }
    return true;
}

// The message is printed once, but SIGINT is sent on every call; parallel's own process group
// keeps a terminal Ctrl+C from reaching it directly.
void THostsRun::Interrupt() {
    if (!FInterrupted) FErr << ConsoleLine("", "interrupted: stopping the conversion on every host") << std::flush;
    FInterrupted = true;
    // parallel stops its jobs on every host (its own sequence of signals) and waits for them.
    if (FParallel && FParallel->processId() > 0) ::kill(static_cast<pid_t>(FParallel->processId()), SIGINT);
}

// Runs after success, failure and interruption alike; every removal ignores errors.
void THostsRun::Sweep() {
    // The hosts' work folders of this run: what parallel's own cleaning leaves after a stop or a
    // host that dropped.
    if (!FArguments.SharedFolder) {
        std::vector<std::unique_ptr<QProcess>> removals;
        for (const THost& host : FArguments.Hosts) {
            if (host.IsLocal() || !FCheckedHosts.count(host.Login)) continue;
            // Each host's removal covers this run's folder and the stale folders found during its
            // check, each path quoted as one shell word.
            std::string command = "rm -rf -- " + ShellQuote(FRunFolder);
            for (const std::string& stale : FStaleRuns[host.Login])
                command += " " + ShellQuote(FArguments.RemoteFolder + "/" + stale);
            const std::vector<std::string> words = SshArguments(FSsh, host, command);
            auto process = std::make_unique<QProcess>();
            process->start(QString::fromStdString(words.front()),
                           QArguments(std::vector<std::string>(words.begin() + 1, words.end())));
            removals.push_back(std::move(process));
        }
        // The removals run at once, and each gets 30 s before it is killed.
        for (auto& process : removals)
            if (!process->waitForFinished(30000)) process->kill(), process->waitForFinished(2000);
        // parallel makes the work folders of this machine's units too, relative to the home.
        const fs::path local = fs::path(FRunFolder).is_absolute()
                                   ? fs::path(FRunFolder)
                                   : fs::path(QDir::homePath().toStdString()) / FRunFolder;
        std::error_code ignored;
        fs::remove_all(local, ignored);
        // Folders of this machine's dead runs beside the local work folder go too, matched by
        // FRunPrefix and a pid that no longer runs.
        for (const std::string& stale : StaleRuns(NamesIn(local.parent_path()), FRunPrefix, ProcessRuns))
            fs::remove_all(local.parent_path() / stale, ignored);
    }
    // FStage is empty when Stage failed before setting it, and then nothing is removed.
    if (!FStage.empty()) {
        std::error_code ignored;
        fs::remove_all(FStage, ignored);
    }
}

}  // namespace

// The plan is passed on unchanged; Stage numbers the titles of its jobs.
int RunOnHosts(const TConvertArguments& AArguments, TConvertPlan& APlan, const TCatalogue& ACatalogue, std::ostream& AOut,
               std::ostream& AErr) {
    THostsRun run(AArguments, ACatalogue, AOut, AErr);
    return run.Run(APlan);
}

}  // namespace vidorra::cli
