#include "window/second_start.h"

#include <cstring>
#include <filesystem>

namespace vex::platform {
namespace {

// The first line of every request, the program's and its format's name.
constexpr std::string_view kRequestTag = "vexmora start 1\n";

}  // namespace

// Both ends are the same program: a file's path travels as the bytes of its
// native form (UTF-16 units on Windows, the file system's bytes elsewhere), so
// that no conversion can fail or change it on the way.
std::string secondStartRequest(const BankSource& source) {
    std::string request(kRequestTag);
    switch (source.kind) {
        case BankSource::Kind::Portal:
            request += 'P';
            break;
        case BankSource::Kind::Web:
            request += 'W';
            request += source.address;
            break;
        case BankSource::Kind::File: {
            request += 'F';
            const std::filesystem::path::string_type& native = source.file.native();
            request.append(reinterpret_cast<const char*>(native.data()),
                           native.size() * sizeof(std::filesystem::path::value_type));
            break;
        }
    }
    return request;
}

std::optional<BankSource> sourceOfRequest(std::string_view request) {
    if (!request.starts_with(kRequestTag) || request.size() == kRequestTag.size())
        return std::nullopt;
    request.remove_prefix(kRequestTag.size());
    const char kind = request.front();
    request.remove_prefix(1);
    BankSource source;
    switch (kind) {
        case 'P':
            if (!request.empty()) return std::nullopt;
            return source;
        case 'W':
            if (request.empty()) return std::nullopt;
            source.kind = BankSource::Kind::Web;
            source.address = std::string(request);
            return source;
        case 'F': {
            using Unit = std::filesystem::path::value_type;
            if (request.empty() || request.size() % sizeof(Unit) != 0) return std::nullopt;
            std::filesystem::path::string_type native(request.size() / sizeof(Unit), Unit{});
            std::memcpy(native.data(), request.data(), request.size());
            source.kind = BankSource::Kind::File;
            source.file = std::filesystem::path(std::move(native));
            return source;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace vex::platform
