#include "text/bank_encoding.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/system/system.h"
#include "text/gbk_bulk.h"

namespace vex::platform {
namespace {

using namespace std::string_view_literals;

// The labels the program reads: every label the Encoding Standard gives GBK,
// GB18030, UTF-8 and UTF-16, and the code page names of GBK (cp936, ms936,
// windows-936) that browsers do not know but servers and editors write.
struct Label {
    std::string_view name;
    BankEncoding encoding;
};
constexpr Label kLabels[] = {
    {"chinese"sv, BankEncoding::Gb18030},
    {"cp936"sv, BankEncoding::Gb18030},
    {"csgb2312"sv, BankEncoding::Gb18030},
    {"csiso58gb231280"sv, BankEncoding::Gb18030},
    {"gb18030"sv, BankEncoding::Gb18030},
    {"gb2312"sv, BankEncoding::Gb18030},
    {"gb_2312"sv, BankEncoding::Gb18030},
    {"gb_2312-80"sv, BankEncoding::Gb18030},
    {"gbk"sv, BankEncoding::Gb18030},
    {"iso-ir-58"sv, BankEncoding::Gb18030},
    {"ms936"sv, BankEncoding::Gb18030},
    {"windows-936"sv, BankEncoding::Gb18030},
    {"x-gbk"sv, BankEncoding::Gb18030},
    {"unicode-1-1-utf-8"sv, BankEncoding::Utf8},
    {"unicode11utf8"sv, BankEncoding::Utf8},
    {"unicode20utf8"sv, BankEncoding::Utf8},
    {"utf-8"sv, BankEncoding::Utf8},
    {"utf8"sv, BankEncoding::Utf8},
    {"x-unicode20utf8"sv, BankEncoding::Utf8},
    {"csunicode"sv, BankEncoding::Utf16Le},
    {"iso-10646-ucs-2"sv, BankEncoding::Utf16Le},
    {"ucs-2"sv, BankEncoding::Utf16Le},
    {"unicode"sv, BankEncoding::Utf16Le},
    {"unicodefeff"sv, BankEncoding::Utf16Le},
    {"utf-16"sv, BankEncoding::Utf16Le},
    {"utf-16le"sv, BankEncoding::Utf16Le},
    {"unicodefffe"sv, BankEncoding::Utf16Be},
    {"utf-16be"sv, BankEncoding::Utf16Be},
};

constexpr bool isAsciiWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
constexpr bool isHttpWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
constexpr char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr bool isAsciiAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename IsSpace>
std::string_view trim(std::string_view s, IsSpace isSpace) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<BankEncoding> encodingForLabel(std::string_view label) {
    label = trim(label, isAsciiWhitespace);
    for (const Label& known : kLabels) {
        if (known.name.size() == label.size() &&
            std::equal(label.begin(), label.end(), known.name.begin(),
                       [](char a, char b) { return toLower(a) == b; }))
            return known.encoding;
    }
    return std::nullopt;
}

std::string shownLabel(std::string_view label) {
    label = trim(label, isAsciiWhitespace).substr(0, kMaxShownLabelBytes);
    std::string shown(label);
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E) c = '?';
    return shown;
}

// The charset parameter of a Content-Type value, as the MIME type parser reads
// it: the first non-empty one, unquoted; none when the value has no type/subtype.
std::optional<std::string> contentTypeCharset(std::string_view value) {
    std::size_t pos = value.find(';');
    const std::string_view essence = trim(value.substr(0, pos), isHttpWhitespace);
    if (essence.empty() || essence.find('/') == std::string_view::npos) return std::nullopt;
    while (pos < value.size()) {
        ++pos;  // past the ';'
        while (pos < value.size() && isHttpWhitespace(value[pos])) ++pos;
        const std::size_t nameEnd = value.find_first_of(";="sv, pos);
        std::string name(value.substr(pos, nameEnd - pos));
        std::transform(name.begin(), name.end(), name.begin(), toLower);
        pos = nameEnd;
        if (pos >= value.size() || value[pos] == ';') continue;
        ++pos;  // past the '='
        std::string parameter;
        if (pos < value.size() && value[pos] == '"') {
            for (++pos; pos < value.size() && value[pos] != '"'; ++pos) {
                if (value[pos] == '\\' && pos + 1 < value.size()) ++pos;
                parameter += value[pos];
            }
            pos = value.find(';', pos);
        } else {
            const std::size_t end = value.find(';', pos);
            parameter = trim(value.substr(pos, end - pos), isHttpWhitespace);
            pos = end;
        }
        if (name == "charset" && !parameter.empty()) return parameter;
    }
    return std::nullopt;
}

// The HTML standard's prescan of a byte stream for its encoding, over the first
// 1024 bytes: comments and other tags are skipped, and the first <meta> whose
// charset attribute, or whose http-equiv="Content-Type" with a content holding
// charset=, names a label gives that label. Where browsers skip a label they do
// not know, this gives it too, so that the load can say it cannot read the page.
class MetaPrescan {
public:
    explicit MetaPrescan(std::string_view head) : s_(head) {}

    std::optional<std::string> run() {
        while (pos_ < s_.size()) {
            if (at("<!--"sv)) {
                // "<!-->" closes itself: its hyphens may be the opening ones.
                const std::size_t close = s_.find("-->"sv, pos_ + 2);
                if (close == std::string_view::npos) return std::nullopt;
                pos_ = close + 2;
            } else if (atMeta()) {
                pos_ += 5;
                if (std::optional<std::string> label = metaLabel()) return label;
            } else if (s_[pos_] == '<' && ((pos_ + 1 < s_.size() && isAsciiAlpha(s_[pos_ + 1])) ||
                                           (pos_ + 2 < s_.size() && s_[pos_ + 1] == '/' &&
                                            isAsciiAlpha(s_[pos_ + 2])))) {
                while (pos_ < s_.size() && !isAsciiWhitespace(s_[pos_]) && s_[pos_] != '>') ++pos_;
                Attribute skipped;
                while (nextAttribute(skipped)) {
                }
            } else if (at("<!"sv) || at("</"sv) || at("<?"sv)) {
                pos_ = s_.find('>', pos_ + 1);
                if (pos_ == std::string_view::npos) return std::nullopt;
            }
            ++pos_;
        }
        return std::nullopt;
    }

private:
    struct Attribute {
        std::string name, value;
    };

    bool at(std::string_view literal) const { return s_.substr(pos_).starts_with(literal); }

    bool atMeta() const {
        if (pos_ + 5 >= s_.size()) return false;
        for (std::size_t i = 0; i < 5; ++i)
            if (toLower(s_[pos_ + i]) != "<meta"[i]) return false;
        return isAsciiWhitespace(s_[pos_ + 5]) || s_[pos_ + 5] == '/';
    }

    // The attributes of one <meta>, from just after "<meta": its label, if it
    // gives one.
    std::optional<std::string> metaLabel() {
        std::vector<std::string> seen;
        bool gotPragma = false;
        enum class NeedPragma { Unset, Yes, No } needPragma = NeedPragma::Unset;
        std::optional<std::string> charset;
        Attribute a;
        while (nextAttribute(a)) {
            if (std::find(seen.begin(), seen.end(), a.name) != seen.end()) continue;
            seen.push_back(a.name);
            if (a.name == "http-equiv") {
                if (a.value == "content-type") gotPragma = true;
            } else if (a.name == "content") {
                std::optional<std::string> label = charsetInContent(a.value);
                if (label && !charset) {
                    charset = std::move(label);
                    needPragma = NeedPragma::Yes;
                }
            } else if (a.name == "charset") {
                charset = a.value;
                needPragma = NeedPragma::No;
            }
        }
        if (needPragma == NeedPragma::Unset || (needPragma == NeedPragma::Yes && !gotPragma) ||
            !charset || trim(*charset, isAsciiWhitespace).empty())
            return std::nullopt;
        return charset;
    }

    // The HTML standard's "get an attribute": false when none is left before the
    // tag's '>' or the end.
    bool nextAttribute(Attribute& a) {
        while (pos_ < s_.size() && (isAsciiWhitespace(s_[pos_]) || s_[pos_] == '/')) ++pos_;
        if (pos_ >= s_.size() || s_[pos_] == '>') return false;
        a.name.clear();
        a.value.clear();
        for (;; ++pos_) {
            if (pos_ >= s_.size()) return false;
            const char c = s_[pos_];
            if (c == '=' && !a.name.empty()) break;
            if (isAsciiWhitespace(c)) {
                while (pos_ < s_.size() && isAsciiWhitespace(s_[pos_])) ++pos_;
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] != '=') return true;  // a name without a value
                break;
            }
            if (c == '/' || c == '>') return true;
            a.name += toLower(c);
        }
        ++pos_;  // past the '='
        while (pos_ < s_.size() && isAsciiWhitespace(s_[pos_])) ++pos_;
        if (pos_ >= s_.size()) return false;
        const char first = s_[pos_];
        if (first == '"' || first == '\'') {
            for (++pos_; pos_ < s_.size(); ++pos_) {
                if (s_[pos_] == first) {
                    ++pos_;
                    return true;
                }
                a.value += toLower(s_[pos_]);
            }
            return false;
        }
        if (first == '>') return true;
        for (; pos_ < s_.size(); ++pos_) {
            if (isAsciiWhitespace(s_[pos_]) || s_[pos_] == '>') return true;
            a.value += toLower(s_[pos_]);
        }
        return false;
    }

    // The HTML standard's "extracting a character encoding from a meta element"
    // over a content value (already lower case).
    static std::optional<std::string> charsetInContent(std::string_view content) {
        std::size_t pos = 0;
        for (;;) {
            pos = content.find("charset"sv, pos);
            if (pos == std::string_view::npos) return std::nullopt;
            pos += 7;
            while (pos < content.size() && isAsciiWhitespace(content[pos])) ++pos;
            if (pos >= content.size() || content[pos] != '=') continue;
            ++pos;
            while (pos < content.size() && isAsciiWhitespace(content[pos])) ++pos;
            if (pos >= content.size()) return std::nullopt;
            const char quote = content[pos];
            if (quote == '"' || quote == '\'') {
                const std::size_t close = content.find(quote, pos + 1);
                if (close == std::string_view::npos) return std::nullopt;
                return std::string(content.substr(pos + 1, close - pos - 1));
            }
            std::size_t end = pos;
            while (end < content.size() && !isAsciiWhitespace(content[end]) && content[end] != ';')
                ++end;
            return std::string(content.substr(pos, end - pos));
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

constexpr std::size_t kPrescanBytes = 1024;

// The whole page is well-formed UTF-8 and holds a multi-byte character.
bool isUtf8BeyondAscii(std::string_view page) {
    const bool ascii = std::all_of(page.begin(), page.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && isWellFormedUtf8(page);
}

}  // namespace

EncodingChoice chooseEncoding(std::string_view page, std::string_view contentType) {
    EncodingChoice choice;
    std::optional<std::string> label;
    if (page.starts_with("\xEF\xBB\xBF"sv)) {
        choice.encoding = BankEncoding::Utf8;
        choice.byteOrderMark = 3;
    } else if (page.starts_with("\xFF\xFE"sv)) {
        choice.encoding = BankEncoding::Utf16Le;
        choice.byteOrderMark = 2;
    } else if (page.starts_with("\xFE\xFF"sv)) {
        choice.encoding = BankEncoding::Utf16Be;
        choice.byteOrderMark = 2;
    } else if ((label = contentTypeCharset(contentType))) {
        choice.source = EncodingSource::ContentType;
    } else if ((label = MetaPrescan(page.substr(0, kPrescanBytes)).run())) {
        choice.source = EncodingSource::Meta;
        // A page that is UTF-8 with more than ASCII is UTF-8, whatever its meta
        // says: a GBK page saved again as UTF-8 keeps its old meta, and real GBK
        // Chinese is never well-formed UTF-8 (its lead bytes B0 to F7 are UTF-8
        // continuation bytes). A meta that says UTF-8 needs no look at the page.
        const std::optional<BankEncoding> named = encodingForLabel(*label);
        if (named != BankEncoding::Utf8 && isUtf8BeyondAscii(page)) {
            label.reset();
            choice.encoding = BankEncoding::Utf8;
            choice.source = EncodingSource::Utf8Content;
        }
    } else if (isUtf8BeyondAscii(page)) {
        // No byte-order mark and no label: UTF-8 only when the whole page is
        // UTF-8 and holds more than ASCII, which is the same in every encoding.
        choice.encoding = BankEncoding::Utf8;
        choice.source = EncodingSource::Utf8Content;
    }

    if (choice.byteOrderMark > 0) {
        choice.source = EncodingSource::ByteOrderMark;
    } else if (label) {
        choice.label = shownLabel(*label);
        const std::optional<BankEncoding> named = encodingForLabel(*label);
        if (!named) {
            choice.failure = EncodingFailure::UnknownLabel;
            return choice;
        }
        choice.encoding = named.value();
        // A meta that could be read as ASCII is no UTF-16.
        if (choice.source == EncodingSource::Meta &&
            (choice.encoding == BankEncoding::Utf16Le || choice.encoding == BankEncoding::Utf16Be))
            choice.encoding = BankEncoding::Utf8;
    }
    if ((choice.encoding == BankEncoding::Utf16Le || choice.encoding == BankEncoding::Utf16Be) &&
        (page.size() - choice.byteOrderMark) % 2 != 0)
        choice.failure = EncodingFailure::OddLength;
    return choice;
}

Text toProgramForm(Text page, const EncodingChoice& choice) {
    if (!choice.ok()) return {};
    switch (choice.encoding) {
        case BankEncoding::Gb18030:
            break;
        case BankEncoding::Utf8:
            utf8ToGbkInPlace(page, choice.byteOrderMark);
            break;
        case BankEncoding::Utf16Le:
        case BankEncoding::Utf16Be:
            utf16ToGbkInPlace(page, choice.byteOrderMark, choice.encoding == BankEncoding::Utf16Be);
            break;
    }
    return page;
}

Text copyInProgramForm(std::string_view page, const EncodingChoice& choice) {
    Text copy;
    reserveLarge(copy, page.size());
    copy.append(page);
    return toProgramForm(std::move(copy), choice);
}

}  // namespace vex::platform
