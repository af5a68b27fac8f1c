#pragma once
// Rows of favourite characters on Shift+F1..F10, as the art world's editors have them: ten rows
// of ten, single and double lines, their mixtures, blocks and shades, and symbols. Ctrl+F1..F10
// chooses the row; the character picker puts any character into a place of the current row.

#include <array>
#include <cstdint>
#include <filesystem>

namespace flipreel::editor {

class Favourites {
public:
    static constexpr int rows = 10;
    static constexpr int per_row = 10;
    using Row = std::array<std::uint8_t, per_row>;

    Favourites();

    // Slot 1-10 of the current row.
    [[nodiscard]] std::uint8_t character(int slot) const { return rows_[current_][index(slot)]; }
    void set_character(int slot, std::uint8_t code) { rows_[current_][index(slot)] = code; }
    [[nodiscard]] const Row& current_row() const { return rows_[current_]; }
    [[nodiscard]] int current_row_number() const { return static_cast<int>(current_) + 1; }
    void choose_row(int number) { current_ = index(number); }

    // The rows as a file keeps them: a hundred bytes, row after row. A missing, short or
    // unreadable file leaves the defaults; saving writes a whole new file or nothing.
    void load(const std::filesystem::path& file);
    [[nodiscard]] bool save(const std::filesystem::path& file) const;

private:
    static std::size_t index(int number) {
        return static_cast<std::size_t>(number < 1 ? 0 : number > per_row ? per_row - 1 : number - 1);
    }
    std::array<Row, rows> rows_{};
    std::size_t current_ = 0;
};

}  // namespace flipreel::editor
