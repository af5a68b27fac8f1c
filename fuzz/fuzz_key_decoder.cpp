// Terminal bytes through the key decoder, in reads of varying size. The decoder must never crash,
// must decode the same keys however the bytes are split into reads, must hold nothing once the
// wait for more bytes has passed, and must be back in step afterwards: a cursor key sent then is
// exactly that key.
//
// Input: one byte that seeds the read sizes, then the bytes the terminal sends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.hpp"

namespace {

using flipreel::KeyDecoder;
using flipreel::KeyEvent;

// A decoder fresh from the table, to copy (building the table's map for every input is slow).
const KeyDecoder& fresh_decoder() {
    static const KeyDecoder decoder(flipreel::fixed_key_sequences());
    return decoder;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_key_decoder: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    unsigned seed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder whole = fresh_decoder();
    std::vector<KeyEvent> at_once;
    whole.feed(bytes, at_once);

    KeyDecoder pieces = fresh_decoder();
    std::vector<KeyEvent> in_reads;
    for (std::size_t at = 0; at < bytes.size();) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t length = 1 + (seed >> 16) % 16;
        pieces.feed(bytes.substr(at, length), in_reads);
        at += length;
    }
    check(at_once == in_reads, "the keys depend on how the bytes were split into reads");
    check(whole.pending_wait().has_value() == pieces.pending_wait().has_value(), "the waits differ");

    for (KeyDecoder* decoder : {&whole, &pieces}) {
        std::vector<KeyEvent> keys;
        decoder->timeout_passed(keys);
        check(keys.size() <= 1, "more than one key from the bytes held at the timeout");
        check(!decoder->pending_wait().has_value(), "bytes still held after the timeout");
        keys.clear();
        decoder->feed("\x1b[A", keys);
        check(keys.size() == 1 && keys[0] == KeyEvent{0, 72}, "Up after the timeout is not Up");
    }
    return 0;
}
