// The page's keys as the machine's presses: the browser's key names against the scan-code table.

#include <gtest/gtest.h>

#include "console/scan_codes.hpp"
#include "host/web/page_keys.hpp"

namespace flipreel {
namespace {

TEST(PageKeys, NamedKeysCharactersAndRefusals) {
    struct Case {
        const char* name;
        std::optional<KeyEvent> key;
    };
    const Case cases[] = {
        {"Enter", KeyEvent{13, scan_code::enter}},
        {"Escape", KeyEvent{27, scan_code::escape}},
        {"ArrowUp", KeyEvent{0, scan_code::up}},
        {"ArrowDown", KeyEvent{0, scan_code::down}},
        {"F1", KeyEvent{0, scan_code::function(1)}},
        {"F2", KeyEvent{0, scan_code::function(2)}},
        {"F9", KeyEvent{0, scan_code::function(9)}},
        {"F10", KeyEvent{0, scan_code::function(10)}},
        {"a", KeyEvent{'a', scan_code::of_character('a')}},
        {"Y", KeyEvent{'Y', scan_code::of_character('Y')}},
        {"4", KeyEvent{'4', scan_code::of_character('4')}},
        {" ", KeyEvent{' ', scan_code::space}},
        {"\xC3\xA9", KeyEvent{130, 0}},  // é is code 130, typed off the main block
        {"F11", std::nullopt},           // the machine's keyboard stops at F10
        {"F0", std::nullopt},
        {"Fx", std::nullopt},
        {"Shift", std::nullopt},
        {"\xE2\x82\xAC", std::nullopt},  // the euro sign is not in the code page
        {"\xC3", std::nullopt},          // a cut UTF-8 sequence
        {"ab", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(key_for_page_key(c.name), c.key) << '"' << c.name << '"';
}

}  // namespace
}  // namespace flipreel
