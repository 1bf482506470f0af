#include "window/command_line.h"

#include "text/gbk.h"
#include "text/paths.h"

namespace vex::platform {
namespace {

using Fault = CommandLine::Fault;

// The path from the current directory, now, with "." and ".." taken out.
std::filesystem::path fromHere(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return (ec ? path : full).lexically_normal();
}

// The scheme of an address ("http" of "http://..."), in lower case, or "" for a
// path. A single letter is a drive ("C://bank.gbk" is a Windows path).
std::u16string schemeOf(std::u16string_view source) {
    const std::size_t end = source.find(u"://");
    if (end == std::u16string_view::npos || end < 2) return {};
    std::u16string scheme;
    for (std::size_t i = 0; i < end; ++i) {
        char16_t c = source[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        const bool letter = c >= u'a' && c <= u'z';
        const bool more = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && more)) return {};
        scheme += c;
    }
    return scheme;
}

}  // namespace

std::optional<Rect> parseRegion(std::string_view text) {
    int values[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (text.empty() || text.front() != ',') return std::nullopt;
            text.remove_prefix(1);
        }
        const bool negative = !text.empty() && text.front() == '-';
        if (negative) text.remove_prefix(1);
        std::int64_t value = 0;
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + (text[digits] - '0');
            if (value > 1'000'000) return std::nullopt;  // no screen is that large
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        text.remove_prefix(digits);
        values[k] = static_cast<int>(negative ? -value : value);
    }
    if (!text.empty() || values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return Rect{values[0], values[1], values[2], values[3]};
}

CommandLine parseCommandLine(std::span<const std::u16string> args,
                             const FileUrlReader& fileUrlPath) {
    CommandLine line;
    line.program = args.empty() ? Text("vexmora") : utf16ToGbk(args[0]);
    const auto fail = [&line](Fault fault, std::u16string_view culprit) {
        line.action = CommandLine::Action::UsageError;
        line.fault = fault;
        line.culprit = utf16ToGbk(culprit);
        return line;
    };

    // The options first: a word that is wrong ends the reading at once, even
    // after -h. The value of -b is the next word whatever it looks like, as in
    // getopt.
    bool help = false, version = false;
    std::optional<std::u16string_view> bank;
    std::vector<std::u16string_view> words;  // neither options nor their values
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::u16string_view arg = args[i];
        const bool hasNext = i + 1 < args.size();
        if (arg == u"--") {
            words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         args.end());
            break;
        }
        if (arg.starts_with(u"--")) {
            const std::size_t equals = arg.find(u'=');
            const bool valueAttached = equals != std::u16string_view::npos;
            const std::u16string_view name =
                valueAttached ? arg.substr(2, equals - 2) : arg.substr(2);
            // The option's value: after its "=", else the next word (taken).
            const auto value = [&]() -> std::optional<std::u16string_view> {
                if (valueAttached) return arg.substr(equals + 1);
                if (hasNext) return args[++i];
                return std::nullopt;
            };
            if (name == u"bank" || name == u"b") {
                const std::optional<std::u16string_view> source = value();
                if (!source) return fail(Fault::MissingSource, {});
                if (bank) return fail(Fault::ExtraArgument, *source);  // one source only
                bank = source;
            } else if (name == u"hotkey" || name == u"read-hotkey") {
                const std::optional<std::u16string_view> keys = value();
                if (!keys) return fail(Fault::MissingHotkey, arg);
                std::optional<Hotkey>& hotkey = name == u"hotkey" ? line.hotkey : line.readHotkey;
                const Text gbk = utf16ToGbk(*keys);
                if (gbk == "none" || gbk == "NONE" || gbk == "None")
                    hotkey.reset();
                else if (const auto parsed = parseHotkey(gbk))
                    hotkey = parsed;
                else
                    return fail(Fault::BadHotkey, *keys);
            } else if (name == u"region") {
                const std::optional<std::u16string_view> region = value();
                if (!region) return fail(Fault::MissingRegion, {});
                line.region = parseRegion(utf16ToGbk(*region));
                if (!line.region) return fail(Fault::BadRegion, *region);
            } else if (!valueAttached && name == u"auto-read") {
                line.autoRead = true;
            } else if (!valueAttached && (name == u"help" || name == u"h")) {
                help = true;
            } else if (!valueAttached && (name == u"version" || name == u"v")) {
                version = true;
            } else {
                return fail(Fault::UnknownOption, arg);  // whole, as getopt says it
            }
        } else if (arg.size() > 1 && arg[0] == u'-') {
            // Short options, combined (-hv); -b takes the rest of its word (-b/x)
            // or else the next word.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                if (arg[k] == u'h') {
                    help = true;
                } else if (arg[k] == u'v') {
                    version = true;
                } else if (arg[k] == u'b') {
                    std::u16string_view source;
                    if (k + 1 < arg.size())
                        source = arg.substr(k + 1);
                    else if (hasNext)
                        source = args[++i];
                    else
                        return fail(Fault::MissingSource, {});
                    if (bank) return fail(Fault::ExtraArgument, source);  // one source only
                    bank = source;
                    break;
                } else {
                    return fail(Fault::UnknownOption, std::u16string{u'-', arg[k]});
                }
            }
        } else {
            words.push_back(arg);  // "-" alone included, as everywhere
        }
    }
    if (help) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (version) {
        line.action = CommandLine::Action::Version;
        return line;
    }

    // One word is the source (a bank file dropped on the program, or opened
    // with it); beside --bank, or as a second one, a word is one too many.
    if (bank) {
        if (!words.empty()) return fail(Fault::ExtraArgument, words.front());
    } else {
        if (words.empty()) return line;
        if (words.size() > 1) return fail(Fault::ExtraArgument, words[1]);
        bank = words.front();
    }
    const std::u16string_view source = *bank;
    if (source.empty()) return fail(Fault::MissingSource, {});

    const std::u16string scheme = schemeOf(source);
    if (scheme.empty()) {
        line.source.kind = BankSource::Kind::File;
        line.source.file = fromHere(pathFromUtf16(source));
    } else if (scheme == u"http" || scheme == u"https") {
        line.source.kind = BankSource::Kind::Web;
        line.source.address = utf8FromUtf16(source);
    } else if (const auto file = scheme == u"file" ? fileUrlPath(source) : std::nullopt) {
        line.source.kind = BankSource::Kind::File;
        line.source.file = fromHere(*file);
    } else {
        return fail(Fault::UnsupportedSource, source);
    }
    return line;
}

}  // namespace vex::platform
