// The failure points: the tables of names and fixed numbers, the list in docs/architecture.md and the
// README's example agree, and the program's error report shows the number the README gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/failure_points.hpp"
#include "frame/failure_points.hpp"
#include "program_fixture.hpp"

namespace flipreel {
namespace {

using program_testing::ProgramMachine;

std::string read_source_file(const std::string& relative) {
    std::ifstream in(std::string(FLIPREEL_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both tables as one map from name to number; a name or a number given twice is a failure.
std::map<std::string, int> all_failure_points() {
    std::map<std::string, int> points;
    std::map<int, std::string> names_of_numbers;
    const auto add = [&](const auto& table) {
        for (const NamedFailurePoint& point : table) {
            const std::string name(point.name);
            EXPECT_TRUE(points.emplace(name, point.number).second) << "the name " << name << " twice";
            const auto [other, fresh] = names_of_numbers.emplace(point.number, name);
            EXPECT_TRUE(fresh) << point.number << " is both " << other->second << " and " << name;
        }
    };
    add(program_failure_points);
    add(console_failure_points);
    return points;
}

// The `name` number pairs of the architecture notes' section on failure points.
std::map<std::string, int> documented_failure_points() {
    const std::string doc = read_source_file("docs/architecture.md");
    const std::size_t start = doc.find("## Failure points");
    EXPECT_NE(start, std::string::npos);
    const std::size_t end = doc.find("\n## ", start + 1);
    const std::string section = doc.substr(start, end - start);
    std::map<std::string, int> points;
    const std::regex pair(R"(`(\w+)`\s+(\d+))");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), pair); it != std::sregex_iterator(); ++it) {
        points[(*it)[1].str()] = std::stoi((*it)[2].str());
    }
    return points;
}

TEST(FailurePoints, TablesAndArchitectureNotesAgree) {
    const std::map<std::string, int> points = all_failure_points();
    const std::map<std::string, int> documented = documented_failure_points();
    for (const auto& [name, number] : points) {
        const auto found = documented.find(name);
        if (found == documented.end()) {
            ADD_FAILURE() << name << " (" << number << ") is not in docs/architecture.md";
        } else {
            EXPECT_EQ(found->second, number) << name;
        }
    }
    for (const auto& [name, number] : documented) {
        EXPECT_TRUE(points.contains(name))
            << "docs/architecture.md lists " << name << " " << number << ", which no table has";
    }
    for (const auto& [name, number] : points) {
        EXPECT_LT(number, Where::unnamed_base) << name << " among the numbers of unnamed calls";
    }
}

// The README's example, the notes' sentence about it and the report of the program itself.
TEST(FailurePoints, ReadmeExampleIsTheReportOfAScreenFileGoneBeforeItsLoad) {
    const std::string readme = read_source_file("README.md");
    std::smatch example;
    ASSERT_TRUE(std::regex_search(readme, example, std::regex(R"(File not found in line (\d+))")));
    const int readme_number = std::stoi(example[1].str());

    const std::string doc = read_source_file("docs/architecture.md");
    std::smatch named;
    ASSERT_TRUE(std::regex_search(doc, named, std::regex(R"re("File not found in line (\d+)" is `(\w+)`)re")));
    EXPECT_EQ(std::stoi(named[1].str()), readme_number);
    const std::map<std::string, int> points = all_failure_points();
    ASSERT_TRUE(points.contains(named[2].str())) << named[2].str();
    EXPECT_EQ(points.at(named[2].str()), readme_number);

    ProgramMachine m;
    m.set_parameters({45, 0, 28, 0, 0, 90, 1});
    m.drive_a.write_screen("SET.S41", 40, '1');
    m.drive_a.write_screen("SET.S42", 40, '2');
    m.host.type("set").key(keys::enter);
    m.host.then([&] { std::filesystem::remove(m.drive_a.path() / "SET.S42"); });
    m.host.key(keys::enter);
    const auto end = m.run();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->report, "File not found in line " + std::to_string(readme_number));
}

// The operations of the console that take a failure point, as the program calls them.
const std::regex failing_call(
    R"((console_\.(set_screen_mode|select_pages|set_colors|locate|read_screen_char|set_width|set_key_trap|)"
    R"(enable_key_trap|disable_key_trap|play_music|list_files|run_program|enter_routine)|load_memory_image)\()");

// The text of a call from its opening parenthesis to the matching one.
std::string arguments_from(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return text.substr(open, i - open + 1);
    }
    return text.substr(open);
}

// Every call of the program that can fail names its point, and no name stands at two calls: an
// unnamed call would report a number that moves with every edit above it.
TEST(FailurePoints, EveryFailingCallOfTheProgramNamesItsOwnPoint) {
    std::set<std::string> used;
    int calls = 0;
    for (const char* folder : {"src/frame", "src/menu", "src/screenset", "src/player"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(FLIPREEL_SOURCE_DIR) + "/" + folder)) {
            const std::string file = std::string(folder) + "/" + entry.path().filename().string();
            if (file.find("screenset/memory_image.") != std::string::npos || file.ends_with("failure_points.hpp"))
                continue;
            const std::string text = read_source_file(file);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), failing_call); it != std::sregex_iterator();
                 ++it) {
                const std::size_t open = static_cast<std::size_t>(it->position() + it->length() - 1);
                const std::string arguments = arguments_from(text, open);
                const auto line = std::count(text.begin(), text.begin() + it->position(), '\n') + 1;
                std::smatch named;
                if (!std::regex_search(arguments, named, std::regex(R"re(point\("(\w+)"\))re"))) {
                    ADD_FAILURE() << file << ":" << line << ": " << it->str() << " without point(\"...\")";
                    continue;
                }
                ++calls;
                EXPECT_TRUE(used.insert(named[1].str()).second)
                    << file << ":" << line << ": point(\"" << named[1].str() << "\") is named at another call too";
            }
        }
    }
    EXPECT_GT(calls, 100) << "the sources were not found or not read";
}

}  // namespace
}  // namespace flipreel
