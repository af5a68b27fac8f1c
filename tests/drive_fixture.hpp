#pragma once
// A temporary host folder to serve as a drive, with a few ways to fill it, and a console on the
// headless host whose drive A: is that folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/drives/medium_kind.hpp"
#include "host/headless/headless_host.hpp"
#include "temp_folder.hpp"

namespace flipreel::drive_testing {

using testing_support::TempFolder;

struct ConsoleOnDrive : ::testing::Test {
    VirtualClock clock;
    HeadlessHost host{clock};
    Console console{host, clock, host_media()};
    TempFolder drive_a;

    ConsoleOnDrive() { console.set_drive('A', drive_a.path()); }

    // The code of the error that call raised under a named handler, or nothing when it raised none.
    template <typename F>
    std::optional<ErrorCode> trapped_error(F&& call) {
        console.set_error_handler();
        std::optional<ErrorCode> code;
        try {
            call();
        } catch (const TrappedError& error) {
            code = error.code;
            console.resume_at();
        }
        console.clear_error_handler();
        return code;
    }
};

}  // namespace flipreel::drive_testing
