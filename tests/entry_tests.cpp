// The screen-set name entry and discovery, as key scripts on the headless host.

#include "program_fixture.hpp"

namespace flipreel {
namespace {

using program_testing::ProgramFixture;

// The constructor sets parameters before the test body queues keys, so a body goes straight on to
// scripting its keys and calling run(). The field() helper reads ten cells from row 17, column 16:
// room for a two-character drive prefix and eight name characters, as in "A:abcdefgh".
struct EntryTest : ProgramFixture {
    EntryTest() { set_parameters({45, 0, 28, 0, 0, 90, 1}); }  // open on the entry screen
    [[nodiscard]] std::string field() const { return visible_text(17, 16, 10); }
};

// Gives the expected look of the whole ten-cell field, not just the typed part: the cells after
// the text hold the filler character 0x16. So typed("show") is the four letters and six fillers,
// and typed("") is ten fillers.
std::string typed(const std::string& text) {
    std::string field = text;
    field.resize(10, '\x16');
    return field;
}

// No key is scripted, so the checks see the screen as first drawn: a field of fillers, the cursor
// on the field's first column (16) and one beep.
TEST_F(EntryTest, ShowEntryScreen_Layout) {
    EXPECT_FALSE(run());
    EXPECT_EQ(visible_text(6, 7, 29), "\xBA         Flipreel          \xBA");
    EXPECT_EQ(visible_text(12, 10, 22), "Enter the name of your");
    EXPECT_EQ(visible_text(14, 9, 24), "screen set and press \x11\xC4\xD9");
    EXPECT_EQ(visible_text(23, 3, 37), "  Press Fn-F9 to return to Main Menu ");
    EXPECT_EQ(field(), typed(""));
    EXPECT_EQ(visible_attribute(17, 16), 0x1F);
    EXPECT_EQ(console.display().view().cursor_column, 16);
    EXPECT_EQ(beeps(), 1);
}

TEST_F(EntryTest, FieldEditor_KeyRules) {
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        std::string field;
        int error_tones;
        // Rows that leave this out get both drives. The row with "Aa" turns the second parameter
        // into 1 below, and with that the colon after b is refused.
        std::string drives = "AaBb";
    };
    const auto k = [](const std::string& text) {
        std::vector<KeyEvent> events;
        for (const char ch : text) events.push_back(keys::character(ch));
        return events;
    };
    // The first list is taken by value, so appending to it leaves the caller's list alone and
    // calls can be nested.
    const auto plus = [](std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const KeyEvent bs = keys::backspace;
    // A name holds 8 characters, or 10 with a drive prefix, and each refused key sounds one error
    // tone. "A:abc" with four backspaces leaves "A": the colon is gone, so the limit must fall
    // back to 8 and a new colon must be taken. "a-b.c" gives two tones, one for the hyphen and one
    // for the dot.
    const Case cases[] = {
        {"small drive letter", k("a:show"), typed("a:show"), 0},
        {"B refused with one drive", k("b:x"), typed("bx"), 1, "Aa"},
        {"colon first", k(":a"), typed("a"), 1},
        {"colon third", k("ab:"), typed("ab"), 1},
        {"ninth character without prefix", k("abcdefghi"), typed("abcdefgh"), 1},
        {"ten with prefix, eleventh refused", k("A:abcdefghX"), typed("A:abcdefgh"), 1},
        {"backspace to one character gives back limit 8", plus(k("A:abc"), {bs, bs, bs, bs}), typed("A"), 0},
        {"colon accepted again", plus(plus(k("A:abc"), {bs, bs, bs, bs}), k(":z")), typed("A:z"), 0},
        {"not a name character", k("a-b.c"), typed("abc"), 2},
        {"arrows and function keys",
         {keys::up, keys::left, keys::function(1), keys::function(2), keys::function(10)},
         typed(""),
         5},
        {"backspace on an empty field", {bs}, typed(""), 1},
        {"enter on an empty field", {keys::enter}, typed(""), 1},
        {"case kept", k("ShOw"), typed("ShOw"), 0},
    };
    for (const Case& c : cases) {
        // A new machine for each row, since text, tones and drive count from one row would spoil
        // the counts of the next.
        program_testing::ProgramMachine f;
        f.set_parameters({45, c.drives == "Aa" ? 1 : 0, 28, 0, 0, 90, 1});
        for (const KeyEvent& key : c.keys) f.host.key(key);
        EXPECT_FALSE(f.run()) << c.name;
        EXPECT_EQ(f.visible_text(17, 16, 10), c.field) << c.name;
        EXPECT_EQ(f.error_tones(), c.error_tones) << c.name;
    }
}

TEST_F(EntryTest, FieldEditor_NewFirstCharacterAfterDeletingTheOnlyOne) {
    // The colon is judged by the first character. After x is deleted, b must take its place in the
    // state; the accepted colon then raises the limit from 8 to 10.
    host.key('x').key(keys::backspace).key('b').key(':');
    EXPECT_FALSE(run());
    EXPECT_EQ(program.state().name_entry.first_character, "b");
    EXPECT_EQ(field(), typed("b:"));
    EXPECT_EQ(program.state().name_entry.name_limit, 10);
}

TEST_F(EntryTest, FieldEditor_KeysTypedWhileDrawingAreDropped) {
    // The key is not queued at the start but arrives at the fourth poll, before the field takes
    // input. The field must still be empty at the end.
    host.key_at_poll(4, keys::character('z'));
    EXPECT_FALSE(run());
    EXPECT_EQ(field(), typed(""));
}

TEST_F(EntryTest, FieldEditor_FnF9ReturnsToTheMenu) {
    host.type("abc").key(keys::function(9));
    EXPECT_FALSE(run());
    EXPECT_EQ(visible_text(6, 7, 29), "\xBA         Main Menu         \xBA");
    EXPECT_EQ(program.state().visual_page, 2);  // the entry screen was page 1
}

TEST_F(EntryTest, Discovery_NotFoundWaitAndTheFieldReopened) {
    host.type("nothere").key(keys::enter);
    // This step runs in the middle of the script, while the message is still on view; after Escape
    // the row holds the menu hint again.
    host.then([&] {
        EXPECT_EQ(visible_text(23, 2, 37), "    SCREEN SET NOT FOUND (press Esc) ");
        EXPECT_EQ(error_tones(), 1);
    });
    // x and F9 do not end the wait and add a tone each, which with the tone of the message makes
    // the 3 checked below. Escape ends it.
    host.key('x').key(keys::function(9)).key(keys::escape);
    // Starts at a value the check below refuses, so a script step that did not run cannot pass
    // unnoticed.
    std::size_t depth_in_wait = 99;
    host.then([&] { depth_in_wait = console.control_flow().depth(); });
    EXPECT_FALSE(run());
    EXPECT_EQ(error_tones(), 3);
    EXPECT_EQ(field(), typed(""));
    EXPECT_EQ(visible_text(23, 2, 38), "   Press Fn-F9 to return to Main Menu ");
    // One beep for each opening of the entry screen: the first, and the one after Escape.
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(depth_in_wait, 1U);  // only wait_key's return point: the screens did not nest
}

// slots has a place for each screen number from 1 to 8, holding the digit if a file was taken and
// X if not: files S41, S43 and S47 give "1X3XXX7X". stem is the name as typed, in its own case,
// with the extension less its last digit. width is both the width the files are written with and
// the one expected.
struct DiscoveryCase {
    const char* name;
    std::vector<std::string> files;
    std::string typed_name;
    int width;
    std::string slots;
    std::string stem;
};

TEST_F(EntryTest, Discovery_SlotsWidthAndStem) {
    // Directory order is by name: these fifteen come before SHOW.S45, which is then not examined.
    std::vector<std::string> fifteen_before{"SHOW.S4",  "SHOW.S4!", "SHOW.S4#", "SHOW.S4$", "SHOW.S4%", "SHOW.S4&",
                                            "SHOW.S4'", "SHOW.S4(", "SHOW.S4)", "SHOW.S4-", "SHOW.S40", "SHOW.S41",
                                            "SHOW.S42", "SHOW.S43", "SHOW.S44", "SHOW.S45"};
    // In the row of fifteen names, SHOW.S45 exists but slot 5 stays X, because the names before it
    // use up the search. S40 and S49 fill no slot, yet they still settle the width and the stem.
    const DiscoveryCase cases[] = {
        {"subset of 40-column screens", {"SHOW.S41", "SHOW.S43", "SHOW.S47"}, "show", 40, "1X3XXX7X", "show.S4"},
        {"both widths: a 40-column set", {"SHOW.S42", "SHOW.S82"}, "SHOW", 40, "X2XXXXXX", "SHOW.S4"},
        {"only 80-column files", {"SHOW.S81", "SHOW.S82", "SHOW.S83", "SHOW.S84"}, "show", 80, "1234XXXX", "show.S8"},
        {"S40 and S49 only", {"SHOW.S40", "SHOW.S49"}, "show", 40, "XXXXXXXX", "show.S4"},
        {"two-character extension ignored", {"SHOW.S4", "SHOW.S45"}, "show", 40, "XXXX5XXX", "show.S4"},
        {"fifteen names before a screen file", fifteen_before, "show", 40, "1234XXXX", "show.S4"},
        {"drive prefix kept in the stem", {"SHOW.S42"}, "a:show", 40, "X2XXXXXX", "a:show.S4"},
    };
    for (const DiscoveryCase& c : cases) {
        program_testing::ProgramMachine f;
        f.set_parameters({45, 0, 28, 0, 0, 90, 1});
        for (const std::string& file : c.files) f.drive_a.write_screen(file, c.width, 'S');
        f.host.type(c.typed_name).key(keys::enter);
        EXPECT_FALSE(f.run()) << c.name;  // stops at the help page shown before loading
        EXPECT_EQ(f.program.state().screen_width, c.width) << c.name;
        EXPECT_EQ(std::string(f.program.state().screen_slots.begin(), f.program.state().screen_slots.end()), c.slots)
            << c.name;
        EXPECT_EQ(f.program.state().file_stem, c.stem) << c.name;
        EXPECT_FALSE(f.console.error_handler_named()) << c.name;
    }
}

TEST_F(EntryTest, Discovery_BareDrivePrefixIsNotFound) {
    // With a set on the drive, an empty name after the prefix that matched any file would show up
    // here as a found set.
    drive_a.write_screen("SHOW.S41", 40, 'S');
    host.type("a:").key(keys::enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(visible_text(23, 2, 37), "    SCREEN SET NOT FOUND (press Esc) ");
}

}  // namespace
}  // namespace flipreel
