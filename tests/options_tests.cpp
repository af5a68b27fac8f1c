// The front-end's command line: what each form sets, what is refused, and the help text.

#include <gtest/gtest.h>

#include <sstream>

#include "frame/options.hpp"

namespace flipreel {
namespace {

// Hands argument lists to the command-line parser and compares the fields it sets, or the message
// it gives when it refuses them. The lists hold no program name, so the first element is already
// an argument. An empty result means refusal, and the message is copied out only for callers that
// pass a string for it. The last test checks the help text by itself.
std::optional<Options> parse(const std::vector<std::string>& arguments, std::string* error = nullptr) {
    std::string message;
    auto options = parse_options(arguments, message);
    if (error != nullptr) *error = message;
    return options;
}

TEST(OptionsTest, Parse_ShortAndLongFormsMeanTheSame) {
    struct Case {
        std::vector<std::string> arguments;
        std::string drive_a;
        std::string drive_b;
    };
    // A short option takes its value joined on or as the next argument, a long one after '=' or as
    // the next argument. When an option is repeated the last value wins, and a closing "--" with
    // nothing after it is accepted.
    const std::vector<Case> cases = {
        {{"-a", "x", "-b", "y"}, "x", "y"},
        {{"-ax", "-by"}, "x", "y"},
        {{"--drive-a", "x", "--drive-b=y"}, "x", "y"},
        {{"--drive-a=x", "--drive-b", "y"}, "x", "y"},
        {{"--drive-a", "-b"}, "-b", ""},  // a value may look like an option
        {{"-a", "first", "-a", "last"}, "last", ""},
        {{"-a", "x", "--"}, "x", ""},
    };
    for (const Case& c : cases) {
        const auto options = parse(c.arguments);
        // Stops the test on a refusal, since the lines below dereference the result. The label is
        // just the first argument, so several cases print the same one.
        ASSERT_TRUE(options) << c.arguments.front();
        EXPECT_EQ(options->drive_a, c.drive_a) << c.arguments.front();
        EXPECT_EQ(options->drive_b, c.drive_b) << c.arguments.front();
    }
}

TEST(OptionsTest, Parse_APathAfterTheOptions) {
    const auto options = parse({"--no-sound", "sets/ANIM.S41"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->path, "sets/ANIM.S41");
    // The path is kept in its own field; the parser does not turn it into a drive A: value.
    EXPECT_TRUE(options->drive_a.empty());
    // After "--" nothing is read as an option, so a leading dash is part of the path.
    const auto after_end = parse({"--", "-odd"});  // a path that looks like an option
    ASSERT_TRUE(after_end);
    EXPECT_EQ(after_end->path, "-odd");
    EXPECT_TRUE(parse({})->path.empty());
}

TEST(OptionsTest, Parse_EveryOptionSetsItsField) {
    // Both spellings of a value are mixed on purpose. In "--set-param=3=2" the first '=' ends the
    // option's name and the second splits the value into 3 and 2.
    const auto options = parse({"--no-sound", "--record-sound", "out.wav", "--wide40=on", "--show-params",
                                "--set-param", "6=1", "--set-param=3=2", "--demo", "--play", "demo", "-h", "-V"});
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->no_sound);
    EXPECT_EQ(options->record_sound, "out.wav");
    EXPECT_EQ(options->wide40, Wide40::on);
    EXPECT_TRUE(options->show_params);
    // Repeated settings add up instead of replacing each other, and they stay in the order given.
    EXPECT_EQ(options->set_params, (std::vector<std::pair<int, int>>{{6, 1}, {3, 2}}));
    EXPECT_TRUE(options->demo);
    EXPECT_EQ(options->play, "demo");
    EXPECT_TRUE(options->help);
    EXPECT_TRUE(options->version);

    // An empty command line is valid, and it must leave each of these fields at its default.
    const auto defaults = parse({});
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->help || defaults->version || defaults->no_sound || defaults->demo || defaults->show_params);
    EXPECT_EQ(defaults->wide40, Wide40::automatic);
    EXPECT_TRUE(defaults->drive_a.empty() && defaults->play.empty() && defaults->set_params.empty());
}

TEST(OptionsTest, Parse_ThePreviewsSpeedAndItsReport) {
    const auto options = parse({"--preview", "ANIM", "--speed", "4096", "--speed-file", "/tmp/x/speed"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->preview_speed, 4096);
    EXPECT_EQ(options->speed_file, "/tmp/x/speed");
    // The speed-file is a path like any other FILE: a launch makes it absolute.
    EXPECT_EQ(options->path_values.size(), 1U);
    const auto plain = parse({"--preview", "ANIM"});
    ASSERT_TRUE(plain);
    // 0 stands for no speed given. It cannot be mistaken for a real choice, because the accepted
    // delays start at 32.
    EXPECT_EQ(plain->preview_speed, 0);
    EXPECT_TRUE(plain->speed_file.empty());
}

TEST(OptionsTest, Parse_Wide40Values) {
    EXPECT_EQ(parse({"--wide40", "off"})->wide40, Wide40::off);
    EXPECT_EQ(parse({"--wide40=auto"})->wide40, Wide40::automatic);
    // A later "auto" undoes an earlier "on", so automatic is a value that can be chosen as well as
    // the default.
    EXPECT_EQ(parse({"--wide40=on", "--wide40=auto"})->wide40, Wide40::automatic);
}

TEST(OptionsTest, Parse_RefusesWhatItDoesNotUnderstand) {
    struct Case {
        std::vector<std::string> arguments;
        // Only a fragment of the message, so the wording around it can change without breaking the
        // case.
        std::string message_part;
    };
    // Single options come first, then values, combinations and abbreviations. In "-hx" the letters
    // are read one by one: 'h' is accepted and the message names 'x'. Parameter values must fit a
    // byte, so 256 is the first one refused. Once a path has been seen, even a valid option such
    // as --demo is an unexpected argument. "--drive=x" shows that an ambiguous name is reported
    // without its value.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"--help=yes"}, "'--help' takes no value"},
        {{"--drive-a"}, "'--drive-a' needs a value"},
        {{"-a"}, "'-a' needs a value"},
        {{"--wide40=sometimes"}, "not 'sometimes'"},
        {{"--set-param", "7=1"}, "N from 0 to 6"},
        {{"--set-param", "1=256"}, "V from 0 to 255"},
        {{"--set-param", "1"}, "not '1'"},
        {{"--set-param", "1=x"}, "not '1=x'"},
        {{"--play"}, "'--play' needs a value"},
        {{"--play="}, "--play takes the name"},
        {{"--play", "toolongname"}, "not 'toolongname'"},
        {{"--play", "d\xC3\xA9mo"}, "--play takes the name"},
        {{"--play", "demo\r"}, "--play takes the name"},
        {{"--play", "de\tmo"}, "--play takes the name"},
        {{"--preview", "toolongname"}, "--preview takes the name"},
        {{"--preview", "ANIM", "--play", "ANIM"}, "--preview plays its own set"},
        {{"--preview", "ANIM", "SET.S41"}, "--preview plays its own set"},
        // --speed is one of the player's delays, and both belong to the preview.
        {{"--preview", "ANIM", "--speed", "100"}, "--speed takes one of the player's delays 32, 64,"},
        {{"--preview", "ANIM", "--speed", "8192"}, "not '8192'"},
        {{"--preview", "ANIM", "--speed=16"}, "not '16'"},
        {{"--preview", "ANIM", "--speed", "128ms"}, "not '128ms'"},
        {{"--preview", "ANIM", "--speed-file="}, "--speed-file takes the name of a file"},
        {{"--speed", "128"}, "--speed belongs to the preview; give it with --preview NAME"},
        {{"--play", "ANIM", "--speed", "128"}, "--speed belongs to the preview"},
        {{"--speed-file", "x"}, "--speed-file belongs to the preview"},
        {{"--record-sound", ""}, "--record-sound takes the name of a file"},
        {{"--record-sound="}, "--record-sound takes the name of a file"},
        // One PATH, after the options; it chooses drive A: as -a and --demo do.
        {{"stray", "more"}, "unexpected argument 'more'"},
        {{"--no-sound", "stray", "--demo"}, "unexpected argument '--demo'"},
        {{"--", "x", "--demo"}, "unexpected argument '--demo'"},
        {{"-a", "x", "SET.S41"}, "PATH, --drive-a and --demo each choose drive A:"},
        {{"--demo", "drive"}, "PATH, --drive-a and --demo each choose drive A:"},
        {{"--demo", "-a", "x"}, "--demo and --drive-a"},
        // An abbreviation of more than one option names them all.
        {{"--wi"}, "option '--wi' is ambiguous: --wide40, --window"},
        {{"--sc"}, "option '--sc' is ambiguous: --scale, --screenshot-on-exit"},
        {{"--drive=x"}, "option '--drive' is ambiguous: --drive-a, --drive-b"},
        {{"--s"}, "is ambiguous: --scale, --screenshot-on-exit, --show-params, --set-param"},
        // An empty path is no drive (it would quietly be the working directory).
        {{"-a", ""}, "--drive-a takes a path"},
        {{"--drive-b="}, "--drive-b takes a path"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A fresh string for each case keeps a message from an earlier refusal from satisfying the
        // check below.
        EXPECT_FALSE(parse(c.arguments, &error)) << c.arguments.front();
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    }
}

// The two failures stop at different places, one at a missing value and one at an unknown letter
// after a valid option. Neither may leave a scanning position or a pending error behind that would
// upset the third call.
TEST(OptionsTest, Parse_AgainAfterAFailureStartsAfresh) {
    EXPECT_FALSE(parse({"-a"}));
    EXPECT_FALSE(parse({"--no-sound", "-q"}));
    const auto options = parse({"-b", "y"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->drive_b, "y");
}

TEST(OptionsTest, Usage_FitsEightyColumnsAndNamesEveryOption) {
    // The directory passed in is printed in the text, so its length counts towards the 80-column
    // limit checked below.
    const std::string text = usage_text("/usr/share/flipreel/demo");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80U) << line;
    // A new option needs its line added here by hand, since the list is not derived from the
    // parser. Matching is by substring: short entries such as "70" and "F9" only show that the
    // text occurs somewhere, while the option entries also fix how the value's name is written.
    for (const char* part :
         {"-a, --drive-a PATH", "-b, --drive-b PATH", "--demo", "--play=NAME", "--preview=NAME", "--speed=N",
          "--speed-file=FILE", "--wide40=WHEN", "--no-sound", "--record-sound=FILE", "--show-params", "--set-param=N=V",
          "-h, --help", "-V, --version", "F9", "70", "128+N", "MOVISTRIP_PARAMS", "/usr/share/flipreel/demo"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace flipreel
