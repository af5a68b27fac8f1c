// The editor's preview on the headless front-end, with a stand-in for Flipreel made by the test:
// what it is given (the screens as they are, unsaved too, on a private drive), and the editor as it
// was afterwards; each way it can fail said on the status line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "editor/editor.hpp"
#include "host/headless/headless_host.hpp"
#include "host/shell/child_run.hpp"
#include "temp_folder.hpp"

namespace flipreel::editor {
namespace {

using testing_support::TempFolder;

constexpr KeyEvent alt_p{0, scan_code::of_character('p')};

struct PreviewMachine {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    TempFolder drive{"flipreel-editor"};
    TempFolder work{"flipreel-preview-test"};
    std::optional<Editor> editor;

    PreviewMachine() {
        console.set_drive('A', drive.path());
        const std::array<std::uint8_t, 7> area{45, 0, 28, 0, 0, 90, 0};
        console.set_parameter_area(area);
        console.set_child_runner(run_child_and_wait);
        std::filesystem::create_directory(work / "scratch");
    }
    // A stand-in for Flipreel: it keeps its arguments and what its drive holds, then runs body.
    Start::Preview stand_in(const std::string& body) const {
        const std::filesystem::path file = work / "flipreel";
        std::ofstream(file) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (work / "arguments").string() << "'\n"
                            << "mkdir '" << (work / "seen").string() << "' && cp \"$3\"/* '" << (work / "seen").string()
                            << "'\n"
                            << body << "\n";
        ::chmod(file.c_str(), 0700);
        return Start::Preview{file, {"--no-sound"}, work / "scratch"};
    }
    // A new 80-column set ANIM, "HI" typed and not saved, then Alt+P (as many times as previews).
    void run(std::optional<Start::Preview> preview, int previews = 1) {
        Start start;
        start.set_name = "ANIM";
        start.media = &host_media();
        start.preview = std::move(preview);
        host.key(KeyEvent{'8', scan_code::of_character('8')});
        host.key(KeyEvent{'H', scan_code::of_character('h')}).key(KeyEvent{'I', scan_code::of_character('i')});
        for (int i = 0; i < previews; ++i) host.key(alt_p);
        editor.emplace(console, std::move(start));
        try {
            console.run(editor->entry());
        } catch (const ScriptExhausted&) {
        }
    }
    // The arguments the stand-in was given, one a line; after several previews, the last one's.
    [[nodiscard]] std::vector<std::string> arguments(const std::string& file = "arguments") const {
        std::vector<std::string> lines;
        std::ifstream in(work / file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    [[nodiscard]] std::string file(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    [[nodiscard]] bool on_screen(std::string_view text) const {
        const Display& display = console.display();
        for (int r = 1; r <= 25; ++r) {
            std::string row;
            for (int c = 1; c <= display.width(); ++c) row += static_cast<char>(display.cell_char(0, r, c));
            if (row.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(EditorPreview, PlaysTheScreensAsTheyAreAndLeavesTheWorkAsItWas) {
    PreviewMachine m;
    m.run(m.stand_in("exit 0"));
    EXPECT_EQ(m.host.releases(), 1);
    const std::vector<std::string> arguments = m.arguments();
    // The options handed on, then the private drive and the set, and where to report the speed
    // (none known yet to start at).
    ASSERT_EQ(arguments.size(), 7U);
    EXPECT_EQ(arguments[0], "--no-sound");
    EXPECT_EQ(arguments[1], "--drive-a");
    EXPECT_EQ(arguments[3], "--preview");
    EXPECT_EQ(arguments[4], "ANIM");
    EXPECT_EQ(arguments[5], "--speed-file");
    EXPECT_EQ(std::filesystem::path(arguments[6]).parent_path(), std::filesystem::path(arguments[2]).parent_path());
    // The drive was a private folder of the scratch folder, gone now.
    EXPECT_EQ(std::filesystem::path(arguments[2]).parent_path().parent_path(), m.work / "scratch");
    EXPECT_TRUE(std::filesystem::is_empty(m.work / "scratch"));
    // The unsaved screen as a screen file: H and I in its first two cells.
    const std::string seen = m.file(m.work / "seen" / "ANIM.S81");
    ASSERT_GE(seen.size(), 11U);
    EXPECT_EQ(seen.substr(7, 1), "H");
    EXPECT_EQ(seen.substr(9, 1), "I");
    // Nothing on the set's drive; the work unsaved, where it was, undoable.
    EXPECT_TRUE(std::filesystem::is_empty(m.drive.path()));
    ASSERT_NE(m.editor->session(), nullptr);
    EXPECT_TRUE(m.editor->session()->dirty());
    EXPECT_EQ(m.editor->session()->cursor(), (Position{0, 2}));
    EXPECT_TRUE(m.editor->session()->can_undo());
    EXPECT_FALSE(m.on_screen("preview"));
}

TEST(EditorPreview, EachFailureIsSaidOnTheStatusLineAndTheWorkStays) {
    struct Case {
        const char* what;
        std::optional<std::string> body;  // none: no Flipreel
        bool scratch_missing;
        const char* said;
    };
    const Case cases[] = {
        {"not installed", std::nullopt, false, "No preview: flipreel is not installed"},
        {"no private folder", "exit 0", true, "No preview: no folder in "},
        {"an error", "echo 'flipreel: no sound: none' >&2; echo 'File not found in line 7045' >&2; exit 3", false,
         "The preview ended with status 3: File not found in line 7045"},
        {"a signal", "kill -SEGV $$", false, "The preview was ended: Segmentation fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewMachine m;
        std::optional<Start::Preview> preview;
        if (c.body) preview = m.stand_in(*c.body);
        if (c.scratch_missing) std::filesystem::remove(m.work / "scratch");
        m.run(preview);
        EXPECT_TRUE(m.on_screen(c.said));
        EXPECT_TRUE(m.editor->session()->dirty());
        EXPECT_TRUE(m.on_screen("HI"));
        EXPECT_FALSE(m.host.released());
    }
}

// A stand-in body whose n-th run (1, 2, ...) keeps its arguments apart and runs reports[n-1]: shell
// text with $report the file Flipreel is to tell its speed in.
std::string numbered_runs(const TempFolder& work, const std::vector<std::string>& reports) {
    const std::string count = (work / "count").string();
    std::string body = "n=$(($(cat '" + count + "' 2>/dev/null || echo 0) + 1)); echo $n > '" + count + "'\n" + "cp '" +
                       (work / "arguments").string() + "' '" + (work / "arguments").string() + "'.$n\n" +
                       "while [ $# -gt 0 ]; do [ \"$1\" = --speed-file ] && report=$2; shift; done\n" + "case $n in\n";
    for (std::size_t i = 0; i < reports.size(); ++i) body += std::to_string(i + 1) + ") " + reports[i] + " ;;\n";
    return body + "esac";
}

// The value after --speed among arguments, empty for none.
std::string speed_given(const std::vector<std::string>& arguments) {
    const auto at = std::find(arguments.begin(), arguments.end(), "--speed");
    return at == arguments.end() || at + 1 == arguments.end() ? std::string() : *(at + 1);
}

TEST(EditorPreview, TheSpeedAPreviewEndedAtIsTheNextOnesStart) {
    PreviewMachine m;
    m.run(m.stand_in(numbered_runs(m.work, {"printf '256\\n' > \"$report\"", "printf '2048\\n' > \"$report\""})), 3);
    EXPECT_EQ(m.host.releases(), 3);
    // The first knows no speed yet: Flipreel's own start.
    EXPECT_EQ(m.arguments("arguments.1").size(), 7U);
    EXPECT_EQ(speed_given(m.arguments("arguments.1")), "");

    EXPECT_EQ(speed_given(m.arguments("arguments.2")), "256");
    EXPECT_EQ(speed_given(m.arguments("arguments.3")), "2048");
    // The third told nothing: the speed stands, and the status line has nothing to say.
    EXPECT_FALSE(m.on_screen("Played at"));
    EXPECT_TRUE(m.on_screen("HI"));
}

TEST(EditorPreview, TheStatusLineSaysASpeedChangedDuringThePreview) {
    struct Case {
        std::vector<std::string> reports;
        bool said;
    };
    const Case cases[] = {
        {{"printf '128\\n' > \"$report\""}, true},
        {{"printf '512\\n' > \"$report\""}, false},  // Flipreel's start: the editor as it was
        {{"printf '128\\n' > \"$report\"", "printf '128\\n' > \"$report\""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reports.size());
        PreviewMachine m;
        m.run(m.stand_in(numbered_runs(m.work, c.reports)), static_cast<int>(c.reports.size()));
        EXPECT_EQ(m.on_screen("Played at 128 ms a page"), c.said);
        EXPECT_EQ(m.on_screen("Played at"), c.said);
    }
}

TEST(EditorPreview, AMissingOrDamagedSpeedReportKeepsTheSpeedBefore) {
    struct Case {
        const char* what;
        const char* second_run;  // after a first that reported 128
        const char* third_given;
    };
    const Case cases[] = {
        {"no report", "true", "128"},
        {"empty", ": > \"$report\"", "128"},
        {"cut short", "printf '25' > \"$report\"", "128"},
        {"not a number", "printf 'fast\\n' > \"$report\"", "128"},
        {"not a speed", "printf '100\\n' > \"$report\"", "128"},
        {"beyond the slowest", "printf '8192\\n' > \"$report\"", "128"},
        {"two lines", "printf '256\\n512\\n' > \"$report\"", "128"},
        {"too long", "printf '%0100d\\n' 256 > \"$report\"", "128"},
        {"a folder", "mkdir \"$report\"", "128"},
        // A preview that failed still played at the speed it told.
        {"told, then failed", "printf '1024\\n' > \"$report\"; exit 3", "1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewMachine m;
        m.run(m.stand_in(numbered_runs(m.work, {"printf '128\\n' > \"$report\"", c.second_run})), 3);
        EXPECT_EQ(m.host.releases(), 3);
        EXPECT_EQ(speed_given(m.arguments("arguments.3")), c.third_given);
        // Never a failure of its own: the third preview ended well and said nothing.
        EXPECT_FALSE(m.on_screen("preview"));
    }
}

}  // namespace
}  // namespace flipreel::editor
