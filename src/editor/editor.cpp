// Starting the editor: the display, the parameter bytes, and which set to work on: the one named on
// the command line, the choice Flipreel's menu left in byte 6, or one asked for.

#include "editor/editor.hpp"

namespace flipreel::editor {
namespace {

// The parameter area: seven bytes at 0040:00F0, as segment 0x4F and offsets 0-6.
constexpr int parameter_segment = 0x4F;
constexpr int horizontal_position_40_byte = 0;
constexpr int drive_count_byte = 1;
constexpr int vertical_position_byte = 2;
constexpr int forty_column_only_byte = 4;
constexpr int horizontal_position_80_byte = 5;
constexpr int start_mode_byte = 6;

// Byte 6 as Flipreel's menu leaves it for the editor.
enum StartMode : std::uint8_t { change_existing = 1, new_40 = 2, new_80 = 3 };

}  // namespace

// No set is open after construction: session_ is filled by begin_session(), which run() reaches
// through open_from_start().
Editor::Editor(Console& console, Start start) : console_(console), start_(std::move(start)) {
    if (!start_.favourites_file.empty()) favourites_.load(start_.favourites_file);
}

// The parameter bytes are read first because drives_allowed() and the width checks depend on them.
// The questions are asked at 40 columns, and the display takes the set's own width once a session
// exists.
void Editor::run() {
    drive_count_ = console_.read_memory_byte(parameter_segment, drive_count_byte);
    forty_only_ = console_.read_memory_byte(parameter_segment, forty_column_only_byte) == 1;
    set_up_display(40);
    // Everything after this line needs an open session, so it relies on end() not returning.
    if (!open_from_start()) end(start_.from_player ? Handover::To::menu : Handover::To::nothing);
    offer_recovery();
    set_up_display(editing().columns());
    try {
        edit();
    } catch (const EndRequest&) {
        // The terminal closed, or SIGTERM: the work so far is kept before the program ends.
        keep_for_recovery();
        // The request is passed on after the write, so the caller still sees that the program is
        // to end.
        throw;
    }
}

// width_ must be set before apply_picture_position(), which chooses its horizontal byte by it. The
// mode is changed only when the width differs, but the page is cleared each time.
void Editor::set_up_display(int width) {
    if (console_.display().width() != width) console_.set_width(width);
    width_ = width;
    console_.set_colors(7, 0, 0);
    console_.clear_page();
    apply_picture_position();
}

void Editor::apply_picture_position() {
    const int horizontal = console_.read_memory_byte(
        parameter_segment, width_ == 40 ? horizontal_position_40_byte : horizontal_position_80_byte);
    // Port 0x3D4 selects a register of the CRT controller and 0x3D5 writes its value, so each pair
    // must keep this order. Register 2 is the horizontal sync position and register 7 the vertical
    // one.
    console_.write_port(0x3D4, 2);
    console_.write_port(0x3D5, horizontal);
    console_.write_port(0x3D4, 7);
    console_.write_port(0x3D5, console_.read_memory_byte(parameter_segment, vertical_position_byte));
}

// A count of 1 allows drive A alone; any other value, 0 included, allows both A and B.
std::string Editor::drives_allowed() const { return drive_count_ == 1 ? "A" : "AB"; }

LoadedSet Editor::load(char drive, const std::string& name) {
    // A drive that cannot be read is the loader's problem to tell, never the end of the editor.
    console_.set_error_handler();
    LoadedSet loaded;
    try {
        loaded = load_set(console_.drives(), drive, name);
    } catch (const TrappedError& e) {
        console_.resume_at();
        // Starting from an empty result keeps half-read data out; the message of the error is then
        // its one problem, which open_named() can show.
        loaded = LoadedSet{};
        loaded.problems.push_back(std::string(error_message(e.code)));
    }
    console_.clear_error_handler();
    return loaded;
}

// True means that a session has begun. False means that the user gave up or the set asked for
// cannot be opened, and run() then ends the editor.
bool Editor::open_from_start() {
    if (start_.from_player) {
        const int choice = console_.read_memory_byte(parameter_segment, start_mode_byte);
        // The choice is taken: Flipreel opens on its menu again, however the editor ends.
        console_.write_memory_byte(parameter_segment, start_mode_byte, 0);
        if (choice == new_80 && forty_only_) {
            tell("This display takes 40-column screens only");
            return false;
        }
        if (choice == new_40 || choice == new_80) {
            // A set begun from the menu has no name yet, so begin_session() sets up no recovery
            // for it.
            begin_session(ScreenSet::fresh(SetIdentity{'A', {}, choice == new_80 ? 80 : 40}), {});
            return true;
        }
    }
    if (start_.set_name) {
        const SetNameCheck named = check_set_name(*start_.set_name);
        // A bad name from the command line ends the start, whereas one typed at the question below
        // is asked for again.
        if (!named.problem.empty() || drives_allowed().find(named.drive) == std::string::npos) {
            tell(*start_.set_name + ": " + (named.problem.empty() ? "no such drive" : named.problem));
            return false;
        }
        return open_named(named, false);
    }
    // Choice 1 of the menu: an existing set, asked for as Flipreel's entry asks.
    const bool existing = start_.from_player;
    // A bad name, a missing drive or a set that did not open brings the question back; only
    // leaving the question unanswered gives up.
    for (;;) {
        const auto typed = ask_line(existing ? "Change which screen set?" : "Which screen set? (new or existing)", 10,
                                    Field::set_name);
        if (!typed) return false;
        const SetNameCheck named = check_set_name(*typed);
        if (!named.problem.empty()) {
            tell(named.problem);
        } else if (drives_allowed().find(named.drive) == std::string::npos) {
            tell("No drive " + std::string(1, named.drive) + ":");
        } else if (open_named(named, existing)) {
            return true;
        }
    }
}

// With must_exist set, a missing set is an error to tell; without it, a missing set becomes a new
// one once its width is known.
bool Editor::open_named(const SetNameCheck& name, bool must_exist) {
    LoadedSet loaded = load(name.drive, name.name);
    if (!loaded.found) {
        if (must_exist) {
            tell("SCREEN SET NOT FOUND" + (loaded.problems.empty() ? std::string() : ": " + loaded.problems.front()));
            return false;
        }
        const std::optional<int> columns = ask_width();
        if (!columns) return false;
        begin_session(ScreenSet::fresh(SetIdentity{name.drive, name.name, *columns}), {});
        return true;
    }
    // The width is known only after loading, so this check cannot be made any earlier.
    if (loaded.set.identity.columns == 80 && forty_only_) {
        tell("This display takes 40-column screens only");
        return false;
    }
    const std::vector<std::string> problems = loaded.problems;
    begin_session(std::move(loaded.set), std::move(loaded.files));
    // Problems do not stop the set from opening. They are shown over the new session, and
    // next_key() passes over pointer events until a key comes.
    if (!problems.empty()) {
        show_lines(problems, "The other screens are open (press a key)");
        (void)next_key();
    }
    return true;
}

// A display limited to 40 columns is not asked about. Esc comes back from ask() as 27 and gives no
// width, which makes open_named() fail.
std::optional<int> Editor::ask_width() {
    if (forty_only_) return 40;
    const char answer = ask("A new set: 4 for 40 columns, 8 for 80", "48");
    if (answer == 27) return std::nullopt;
    return answer == '8' ? 80 : 40;
}

// The identity is read back from the session because set has been moved from by then.
void Editor::begin_session(ScreenSet set, SetFiles files) {
    session_.emplace(std::move(set));
    files_ = std::move(files);
    // The recovery of an earlier set must not outlive it. A new one needs a set name, a path for
    // the drive and a recovery folder; without it keep_for_recovery() and changed() do nothing.
    recovery_.reset();
    const SetIdentity& identity = editing().identity();
    const std::optional<std::filesystem::path> drive = console_.drives().drive_path(identity.drive);
    if (!identity.name.empty() && drive && !start_.recovery_folder.empty())
        recovery_.emplace(start_.recovery_folder, *drive, identity);
}

void Editor::offer_recovery() {
    if (!recovery_ || !recovery_->enabled()) return;
    std::optional<ScreenSet> kept = recovery_->find();
    if (!kept) return;
    const char answer = ask(
        "Unsaved work of " + editing().identity().name + " was kept when the editor last ended. Take it back?", "YN");
    // Only N deletes the kept work. Leaving the question with Esc keeps it, so it can be offered
    // again.
    if (answer != 'Y') {
        if (answer == 'N') recovery_->remove();
        return;
    }
    // The kept screens, as changes of the set as read: saving writes them.
    const ScreenSet& kept_set = *kept;
    // The number of screens is matched before the cells are copied. With 3 screens open and 5
    // kept, two are added; with 2 kept, the third is dropped below. If adding is refused, the loop
    // stops and the remaining kept screens are left out, so the index into kept_set stays in
    // range.
    while (editing().screen_count() < static_cast<int>(kept_set.screens.size())) {
        if (!editing().set_screen_count(editing().screen_count() + 1).ok()) break;
    }
    if (editing().screen_count() > static_cast<int>(kept_set.screens.size()))
        (void)editing().set_screen_count(static_cast<int>(kept_set.screens.size()));
    for (int s = 0; s < editing().screen_count(); ++s) {
        editing().go_to_screen(s);
        const Screen& screen = kept_set.screens[static_cast<std::size_t>(s)];
        for (int r = 0; r < screen_rows; ++r) {
            for (int c = 0; c < editing().columns(); ++c) {
                const Position at{r, c};
                // Only cells that differ are put, so an unchanged screen gets no edits. put_cell()
                // works on the current screen, which is why go_to_screen() comes first.
                if (!(editing().screen().cell(at) == screen.cell(at))) editing().put_cell(at, screen.cell(at));
            }
        }
    }
    // The copying walked through the screens, so the view goes back to the first one before
    // editing starts.
    editing().go_to_screen(0);
    editing().move_cursor_to({0, 0});
}

}  // namespace flipreel::editor
