#pragma once
// The one kind of failure of the export commands: a sentence for the user, printed as it is.

#include <stdexcept>

namespace flipreel::exporting {

struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace flipreel::exporting
