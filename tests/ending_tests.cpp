// Error routing, the error report, the end of the program and the launch of another program.

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/shell/guarded_run.hpp"
#include "program_fixture.hpp"

namespace flipreel {
namespace {

using program_testing::ProgramFixture;

struct EndingTest : ProgramFixture {
    std::string row_of_page(int page, int row) const {
        std::string text;
        for (int c = 1; c <= console.display().width(); ++c)
            text += static_cast<char>(console.display().cell_char(page, row, c));
        return text;
    }
    ProgramEnd end_of(const std::function<void()>& body) {
        try {
            console.run(Routine{"test", body});
        } catch (const ProgramEnd& end) {
            return end;
        }
        ADD_FAILURE() << "the program did not end";
        return {};
    }
};

TEST_F(EndingTest, ErrorReport_OnTheActivePageThenTheEnd) {
    console.set_screen_mode(0, 1);
    console.select_pages(2, 0);
    console.locate(5, 1);
    console.print_text("WORK");
    const int line = __LINE__ + 1;
    const ProgramEnd end = end_of([&] { console.locate(26, 1); });
    const std::string expected = "Illegal function call in line " + std::to_string(99'000 + line);
    EXPECT_EQ(end.report, expected);
    EXPECT_EQ(end.exit_status, 3);
    EXPECT_EQ(console.memory().read(0x501), 3);
    // The equipment word was not changed, so the report stays on its page: a line end, the report,
    // and two line ends after it.
    EXPECT_EQ(row_of_page(2, 6).substr(0, expected.size()), expected);
    EXPECT_EQ(console.display().cursor_row(), 8);
    EXPECT_TRUE(console.display().cursor_visible());
}

TEST_F(EndingTest, ErrorWhileHandling_EndsWithTheNewError) {
    console.set_error_handler();
    const ProgramEnd end = end_of([&] {
        try {
            console.list_files("NOTHERE.XYZ");
        } catch (const TrappedError& e) {
            EXPECT_EQ(e.code, ErrorCode::file_not_found);
            console.set_width(60);  // before resume_at: not routed again
        }
    });
    EXPECT_EQ(end.report.rfind("Illegal function call in line ", 0), 0U) << end.report;
}

TEST_F(EndingTest, ErrorUnderAHandler_TheFailingRoutineGoesNoFurther) {
    bool went_on = false;
    bool handled = false;
    console.set_error_handler();
    console.run(Routine{"test", [&] {
                            try {
                                console.list_files("B:ANY.S4?");  // no drive B: finds nothing
                                went_on = true;
                            } catch (const TrappedError&) {
                                handled = true;
                                console.resume_at();
                            }
                        }});
    EXPECT_TRUE(handled);
    EXPECT_FALSE(went_on);
    EXPECT_FALSE(console.handling_error());
}

TEST_F(EndingTest, EndProgram_PutsTheMachineStateBack) {
    const std::uint16_t equipment = console.memory().read_word(0x410);
    const std::uint16_t break_vector = console.memory().read_word(0x6C);
    console.write_memory_byte(0, 0x410, 0x51);
    console.write_memory_byte(0, 0x6C, 0x53);
    console.write_memory_byte(0, 0x6D, 0xFF);
    console.set_width(40);
    console.locate({}, {}, 0, 2, 3);
    const ProgramEnd end = end_of([&] { console.end_program(); });
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(end.end_kind, 0);
    EXPECT_EQ(console.memory().read_word(0x410), equipment);
    EXPECT_EQ(console.memory().read_word(0x6C), break_vector);
    EXPECT_EQ(console.memory().read(0x501), 0);
    EXPECT_EQ(console.display().width(), 80);  // the start display mode, cleared
    EXPECT_TRUE(console.display().cursor_visible());
    EXPECT_EQ(console.display().cursor_start_line(), 6);
    EXPECT_EQ(console.display().cursor_stop_line(), 7);
}

TEST_F(EndingTest, RunProgram_AbsentFileIsFileNotFound) {
    const ProgramEnd end = end_of([&] { console.run_program("KINEDIT"); });
    EXPECT_EQ(end.report.rfind("File not found in line ", 0), 0U) << end.report;
    EXPECT_FALSE(end.launched);
    EXPECT_EQ(end.launch_path, "");
}

TEST_F(EndingTest, RunProgram_ReplacesTheProgramWithTheStateBack) {
    drive_a.write("kinedit.exe", "#!/bin/sh\n");  // found by its 8 + 3 name
    console.write_memory_byte(0, 0x6C, 0x53);
    const ProgramEnd end = end_of([&] { console.run_program("KINEDIT"); });
    EXPECT_TRUE(end.launched);
    EXPECT_EQ(end.launch_path, (drive_a.path() / "kinedit.exe").string());
    EXPECT_EQ(console.memory().read(0x501), 0);
    EXPECT_NE(console.memory().read(0x6C), 0x53);
}

// A signal or a vanished terminal comes from the front-end as an EndRequest: it leaves a dispatched
// trap handler, the program and the console for the caller (main) as it is, with no return point
// left behind, and no error handler or error report takes it.
TEST_F(EndingTest, EndRequest_FromTheFrontEndPassesThroughToTheCaller) {
    drive_a.write_screen("ANIM.S41", 40, 'A');
    set_parameters({45, 0, 28, 0, 0, 90, 1});  // opens on the set entry
    host.type("anim").key(keys::enter).key(keys::enter);
    // During playback, F1: the help overlay, a dispatched handler that waits for Enter.
    host.key_after(std::chrono::milliseconds(200), keys::function(1));
    host.then([] { throw EndRequest{SIGTERM}; });
    int signal_number = 0;
    try {
        console.run(program.entry());
        ADD_FAILURE() << "the run ended without the request";
    } catch (const EndRequest& request) {
        signal_number = request.signal_number;
    }
    EXPECT_EQ(signal_number, SIGTERM);
    EXPECT_TRUE(host.script_done());
    EXPECT_EQ(console.control_flow().depth(), 0U);
    EXPECT_FALSE(console.handling_error());
    EXPECT_EQ(program.state().help_page, 1) << "the request did not come from the help overlay";
}

// The outermost frame of both programs: a status passes through; anything thrown is an internal error,
// told once through the program's own warning.
TEST(GuardedRun, AnythingThrownIsAnInternalErrorToldOnce) {
    struct Case {
        const char* what;
        std::function<int()> run;
        int status;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases{
        {"a status", [] { return 3; }, 3, {}},
        {"a standard exception",
         []() -> int { throw std::runtime_error("no pages"); },
         exit_status::internal,
         {"internal error: no pages"}},
        {"anything else", []() -> int { throw 42; }, exit_status::internal, {"internal error"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> told;
        const int status = guarded_run(c.run, [&](const std::string& text) { told.push_back(text); });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(told, c.told) << c.what;
    }
}

}  // namespace
}  // namespace flipreel
