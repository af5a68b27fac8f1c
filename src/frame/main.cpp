// Flipreel's entry: the player program on the machine, in the application shell (host/shell), which
// chooses and opens the front-end and turns every way out into a restored terminal and an exit status.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "console/console.hpp"
#include "console/drives/dos_name.hpp"
#include "console/drives/medium_kind.hpp"
#include "console/scan_codes.hpp"
#include "frame/demo_folder.hpp"
#include "frame/options.hpp"
#include "frame/preview_host.hpp"
#include "frame/program.hpp"
#include "frame/type_ahead.hpp"
#include "host/shell/guarded_run.hpp"
#include "host/shell/launch_arguments.hpp"
#include "host/shell/package_program.hpp"
#include "host/shell/parameter_file.hpp"
#include "host/shell/shell.hpp"

#ifndef FLIPREEL_VERSION
#define FLIPREEL_VERSION "0"
#endif

namespace flipreel {
namespace {

void say(const std::string& text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }
void warn(const std::string& text) { Shell::warn(text); }

constexpr int exit_no_demo = 1;

int show_or_set_parameters(const Options& options, ParameterFile& file) {
    // Showing only reads: a missing file stays missing.
    ParameterBytes bytes = file.load(ParameterFile::WhenMissing::leave);
    for (const auto& [index, value] : options.set_params) {
        if (!file.write_byte(index, static_cast<std::uint8_t>(value))) {
            warn(file.warning());
            return 1;
        }
        bytes[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    }
    if (options.show_params) {
        std::string line = (file.path().empty() ? std::string("(in memory)") : file.path().string()) + ":";
        for (const std::uint8_t b : bytes) line += " " + std::to_string(b);
        say(line + "\n", stdout);
    }
    if (!file.warning().empty()) warn(file.warning());
    return 0;
}

// --help and --version fail when their text cannot be written.
int print_and_exit(const std::string& text) {
    say(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        warn("cannot write to standard output");
        return 1;
    }
    return 0;
}

// The stand-in editor of the demo comes back through $FLIPREEL.
void offer_own_path() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) ::setenv("FLIPREEL", self.c_str(), 0);
}

// A screen file's set: NAME.S41 to NAME.S48 or NAME.S81 to NAME.S84 (in any case).
std::optional<std::string> set_of_screen_file(const std::filesystem::path& file) {
    const std::optional<DosName> name = dos_name_for(file.filename().string());
    if (!name) return std::nullopt;
    const auto& ext = name->extension;
    const bool screen = ext[0] == 'S' && ((ext[1] == '4' && ext[2] >= '1' && ext[2] <= '8') ||
                                          (ext[1] == '8' && ext[2] >= '1' && ext[2] <= '4'));
    if (!screen) return std::nullopt;
    return file.stem().string();
}

// The one set on a drive, by the names of its screen files; nothing when there are none or several.
std::optional<std::string> only_set_on(const std::filesystem::path& drive) {
    MediumKind kind = MediumKind::missing;
    const std::unique_ptr<DriveMedium> medium = open_medium(drive, kind);
    if (!medium) return std::nullopt;
    std::optional<std::string> found;
    for (const MediumEntry& entry : medium->read_view().entries) {
        const std::optional<std::string> set = entry.regular ? set_of_screen_file(entry.member) : std::nullopt;
        if (!set) continue;
        if (found && !std::equal(found->begin(), found->end(), set->begin(), set->end(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }))
            return std::nullopt;
        found = set;
    }
    return found;
}

// What PATH opens: drive A: and the set (empty: the set entry). A screen file is its folder and its
// set; anything else is the drive, on its only set.
struct PathChoice {
    std::filesystem::path drive_a;
    std::string set;
};
PathChoice choice_for(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && recognise_medium(path) == MediumKind::unknown) {
        if (const std::optional<std::string> set = set_of_screen_file(path)) {
            const std::filesystem::path folder = path.parent_path();
            return {folder.empty() ? std::filesystem::path(".") : folder, *set};
        }
    }
    return {path, only_set_on(path).value_or("")};
}

// The shared options as the shell takes them: --demo, or PATH, is drive A:.
CommonOptions shell_options(const Options& options, const std::optional<PathChoice>& path) {
    CommonOptions common = static_cast<const CommonOptions&>(options);  // the player's own left behind
    if (options.demo) common.drive_a = demo_folder().string();
    if (path) common.drive_a = path->drive_a.string();
    return common;
}

// The editor gets this command line, its values still meaning the same from its own folder; PATH
// goes as the drive it chose.
std::vector<std::string> editor_arguments(const std::vector<std::string>& arguments, const Options& options,
                                          const std::optional<PathChoice>& path) {
    std::vector<std::string> handed_on = arguments_for_launch(arguments, options, working_folder());
    if (!handed_on.empty()) handed_on.erase(handed_on.begin());  // the program's name
    if (path && !handed_on.empty()) {
        handed_on.pop_back();  // PATH, the last argument
        std::error_code ec;
        const std::filesystem::path drive = std::filesystem::absolute(path->drive_a, ec);
        handed_on.insert(handed_on.end(), {"--drive-a", (ec ? path->drive_a : drive).string()});
    }
    return handed_on;
}

// The set-up by the shell; nothing (and the message told) when it cannot go on.
std::unique_ptr<Shell> open_shell(const Options& options, const std::vector<std::string>& arguments,
                                  const std::optional<PathChoice>& path, int& status) {
    try {
        return std::make_unique<Shell>(shell_options(options, path), editor_arguments(arguments, options, path));
    } catch (const SetupError& e) {
        warn(e.what());
        status = exit_status_for(e);
        return nullptr;
    }
}

// The editor's preview: the set played at once, on the shell's front-end behind a PreviewHost, taken
// to --speed once playing; the speed in effect at the end goes to --speed-file. The parameter file
// is read and never written, so Flipreel's next start finds it as it was.
int preview(const Options& options, const std::vector<std::string>& arguments) {
    int status = 0;
    const std::unique_ptr<Shell> shell = open_shell(options, arguments, std::nullopt, status);
    if (!shell) return status;
    const StartScreen start = shell->parameter_area()[6] == 1 ? StartScreen::set_entry : StartScreen::main_menu;
    std::deque<KeyEvent> keys = keys_to_play(options.preview, start);
    keys.push_back({13, scan_code::enter});  // past the help page
    std::deque<KeyEvent> speed =
        options.preview_speed != 0 ? speed_keys(options.preview_speed) : std::deque<KeyEvent>{};
    PreviewHost front_end(shell->host(), std::move(keys), std::move(speed));
    Console console(front_end, shell->clock(), shell->media());
    shell->attach(console);
    console.on_parameter_write([](int, std::uint8_t) {});
    Program program(console);
    front_end.watch(console, program);
    status = shell->run(console, program.entry());
    if (!options.speed_file.empty()) report_speed(program, options.speed_file);
    return status;
}

int play(const Options& options, const std::vector<std::string>& arguments) {
    if (options.demo && !std::filesystem::is_directory(demo_folder())) {
        warn("the demo folder " + demo_folder().string() + " is missing");
        return exit_no_demo;
    }
    offer_own_path();
    const std::optional<PathChoice> path =
        options.path.empty() ? std::nullopt : std::optional<PathChoice>(choice_for(options.path));
    int status = 0;
    const std::unique_ptr<Shell> shell = open_shell(options, arguments, path, status);
    if (!shell) return status;
    // --play (or PATH) types the way to the set into the machine; a start on the set entry needs no
    // menu choice. PATH with no set of its own goes to the set entry.
    const StartScreen start = shell->parameter_area()[6] == 1 ? StartScreen::set_entry : StartScreen::main_menu;
    const std::string set = !options.play.empty() ? options.play : path ? path->set : std::string();
    std::deque<KeyEvent> keys = set.empty() ? std::deque<KeyEvent>{} : keys_to_play(set, start);
    if (path && keys.empty()) keys = keys_to_entry(start);
    TypeAheadHost typing(shell->host(), std::move(keys));
    Console console(typing, shell->clock(), shell->media());
    shell->attach(console);
    // Without KINEDIT.EXE on drive A:, the package's own editor is the program diskette.
    if (const auto editor = find_package_program("flipreel-edit")) console.install_program("KINEDIT.EXE", *editor);
    Program program(console);
    return shell->run(console, program.entry());
}

int run(int argc, char** argv) {
    const std::vector<std::string> all(argv, argv + argc);
    std::string error;
    const auto options = parse_options(std::vector<std::string>(all.begin() + (argc > 0 ? 1 : 0), all.end()), error);
    if (!options) {
        warn(error);
        return exit_status::usage;
    }
    if (options->help) return print_and_exit(usage_text(demo_folder()));
    if (options->version) return print_and_exit(std::string("flipreel ") + FLIPREEL_VERSION + "\n");
    if (options->show_params || !options->set_params.empty()) {
        ParameterFile file(ParameterFile::default_location());
        return show_or_set_parameters(*options, file);
    }
    if (!options->preview.empty()) return preview(*options, all);
    return play(*options, all);
}

}  // namespace
}  // namespace flipreel

int main(int argc, char** argv) {
    return flipreel::guarded_run([&] { return flipreel::run(argc, argv); }, flipreel::warn);
}
