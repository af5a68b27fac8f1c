#pragma once
// flipreel-edit: the screen editor, a program on the emulated console as Flipreel is. It shows one
// screen of a set at a time on the display at the set's width, with a status line over one of its
// rows that F4 takes away (it moves to the top row while the cursor is on the bottom one), and has
// screens of its own for help, the character picker, the settings and its questions. It reaches the
// machine only through the console's operations, and the set through the editing model.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/console.hpp"
#include "console/drives/media_source.hpp"
#include "editor/favourites.hpp"
#include "editor/key_map.hpp"
#include "editor/model/box_drawing.hpp"
#include "editor/model/edit_session.hpp"
#include "editor/model/recovery.hpp"
#include "editor/model/set_files.hpp"

namespace flipreel::editor {

// How the editor was started.
struct Start {
    // The set named on the command line; none: asked for.
    std::optional<std::string> set_name;
    // Started from Flipreel's menu: byte 6 of the parameter area tells the choice, and leaving goes
    // back to Flipreel.
    bool from_player = false;
    // Where the favourite characters are kept; empty: in memory only.
    std::filesystem::path favourites_file;
    // Where unsaved work is kept; empty: nowhere.
    std::filesystem::path recovery_folder;
    // What a host folder is made of, for a copy saved there when the set's drive cannot be written;
    // none: no such copies.
    const MediaSource* media = nullptr;
    // The preview: Flipreel as installed, the options it is handed (the front-end, its looks, the
    // sound) and the folder its private drive is made in; none: Flipreel is not installed.
    struct Preview {
        std::filesystem::path player;
        std::vector<std::string> arguments;
        std::filesystem::path scratch_parent;
    };
    std::optional<Preview> preview;
};

// What the editor asks main to do once it has ended.
struct Handover {
    enum class To : std::uint8_t { nothing, menu, play } to = To::nothing;
    std::string set_name;  // for play: the set, as Flipreel's entry takes it ("B:NAME")
};

class Editor {
public:
    Editor(Console& console, Start start);

    // The program, as the outermost routine of Console::run.
    Routine entry() {
        return Routine{"editor", [this] { run(); }};
    }
    // Called with the handover just before the program ends to leave for Flipreel.
    void on_handover(std::function<void(const Handover&)> hook) { handover_hook_ = std::move(hook); }

    // ---- What tests and main look at.
    [[nodiscard]] const Handover& handover() const { return handover_; }
    [[nodiscard]] const EditSession* session() const { return session_ ? &*session_ : nullptr; }
    [[nodiscard]] bool status_line_shown() const { return status_shown_; }
    [[nodiscard]] bool onion_skin_shown() const { return onion_skin_; }
    [[nodiscard]] std::optional<Block> block() const { return marked_block(); }
    [[nodiscard]] bool pasting() const { return floating_; }
    [[nodiscard]] Paste paste_mode() const { return paste_mode_; }
    [[nodiscard]] LineStyle line_mode() const { return line_style_; }
    [[nodiscard]] int status_row() const;
    [[nodiscard]] const Favourites& favourites() const { return favourites_; }

private:
    void run();
    // ---- Starting (editor.cpp)
    void set_up_display(int width);
    void apply_picture_position();
    [[nodiscard]] bool open_from_start();
    [[nodiscard]] bool open_named(const SetNameCheck& name, bool must_exist);
    [[nodiscard]] std::optional<int> ask_width();
    void begin_session(ScreenSet set, SetFiles files);
    void offer_recovery();
    [[nodiscard]] std::string drives_allowed() const;
    [[nodiscard]] LoadedSet load(char drive, const std::string& name);

    // ---- The editing screen (editing.cpp)
    void edit();
    void handle(Key key);
    void run_command(Command command);
    void finish_alt_code();
    void move_by(int rows, int columns);
    void page_operation(Command command);
    // Blocks (blocks.cpp): marking, the block operations, the floating paste.
    [[nodiscard]] bool block_command(Command command);
    // The pointer (pointer.cpp): a click places the cursor, a drag with the left button draws the
    // picked character in the pen's colours, one with the right button marks a block, the wheel
    // turns the screens.
    void point(const PointerEvent& event);
    void finish_stroke();
    [[nodiscard]] std::optional<Position> page_cell(const PointerEvent& event) const;
    void draw_stroke_to(Position to);
    void act_on_block(Command command, const Block& block);
    [[nodiscard]] bool handle_floating(Key key);
    void toggle_paste_mode();
    [[nodiscard]] std::optional<Block> marked_block() const;
    void changed();
    // The next key; the pointer's events meanwhile do nothing (the editor's own screens).
    [[nodiscard]] Key next_key();
    using Input = std::variant<Key, PointerEvent>;
    [[nodiscard]] Input next_input();
    void keep_for_recovery();

    // ---- Drawing (view.cpp)
    void draw();
    void draw_page();
    void draw_status_line();
    void draw_block();
    void put_text(int row, int column, std::string_view text, std::uint8_t attribute);
    void put_cell(int row, int column, std::uint8_t code, std::uint8_t attribute);
    void fill_rows(int first_row, int last_row, std::uint8_t attribute);

    // ---- Screens of their own (screens.cpp, picker.cpp, settings.cpp)
    void show_help();
    std::optional<std::uint8_t> pick_character();
    void show_settings();
    // A set name typed into a field (letters, digits and a drive's colon, as Flipreel's entry
    // takes them), or any line; nothing for Esc.
    enum class Field : std::uint8_t { set_name, text };
    std::optional<std::string> ask_line(std::string_view question, std::size_t length, Field field);
    // One of answers (in capitals), or 27 for Esc.
    char ask(std::string_view question, std::string_view answers);
    void tell(std::string_view message);
    // A box in the middle of the screen; where its first line of text stands.
    struct BoxPlace {
        int first_row = 1;
        int first_column = 1;
    };
    BoxPlace show_lines(const std::vector<std::string>& lines, std::string_view footer);

    // ---- The art world's files (art_files.cpp)
    void import_art_file();
    void export_art_file();

    // ---- The preview by Flipreel itself (preview.cpp)
    void preview_in_player();
    [[nodiscard]] std::string write_for_preview(const std::filesystem::path& drive, const std::string& name);
    [[nodiscard]] std::vector<std::string> preview_arguments(std::vector<std::string> arguments,
                                                             const std::filesystem::path& drive,
                                                             const std::filesystem::path& speed_report,
                                                             const std::string& name) const;

    // ---- Saving and leaving (saving.cpp)
    [[nodiscard]] bool save();
    [[nodiscard]] bool save_as_asked();
    [[nodiscard]] bool save_to_drive();
    // The report of write, a run-time error trapped on the way as a failed save.
    SaveReport trapping_errors(const std::function<SaveReport()>& write);
    // A copy of the set in a host folder, for a drive that cannot be written: the work stays here.
    void save_to_folder();
    void leave();
    [[noreturn]] void end(Handover::To to);
    void play_in_player();

    // The set being edited; only the start runs without one.
    EditSession& editing() {
        if (!session_) throw std::logic_error("the editor has no set open");
        return *session_;
    }

    Console& console_;
    Start start_;
    Handover handover_;
    std::function<void(const Handover&)> handover_hook_;
    Favourites favourites_;

    std::optional<EditSession> session_;
    SetFiles files_;  // what the drive held of the set when it was read or last saved
    std::optional<RecoveryFile> recovery_;
    RecoveryPacer pacer_;

    int width_ = 40;  // the display's width as the editor's screens draw it
    bool status_shown_ = true;
    bool onion_skin_ = false;                 // the screen before shows, dimmed, where this one is blank
    std::optional<Position> mark_anchor_;     // where Shift and an arrow began marking a block
    std::optional<Clip> clip_;                // the block copied or cut
    bool floating_ = false;                   // the clip floats at float_at_ until Esc
    LineStyle line_style_ = LineStyle::none;  // line mode: the arrows draw lines of this style
    Position float_at_;
    // A drag of the pointer under way: its button, the cell it was last on, and whether it has drawn
    // (the cells it draws are one undo step).
    struct Stroke {
        PointerButton button = PointerButton::left;
        Position last;
        bool drawing = false;
    };
    std::optional<Stroke> stroke_;
    Paste paste_mode_ = Paste::opaque;  // how Enter and Ctrl+E stamp the floating block
    std::string message_;
    // Alt with digits: the code typed so far, and how many digits.
    int alt_code_ = 0;
    int alt_digits_ = 0;
    int picked_ = 0xDB;  // the character picker's choice, kept between its uses
    // The speed the last preview ended at (Flipreel's delay between pages), handed to the next one;
    // 0 until a preview has told it.
    int preview_speed_ = 0;
    // The parameter area as the editor read it.
    int drive_count_ = 0;
    bool forty_only_ = false;
};

}  // namespace flipreel::editor
