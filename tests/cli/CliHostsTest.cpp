// The rules of convert --hosts without a network: the host list, the options a host's run takes,
// the check a host passes, parallel's job log, and a unit's script run by the shell with names
// that need quoting.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>

#include "CliArguments.h"
#include "CliHosts.h"
#include "CliProcess.h"
#include "TestSupport.h"

namespace vidorra::cli {
namespace {

TEST(CliHosts, ParsesEveryFormOfHost) {
    struct TCase {
        const char* Text;
        const char* User;
        const char* Address;
        std::optional<int> Port;
    };
    const TCase cases[] = {
        {"ann@render-2", "ann", "render-2", std::nullopt},
        {"ann@10.0.0.7:2222", "ann", "10.0.0.7", 2222},
        {"box.lan", "", "box.lan", std::nullopt},
        {"box:22", "", "box", 22},
        {":", "", "", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::vector<THost> hosts = ParseHosts(c.Text);
        ASSERT_EQ(hosts.size(), 1u);
        EXPECT_EQ(hosts[0].Login, c.Text);
        EXPECT_EQ(hosts[0].User, c.User);
        EXPECT_EQ(hosts[0].Address, c.Address);
        EXPECT_EQ(hosts[0].Port, c.Port);
        // Among these cases only ":" is expected to count as this machine.
        EXPECT_EQ(hosts[0].IsLocal(), std::string(c.Text) == ":");
    }
    // A comma-separated list keeps its order: ":" stays the second host and "two:2200" the third,
    // with port 2200.
    const std::vector<THost> list = ParseHosts("a@one,:,two:2200");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].Login, ":");
    EXPECT_EQ(list[2].Port, 2200);
}

TEST(CliHosts, RefusesWhatIsNoHost) {
    // Each of these must throw EUsageError: empty text or empty entries, a missing user or
    // address, an empty, zero, non-numeric or too large port, a leading "-", spaces, ";", a quote,
    // and the same host twice.
    for (const char* text : {"", "a,,b", "a,", "@host", "ann@", "host:", "host:0", "host:65536", "host:22x",
                             "-oProxyCommand=x", "a b", "a;b", "ann@host,ann@host", "h'x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseHosts(text), EUsageError);
    }
    // A remote folder must be a plain absolute path; relative paths, "~", "$", braces, spaces and
    // empty text are refused, and an accepted path comes back unchanged.
    for (const char* folder : {"../x", "a b", "$HOME/x", "x{}", "~/x", ""}) {
        SCOPED_TRACE(folder);
        EXPECT_THROW(ParseRemoteFolder(folder), EUsageError);
    }
    EXPECT_EQ(ParseRemoteFolder("/tmp/vidorra-work"), "/tmp/vidorra-work");
}

// Splits at single spaces and drops empty words, so "a  b" gives {"a", "b"}; the extra " "
// appended to the line ends the last word. There is no quoting, so a word can never hold a space.
std::vector<std::string> Words(const std::string& ALine) {
    std::vector<std::string> words;
    std::string word;
    for (char c : ALine + " ") {
        if (c != ' ') word += c;
        else if (!word.empty()) words.push_back(word), word.clear();
    }
    return words;
}

TEST(CliHosts, AHostsRunOfOneFileTakesThePerRunSettingsOnly) {
    // The host list, --remote-cli, -p, -f, -o, -j, --keep-tree and the file are left out of
    // UnitOptions; the other options stay in command-line order.
    const TConvertArguments c =
        ParseArguments(Words("convert --hosts a@b,: -p 2 -f 1 -o /out --start 3 --crop 2:2:2:2 --no-chunks -j 4 "
                             "--keep-tree --audio first --loudness=-16 --chunk-length 30 --remote-cli /opt/v x.mkv"))
            .Convert;
    EXPECT_EQ(c.Hosts.size(), 2u);
    EXPECT_EQ(c.RemoteCli, "/opt/v");
    // "--loudness=-16" is expected back as two words, "--loudness" and "-16".
    EXPECT_EQ(c.UnitOptions, (std::vector<std::string>{"--start", "3", "--crop", "2:2:2:2", "--no-chunks", "--audio",
                                                        "first", "--loudness", "-16", "--chunk-length", "30"}));
}

TEST(CliHosts, RefusesOptionsThatDoNotGoWithHosts) {
    // With --hosts, --merge, --subtitle-file, --only-chunks and --pieces-from are refused; --ssh,
    // --shared-folder and --remote-cli are refused without --hosts, and watch does not take
    // --hosts.
    for (const char* line : {"convert --hosts a --merge x y", "convert --hosts a --subtitle-file s.srt x",
                             "convert --hosts a --only-chunks 2 x", "convert --hosts a --pieces-from /p x",
                             "convert --ssh ssh x", "convert --shared-folder x", "convert --remote-cli v x",
                             "watch --hosts a /in"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(ParseArguments(Words(line)), EUsageError);
    }
}

// The ssh command line as the shell runs it, with a stand-in ssh that writes the words it gets.
TEST(CliHosts, SshRunsWithoutPasswordsAndTheCommandUnderSh) {
    // With no ssh text the default command adds BatchMode=yes, so ssh never asks for a password,
    // and a 10 second connect limit.
    EXPECT_EQ(SshCommand(""), "ssh -o BatchMode=yes -o ConnectTimeout=10");
    test::TTempDir folder;
    // The space in the program's name checks that the quoting in the ssh text survives the split
    // into words.
    const std::string fake = folder.File("my ssh");
    // The script prints each argument on its own line, so the output shows exactly how the words
    // were split.
    test::WriteFile(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    // The expected words are the ones from the ssh text, then the default options, -p with the
    // port, -l with the user, the address, "--", and the remote command wrapped as sh -c with each
    // single quote written as '\''.
    const std::vector<std::string> arguments =
        SshArguments(SshCommand("'" + fake + "' -F '/my config'"), ParseHosts("ann@box:2222")[0], "echo 'hi' \"$x\"");
    QProcess sh;
    QStringList rest;
    // The first word is the program QProcess starts and the others are passed on without any
    // further splitting.
    for (std::size_t i = 1; i < arguments.size(); ++i) rest << test::Q(arguments[i]);
    sh.start(test::Q(arguments[0]), rest);
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.readAllStandardOutput().toStdString(),
              "-F\n/my config\n-o\nBatchMode=yes\n-o\nConnectTimeout=10\n-p\n2222\n-l\nann\nbox\n--\n"
              "sh -c 'echo '\\''hi'\\'' \"$x\"'\n");
}

// JudgeHostCheck gets the exit status, the output and error of the host's check, this machine's
// version, the bytes a file needs and whether a shared folder is used; the output is read as "key:
// value" lines.
TEST(CliHosts, JudgesTheAnswerOfEachHost) {
    struct TCase {
        const char* Name;
        int Status;
        const char* Out;
        const char* Err;
        bool Shared;
        // Usable is expected to be true exactly when this text is empty.
        const char* Problem;  // "" when usable
    };
    const std::string good = "version: vidorra-cli 1.0\nfree: 5000000\nrsync: /usr/bin/rsync\n";
    const TCase cases[] = {
        {"usable", 0, good.c_str(), "", false, ""},
        {"refused", 255, "", "ssh: connect to host x port 1: Connection refused\n", false,
         "cannot be reached: ssh: connect to host x port 1: Connection refused"},
        {"no answer", 1, "", "", false, "cannot be reached"},
        {"no program", 0, "version: \nfree: 5000000\nrsync: /usr/bin/rsync\n", "", false,
         "has no vidorra-cli that answers --version"},
        {"other version", 0, "version: vidorra-cli 0.9\nfree: 5000000\nrsync: /usr/bin/rsync\n", "", false,
         "runs vidorra-cli 0.9, this machine vidorra-cli 1.0"},
        {"full disk", 0, "version: vidorra-cli 1.0\nfree: 100\nrsync: /usr/bin/rsync\n", "", false,
         "has 1 MB free for its work, a file needs 2 MB"},
        {"no rsync", 0, "version: vidorra-cli 1.0\nfree: 5000000\nrsync: \n", "", false,
         "has no rsync, which sends the files"},
        {"shared folder unseen", 0, good.c_str(), "", true, "does not see the shared folder"},
        {"shared folder seen, no rsync needed", 0, "version: vidorra-cli 1.0\nfree: 5000000\nrsync: \nshared: yes\n", "",
         true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const THostCheck check = JudgeHostCheck(c.Status, c.Out, c.Err, "vidorra-cli 1.0", 2000000, c.Shared);
        EXPECT_EQ(check.Usable, std::string(c.Problem).empty());
        EXPECT_EQ(check.Problem, c.Problem);
    }
}

// A run killed before it could clean up is known by its process id, which no longer runs.
TEST(CliHosts, TheFoldersOfKilledRunsAreFoundByTheirProcessIds) {
    // Only process id 42 counts as still running.
    const auto running = [](long APid) { return APid == 42; };
    // Only names made of the prefix and digits whose process is not running are kept, in input
    // order; "box-", "box-4x", "other-7", "box-1234567890" and the running "box-42" are left out.
    EXPECT_EQ(StaleRuns({"box-42", "box-43", "box-", "box-4x", "other-7", "box-1234567890", "box-9"}, "box-", running),
              (std::vector<std::string>{"box-43", "box-9"}));
    // Every "run:" line goes into Runs in order, including the running box-42; telling which runs
    // are stale is left to StaleRuns.
    const THostCheck check = JudgeHostCheck(
        0, "version: vidorra-cli 1.0\nfree: 5000000\nrsync: /usr/bin/rsync\nrun: box-43\nrun: box-42\n", "",
        "vidorra-cli 1.0", 1, false);
    EXPECT_TRUE(check.Usable);
    EXPECT_EQ(check.Runs, (std::vector<std::string>{"box-43", "box-42"}));
}

TEST(CliHosts, ReadsTheUnitAndItsEndFromTheJobLog) {
    // The "{}" marks in the unit's command are replaced with the unit number to make a command as
    // it appears in the job log.
    const std::string command = UnitCommand(false);
    auto line = [&](const char* AUnit, const char* AHost, const char* AExit, const char* ASignal) {
        std::string text = command;
        for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, AUnit);
        // A job log line has tab-separated fields: sequence, host, start time, run time, bytes
        // sent, bytes received, exit value, signal and command.
        return std::string("4\t") + AHost + "\t1797248501.835\t     3.796\t8192\t40\t" + AExit + "\t" + ASignal + "\t" + text;
    };
    const auto done = ParseJobLogLine(line("12", "ann@box:2222", "0", "0"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Unit, 12);
    EXPECT_EQ(done->Host, "ann@box:2222");
    // Exit 0 with no signal is not a failed conversion; exit 1 with signal 0 is.
    EXPECT_FALSE(ConversionFailed(*done));
    const auto failed = ParseJobLogLine(line("3", ":", "1", "0"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(ConversionFailed(*failed));
    // Exit 255 is expected not to count as a failed conversion, and neither is a run that ended by
    // signal 15.
    const auto dropped = ParseJobLogLine(line("3", "box", "255", "0"));
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(ConversionFailed(*dropped));
    EXPECT_FALSE(ConversionFailed(*ParseJobLogLine(line("3", "box", "1", "15"))));
    // The header line, a command that is not a unit's, and a unit that is not a number all give no
    // entry.
    EXPECT_FALSE(ParseJobLogLine("Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand"));
    EXPECT_FALSE(ParseJobLogLine("1\t:\t0\t0\t0\t0\t0\t0\techo other"));
    EXPECT_FALSE(ParseJobLogLine(line("x", ":", "0", "0")));
}

// The unit's script run by sh with a stand-in program that writes its arguments and an output:
// every name arrives as one word, whatever it holds, and the output becomes out/N/result.
TEST(CliHosts, AUnitsScriptHandsEveryNameOverAsOneWord) {
    test::TTempDir stage;
    const std::string fake = stage.File("fake cli");
    {
        std::ofstream script(fake);
        // The script writes its arguments and XDG_CONFIG_HOME to "arguments" in its working
        // folder, then writes a file whose name holds a quote, "$HOME" and backticks into the
        // folder given after -o.
        script << "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$PWD/arguments\"\n"
                  "printf '%s\\n' \"$XDG_CONFIG_HOME\" >> \"$PWD/arguments\"\n"
                  "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                  "echo picture > \"$out/it's \\$HOME \\`x\\`.mp4\"\n";
    }
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    TUnit unit;
    unit.Number = 7;
    // The quotes, "$" and backticks in the source and the title must reach the program literally,
    // without the shell expanding them.
    unit.Source = "/videos/a 'b' $c.mkv";
    unit.Title = "it's $HOME `x`";
    unit.OutputName = unit.Title + ".mp4";
    std::filesystem::create_directories(stage.File("in/7"));
    {
        std::ofstream script(stage.File("in/7/run.sh"));
        script << UnitScript(unit, fake, "/nowhere/vidorra-cli", {"-p", "1", "--crop", "2:2:2:2"});
    }
    QProcess sh;
    sh.setWorkingDirectory(test::Q(stage.Path()));
    // The expected arguments show the source handed over as in/7 plus its file name, the output as
    // out/7 and XDG_CONFIG_HOME pointing to in/7/config under the working folder.
    sh.start("sh", {"in/7/run.sh", "local"});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    EXPECT_EQ(test::ReadFile(stage.File("arguments")),
              "convert\n-p\n1\n--crop\n2:2:2:2\n-t\nit's $HOME `x`\n-o\nout/7\n--\nin/7/a 'b' $c.mkv\n" + stage.Path() +
                  "/in/7/config\n");
    // Whatever file the program wrote into out/7 is expected to end up as out/7/result.
    EXPECT_EQ(test::ReadFile(stage.File("out/7/result")), "picture\n");

    EXPECT_TRUE(std::filesystem::exists(stage.File("in/7/run.sh"))) << "this machine's staged files stay";

    // A host's copy goes once its program ended, even when that failed.
    sh.start("sh", {"in/7/run.sh", "remote", "clean"});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_NE(sh.exitCode(), 0) << "a program that is not there is a failure";
    EXPECT_FALSE(std::filesystem::exists(stage.File("in/7")));
}

}  // namespace
}  // namespace vidorra::cli
