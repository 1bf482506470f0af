#pragma once

// Tests write texts in UTF-8 and compare GBK bytes; this turns one into the other.

#include <QString>
#include <string>

#include "text/gbk.h"

namespace vex::test {

inline std::string g(const char* utf8) {
    const QString s = QString::fromUtf8(utf8);
    return platform::utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                                    static_cast<std::size_t>(s.size())));
}

inline QString screen(const std::string& gbk) {
    const std::u16string u = platform::gbkToUtf16(gbk);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

}  // namespace vex::test
