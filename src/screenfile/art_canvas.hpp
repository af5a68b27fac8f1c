#pragma once
// What the art readers draw on: the kept area of an art, and a count of what fell outside it.

#include <algorithm>
#include <cstdint>

#include "screenfile/art.hpp"

namespace flipreel::art {

class ArtCanvas {
public:
    // Rows and columns as far as this are counted; an art that claims more is held at it.
    static constexpr int farthest = 1 << 24;

    ArtCanvas(int art_width, KeptArea kept)
        : art_width_(art_width), image_(std::min(art_width, kept.columns), kept.rows) {}

    [[nodiscard]] int art_width() const { return art_width_; }

    // A character drawn: the art reaches this row.
    void draw(int row, int column, std::uint8_t character, std::uint8_t attribute) {
        rows_reached_ = std::max(rows_reached_, std::min(row, farthest - 1) + 1);
        if (column >= image_.width) {
            cut_right_ = true;
            return;
        }
        set(row, column, character, attribute);
    }
    // A cell cleared by an erase: it does not make the art taller.
    void erase(int row, int column, std::uint8_t attribute) {
        if (column < image_.width) set(row, column, blank_character, attribute);
    }
    void clear() {
        image_ = ArtImage(image_.width, image_.height);
        rows_reached_ = 0;
        cut_right_ = false;
    }
    void reach(int rows) { rows_reached_ = std::max(rows_reached_, std::min(rows, farthest)); }

    [[nodiscard]] int rows_reached() const { return rows_reached_; }
    [[nodiscard]] bool cut_right() const { return cut_right_; }

    // The kept area, no taller than the art.
    [[nodiscard]] ArtImage take_image() {
        image_.height = std::min(image_.height, rows_reached_);
        image_.cells.resize(image_.index(image_.height, 0));
        return std::move(image_);
    }

private:
    void set(int row, int column, std::uint8_t character, std::uint8_t attribute) {
        if (row < 0 || row >= image_.height || column < 0) return;
        const std::size_t at = image_.index(row, column);
        image_.cells[at] = character;
        image_.cells[at + 1] = attribute;
    }

    int art_width_;
    ArtImage image_;
    int rows_reached_ = 0;
    bool cut_right_ = false;
};

// The readers of each kind. file is the art without its SAUCE record; each fills in the image, the
// art's size and its warnings.
void read_ansi(std::span<const std::uint8_t> file, int art_width, KeptArea kept, ArtRead& read);
void read_bin(std::span<const std::uint8_t> file, int art_width, KeptArea kept, ArtRead& read);
void read_xbin(std::span<const std::uint8_t> file, KeptArea kept, ArtRead& read);
void read_text(std::span<const std::uint8_t> file, KeptArea kept, ArtRead& read);

// The kept area of a canvas and what it counted, into read.
void finish_read(ArtCanvas& canvas, ArtRead& read);

}  // namespace flipreel::art
