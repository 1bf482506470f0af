#pragma once

// Where the bank comes from: the portal, or a source the player named.

#include <filesystem>
#include <string>

namespace vex::platform {

// Where every load takes the bank from.
struct BankSource {
    enum class Kind {
        Portal,  // the portal's bank page, as without options
        Web,     // an http:// or https:// address
        File     // a local file, given as a path or a file:// address
    };
    Kind kind = Kind::Portal;
    std::string address;         // Web: the address as given, in UTF-8
    std::filesystem::path file;  // File: the absolute path
};

}  // namespace vex::platform
