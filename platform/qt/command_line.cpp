/*
 * Converts arguments and file URLs to the program's own forms, and writes its GBK text to the
 * standard streams in the locale's encoding.
 */
#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>
#include <cstdio>

#include "platform/console.h"
#include "platform/qt/screen_text.h"

namespace vex::platform {
namespace {

void write(std::string_view gbk, std::FILE* out) {
    const QByteArray bytes = toScreenWhole(gbk).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    // Flushed at once, so the text is out even if the program then blocks or ends abruptly.
    std::fflush(out);
}

}  // namespace

std::vector<std::u16string> commandLineArguments(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 0; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]).toStdU16String());
    return args;
}

std::optional<std::filesystem::path> pathOfFileUrl(std::u16string_view url) {
    // Tolerant: a pasted address may hold blanks.
    const QUrl parsed(QString::fromStdU16String(std::u16string(url)));
    if (!parsed.isValid() || !parsed.isLocalFile()) return std::nullopt;
    return fromQtPath(QDir::cleanPath(parsed.toLocalFile()));
}

void printText(std::string_view gbk) {
    write(gbk, stdout);
}

void printError(std::string_view gbk, std::string_view more) {
    // Joined first, so both parts go out in one write.
    write(concatTexts(gbk, more), stderr);
}

}  // namespace vex::platform
