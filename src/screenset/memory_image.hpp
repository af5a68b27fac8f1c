#pragma once
// The player's load of a screen file (format: screenfile/screen_file.hpp) straight into a page of
// display memory.

#include <string_view>

#include "console/errors.hpp"
#include "screenfile/screen_file.hpp"

namespace flipreel {

class Console;

// Copy the page image of the named screen file ("[d:]NAME.EXT") to memory at segment:offset.
// Errors: 53 no such file; 64 a device name or not a regular file; 54 the first byte is not the
// marker; 62 the file ends before the bytes to copy (those read stay in place); 72 a read failure;
// 5 a destination outside display memory. At most one page of the current width is copied, and
// never past the end of display memory; a length of 0 copies nothing.
void load_memory_image(Console& console, std::string_view file_name, int segment, int offset,
                       const Where& where = Where::current());

}  // namespace flipreel
