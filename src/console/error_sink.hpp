#pragma once
// How a console service raises a run-time error: through the error routing, which either throws
// TrappedError to a named handler or writes the error report and ends the program.

#include "console/errors.hpp"

namespace flipreel {

class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    [[noreturn]] virtual void raise(ErrorCode code, const Where& where) = 0;
};

}  // namespace flipreel
