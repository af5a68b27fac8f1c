// Flipreel's entry: the player program on the machine, in the application shell (host/shell), which
// chooses and opens the front-end and turns every way out into a restored terminal and an exit status.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "console/console.hpp"
#include "frame/demo_folder.hpp"
#include "frame/options.hpp"
#include "frame/program.hpp"
#include "frame/type_ahead.hpp"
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

// The shared options as the shell takes them: --demo is drive A:.
CommonOptions shell_options(const Options& options) {
    CommonOptions common = static_cast<const CommonOptions&>(options);  // the player's own left behind
    if (options.demo) common.drive_a = demo_folder().string();
    return common;
}

// The editor gets this command line, its values still meaning the same from its own folder.
std::vector<std::string> editor_arguments(const std::vector<std::string>& arguments, const Options& options) {
    std::vector<std::string> handed_on = arguments_for_launch(arguments, options, working_folder());
    if (!handed_on.empty()) handed_on.erase(handed_on.begin());  // the program's name
    return handed_on;
}

// The set-up by the shell; nothing (and the message told) when it cannot go on.
std::unique_ptr<Shell> open_shell(const Options& options, const std::vector<std::string>& arguments, int& status) {
    try {
        return std::make_unique<Shell>(shell_options(options), editor_arguments(arguments, options));
    } catch (const SetupError& e) {
        warn(e.what());
        status = exit_status_for(e);
        return nullptr;
    }
}

int play(const Options& options, const std::vector<std::string>& arguments) {
    if (options.demo && !std::filesystem::is_directory(demo_folder())) {
        warn("the demo folder " + demo_folder().string() + " is missing");
        return exit_no_demo;
    }
    offer_own_path();
    int status = 0;
    const std::unique_ptr<Shell> shell = open_shell(options, arguments, status);
    if (!shell) return status;
    // --play types the way to the set into the machine; a start on the set entry needs no menu choice.
    const StartScreen start = shell->parameter_area()[6] == 1 ? StartScreen::set_entry : StartScreen::main_menu;
    TypeAheadHost typing(shell->host(),
                         options.play.empty() ? std::deque<KeyEvent>{} : keys_to_play(options.play, start));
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
    return play(*options, all);
}

}  // namespace
}  // namespace flipreel

int main(int argc, char** argv) {
    // Whatever escapes still unwinds through the terminal front-end, which gives the terminal back.
    try {
        return flipreel::run(argc, argv);
    } catch (const std::exception& e) {
        flipreel::warn(std::string("internal error: ") + e.what());
    } catch (...) {
        flipreel::warn("internal error");
    }
    return flipreel::exit_status::internal;
}
