#pragma once
// The double-line box that frames the titles of the main menu, the entry screen and the help page:
// 29 characters of code page 437, two title lines of 27 characters between blank ones.

#include <array>
#include <string>
#include <string_view>

namespace flipreel {

inline std::array<std::string, 6> title_box(std::string_view first_title, std::string_view second_title) {
    const std::string edge(27, '\xCD');  // ═
    const std::string blank(27, ' ');
    const auto framed = [](std::string_view inside) { return "\xBA" + std::string(inside) + "\xBA"; };  // ║
    return {"\xC9" + edge + "\xBB",                                                                     // ╔ ╗
            framed(blank),          framed(first_title),   framed(second_title),
            framed(blank),          "\xC8" + edge + "\xBC"};  // ╚ ╝
}

}  // namespace flipreel
