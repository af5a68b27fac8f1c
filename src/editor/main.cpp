// flipreel-edit's entry: the editor on the machine, in the application shell (host/shell), which
// chooses and opens the front-end and turns every way out into a restored terminal and an exit
// status, or into Flipreel again when the editor was started from Flipreel's menu.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "editor/editor.hpp"
#include "host/shell/command_line.hpp"
#include "host/shell/guarded_run.hpp"
#include "host/shell/launch_arguments.hpp"
#include "host/shell/package_program.hpp"
#include "host/shell/shell.hpp"

#ifndef FLIPREEL_VERSION
#define FLIPREEL_VERSION "0"
#endif

namespace flipreel {
namespace {

void say(const std::string& text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }
void warn(const std::string& text) { say("flipreel-edit: " + text + "\n", stderr); }

struct EditorOptions : CommonOptions {
    std::optional<std::string> set_name;
};

// The shared options, and Flipreel's own, which a launch from Flipreel's menu hands on: they are
// taken and left alone.
// clang-format off
std::vector<OptionForm> editor_option_forms(EditorOptions& o) {
    const auto taken = [](const std::string&, std::string&) { return true; };
    return with_options(common_option_forms(o), "drive-b", {
        {"demo", 0, nullptr, "(Flipreel's, taken from its command line)", taken},
        {"play", 0, "NAME", "(Flipreel's, taken from its command line)", taken},
    });
}
// clang-format on

std::string usage_text() {
    EditorOptions unused;
    return "Usage: flipreel-edit [OPTION]... [NAME]\n"
           "Draw the screens of screen set NAME (on drive A:, or B:NAME) for Flipreel;\n"
           "without NAME, the editor asks for one. A new set asks for 40 or 80 columns.\n"
           "\n" +
           option_lines(editor_option_forms(unused)) +
           "\n"
           "Keys: F1 lists them all. F9 leaves (asking first about unsaved changes),\n"
           "Ctrl+S saves, Ctrl+Z and Ctrl+Y undo and redo.\n"
           "\n"
           "Exit status: 0 a normal end, 1 no terminal or window or an unusable drive,\n"
           "2 a command line not understood, 70 an internal error, 128+N signal N.\n"
           "See flipreel-edit(1).\n";
}

int print_and_exit(const std::string& text) {
    say(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        warn("cannot write to standard output");
        return 1;
    }
    return 0;
}

// The arguments parsed, the set's NAME among them (the last argument that can be it); the arguments
// without it go to kept. False, with the message in error, when they are not understood.
bool parse_editor_command_line(const std::vector<std::string>& arguments, EditorOptions& options,
                               std::vector<std::string>& kept, std::string& error) {
    kept = arguments;
    if (parse_command_line(kept, editor_option_forms(options), options, error)) return true;
    const std::string first_error = error;
    // From the end: in "-a DIR NAME" both DIR and NAME could go, and only NAME is meant.
    for (std::size_t i = arguments.size(); i-- > 0;) {
        if (arguments[i].empty() || arguments[i][0] == '-') continue;
        std::vector<std::string> without = arguments;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
        EditorOptions attempt;
        if (parse_command_line(without, editor_option_forms(attempt), attempt, error)) {
            options = attempt;
            options.set_name = arguments[i];
            kept = std::move(without);
            return true;
        }
    }
    error = first_error;
    return false;
}

// Flipreel's command line again: what the editor was given, without its own NAME and any --play.
std::vector<std::string> player_arguments(std::vector<std::string> arguments, const editor::Handover& handover) {
    for (std::size_t i = 0; i < arguments.size();) {
        const std::string& a = arguments[i];
        const std::string name = a.substr(0, a.find('='));
        const bool play = name.size() >= 4 && std::string("--play").starts_with(name);
        if (a == "--") break;
        if (!play) {
            ++i;
            continue;
        }
        const bool with_value = a.find('=') == std::string::npos && i + 1 < arguments.size();
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i + (with_value ? 2 : 1)));
    }
    if (handover.to == editor::Handover::To::play) arguments.insert(arguments.begin(), "--play=" + handover.set_name);
    return arguments;
}

// Where the preview's private folder is made: $TMPDIR when it names a folder, else /tmp.
std::filesystem::path scratch_parent() {
    const char* given = std::getenv("TMPDIR");
    std::error_code ec;
    if (given != nullptr && *given == '/' && std::filesystem::is_directory(given, ec)) return given;
    return "/tmp";
}

// Started by Flipreel's menu: Flipreel names itself in the environment, and byte 6 holds a choice.
bool started_from_player(const ParameterBytes& area) {
    const char* player = std::getenv("FLIPREEL");
    return player != nullptr && *player != '\0' && area[6] >= 1 && area[6] <= 3;
}

int edit(const EditorOptions& options, const std::vector<std::string>& arguments) {
    std::unique_ptr<Shell> shell;
    std::vector<std::string> handed_on = arguments_for_launch(arguments, options, working_folder());
    if (!handed_on.empty()) handed_on.erase(handed_on.begin());
    try {
        CommonOptions common = static_cast<const CommonOptions&>(options);
        common.key_forms = KeyForms::editor;
        shell = std::make_unique<Shell>(common, handed_on);
    } catch (const SetupError& e) {
        warn(e.what());
        return exit_status_for(e);
    }
    Console console(shell->host(), shell->clock(), shell->media());
    shell->attach(console);
    editor::Start start;
    start.set_name = options.set_name;
    start.from_player = started_from_player(shell->parameter_area());
    const editor::RecoveryFolder state = editor::default_recovery_folder();
    start.recovery_folder = state.folder;
    if (!state.folder.empty()) start.favourites_file = state.folder / "favourites";
    start.media = &shell->media();
    const std::optional<std::filesystem::path> player = find_package_program("flipreel");
    if (player) start.preview = editor::Start::Preview{*player, look_arguments(options), scratch_parent()};
    editor::Editor program(console, start);
    program.on_handover([&](const editor::Handover& handover) {
        if (!player) return;
        shell->set_launch_arguments(player_arguments(handed_on, handover));
        console.run_package_program(*player);
    });
    const int status = shell->run(console, program.entry());
    if (program.handover().to != editor::Handover::To::nothing && !player)
        warn("flipreel is not installed beside flipreel-edit; the editor ended instead");
    return status;
}

int run(int argc, char** argv) {
    const std::vector<std::string> all(argv, argv + argc);
    EditorOptions options;
    std::vector<std::string> kept;
    std::string error;
    if (!parse_editor_command_line(std::vector<std::string>(all.begin() + (argc > 0 ? 1 : 0), all.end()), options, kept,
                                   error)) {
        warn(error);
        return exit_status::usage;
    }
    if (options.help) return print_and_exit(usage_text());
    if (options.version) return print_and_exit(std::string("flipreel-edit ") + FLIPREEL_VERSION + "\n");
    kept.insert(kept.begin(), all.empty() ? std::string("flipreel-edit") : all.front());
    return edit(options, kept);
}

}  // namespace
}  // namespace flipreel

int main(int argc, char** argv) {
    return flipreel::guarded_run([&] { return flipreel::run(argc, argv); }, flipreel::warn);
}
