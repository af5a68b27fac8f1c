#pragma once
// The machine's memory image: one byte array for everything the program touches, from the vector
// table and the firmware data area in low memory to the 16 KiB of display memory at 0xB8000.

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace flipreel {

inline constexpr std::uint32_t display_memory_base = 0xB8000;
inline constexpr std::uint32_t display_memory_size = 0x4000;
inline constexpr std::uint32_t equipment_word_address = 0x410;
inline constexpr std::uint32_t keyboard_head_address = 0x41A;
inline constexpr std::uint32_t keyboard_tail_address = 0x41C;
inline constexpr std::uint32_t parameter_area_address = 0x4F0;
inline constexpr int parameter_area_size = 7;
inline constexpr std::uint32_t end_kind_address = 0x501;

constexpr std::uint32_t absolute_address(int segment, int offset) {
    return (static_cast<std::uint32_t>(segment & 0xFFFF) << 4U) + static_cast<std::uint32_t>(offset & 0xFFFF);
}

// The image is an anonymous mapping: it reads as zeros from the start, and a page takes memory only
// once something is written to it (the program writes a few KiB of its 1 MiB).
class MemoryImage {
public:
    // Segment 0xFFFF offset 0xFFFF reaches just under 0x110000.
    static constexpr std::uint32_t size = 0x110000;

    MemoryImage() : bytes_(map_zero_pages()) {}
    ~MemoryImage() { ::munmap(bytes_, size); }
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;
    MemoryImage(MemoryImage&&) = delete;
    MemoryImage& operator=(MemoryImage&&) = delete;

    [[nodiscard]] std::uint8_t read(std::uint32_t address) const { return bytes_[address % size]; }
    void write(std::uint32_t address, std::uint8_t value) { bytes_[address % size] = value; }

    [[nodiscard]] std::uint16_t read_word(std::uint32_t address) const {
        return static_cast<std::uint16_t>(read(address) | (read(address + 1) << 8U));
    }
    void write_word(std::uint32_t address, std::uint16_t value) {
        write(address, static_cast<std::uint8_t>(value & 0xFFU));
        write(address + 1, static_cast<std::uint8_t>(value >> 8U));
    }

    [[nodiscard]] std::uint8_t* display_memory() { return bytes_ + display_memory_base; }
    [[nodiscard]] const std::uint8_t* display_memory() const { return bytes_ + display_memory_base; }

private:
    static std::uint8_t* map_zero_pages() {
        void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        return static_cast<std::uint8_t*>(pages);
    }

    std::uint8_t* bytes_;
};

}  // namespace flipreel
