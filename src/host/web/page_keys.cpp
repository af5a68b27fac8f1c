/*
 * Turns a browser's key name into a key press by trying the table of named keys, then the function
 * keys, then a single character looked up in code page 437. A name that none of them accepts gives
 * nothing, and no state is kept between calls.
 */
#include "host/web/page_keys.hpp"

#include <array>
#include <cstdint>

#include "console/cp437.hpp"
#include "console/scan_codes.hpp"

namespace flipreel {

namespace {

struct NamedKey {
    std::string_view name;
    // The character code, then the scan code; a character of 0 marks a key known by its scan code
    // alone.
    KeyEvent key;
};

// clang-format off
constexpr std::array<NamedKey, 14> named_keys{{
    {"Enter", {13, scan_code::enter}},      {"Escape", {27, scan_code::escape}},
    {"Backspace", {8, scan_code::backspace}}, {"Tab", {9, scan_code::tab}},
    {"ArrowUp", {0, scan_code::up}},        {"ArrowDown", {0, scan_code::down}},
    {"ArrowLeft", {0, scan_code::left}},    {"ArrowRight", {0, scan_code::right}},
    {"Home", {0, scan_code::home}},         {"End", {0, scan_code::end}},
    {"PageUp", {0, scan_code::page_up}},    {"PageDown", {0, scan_code::page_down}},
    {"Insert", {0, scan_code::insert}},     {"Delete", {0, scan_code::del}},
}};
// clang-format on

// One Unicode character in UTF-8, or nothing when name is not exactly one.
std::optional<char32_t> single_character(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(name[0]);
    // The lead byte fixes the length, and a continuation byte in its place gives 0. "Shift" is
    // turned away below because its lead asks for 1 byte and the name has 5.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || name.size() != length) return std::nullopt;
    // The mask strips the length bits from the lead, and each further byte adds six bits: "é" is
    // C3 A9, so 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(name[i]);
        if ((next & 0xC0U) != 0x80U) return std::nullopt;
        code = (code << 6U) | (next & 0x3FU);
    }
    return code;
}

}  // namespace

std::optional<KeyEvent> key_for_page_key(std::string_view name) {
    for (const NamedKey& named : named_keys) {
        if (named.name == name) return named.key;
    }
    // A lone "F" is the letter and falls through to the character lookup. "F10" gives 10 and a
    // press; "F12" gives 12 and nothing, and "Fn" stops at its second character.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (const char digit : name.substr(1)) {
            if (digit < '0' || digit > '9') return std::nullopt;
            n = n * 10 + (digit - '0');
        }
        if (n >= 1 && n <= 10) return KeyEvent{0, scan_code::function(n)};
        return std::nullopt;
    }
    const std::optional<char32_t> character = single_character(name);
    if (!character) return std::nullopt;
    const std::optional<std::uint8_t> code = unicode_to_cp437(*character);
    // Codes below 32 would pass for control keys, as 13 is Enter's in the table above.
    if (!code || *code < 32) return std::nullopt;
    // Characters above ASCII get scan code 0: "é", code 130, becomes {130, 0}.
    const std::uint8_t scan = *code < 128 ? scan_code::of_character(static_cast<char>(*code)) : 0;
    return KeyEvent{*code, scan};
}

}  // namespace flipreel
