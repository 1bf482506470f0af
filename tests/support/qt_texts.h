#pragma once

// Qt only: the QtTest programs write texts in UTF-8 and compare GBK bytes or
// screen texts; these turn one into the other, and give a fixture bank as
// QByteArray.

#include <QByteArray>
#include <QString>
#include <string>

#include "support/common.h"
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

inline QByteArray fixture(const QString& name) {
    return QByteArray::fromStdString(fixture(name.toStdString()));
}

}  // namespace vex::test
