// Arbitrary bytes read as ANSI art: see art_reader_checks.hpp for what must hold.

#include <cstddef>
#include <cstdint>
#include <span>

#include "art_reader_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    flipreel::fuzzing::check_art_reader(std::span(data, size), flipreel::art::ArtKind::ansi);
    return 0;
}
