// Another program run while this one waits: the console lends it the front-end and takes it back,
// the shell's runner starts it and waits, and an ending signal that came meanwhile reaches both.
// The other program here is a small shell script made by each test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"
#include "host/shell/child_run.hpp"
#include "temp_folder.hpp"

namespace flipreel {
namespace {

using testing_support::TempFolder;

struct Machine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    TempFolder folder{"flipreel-child"};

    Machine() { console.set_child_runner(run_child_and_wait); }

    // A script of body as the other program.
    [[nodiscard]] std::filesystem::path script(const std::string& body) const {
        const std::filesystem::path file = folder / "other";
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        ::chmod(file.c_str(), 0700);
        return file;
    }
    [[nodiscard]] std::string read(const std::string& name) const {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST(ChildProgram, EndsAsTheOtherProgramDidWithTheFrontEndLentAndTakenBack) {
    struct Case {
        const char* body;
        ChildEnd::How how;
        int status_or_signal;
    };
    const Case cases[] = {
        {"exit 0", ChildEnd::How::exited, 0},
        {"exit 7", ChildEnd::How::exited, 7},
        {"kill -SEGV $$", ChildEnd::How::signalled, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Machine m;
        m.console.present();
        const std::uint64_t frames_before = m.host.frames_presented();
        // The headless front-end refuses a drawing while another program has it.
        const ChildEnd end = m.console.run_child_program({m.script(c.body), {}, {}});
        EXPECT_EQ(end.how, c.how);
        EXPECT_EQ(c.how == ChildEnd::How::exited ? end.exit_status : end.signal_number, c.status_or_signal);
        EXPECT_EQ(end.ending_signal, 0);
        EXPECT_EQ(m.host.releases(), 1);
        EXPECT_FALSE(m.host.released());
        // The display shown afresh once it is back.
        EXPECT_GT(m.host.frames_presented(), frames_before);
    }
}

TEST(ChildProgram, GetsItsArgumentsAndItsStandardErrorGoesToTheFileNamed) {
    Machine m;
    ChildCommand command{m.script("echo \"$#:$1:$2\" > \"$3\"; echo 'flipreel: said' >&2; exit 3"), {}, {}};
    command.arguments = {"a b", "", (m.folder / "arguments").string()};
    command.messages = m.folder / "messages";
    const ChildEnd end = m.console.run_child_program(command);
    EXPECT_EQ(end.how, ChildEnd::How::exited);
    EXPECT_EQ(end.exit_status, 3);
    EXPECT_EQ(m.read("arguments"), "3:a b:\n");
    EXPECT_EQ(m.read("messages"), "flipreel: said\n");
    // The file is made for the run: one already there is not written into.
    const ChildEnd again = m.console.run_child_program(command);
    EXPECT_EQ(again.how, ChildEnd::How::not_started);
    EXPECT_EQ(m.read("messages"), "flipreel: said\n");
}

TEST(ChildProgram, ThatCannotStartIsSaidAndTheFrontEndIsBack) {
    Machine m;
    const ChildEnd missing = m.console.run_child_program({m.folder / "nothing-here", {}, {}});
    EXPECT_EQ(missing.how, ChildEnd::How::not_started);
    EXPECT_NE(missing.problem.find("No such file"), std::string::npos) << missing.problem;
    EXPECT_FALSE(m.host.released());

    const std::filesystem::path not_executable = m.folder / "plain";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    const ChildEnd refused = m.console.run_child_program({not_executable, {}, {}});
    EXPECT_EQ(refused.how, ChildEnd::How::not_started);
    EXPECT_NE(refused.problem.find("ermission"), std::string::npos) << refused.problem;

    VirtualClock clock;
    HeadlessHost host(clock);
    Console without_runner(host, clock, host_media());
    EXPECT_EQ(without_runner.run_child_program({m.script("exit 0"), {}, {}}).how, ChildEnd::How::not_started);
    EXPECT_EQ(host.releases(), 0);
}

// SIGTERM to this process while the other runs: handed on to it, and this one ends once it has.
TEST(ChildProgram, AnEndingSignalMeanwhileEndsBothInOrder) {
    Machine m;
    // The other program asks its parent to end, then waits to be ended itself; it says whether the
    // signal reached it.
    const std::filesystem::path reached = m.folder / "reached";
    const std::string body = "trap 'echo TERM > \"" + reached.string() +
                             "\"; exit 9' TERM\n"
                             "kill -TERM $PPID\n"
                             "i=0; while [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
                             "exit 0";
    try {
        (void)m.console.run_child_program({m.script(body), {}, {}});
        ADD_FAILURE() << "the run went on";
    } catch (const EndRequest& request) {
        EXPECT_EQ(request.signal_number, SIGTERM);
    }
    EXPECT_EQ(m.read("reached"), "TERM\n");
    // The usual handling of SIGTERM is back (here the default one).
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A program that does not end when handed the signal is killed after a while, so that this one
// can still end.
TEST(ChildProgram, OneThatIgnoresTheEndingSignalIsKilledAfterTheGrace) {
    Machine m;
    const std::string body = "trap '' TERM\nkill -TERM $PPID\nwhile :; do sleep 0.1; done";
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd end = run_child_and_wait({m.script(body), {}, {}});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(end.ending_signal, SIGTERM);
    EXPECT_EQ(end.how, ChildEnd::How::signalled);
    EXPECT_EQ(end.signal_number, SIGKILL);
    EXPECT_GE(took, child_ending_grace);
}

}  // namespace
}  // namespace flipreel
