// Flipreel's entry in a web page: the program on the browser front-end, playing the one screen set
// the page holds. The page writes the set's screen files and the glyph table into the module's file
// system and names the set and its settings on the command line:
//   flipreel --set NAME [--speed N] [--font cga|vga] [--autoplay] [--loops N]
// The program starts on the set's help page (the first page with --autoplay), as --play does; its
// main menu is the page's start screen, whose play button plays the set again.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/scan_codes.hpp"
#include "frame/program.hpp"
#include "frame/type_ahead.hpp"
#include "host/web/page_calls.hpp"
#include "host/web/page_font.hpp"
#include "host/web/page_media.hpp"
#include "host/web/web_host.hpp"
#include "player/frame_delay.hpp"

namespace flipreel {
namespace {

constexpr const char* set_folder = "/set";
constexpr const char* glyph_file = "/flipreel/glyphs";
// A one-drive colour display at the default picture position; the page keeps no parameter file.
constexpr std::array<std::uint8_t, 7> parameters{45, 1, 28, 0, 0, 90, 0};

struct PageSettings {
    std::string set_name;
    int frame_delay = start_frame_delay;
    render::Font font = render::Font::cga;
    bool autoplay = false;
    int loops = 0;  // 0: for ever
};

bool parse_settings(const std::vector<std::string>& arguments, PageSettings& settings, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--autoplay") {
            settings.autoplay = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = "option " + option + " wants a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (option == "--set") {
            settings.set_name = value;
        } else if (option == "--speed") {
            settings.frame_delay = std::atoi(value.c_str());
        } else if (option == "--loops") {
            settings.loops = std::atoi(value.c_str());
        } else if (option == "--font") {
            settings.font = value == "vga" ? render::Font::vga : render::Font::cga;
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    if (keys_to_play(settings.set_name, StartScreen::main_menu).empty()) {
        error = "no set name to play";
        return false;
    }
    return true;
}

// Between the page and the program: types the way to the set (the menu's choice 4, the name, Enter,
// and Enter on the help page to play on at once), the speed keys once playback begins, and the
// quit after the last loop; the main menu is the page's start screen.
class PageSession final : public Host {
public:
    PageSession(WebHost& page, const PageSettings& settings) : page_(page), settings_(settings) {}

    // Before the run: the program opens on the set's help page, or on its first page.
    void start() { type_way_to_set(settings_.autoplay); }

    void attach(const Console& console, Program& program) {
        console_ = &console;
        program_ = &program;
    }

    void present(const DisplayView& view) override {
        if (playing() && view.visual_page != shown_page_) on_flip(view.visual_page);
        shown_page_ = view.visual_page;
        page_.present(view);
    }

    void wait_events(Nanoseconds deadline, std::vector<KeyEvent>& events) override {
        if (deadline == no_deadline) {
            if (typed_.empty() && at_main_menu()) {
                page_.wait_for_play();
                type_way_to_set(true);
            }
            if (!typed_.empty()) {
                events.push_back(typed_.front());
                typed_.pop_front();
                return;
            }
        } else if (playing() && !timed_.empty()) {
            // One press per wake-up, so that each is handled before the next arrives.
            events.push_back(timed_.front());
            timed_.pop_front();
            return;
        }
        page_.wait_events(deadline, events);
    }

    void take_events(std::vector<KeyEvent>& events) override { page_.take_events(events); }
    void play_tone(const Tone& tone) override { page_.play_tone(tone); }
    void stop_sound() override { page_.stop_sound(); }
    void restore() override { page_.restore(); }
    InputSignal& input_signal() override { return page_.input_signal(); }

private:
    // Which screen the program is on, by the routine its Fn-F9 trap is bound to.
    [[nodiscard]] std::string_view f9_handler() const { return console_->keyboard().trap(9).handler.name; }
    [[nodiscard]] bool at_main_menu() const { return f9_handler() == "exit_program"; }
    // The quit question is bound from the help page on, through loading; playback has set its delay.
    [[nodiscard]] bool playing() const {
        return f9_handler() == "confirm_quit" && program_->state().playback.frame_delay != delay_unset;
    }

    void type_way_to_set(bool play_at_once) {
        typed_ = keys_to_play(settings_.set_name, StartScreen::main_menu);
        if (play_at_once) typed_.push_back({13, scan_code::enter});
        // Playback sets the delay when it starts; until then it stays at this mark.
        ProgramState marked = program_->state();
        marked.playback.frame_delay = delay_unset;
        program_->resume_with(marked);
        speed_pending_ = true;
        cycles_ = 0;
    }

    void on_flip(int page) {
        // The first flip of a playback: the player has just set its start delay.
        if (speed_pending_) {
            timed_ = speed_keys(settings_.frame_delay);
            speed_pending_ = false;
            return;
        }
        // A cycle ends when the first screen (page 0), the last of a round, gives way to the next.
        if (shown_page_ == 0 && page != 0 && settings_.loops > 0 && ++cycles_ == settings_.loops) {
            page::show_start_screen(true);
            timed_ = {{0, scan_code::function(9)}};
            typed_ = {{'y', scan_code::of_character('y')}};
        }
    }

    WebHost& page_;
    const PageSettings& settings_;
    static constexpr int delay_unset = 0;

    const Console* console_ = nullptr;
    Program* program_ = nullptr;
    std::deque<KeyEvent> typed_;  // for waits without a deadline
    std::deque<KeyEvent> timed_;  // for timed waits during playback
    bool speed_pending_ = true;
    int shown_page_ = -1;
    int cycles_ = 0;
};

int run(const std::vector<std::string>& arguments) {
    PageSettings settings;
    std::string error;
    if (!parse_settings(arguments, settings, error) || !load_page_font(settings.font, glyph_file, error)) {
        page::ended(70, "internal error: " + error);
        return 70;
    }
    PageClock clock;
    WebHost front_end(clock, settings.font);
    PageSession session(front_end, settings);
    Console console(session, clock, page_media());
    console.set_drive('A', set_folder);
    console.set_parameter_area(parameters);
    Program program(console);
    session.attach(console, program);
    session.start();
    int status = 0;
    std::string report;
    try {
        console.run(program.entry());
    } catch (const ProgramEnd& end) {
        status = end.exit_status;
        report = end.launched ? "the page cannot start another program" : end.report;
    } catch (const std::exception& e) {
        status = 70;
        report = std::string("internal error: ") + e.what();
    }
    front_end.stop_sound();
    page::ended(status, report);
    return status;
}

}  // namespace
}  // namespace flipreel

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return flipreel::run(arguments);
}
