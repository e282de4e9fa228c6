/*
 * Supports spreading conversions over hosts with GNU parallel. It parses and checks the --hosts
 * and --remote-folder values, quotes text for sh and builds the ssh command lines. It builds a
 * remote probe command whose "label: value" output JudgeHostCheck turns into a verdict, writes a
 * per-unit run.sh script and the command parallel runs for each unit, and assembles parallel's
 * arguments. Finally it reads back parallel's job log lines. The script's out/N/result file and
 * the unit=N prefix of the command are what the parallel arguments and the log parser depend on.
 */
#include "CliHosts.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "CliArguments.h"

namespace vidorra::cli {

namespace {

// Empty text is always refused, so AllOf(x, "") means "only letters and digits, and at least one".
bool AllOf(const std::string& AText, const char* AAllowedPunctuation) {
    return !AText.empty() && std::all_of(AText.begin(), AText.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string(AAllowedPunctuation).find(c) != std::string::npos;
    });
}

// The item is kept whole as Login, which is the form parallel's -S is given.
THost ParseHost(const std::string& AItem) {
    THost host;
    host.Login = AItem;
    // ":" is parallel's name for the local machine, so it is passed through with no user, port or
    // address.
    if (AItem == ":") return host;
    const EUsageError invalid("invalid host \"" + AItem + "\" in --hosts: use user@host, user@host:port, host or : (this machine)");
    std::string rest = AItem;
    if (const std::size_t at = rest.find('@'); at != std::string::npos) {
        host.User = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (!AllOf(host.User, "._-")) throw invalid;
    }
    if (const std::size_t colon = rest.find(':'); colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
        // Five characters at most keeps stoi within range. For example, "99999" passes this check
        // and then fails the range test below.
        if (port.empty() || port.size() > 5 || !AllOf(port, "")) throw invalid;
        if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            throw invalid;
        const int number = std::stoi(port);
        if (number < 1 || number > 65535) throw invalid;
        host.Port = number;
    }
    // A leading '-' is refused so that ssh cannot read the address as an option.
    if (!AllOf(rest, ".-") || rest.front() == '-') throw invalid;
    host.Address = rest;
    return host;
}

std::vector<std::string> Lines(const std::string& AText) {
    std::vector<std::string> lines;
    std::istringstream in(AText);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of the line "ALabel: value" of AText; nothing when there is no such line.
std::optional<std::string> Answer(const std::string& AText, const std::string& ALabel) {
    // Only the first line with the label counts, and leading spaces of its value are removed. For
    // example, "free:  512" gives "512".
    for (const std::string& line : Lines(AText))
        if (line.rfind(ALabel + ":", 0) == 0) {
            std::string value = line.substr(ALabel.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    return std::nullopt;
}

// The last line that is not blank, which for ssh is usually its final error, or empty when there
// is none.
std::string LastLine(const std::string& AText) {
    const std::vector<std::string> lines = Lines(AText);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->find_first_not_of(" \t\r") != std::string::npos) return *line;
    return {};
}

// Rounds up to decimal megabytes: 1 byte gives "1 MB", and 1000001 bytes gives "2 MB".
std::string Megabytes(std::int64_t ABytes) { return std::to_string((ABytes + 999999) / 1000000) + " MB"; }

}  // namespace

std::vector<THost> ParseHosts(const std::string& AText) {
    std::vector<THost> hosts;
    std::set<std::string> seen;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = AText.find(',', from);
        const std::string item = AText.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // A leading, trailing or doubled comma yields an empty item, which is refused.
        if (item.empty()) throw EUsageError("--hosts needs HOST[,HOST...] without empty items");
        hosts.push_back(ParseHost(item));
        // The check is made after the item is parsed, so an invalid item is reported before a
        // repeated one. Duplicates are compared as written, so "h" and "u@h" both pass.
        if (!seen.insert(item).second) throw EUsageError("--hosts names " + item + " twice");
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return hosts;
}

std::string ParseRemoteFolder(const std::string& AText) {
    // Refusing ".." keeps the path from climbing out of the folder it names.
    if (!AllOf(AText, "._/-") || AText.find("..") != std::string::npos)
        throw EUsageError("invalid --remote-folder \"" + AText +
                          "\": use a path of letters, digits and . _ / - (relative to the host's home unless it starts with /)");
    return AText;
}

std::string ShellQuote(const std::string& AText) {
    std::string quoted = "'";
    // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : AText) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string SshCommand(const std::string& ACommand) {
    // BatchMode stops ssh from asking for a password on the terminal, and the timeout keeps an
    // unreachable host from stalling the check.
    return (ACommand.empty() ? std::string("ssh") : ACommand) + " -o BatchMode=yes -o ConnectTimeout=10";
}

std::vector<std::string> SshArguments(const std::string& ASsh, const THost& AHost, const std::string& ACommand) {
    // The ssh command is shell text, as parallel takes it; the host's login shell may be any, so
    // the command runs under sh there.
    std::string line = ASsh;
    if (AHost.Port) line += " -p " + std::to_string(*AHost.Port);
    if (!AHost.User.empty()) line += " -l " + ShellQuote(AHost.User);
    // The command is quoted twice. The local sh removes the outer layer, ssh sends "sh -c '…'",
    // and the remote shell hands the inner layer to sh.
    line += " " + ShellQuote(AHost.Address) + " -- " + ShellQuote("sh -c " + ShellQuote(ACommand));
    return {"sh", "-c", line};
}

std::string HostCheckCommand(const std::string& ARemoteCli, const std::string& AFolder, const std::string& AStage,
                             const std::string& ARunPrefix) {
    // The remote shell prints one "label: value" line per fact: the first line of the remote
    // --version, then the free kilobytes (df -P column 4) of the deepest folder of AFolder that
    // already exists.
    std::string command = "printf 'version: %s\\n' \"$(" + ShellQuote(ARemoteCli) +
                          " --version 2>/dev/null | head -n 1)\"; d=" + ShellQuote(AFolder) +
                          "; while [ ! -d \"$d\" ]; do d=$(dirname \"$d\"); done; "
                          "printf 'free: %s\\n' \"$(df -Pk \"$d\" | awk 'NR==2 {print $4}')\"; "
                          "printf 'rsync: %s\\n' \"$(command -v rsync)\"";
    // The "shared" line is printed only when the staging folder is visible on that host.
    if (!AStage.empty()) command += "; if [ -d " + ShellQuote(AStage) + " ]; then echo 'shared: yes'; fi";
    // A "run:" line is printed for each leftover folder named with the run prefix. The final true
    // gives exit status 0 even when the glob matches nothing.
    command += "; for d in " + ShellQuote(AFolder) + "/" + ShellQuote(ARunPrefix) +
               "*; do [ -d \"$d\" ] && printf 'run: %s\\n' \"${d##*/}\"; done; true";
    return command;
}

THostCheck JudgeHostCheck(int AExitStatus, const std::string& AOut, const std::string& AErr, const std::string& AVersion,
                          std::int64_t ANeededBytes, bool AShared) {
    THostCheck check;
    const std::optional<std::string> version = Answer(AOut, "version");
    // ssh exits with 255 on its own failures, and output without a version line means the probe
    // never ran. Either way ssh's last error line is given as the reason.
    if (AExitStatus == 255 || !version) {
        const std::string reason = LastLine(AErr);
        check.Problem = "cannot be reached" + (reason.empty() ? std::string() : ": " + reason);
        return check;
    }
    if (version->empty()) {
        check.Problem = "has no vidorra-cli that answers --version";
        return check;
    }
    if (*version != AVersion) {
        check.Problem = "runs " + *version + ", this machine " + AVersion;
        return check;
    }
    const std::optional<std::string> free = Answer(AOut, "free");
    // The free value must be digits only before stoll reads it.
    if (!free || free->empty() || !AllOf(*free, "")) {
        check.Problem = "does not tell its free space";
        return check;
    }
    // df -Pk reports kibibytes: "2048" gives 2097152 bytes, which Megabytes shows as "3 MB".
    const std::int64_t freeBytes = std::stoll(*free) * 1024;
    if (freeBytes < ANeededBytes) {
        check.Problem = "has " + Megabytes(freeBytes) + " free for its work, a file needs " + Megabytes(ANeededBytes);
        return check;
    }
    // A shared run needs the stage folder on every host. Otherwise the files are sent with rsync,
    // which must then be installed.
    if (AShared && Answer(AOut, "shared") != std::optional<std::string>("yes")) {
        check.Problem = "does not see the shared folder";
        return check;
    }
    if (!AShared && Answer(AOut, "rsync").value_or("").empty()) {
        check.Problem = "has no rsync, which sends the files";
        return check;
    }
    for (const std::string& line : Lines(AOut))
        if (line.rfind("run: ", 0) == 0) check.Runs.push_back(line.substr(5));
    check.Usable = true;
    return check;
}

std::vector<std::string> StaleRuns(const std::vector<std::string>& ANames, const std::string& APrefix,
                                   const std::function<bool(long)>& ARunning) {
    std::vector<std::string> stale;
    for (const std::string& name : ANames) {
        if (name.rfind(APrefix, 0) != 0) continue;
        const std::string id = name.substr(APrefix.size());
        // The id must be one to nine digits, so stol cannot overflow. A name such as the prefix
        // followed by "123" is stale when ARunning(123) is false.
        if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!ARunning(std::stol(id))) stale.push_back(name);
    }
    return stale;
}

std::string StagedSourceName(const TUnit& AUnit) {
    const std::size_t slash = AUnit.Source.find_last_of('/');
    // Each unit gets its own folder, so equal file names from different folders cannot collide:
    // unit 4 of "/a/b.mkv" gives "in/4/b.mkv".
    return "in/" + std::to_string(AUnit.Number) + "/" + AUnit.Source.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string UnitScript(const TUnit& AUnit, const std::string& ALocalCli, const std::string& ARemoteCli,
                       const std::vector<std::string>& AOptions) {
    const std::string number = std::to_string(AUnit.Number);
    const std::string out = "out/" + number;
    // Each unit reads its settings from a config folder inside its own staging folder, not from
    // the user's configuration.
    std::string convert = "XDG_CONFIG_HOME=\"$PWD/in/" + number + "/config\" \"$cli\" convert";
    for (const std::string& option : AOptions) convert += " " + ShellQuote(option);
    convert += " -t " + ShellQuote(AUnit.Title) + " -o " + out + " -- " + ShellQuote(StagedSourceName(AUnit));
    // Exit status 3 marks the script's own steps failing, and any other status comes from convert.
    // Renaming the output to out/N/result gives parallel's --return one fixed name to fetch.
    return "# One file of a vidorra-cli --hosts run: sh run.sh local|remote [clean]\n"
           "case \"$1\" in local) cli=" + ShellQuote(ALocalCli) + " ;; *) cli=" + ShellQuote(ARemoteCli) + " ;; esac\n"
           "rm -rf " + out + " && mkdir -p " + out + " || exit 3\n" +
           convert + " >/dev/null\n"
           "status=$?\n"
           "# A copy sent to a host goes as soon as it is converted, not at the run's end.\n"
           "if [ \"$2\" = clean ]; then rm -rf in/" + number + "; fi\n"
           "[ $status -eq 0 ] || exit $status\n"
           "mv -f " + ShellQuote(out + "/" + AUnit.OutputName) + " " + out + "/result || exit 3\n";
}

std::string UnitCommand(bool AShared) {
    // parallel replaces {} with the unit number, and the unit=N prefix is what ParseJobLogLine
    // later reads back. The host ":" runs the local cli inside the staging folder.
    if (AShared)
        return "unit={}; cd \"$VIDORRA_HOSTS_STAGE\" || exit 3; "
               "if [ \"$PARALLEL_SSHHOST\" = : ]; then exec sh in/{}/run.sh local; fi; exec sh in/{}/run.sh remote";
    // Without a shared folder, a remote unit runs in the --wd folder that rsync filled, and
    // "clean" removes its copied input once it has converted.
    return "unit={}; if [ \"$PARALLEL_SSHHOST\" = : ]; then cd \"$VIDORRA_HOSTS_STAGE\" || exit 3; "
           "exec sh in/{}/run.sh local; fi; exec sh in/{}/run.sh remote clean";
}

std::vector<std::string> ParallelArguments(const TParallelRun& ARun) {
    std::string logins;
    for (const std::string& login : ARun.Logins) logins += (logins.empty() ? "" : ",") + login;
    std::vector<std::string> arguments{"--will-cite", "--retries", std::to_string(ARun.Retries), "--joblog",
                                       ARun.JobLog,   "-S",        logins,                        "--ssh",
                                       ARun.Ssh};
    // A login may carry a "jobs/" prefix, so only the part after the first '/' is compared with
    // ":". When there is no '/', find gives npos and the whole login is compared.
    const bool anyRemote = std::any_of(ARun.Logins.begin(), ARun.Logins.end(), [](const std::string& ALogin) {
        return ALogin.substr(ALogin.find('/') + 1) != ":";
    });
    if (ARun.Shared) {
        // On a shared stage nothing is transferred; each host only needs the stage path in its
        // environment.
        arguments.insert(arguments.end(), {"--env", "VIDORRA_HOSTS_STAGE"});
    } else if (anyRemote) {
        // Links in the staging folder are sent as the files they name, with their times; not
        // compressed (parallel's default), as media does not shrink and zlib would cost more
        // than a gigabit network.
        arguments.insert(arguments.end(), {"--rsync-opts", "-rLDRt", "--wd", ARun.RunFolder + "/{}", "--tf", "in/{}",
                                           "--return", "out/{}/result", "--cleanup"});
    }
    // The unit list is read as the argument file, one unit per line, and each unit runs the
    // command built by UnitCommand.
    arguments.insert(arguments.end(), {"-a", ARun.UnitList, UnitCommand(ARun.Shared)});
    return arguments;
}

std::optional<TJobLogEntry> ParseJobLogLine(const std::string& ALine) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    // A parallel job log line has eight tab-separated fields before the command. Field 1 is the
    // host, field 6 the exit value and field 7 the signal. A shorter line is refused.
    for (int i = 0; i < 8; ++i) {
        const std::size_t tab = ALine.find('\t', from);
        if (tab == std::string::npos) return std::nullopt;
        fields.push_back(ALine.substr(from, tab - from));
        from = tab + 1;
    }
    const std::string command = ALine.substr(from);
    // The header line and lines for other commands do not start with "unit=" and are skipped.
    if (command.rfind("unit=", 0) != 0) return std::nullopt;
    const std::size_t end = command.find(';');
    const std::string unit = command.substr(5, end == std::string::npos ? std::string::npos : end - 5);
    auto number = [](const std::string& AText) -> std::optional<int> {
        std::string text = AText;
        text.erase(0, text.find_first_not_of(' '));
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoi(text);
    };
    const auto unitNumber = number(unit);
    const auto exitValue = number(fields[6]);
    const auto signal = number(fields[7]);
    if (!unitNumber || !exitValue || !signal) return std::nullopt;
    return TJobLogEntry{*unitNumber, fields[1], *exitValue, *signal};
}

// Only exit status 1 without a signal, which is convert's ExitFailed, counts as a failed
// conversion. Script errors (3), ssh failures (255) and signals are not counted here.
bool ConversionFailed(const TJobLogEntry& AEntry) { return AEntry.Signal == 0 && AEntry.ExitValue == 1; }

}  // namespace vidorra::cli
