#include "platform/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>

#include "platform/qt/screen_text.h"

namespace vex::platform {
namespace {

std::filesystem::path toPath(const QString& path) {
    const QByteArray utf8 = QDir::cleanPath(path).toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    // Only the parsing is Qt's: its help and error texts are English, and the
    // program answers in its own words (the caller's texts).
    QCommandLineParser parser;
    const QCommandLineOption bank(QStringList{QStringLiteral("b"), QStringLiteral("bank")},
                                  QString(), QStringLiteral("SOURCE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({bank, help, version});

    CommandLine line;
    line.program = fromScreen(args.value(0, QStringLiteral("vexmora")));
    const auto fail = [&line](CommandLine::Fault fault, const QString& culprit) {
        line.action = CommandLine::Action::UsageError;
        line.fault = fault;
        line.culprit = fromScreen(culprit);
        return line;
    };
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return fail(CommandLine::Fault::UnknownOption,
                        (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                            unknown.first());
        return fail(CommandLine::Fault::MissingSource, QString());
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(CommandLine::Fault::ExtraArgument, parser.positionalArguments().first());
    if (!parser.isSet(bank)) return line;

    const QString source = parser.values(bank).constLast();
    if (source.isEmpty()) return fail(CommandLine::Fault::MissingSource, QString());
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch m = scheme.match(source);
    if (!m.hasMatch()) {
        line.source.kind = BankSource::Kind::File;
        line.source.file = toPath(QFileInfo(source).absoluteFilePath());
        return line;
    }
    const QString name = m.captured(1).toLower();
    if (name == u"http" || name == u"https") {
        line.source.kind = BankSource::Kind::Web;
        line.source.address = source.toStdString();
        return line;
    }
    const QUrl url(source);  // tolerant: a pasted address may hold blanks
    if (name == u"file" && url.isValid() && url.isLocalFile()) {
        line.source.kind = BankSource::Kind::File;
        line.source.file = toPath(url.toLocalFile());
        return line;
    }
    return fail(CommandLine::Fault::UnsupportedSource, source);
}

void printText(std::string_view gbk, bool toStandardError) {
    const QByteArray bytes = toScreenWhole(gbk).toLocal8Bit();
    std::FILE* out = toStandardError ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace vex::platform
