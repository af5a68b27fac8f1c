// Reliability of the whole program on the headless host: long runs in virtual time keep the return
// points and the heap flat, and screen files that change, vanish, grow or are odd between discovery
// and loading end in the error report or load as much as they should, never in a crash or a hang.

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/terminal_host.hpp"
#include "program_fixture.hpp"

namespace flipreel {
namespace {

using namespace std::chrono_literals;
using program_testing::ProgramMachine;

constexpr Nanoseconds fastest_page_period = 32ms;

// Under AddressSanitizer a flip costs some fifty times as much as in an optimised build, so the
// longest run there is cut to a tenth to stay well inside the test timeout.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
// The beep that ends the help overlay holds the playback up for its 128 timer ticks.
constexpr Nanoseconds beep_length{128LL * 2048 * 1'000'000'000 / 1'193'180};

// Bytes the allocator has handed out and not had back.
std::size_t heap_in_use() { return mallinfo2().uordblks; }
// What the heap may move between two equal batches: the allocator's own bookkeeping, no more.
constexpr std::size_t heap_slack = 16 * 1024;

// Bytes this process has read through read() and its kin so far.
std::uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Passes everything to the headless host and counts the changes of the page on view, which in
// playback are the page flips.
class PageChangeCounter final : public Host {
public:
    explicit PageChangeCounter(HeadlessHost& inner) : inner_(inner) {}
    [[nodiscard]] std::uint64_t changes() const { return changes_; }

    void present(const DisplayView& view) override {
        if (view.visual_page != page_on_view_) {
            page_on_view_ = view.visual_page;
            ++changes_;
        }
        inner_.present(view);
    }
    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override {
        inner_.wait_events(deadline, events);
    }
    void take_events(std::vector<KeyEvent>& events) override { inner_.take_events(events); }
    void play_tone(const Tone& tone) override { inner_.play_tone(tone); }
    void stop_sound() override { inner_.stop_sound(); }
    void restore() override { inner_.restore(); }
    InputSignal& input_signal() override { return inner_.input_signal(); }

private:
    HeadlessHost& inner_;
    int page_on_view_ = -1;
    std::uint64_t changes_ = 0;
};

// A whole program whose page flips are counted, on a drive with the three-screen set ANIM.
struct CountedMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    PageChangeCounter counter{host};
    Console console{counter, clock, host_media()};
    Program program{console};
    program_testing::TempDrive drive_a;
    CountedMachine() {
        console.set_drive('A', drive_a.path());
        const std::uint8_t start_on_menu[7] = {45, 0, 28, 0, 0, 90, 0};
        console.set_parameter_area(start_on_menu);
        for (const char n : {'1', '2', '3'})
            drive_a.write_screen(std::string("ANIM.S4") + n, 40, static_cast<std::uint8_t>(n));
    }
    std::optional<ProgramEnd> run() { return program_testing::run_until_stopped(console, program.entry()); }
    [[nodiscard]] std::string visible_row(int row) const {
        return program_testing::visible_row_of(console.display(), row);
    }
};

// From the menu into playback of ANIM: choice 4, the name, Enter, and Enter on the help page.
void script_into_playback(HeadlessHost& host) { host.key('4').type("anim").key(keys::enter).key(keys::enter); }

// ---- Long runs

TEST(ReliabilityLongRun, PageFlips_AMillionAtTheFastestSpeedKeepTimeDepthAndHeap) {
    constexpr int batches = 10;
    constexpr std::int64_t flips_per_batch = sanitized_build ? 10'000 : 100'000;
    constexpr Nanoseconds batch_time = flips_per_batch * fastest_page_period;
    CountedMachine m;
    m.host.set_time_limit(std::chrono::hours(24));
    script_into_playback(m.host);
    for (int i = 0; i < 4; ++i) m.host.key_after(300ms, keys::up);  // apart: one press of a key is kept at a time

    // Each batch ends with Fn-F1: on the help page the program waits, and the action checks.
    struct Seen {
        std::uint64_t changes;
        std::size_t depth;
        std::size_t heap;
        int frame_delay;
    };
    std::vector<Seen> seen;
    seen.reserve(batches);
    std::function<void()> at_help_page = [&] {
        seen.push_back({m.counter.changes(), m.console.control_flow().depth(), heap_in_use(),
                        m.program.state().playback.frame_delay});
        m.host.clear_tones();
        m.host.key(keys::enter);
        if (seen.size() < batches) {
            m.host.key_after(batch_time, keys::function(1)).then(at_help_page);
        } else {
            m.host.set_time_limit(m.clock.now() + batch_time);
        }
    };
    m.host.key_after(batch_time, keys::function(1)).then(at_help_page);

    EXPECT_FALSE(m.run());
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(batches));
    for (std::size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        // Two of the changes are the help page coming into view and going again.
        const auto flips = static_cast<std::int64_t>(seen[i].changes - seen[i - 1].changes) - 2;
        EXPECT_NEAR(static_cast<double>(flips), static_cast<double>((batch_time - beep_length) / fastest_page_period),
                    1.0);
        EXPECT_EQ(seen[i].depth, seen[0].depth);
        EXPECT_EQ(seen[i].frame_delay, 32);
    }
    EXPECT_GE(m.counter.changes() - 2 * batches, static_cast<std::uint64_t>(batches * flips_per_batch));
    EXPECT_LT(seen.back().heap > seen[1].heap ? seen.back().heap - seen[1].heap : 0, heap_slack)
        << "heap grew from " << seen[1].heap << " to " << seen.back().heap;
    EXPECT_TRUE(m.host.frames().empty());
}

TEST(ReliabilityLongRun, MenuRounds_TenThousandNotFoundRoundsComeBackToTheSameDepth) {
    constexpr int rounds = 10'000;
    ProgramMachine m;
    m.host.set_time_limit(std::chrono::hours(24 * 7));
    int menus = 0;
    int not_found_seen = 0;
    std::size_t depth_at_menu = 0;
    std::size_t depth_at_not_found = 0;
    bool depths_kept = true;
    std::size_t heap_half_way = 0;
    std::size_t heap_at_end = 0;

    std::function<void()> at_not_found = [&] {
        if (m.visible_text(23, 2, 37) == "    SCREEN SET NOT FOUND (press Esc) ") ++not_found_seen;
        const std::size_t depth = m.console.control_flow().depth();
        if (not_found_seen == 1) depth_at_not_found = depth;
        depths_kept = depths_kept && depth == depth_at_not_found;
    };
    std::function<void()> at_menu = [&] {
        ++menus;
        const std::size_t depth = m.console.control_flow().depth();
        if (menus == 1) depth_at_menu = depth;
        depths_kept =
            depths_kept && depth == depth_at_menu && m.visible_text(17, 7, 28) == " 4  Animate existing screens";
        m.host.clear_tones();
        if (menus == rounds / 2 + 1) heap_half_way = heap_in_use();
        if (menus == rounds + 1) {
            heap_at_end = heap_in_use();
            return;  // the script ends here, with the program waiting at the menu
        }
        m.host.key('4').type("nothere").key(keys::enter).then(at_not_found);
        m.host.key(keys::escape).key(keys::function(9)).then(at_menu);
    };
    m.host.then(at_menu);

    EXPECT_FALSE(m.run());
    EXPECT_EQ(menus, rounds + 1);
    EXPECT_EQ(not_found_seen, rounds);
    EXPECT_TRUE(depths_kept) << "menu depth " << depth_at_menu << ", not-found depth " << depth_at_not_found << ", now "
                             << m.console.control_flow().depth();
    EXPECT_LT(heap_at_end > heap_half_way ? heap_at_end - heap_half_way : 0, heap_slack)
        << "heap grew from " << heap_half_way << " to " << heap_at_end;
}

TEST(ReliabilityLongRun, Overlays_AThousandHelpPagesAndQuitQuestionsDuringPlayback) {
    constexpr int rounds = 1000;
    CountedMachine m;
    script_into_playback(m.host);
    int helps = 0;
    int questions = 0;
    std::size_t depth_on_help = 0;
    std::size_t depth_on_question = 0;
    bool depths_kept = true;
    bool texts_seen = true;
    std::size_t heap_half_way = 0;
    std::size_t heap_at_end = 0;

    std::function<void()> at_question;
    std::function<void()> at_help = [&] {
        ++helps;
        const std::size_t depth = m.console.control_flow().depth();
        if (helps == 1) depth_on_help = depth;
        depths_kept = depths_kept && depth == depth_on_help;
        texts_seen = texts_seen && m.visible_row(4).find("Help Screen") != std::string::npos;
        m.host.key(keys::enter).key_after(50ms, keys::function(9)).then(at_question);
    };
    at_question = [&] {
        ++questions;
        const std::size_t depth = m.console.control_flow().depth();
        if (questions == 1) depth_on_question = depth;
        depths_kept = depths_kept && depth == depth_on_question;
        texts_seen = texts_seen && m.visible_row(25).find("Are you sure (Y/N)?") != std::string::npos;
        m.host.clear_tones();
        if (questions == rounds / 2) heap_half_way = heap_in_use();
        if (questions == rounds) {
            heap_at_end = heap_in_use();
            m.host.key('n');
            m.host.set_time_limit(m.clock.now() + 1s);
            return;
        }
        m.host.key('n').key_after(50ms, keys::function(1)).then(at_help);
    };
    m.host.key_after(50ms, keys::function(1)).then(at_help);

    EXPECT_FALSE(m.run());
    EXPECT_EQ(helps, rounds);
    EXPECT_EQ(questions, rounds);
    EXPECT_TRUE(depths_kept) << "help depth " << depth_on_help << ", question depth " << depth_on_question;
    EXPECT_TRUE(texts_seen);
    EXPECT_EQ(m.program.state().playback.animation_mode, 'A');
    EXPECT_LT(heap_at_end > heap_half_way ? heap_at_end - heap_half_way : 0, heap_slack)
        << "heap grew from " << heap_half_way << " to " << heap_at_end;
}

// ---- Screen files between discovery and loading

// A machine that opens on the set entry; the test types a name, and at the help page shown before
// loading (discovery is done by then) the drive is changed.
struct FileMachine : ProgramMachine {
    FileMachine() { set_parameters({45, 0, 28, 0, 0, 90, 1}); }
    std::filesystem::path on_drive(const std::string& name) const { return drive_a.path() / name; }
    void symlink(const std::string& target, const std::string& name) const {
        std::filesystem::create_symlink(target, on_drive(name));
    }
    void fifo(const std::string& name) const { ASSERT_EQ(::mkfifo(on_drive(name).c_str(), 0600), 0); }
    // Types the name, changes the drive at the help page, then Enter and a second of playback.
    std::optional<ProgramEnd> load_after(const std::string& name, const std::function<void()>& change) {
        host.type(name).key(keys::enter);
        host.then([&] {
            discovered = std::string(program.state().screen_slots.begin(), program.state().screen_slots.end());
        });
        host.then(change);
        host.key(keys::enter);
        host.set_time_limit(clock.now() + 1s);
        return run();
    }
    [[nodiscard]] int page_char(int page, int row, int column) const {
        return console.display().cell_char(page, row, column);
    }
    std::string discovered;
};

struct VanishCase {
    const char* what;
    std::function<void(FileMachine&)> change;  // done to ANIM.S42 after discovery
    std::string report_start;
};

TEST(ReliabilityFiles, LoadAfterDiscovery_AFileGoneOrReplacedEndsInTheReport) {
    const auto remove_s42 = [](FileMachine& m) { std::filesystem::remove(m.on_drive("ANIM.S42")); };
    const VanishCase cases[] = {
        {"deleted", remove_s42, "File not found in line 7"},
        {"a FIFO in its place",
         [&](FileMachine& m) {
             remove_s42(m);
             m.fifo("ANIM.S42");
         },
         "Bad file name in line 7"},
        {"a link to a device in its place",
         [&](FileMachine& m) {
             remove_s42(m);
             m.symlink("/dev/zero", "ANIM.S42");
         },
         "Bad file name in line 7"},
        {"a folder in its place",
         [&](FileMachine& m) {
             remove_s42(m);
             std::filesystem::create_directory(m.on_drive("ANIM.S42"));
         },
         "Bad file name in line 7"},
        {"a broken link in its place",
         [&](FileMachine& m) {
             remove_s42(m);
             m.symlink("GONE.S42", "ANIM.S42");
         },
         "File not found in line 7"},
        {"a looping link in its place",
         [&](FileMachine& m) {
             remove_s42(m);
             m.symlink("ANIM.S42", "ANIM.S42");
         },
         "File not found in line 7"},
    };
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.what);
        FileMachine m;
        for (const char n : {'1', '2', '3'})
            m.drive_a.write_screen(std::string("ANIM.S4") + n, 40, static_cast<std::uint8_t>(n));
        const std::optional<ProgramEnd> end = m.load_after("anim", [&] { c.change(m); });
        EXPECT_EQ(m.discovered, "123XXXXX");
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exit_status, 3);
        EXPECT_EQ(end->end_kind, 3);
        EXPECT_EQ(end->report.rfind(c.report_start, 0), 0U) << end->report;
        EXPECT_EQ(m.program.state().last_page, 1) << "the first screen loaded, the second failed";
    }
}

TEST(ReliabilityFiles, LoadAfterDiscovery_AGrownFileLoadsOnePageOnly) {
    FileMachine m;
    m.drive_a.write_screen("ANIM.S41", 40, '1');
    m.drive_a.write_screen("ANIM.S42", 40, '2');
    const auto grow = [&] {
        // Twice the announced length and twice the bytes: a page of 'g', then a page of 'G'.
        std::vector<std::uint8_t> bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x10};
        for (int i = 0; i < 2048; ++i) bytes.push_back(i % 2 == 0 ? 'g' : 0x1E);
        for (int i = 0; i < 2048; ++i) bytes.push_back(i % 2 == 0 ? 'G' : 0x4F);
        m.drive_a.write("ANIM.S42", bytes);
    };
    EXPECT_FALSE(m.load_after("anim", grow));
    EXPECT_EQ(m.discovered, "12XXXXXX");
    EXPECT_EQ(m.program.state().last_page, 1);
    int wrong_on_page_1 = 0;
    int big_g_anywhere = 0;
    for (int page = 0; page < 8; ++page) {
        for (int row = 1; row <= 24; ++row) {
            for (int column = 1; column <= 40; ++column) {
                if (page == 1 && m.page_char(1, row, column) != 'g') ++wrong_on_page_1;
                if (m.page_char(page, row, column) == 'G') ++big_g_anywhere;
            }
        }
    }
    EXPECT_EQ(wrong_on_page_1, 0);
    EXPECT_EQ(big_g_anywhere, 0) << "bytes past one page were copied";
}

TEST(ReliabilityFiles, Discovery_FifosDevicesAndBadLinksAreNotThere) {
    FileMachine m;
    m.drive_a.write_screen("ANIM.S41", 40, '1');
    m.fifo("ANIM.S42");
    m.symlink("/dev/null", "ANIM.S43");
    m.symlink("NOWHERE.S44", "ANIM.S44");
    m.symlink("ANIM.S46", "ANIM.S45");
    m.symlink("ANIM.S45", "ANIM.S46");
    std::filesystem::create_directory(m.on_drive("ANIM.S47"));
    m.drive_a.write_screen("real-eight.scr", 40, '8');
    m.symlink("real-eight.scr", "ANIM.S48");
    EXPECT_FALSE(m.load_after("anim", [] {}));
    EXPECT_EQ(m.discovered, "1XXXXXX8");
    EXPECT_EQ(m.program.state().last_page, 1);
    EXPECT_EQ(m.page_char(0, 1, 1), '1');
    EXPECT_EQ(m.page_char(1, 1, 1), '8');  // the link was followed to the file it names
}

TEST(ReliabilityFiles, Discovery_OnlyBadEntriesIsNotFound) {
    FileMachine m;
    m.fifo("ANIM.S41");
    m.symlink("/dev/null", "ANIM.S42");
    m.symlink("ANIM.S43", "ANIM.S43");
    m.host.type("anim").key(keys::enter);
    EXPECT_FALSE(m.run());
    EXPECT_EQ(m.visible_text(23, 2, 37), "    SCREEN SET NOT FOUND (press Esc) ");
}

TEST(ReliabilityFiles, Load_AHugeSparseFileReadsOnlyTheBytesItNeeds) {
    FileMachine m;
    m.drive_a.write_screen("ANIM.S41", 40, 'H');
    std::filesystem::resize_file(m.on_drive("ANIM.S41"), std::uintmax_t{4} << 30);
    const std::uint64_t before = bytes_read_so_far();
    EXPECT_FALSE(m.load_after("anim", [] {}));
    const std::uint64_t read = bytes_read_so_far() - before;
    EXPECT_EQ(m.discovered, "1XXXXXXX");
    EXPECT_EQ(m.page_char(0, 1, 1), 'H');
    EXPECT_EQ(m.page_char(0, 24, 40), 'H');
    EXPECT_LT(read, 64U * 1024U) << "read " << read << " bytes of a 4 GiB file";
}

TEST(ReliabilityFiles, Load_AnUnreadableFileIsNotFound) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its mode";
    FileMachine m;
    m.drive_a.write_screen("ANIM.S41", 40, '1');
    std::filesystem::permissions(m.on_drive("ANIM.S41"), std::filesystem::perms::none);
    const std::optional<ProgramEnd> end = m.load_after("anim", [] {});
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->report.rfind("File not found in line 7", 0), 0U) << end->report;
}

// ---- Terminals

TEST(ReliabilityTerminal, CheckTerminal_TypesThatCannotShowAPageAreRefusedByName) {
    const char* const saved = std::getenv("TERM");
    const std::string kept = saved != nullptr ? saved : "";
    struct Case {
        const char* type;
        const char* says;
    };
    const Case cases[] = {
        {"", "TERM is not set"},
        {"no-such-terminal-type", "no entry"},
        {"dumb", "cannot move the cursor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ::setenv("TERM", c.type, 1);
        const std::optional<std::string> problem = TerminalHost::check_terminal();
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    }
    if (saved != nullptr) {
        ::setenv("TERM", kept.c_str(), 1);
    } else {
        ::unsetenv("TERM");
    }
}

}  // namespace
}  // namespace flipreel
