#pragma once
// The failures of the export commands: a sentence for the user, printed as it is.

#include <stdexcept>

namespace flipreel::exporting {

struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request that cannot be done as the command line puts it (an output's name of no kind the
// command writes, an output that is one of its inputs): the tool ends as for a command line it does
// not understand.
struct RequestError : ExportError {
    using ExportError::ExportError;
};

}  // namespace flipreel::exporting
