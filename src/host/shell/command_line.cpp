/*
 * Turns a program's arguments into settings by way of a table of option forms, from which the help
 * text is made too. Each form in the common table carries a function that writes straight into the
 * CommonOptions the table was made for. The parse builds getopt_long's tables from the forms,
 * reads the options from left to right, finds the form for each code returned and calls its
 * function; the first refusal ends it with a message. It also notes where among the arguments the
 * paths stand. look_arguments() goes the other way, from settings back to options.
 */
#include "host/shell/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace flipreel {

namespace {

// True only when the whole text is one decimal number that fits an int: "4x", an empty text, a
// leading space and an overflow all fail. Negative numbers pass, so the caller checks the range.
// For "4x" value has already become 4, so it means nothing after false.
bool parse_number(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// The word must match exactly, case included. A refused value fills error and leaves options as
// they were; the other apply_ functions keep to the same contract.
bool apply_wide40(CommonOptions& options, const std::string& value, std::string& error) {
    if (value == "auto") {
        options.wide40 = Wide40::automatic;
    } else if (value == "on") {
        options.wide40 = Wide40::on;
    } else if (value == "off") {
        options.wide40 = Wide40::off;
    } else {
        error = "--wide40 takes auto, on or off, not '" + value + "'";
        return false;
    }
    return true;
}

// ColourChoice::terminal cannot be asked for by a word; it is what remains when the option is not
// given.
bool apply_colours(CommonOptions& options, const std::string& value, std::string& error) {
    if (value == "8") {
        options.colours = ColourChoice::eight;
    } else if (value == "16") {
        options.colours = ColourChoice::sixteen;
    } else if (value == "256") {
        options.colours = ColourChoice::xterm256;
    } else if (value == "truecolor") {
        options.colours = ColourChoice::truecolor;
    } else {
        error = "--colors takes 8, 16, 256 or truecolor, not '" + value + "'";
        return false;
    }
    return true;
}

// The --window option writes the same field, so whichever of the two comes later on the command
// line wins.
bool apply_front_end(CommonOptions& options, const std::string& value, std::string& error) {
    if (value == "terminal") {
        options.front_end = FrontEndChoice::terminal;
    } else if (value == "window") {
        options.front_end = FrontEndChoice::window;
    } else if (value == "auto") {
        options.front_end = FrontEndChoice::automatic;
    } else {
        error = "--frontend takes terminal, window or auto, not '" + value + "'";
        return false;
    }
    return true;
}

bool apply_font(CommonOptions& options, const std::string& value, std::string& error) {
    if (value == "cga") {
        options.font = WindowFont::cga;
    } else if (value == "vga") {
        options.font = WindowFont::vga;
    } else {
        error = "--font takes cga or vga, not '" + value + "'";
        return false;
    }
    return true;
}

// aspect (the screen's proportions), integer (whole multiples) or a whole multiple 1-8 to start at.
bool apply_scale(CommonOptions& options, const std::string& value, std::string& error) {
    // The refusal below spells this limit out in words, so the two have to change together.
    constexpr int largest_multiple = 8;
    int multiple = 0;
    if (value == "aspect") {
        options.integer_scale = false;
        // Drops the multiple of an earlier --scale: after "--scale=3 --scale=aspect" a leftover 3
        // would make look_arguments() write --scale=3 again.
        options.scale_multiple = 0;
    } else if (value == "integer") {
        options.integer_scale = true;
    } else if (parse_number(value, multiple) && multiple >= 1 && multiple <= largest_multiple) {
        // A multiple implies whole-number scaling, so both fields are set. Zero is refused above
        // because a scale_multiple of 0 means that no multiple was chosen.
        options.integer_scale = true;
        options.scale_multiple = multiple;
    } else {
        error = "--scale takes aspect, integer or a whole number from 1 to 8, not '" + value + "'";
        return false;
    }
    return true;
}

// An empty name would quietly record nothing.
bool apply_record_sound(CommonOptions& options, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = "--record-sound takes the name of a file to write";
        return false;
    }
    options.record_sound = value;
    return true;
}

// A drive's path: an empty one would quietly be no drive, or the working directory.
std::function<bool(const std::string&, std::string&)> drive_path(std::string& field, const char* option) {
    // The field is held by reference and the option's name as a bare pointer, so both must outlive
    // the returned function.
    return [&field, option](const std::string& value, std::string& error) {
        if (value.empty()) {
            error = std::string(option) + " takes a path: a directory, an image or an archive";
            return false;
        }
        field = value;
        return true;
    };
}

// An option that sets a flag or keeps its value as it stands.
template <typename Field>
std::function<bool(const std::string&, std::string&)> sets(Field& field, Field value) {
    // The value to set is copied into the function, while the field stays a reference. The text
    // passed in is ignored, as these options take no value.
    return [&field, value](const std::string&, std::string&) {
        field = value;
        return true;
    };
}
std::function<bool(const std::string&, std::string&)> keeps(std::string& field) {
    return [&field](const std::string& value, std::string&) {
        field = value;
        return true;
    };
}
std::function<bool(const std::string&, std::string&)> by(CommonOptions& options,
                                                         bool (*apply)(CommonOptions&, const std::string&,
                                                                       std::string&)) {
    return [&options, apply](const std::string& value, std::string& error) { return apply(options, value, error); };
}

// A value named DIR, PATH or FILE is a path: a launch makes it absolute before it changes folder.
bool names_a_path(const OptionForm& form) {
    // The null test comes first because a string_view cannot be made from a null pointer. The word
    // shown in the help thus decides behaviour too: renaming a form's DIR, PATH or FILE stops its
    // value from being noted as a path.
    return form.value_name != nullptr &&
           (std::string_view(form.value_name) == "DIR" || std::string_view(form.value_name) == "PATH" ||
            std::string_view(form.value_name) == "FILE");
}

// getopt_long returns the short letter for options that have one and this plus the list's index
// for the others.
constexpr int long_only_base = 256;

// The column where the help text starts. A label of up to 25 characters fits before it with at
// least one space between.
constexpr std::size_t help_column = 26;

// Long names line up whether or not there is a letter: "  -a, --drive-a PATH" against "
// --wide40=WHEN", where four spaces stand in for the letter's part.
std::string option_label(const OptionForm& form) {
    std::string label = "  ";
    label += form.short_name != 0 ? std::string{'-', form.short_name, ',', ' '} : "    ";
    label += "--";
    label += form.name;
    if (form.value_name != nullptr) {
        label += form.short_name != 0 ? " " : "=";
        label += form.value_name;
    }
    return label;
}

// Undoes the numbering parse_command_line() gives the options. With the common forms, 258 is 256 +
// 2 and leads to the third form, wide40, while 'a' is found by its letter. The list must be the
// one the codes were made from, in the same order.
const OptionForm* form_for(const std::vector<OptionForm>& forms, int code) {
    if (code >= long_only_base && code < long_only_base + static_cast<int>(forms.size())) {
        return &forms[static_cast<std::size_t>(code - long_only_base)];
    }
    for (const OptionForm& form : forms) {
        if (form.short_name != 0 && form.short_name == code) return &form;
    }
    return nullptr;
}

// The option getopt_long stopped at: a long one is the argument just read, a short one its letter.
std::string failed_option(const std::vector<char*>& argv) {
    // After a long option optind has already moved on, so the word that failed is the one before
    // it.
    std::string last = optind > 1 ? argv[static_cast<std::size_t>(optind - 1)] : "";
    if (last.rfind("--", 0) == 0) return last;
    return std::string{'-', static_cast<char>(optopt)};
}

// The long options whose names begin with what was typed after "--".
std::vector<std::string> candidates_for(const std::vector<OptionForm>& forms, std::string_view typed) {
    std::vector<std::string> names;
    for (const OptionForm& form : forms) {
        if (std::string_view(form.name).substr(0, typed.size()) == typed)
            names.push_back(std::string("--") + form.name);
    }
    return names;
}

// Words the message for a '?' or ':' from getopt_long. It reads optind and optopt, so it has to
// run before another getopt_long call changes them. The tests go from a missing value to an
// ambiguous name, then an unwanted value; what is left is an unknown option.
std::string refusal(const std::vector<OptionForm>& forms, const std::vector<char*>& argv, int code) {
    const std::string given = failed_option(argv);
    const std::string name = given.substr(0, given.find('='));
    if (code == ':') return "option '" + name + "' needs a value (try --help)";
    // An abbreviation that fits more than one option.
    if (name.rfind("--", 0) == 0) {
        // With the common forms, "--s" fits both --scale and --screenshot-on-exit, and the message
        // lists the two.
        const std::vector<std::string> candidates = candidates_for(forms, std::string_view(name).substr(2));
        if (candidates.size() > 1) {
            std::string list;
            for (const std::string& candidate : candidates) list += (list.empty() ? "" : ", ") + candidate;
            return "option '" + name + "' is ambiguous: " + list + " (try --help)";
        }
    }
    // getopt_long leaves optopt at zero for a name it does not know, but sets it to the option's
    // code when a flag was given a value. So "--help=x" is told that it takes no value, and
    // "--nope=x" that it is unknown.
    if (given.size() != name.size() && optopt != 0) return "option '" + name + "' takes no value (try --help)";
    return "unknown option '" + name + "' (try --help)";
}

}  // namespace

// clang-format off
std::vector<OptionForm> common_option_forms(CommonOptions& o) {
    // The functions made here refer to fields of o, so o must stay in place and outlive the list
    // and its copies. The order is that of the help text, and options without a letter get their
    // codes from it.
    return {
        {"drive-a", 'a', "PATH",
         "drive A:, the current drive: a directory, a FAT\ndiskette image or an archive (ZIP, LZH, 7z, CAB,\nISO 9660, RAR, tar, cpio) (default: the working\ndirectory)",
         drive_path(o.drive_a, "--drive-a")},
        {"drive-b", 'b', "PATH", "drive B:, any of the same (default: no drive B:)",
         drive_path(o.drive_b, "--drive-b")},
        {"wide40", 0, "WHEN", "40-column screens with double-width cells:\nauto (when they fit), on or off",
         by(o, apply_wide40)},
        {"window", 0, nullptr, "show the display in a window (--frontend=window)",
         sets(o.front_end, FrontEndChoice::window)},
        {"frontend", 0, "KIND", "terminal (default), window, or auto: the window\nwhen there is no terminal and a display is there",
         by(o, apply_front_end)},
        {"scale", 0, "HOW", "the window's picture: aspect (4:3, the default),\ninteger (whole multiples) or N (start N times)",
         by(o, apply_scale)},
        {"font", 0, "FONT", "the window's font: cga (8x8, default) or vga (8x16)", by(o, apply_font)},
        {"screenshot-on-exit", 0, "FILE", "write the window's last picture to FILE (PNG)", keeps(o.screenshot_on_exit)},
        {"colors", 0, "N", "colours to draw in, whatever terminfo and\nCOLORTERM say: 8, 16, 256 or truecolor",
         by(o, apply_colours)},
        {"no-sound", 0, nullptr, "keep the speaker silent (every wait is kept); sound\ncomes through flipreel-sdl.so: without it, a message\nand silence",
         sets(o.no_sound, true)},
        {"record-sound", 0, "FILE", "write what the speaker plays to FILE (WAV)", by(o, apply_record_sound)},
        {"help", 'h', nullptr, "show this help and exit", sets(o.help, true)},
        {"version", 'V', nullptr, "show the version and exit", sets(o.version, true)},
    };
}
// clang-format on

std::vector<OptionForm> with_options(std::vector<OptionForm> forms, const char* after, std::vector<OptionForm> own) {
    const auto at = std::find_if(forms.begin(), forms.end(),
                                 [after](const OptionForm& form) { return std::string_view(form.name) == after; });
    // When no form is called after, the new options go to the end; at + 1 would then step past it.
    forms.insert(at == forms.end() ? at : at + 1, std::make_move_iterator(own.begin()),
                 std::make_move_iterator(own.end()));
    return forms;
}

std::string option_lines(const std::vector<OptionForm>& forms) {
    std::string text;
    for (const OptionForm& form : forms) {
        std::string label = option_label(form);
        // A label too long for its column gets the help on a line of its own.
        if (label.size() >= help_column) label += "\n";
        // The padding is counted from the last line of the label. "--drive-a PATH" makes 20
        // characters and gets 6 spaces; "--screenshot-on-exit=FILE" makes 31, is given a newline
        // and grows to 58, which puts 26 spaces on the next line.
        label.resize(label.back() == '\n' ? label.size() + help_column : help_column, ' ');
        text += label;
        for (const char c : std::string_view(form.help)) {
            text += c;
            // Further lines of a help text are indented to the same column.
            if (c == '\n') text += std::string(help_column, ' ');
        }
        text += '\n';
    }
    return text;
}

// The forms write into the options they were made with; the options passed here receive only
// path_values, so both should be the same object. After false, whatever the earlier arguments set
// remains set. getopt_long keeps its state in globals, so two parses must not overlap.
bool parse_command_line(const std::vector<std::string>& arguments, const std::vector<OptionForm>& forms,
                        CommonOptions& options, std::string& error, std::vector<std::string>* operands) {
    std::vector<option> long_options;
    long_options.reserve(forms.size() + 1);
    // '+' stops at the first operand (no program here takes one, so one is an error rather than
    // skipped); ':' tells a missing value from an unknown option.
    std::string short_options = "+:";
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const OptionForm& form = forms[i];
        const int has_arg = form.value_name != nullptr ? required_argument : no_argument;
        // Options with a letter return it for both spellings. The others return 256 plus their
        // index, which no letter can equal.
        const int code = form.short_name != 0 ? form.short_name : long_only_base + static_cast<int>(i);
        long_options.push_back(option{form.name, has_arg, nullptr, code});
        if (form.short_name != 0) {
            short_options += form.short_name;
            // A colon after a letter says that it takes a value: the common forms give "+:a:b:hV".
            if (has_arg == required_argument) short_options += ':';
        }
    }
    // getopt_long finds the end of the list by this all-zero entry.
    long_options.push_back(option{nullptr, 0, nullptr, 0});

    // getopt_long wants C strings it may reorder; these copies live until the end of the parse.
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    // getopt_long starts reading at index 1, so a placeholder fills index 0. Everything in argv
    // therefore stands one place later than in arguments.
    copies.emplace_back("program");
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    // Pointers are taken only now that copies has its final size; growing it afterwards could move
    // the strings and leave them dangling.
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);

    optind = 0;  // start afresh, also after an earlier parse
    // Keeps getopt_long from printing messages of its own; refusal() words them for the caller.
    opterr = 0;
    for (;;) {
        const int code = getopt_long(static_cast<int>(copies.size()), argv.data(), short_options.c_str(),
                                     long_options.data(), nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            error = refusal(forms, argv, code);
            return false;
        }
        const OptionForm* form = form_for(forms, code);
        // optarg is null for an option without a value, and a std::string cannot be made from
        // null, so an empty text is passed.
        if (form == nullptr || !form->apply(optarg != nullptr ? optarg : "", error)) return false;
        if (optarg != nullptr && names_a_path(*form)) {
            // The value is the last argument read, whole (-a DIR) or after the option (--drive-a=DIR, -aDIR).
            const char* holder = argv[static_cast<std::size_t>(optind - 1)];
            // Notes the argument's index and where in it the path begins. One is taken off optind
            // for the word just read and one for the placeholder. "--drive-a=DIR" as the first
            // argument gives (0, 10) and "-aDIR" gives (0, 2); "-a" followed by "DIR" gives (1,
            // 0).
            options.path_values.emplace_back(static_cast<std::size_t>(optind - 2),
                                             static_cast<std::size_t>(optarg - holder));
        }
    }
    // Without a list to put operands in, the first one is an error.
    if (optind < static_cast<int>(copies.size()) && operands == nullptr) {
        error = std::string("unexpected argument '") + argv[static_cast<std::size_t>(optind)] + "' (try --help)";
        return false;
    }
    // getopt_long stopped at the first operand ('+'), so the arguments from there are as given.
    for (auto at = static_cast<std::size_t>(optind); operands != nullptr && at < copies.size(); ++at) {
        operands->push_back(copies[at]);
        // Operands count as paths as well: the offset is 0 because the whole argument is the path,
        // and the placeholder is taken off the index.
        options.path_values.emplace_back(at - 1, 0);
    }
    return true;
}

// Writes options that parse_command_line() turns back into the same look and sound settings.
// Values that need no option are left out, and so are the drives and the files to write.
std::vector<std::string> look_arguments(const CommonOptions& options) {
    std::vector<std::string> arguments;
    switch (options.front_end) {
    case FrontEndChoice::window: arguments.emplace_back("--frontend=window"); break;
    case FrontEndChoice::automatic: arguments.emplace_back("--frontend=auto"); break;
    case FrontEndChoice::terminal: break;
    }
    if (options.wide40 != Wide40::automatic)
        arguments.emplace_back(options.wide40 == Wide40::on ? "--wide40=on" : "--wide40=off");
    switch (options.colours) {
    case ColourChoice::eight: arguments.emplace_back("--colors=8"); break;
    case ColourChoice::sixteen: arguments.emplace_back("--colors=16"); break;
    case ColourChoice::xterm256: arguments.emplace_back("--colors=256"); break;
    case ColourChoice::truecolor: arguments.emplace_back("--colors=truecolor"); break;
    case ColourChoice::terminal: break;
    }
    if (options.font == WindowFont::vga) arguments.emplace_back("--font=vga");
    // The multiple is tested first because --scale=3 sets integer_scale too; writing only
    // --scale=integer would lose the 3.
    if (options.scale_multiple > 0) {
        arguments.push_back("--scale=" + std::to_string(options.scale_multiple));
    } else if (options.integer_scale) {
        arguments.emplace_back("--scale=integer");
    }
    if (options.no_sound) arguments.emplace_back("--no-sound");
    return arguments;
}

}  // namespace flipreel
