// Which colours the terminal front-end draws in: direct colour where terminfo or COLORTERM says the
// terminal has it, the user's --colors over both, and the display's exact RGB values there.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/terminal/palette.hpp"

namespace flipreel {
namespace {

TEST(Palette, ChooseColourDepth_FollowsTerminfoThenColortermUnlessForced) {
    struct Case {
        const char* what;
        ColourFacts facts;
        std::optional<ColourDepth> forced;
        ColourDepth depth;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"256-colour entry",                       {256, true, false, ""},          std::nullopt,          ColourDepth::xterm256},
        {"xterm-direct: the RGB capability",       {16'777'216, true, true, ""},    std::nullopt,          ColourDepth::direct},
        {"COLORTERM=truecolor",                    {256, true, false, "truecolor"}, std::nullopt,          ColourDepth::direct},
        {"COLORTERM=24bit on an 8-colour entry",   {8, true, false, "24bit"},       std::nullopt,          ColourDepth::direct},
        {"COLORTERM of another meaning",           {256, true, false, "yes"},       std::nullopt,          ColourDepth::xterm256},
        {"COLORTERM without any colour string",    {-1, false, false, "truecolor"}, std::nullopt,          ColourDepth::monochrome},
        {"16-colour entry",                        {16, true, false, ""},           std::nullopt,          ColourDepth::sixteen},
        {"forced 8 on a direct-colour entry",      {16'777'216, true, true, ""},    ColourDepth::eight,    ColourDepth::eight},
        {"forced 256 over COLORTERM",              {256, true, false, "truecolor"}, ColourDepth::xterm256, ColourDepth::xterm256},
        {"forced truecolor on a 256-colour entry", {256, true, false, ""},          ColourDepth::direct,   ColourDepth::direct},
        // GNU screen drops RGB: a COLORTERM inherited from the terminal outside promises nothing.
        {"COLORTERM inside screen-256color",       {256, true, false, "truecolor", "screen-256color"},       std::nullopt, ColourDepth::xterm256},
        {"COLORTERM inside screen",                {8, true, false, "24bit", "screen"},                     std::nullopt, ColourDepth::eight},
        {"COLORTERM inside screen.xterm-256color", {256, true, false, "truecolor", "screen.xterm-256color"}, std::nullopt, ColourDepth::xterm256},
        {"a screen entry with the RGB capability", {16'777'216, true, true, "truecolor", "screen-direct"},   std::nullopt, ColourDepth::direct},
        {"COLORTERM in screensaver-term",          {256, true, false, "truecolor", "screensaver"},           std::nullopt, ColourDepth::direct},
        {"forced truecolor inside screen",         {256, true, false, "truecolor", "screen"},                ColourDepth::direct, ColourDepth::direct},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(choose_colour_depth(c.facts, c.forced), c.depth) << c.what;
}

TEST(Palette, DrawsInGreys_WhenNoColorAsksUnlessColoursAreChosen) {
    ColourFacts facts{256, true, false, "", "xterm-256color"};
    EXPECT_FALSE(draws_in_greys(facts, std::nullopt));
    facts.no_color = true;
    EXPECT_TRUE(draws_in_greys(facts, std::nullopt));
    EXPECT_FALSE(draws_in_greys(facts, ColourDepth::xterm256));
}

// Eight colours, on a terminal that may not draw bold brighter: a bright colour is its dark one in
// bold, and one over its own dark colour is never drawn in the background's colour.
TEST(Palette, TerminalColours_EightColoursNeverHideABrightColourOnItsDarkOne) {
    struct Case {
        int foreground;
        int background;
        TerminalColours colours;
    };
    // clang-format off
    const std::vector<Case> cases{
        {14, 1, {3, 4, true}},   // the yellow title on blue: yellow in bold
        {7,  0, {7, 0, false}},
        {8,  0, {7, 0, false}},  // dark grey on black: light grey, not black in bold
        {9,  1, {7, 4, true}},   // light blue on blue: white in bold
        {14, 6, {7, 3, true}},   // yellow on brown
        {8,  7, {0, 7, true}},   // dark grey on light grey stays apart anyway
        {15, 7, {7, 7, true}},   // bright white on light grey: nothing lighter to take
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_colours(ColourDepth::eight, c.foreground, c.background), c.colours)
            << c.foreground << " on " << c.background;
    }
}

TEST(Palette, TerminalColours_DirectColourIsTheDisplaysExactRgb) {
    struct Case {
        int foreground;
        int background;
        TerminalColours colours;
    };
    // clang-format off
    const std::vector<Case> cases{
        {14, 1, {0xFFFF55, 0x0000AA}},  // the yellow title on blue
        {6,  0, {0xAA5500, 0x000000}},  // brown, not dark yellow
        {7,  4, {0xAAAAAA, 0xAA0000}},
        {8, 15, {0x555555, 0xFFFFFF}},  // a bright border
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_colours(ColourDepth::direct, c.foreground, c.background), c.colours)
            << c.foreground << " on " << c.background;
    }
}

}  // namespace
}  // namespace flipreel
