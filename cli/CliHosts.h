// The rules of convert --hosts, without processes: the host list, the ssh command, the check each
// host passes before the run, the script of one unit (one file converted by the vidorra-cli of the
// machine that runs it), GNU parallel's arguments, and its job log.
//
// A unit lives in a staging folder: in/N/ holds the source (a link to it) with the subtitle files
// picked up beside it, the settings file of this run and run.sh; the unit's output comes back as
// out/N/result. parallel copies in/N to the host's work folder and out/N/result back (rsync,
// links followed, times kept, not compressed); with a shared folder every host works in the
// staging folder itself. The same script runs on this machine (":"), there with this program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidorra::cli {

// A machine of --hosts: "user@host", "user@host:port", "host", or ":" for this machine.
struct THost {
    std::string Login;    // as given
    std::string User;     // "" for the ssh configuration's
    std::string Address;  // "" for this machine
    std::optional<int> Port;
    bool IsLocal() const { return Address.empty(); }
};

// "HOST[,HOST...]"; raises EUsageError for an item that is no host (or a host named twice).
std::vector<THost> ParseHosts(const std::string& AText);

// A folder for the hosts' work (--remote-folder): letters, digits and ._/~- only, as it travels
// in commands and in parallel's options; raises EUsageError otherwise.
std::string ParseRemoteFolder(const std::string& AText);

// AText as one word of a POSIX shell.
std::string ShellQuote(const std::string& AText);

// The ssh command as shell text, as parallel's --ssh takes it: --ssh COMMAND or "ssh", followed
// by the options no run goes without: no password asked (BatchMode), a bounded wait for a
// connection.
std::string SshCommand(const std::string& ACommand);
// The program and arguments that run ACommand on AHost with the ssh command ASsh (port and user
// as options, as parallel passes them).
std::vector<std::string> SshArguments(const std::string& ASsh, const THost& AHost, const std::string& ACommand);

// What a host must answer before the run: its vidorra-cli's version, the free space where its
// work goes (AFolder, relative to its home unless absolute), whether it has rsync, and with a
// shared folder whether it sees AStage.
// Besides, the names in AFolder that begin with ARunPrefix: the work folders of this machine's runs.
std::string HostCheckCommand(const std::string& ARemoteCli, const std::string& AFolder, const std::string& AStage,
                             const std::string& ARunPrefix);

struct THostCheck {
    bool Usable = false;
    std::string Problem;  // why not, for the line that leaves the host out
    std::vector<std::string> Runs;  // the work folders of this machine's runs it keeps
};
// Judges the answer of HostCheckCommand: ssh's status and what it wrote; AVersion is this
// program's version line, ANeededBytes the space one unit needs there.
THostCheck JudgeHostCheck(int AExitStatus, const std::string& AOut, const std::string& AErr, const std::string& AVersion,
                          std::int64_t ANeededBytes, bool AShared);

// The names among ANames that are APrefix followed by the id of a process that no longer runs
// (ARunning tells): what a run killed before it could clean up left.
std::vector<std::string> StaleRuns(const std::vector<std::string>& ANames, const std::string& APrefix,
                                   const std::function<bool(long)>& ARunning);

// One file of the batch as a unit.
struct TUnit {
    int Number = 0;              // from 1: its folders in/N, out/N
    std::string Source;          // the local path
    std::vector<std::string> SubtitleFiles;  // beside the source, taken along
    std::string Title;           // the destination title (numbered already)
    std::string OutputName;      // Title + the format's extension
    std::string FinalPath;       // where the output goes on this machine
};

// run.sh of AUnit: "sh run.sh local" runs ALocalCli, "sh run.sh remote" ARemoteCli, with
// convert's AOptions (format, per-run settings), from the unit's folder in the current folder,
// the settings read from in/N/config; its output renamed to out/N/result. "clean" as the second
// argument removes in/N once the program ended (a host's copy). The exit status is the program's.
std::string UnitScript(const TUnit& AUnit, const std::string& ALocalCli, const std::string& ARemoteCli,
                       const std::vector<std::string>& AOptions);

// The name of a staged unit's source: in/N/ + its file name.
std::string StagedSourceName(const TUnit& AUnit);

// How parallel runs the units.
struct TParallelRun {
    std::vector<std::string> Logins;  // parallel's sshlogins ("1/user@host:port", "1/:")
    std::string Ssh;                  // SshCommand
    bool Shared = false;              // --shared-folder: no copies, every host in the staging folder
    std::string RunFolder;            // the hosts' work folder of this run (transfer only)
    int Retries = 1;
    std::string JobLog;
    std::string UnitList;             // the file of unit numbers, one a line
};
// The command parallel runs for each unit: the staging folder comes from the environment
// variable VIDORRA_HOSTS_STAGE on this machine (and every host of a shared folder).
std::string UnitCommand(bool AShared);
std::vector<std::string> ParallelArguments(const TParallelRun& ARun);

// A finished job of parallel's --joblog: its unit (from its command) and how it ended.
struct TJobLogEntry {
    int Unit = 0;
    std::string Host;
    int ExitValue = 0;
    int Signal = 0;
};
// Nothing for the header line and lines that are no job of UnitCommand.
std::optional<TJobLogEntry> ParseJobLogLine(const std::string& ALine);

// The exit status of a unit whose program ran and failed (its file cannot be converted): such a
// unit is not tried again elsewhere. Anything else (ssh's 255, a signal) means the host let it down.
bool ConversionFailed(const TJobLogEntry& AEntry);

}  // namespace vidorra::cli
