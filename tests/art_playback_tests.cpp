// A tall ANSI art by others (the examples of Debian's ansilove package) imported as a set and played
// by the player on the headless front-end: the screens come in order, top of the art first, one
// page a delay, as a scroll down the art.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/set_player.hpp"
#include "screenfile/art.hpp"
#include "screenfile/screen_file.hpp"
#include "temp_folder.hpp"

namespace flipreel {
namespace {

const std::filesystem::path ansilove_examples = "/usr/share/doc/ansilove/examples";

// The tallest ANSI among the examples, imported; nothing when there are none.
std::optional<art::ImportedArt> tallest_example() {
    std::optional<art::ImportedArt> tallest;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ansilove_examples, error)) {
        if (entry.path().extension() != ".ans") continue;
        art::ImportedArt imported = art::import_art(art::read_art_file(entry.path()), art::ImportOptions{});
        if (!tallest || imported.art_height > tallest->art_height) tallest = std::move(imported);
    }
    return tallest;
}

std::vector<std::uint8_t> rows(const std::vector<std::uint8_t>& cells, int first, int count, int column = 0) {
    const auto row_bytes = static_cast<std::size_t>(80 * 2);
    const auto from = static_cast<std::size_t>(first) * row_bytes + static_cast<std::size_t>(column) * 2;
    const auto to = static_cast<std::size_t>(first + count) * row_bytes;
    return {cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST(ArtPlayback, ATallAnsiPlaysAsAScroll) {
    const std::optional<art::ImportedArt> tall = tallest_example();
    if (!tall || tall->art_height <= art::screen_rows) {
        // On CI every package is installed by make deps: missing art is a failure there.
        if (std::getenv("CI") != nullptr) FAIL() << "no ANSI taller than a screen in " << ansilove_examples;
        GTEST_SKIP() << "ansilove's examples are not installed (make deps)";
    }
    ASSERT_EQ(tall->screen_width, 80);
    const std::size_t screens = tall->screens.size();
    ASSERT_EQ(screens, static_cast<std::size_t>((tall->art_height + 24) / 25));
    ASSERT_LE(screens, 4U) << "an 80-column set plays four pages";

    testing_support::TempFolder drive;
    for (std::size_t i = 0; i < screens; ++i) {
        const std::vector<std::uint8_t> file = make_screen_file(tall->screens[i]);
        drive.write("TALL.S8" + std::to_string(i + 1), std::string(file.begin(), file.end()));
    }
    const exporting::PlayedSet played = exporting::play_screen_set({drive.path(), "TALL", 512});
    ASSERT_EQ(played.width, 80);
    ASSERT_EQ(played.pages.size(), screens);
    for (std::size_t i = 0; i < screens; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::vector<std::uint8_t>& shown = played.pages[i].cells;
        const std::vector<std::uint8_t>& screen = tall->screens[i];
        // Rows 1-24 as the art has them; on row 25 the player's loader blanks the first 39 cells.
        EXPECT_EQ(rows(shown, 0, 24), rows(screen, 0, 24));
        EXPECT_EQ(rows(shown, 24, 1, 39), rows(screen, 24, 1, 39));
        EXPECT_EQ(played.pages[i].start, std::chrono::milliseconds(512) * static_cast<int>(i));
    }
}

}  // namespace
}  // namespace flipreel
