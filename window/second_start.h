#pragma once

// A later start of the program while it runs in the same folder for the same
// user: the later one hands the running one its request and ends, and the
// running one comes to the front and takes the bank source the request names.
// The rule is the same on every system; how the request travels is the
// system's (platform/single_instance.h).

#include <optional>
#include <string>
#include <string_view>

#include "window/bank_source.h"

namespace vex::platform {

// The request a later start hands over: the source its command line named (the
// portal's kind when it named none, which only brings the window).
[[nodiscard]] std::string secondStartRequest(const BankSource& source);

// The source a request names; nothing for bytes that are no request (another
// program writing to the program's socket).
[[nodiscard]] std::optional<BankSource> sourceOfRequest(std::string_view request);

}  // namespace vex::platform
