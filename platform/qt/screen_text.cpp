/*
 * Carries GBK text to QString and back by way of UTF-16, and paths by way of UTF-8, so that no
 * conversion hangs on the locale.
 */
#include "platform/qt/screen_text.h"

#include "text/gbk.h"

namespace vex::platform {

QString toScreenWhole(std::string_view gbk) {
    const std::u16string u = gbkToUtf16(gbk);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

QString toScreen(std::string_view gbk) {
    const std::string_view shown = shownPart(gbk);
    QString s = toScreenWhole(shown);
    // A view shorter than gbk is the one sign of a cut; the ellipsis comes on top of the part
    // kept.
    if (shown.size() < gbk.size()) s += QChar(0x2026);
    return s;
}

Text fromScreen(const QString& screen) {
    // The view reads screen's own 16-bit units, so it must not outlive this call.
    return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(screen.utf16()),
                                          static_cast<std::size_t>(screen.size())));
}

QString toQtPath(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(u8.data()),
                             static_cast<qsizetype>(u8.size()));
}

std::filesystem::path fromQtPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

}  // namespace vex::platform
