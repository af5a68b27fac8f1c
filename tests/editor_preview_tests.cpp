// The editor's preview on the headless front-end, with a stand-in for Flipreel made by the test:
// what it is given (the screens as they are, unsaved too, on a private drive), and the editor as it
// was afterwards; each way it can fail said on the status line.

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // A new 80-column set ANIM, "HI" typed and not saved, then Alt+P.
    void run(std::optional<Start::Preview> preview) {
        Start start;
        start.set_name = "ANIM";
        start.media = &host_media();
        start.preview = std::move(preview);
        host.key(KeyEvent{'8', scan_code::of_character('8')});
        host.key(KeyEvent{'H', scan_code::of_character('h')}).key(KeyEvent{'I', scan_code::of_character('i')});
        host.key(alt_p);
        editor.emplace(console, std::move(start));
        try {
            console.run(editor->entry());
        } catch (const ScriptExhausted&) {
        }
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
    std::vector<std::string> arguments;
    {
        std::ifstream in(m.work / "arguments");
        for (std::string line; std::getline(in, line);) arguments.push_back(line);
    }
    // The options handed on, then the private drive and the set.
    ASSERT_EQ(arguments.size(), 5U);
    EXPECT_EQ(arguments[0], "--no-sound");
    EXPECT_EQ(arguments[1], "--drive-a");
    EXPECT_EQ(arguments[3], "--preview");
    EXPECT_EQ(arguments[4], "ANIM");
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

}  // namespace
}  // namespace flipreel::editor
