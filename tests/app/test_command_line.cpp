// The command-line rules, one table for both builds: the options and their
// combined and attached forms, "--", one word as the bank source and a second
// one as a fault, and how each kind of source is read.

#include <doctest/doctest.h>

#include <optional>
#include <vector>

#include "platform/console.h"
#include "support/common.h"
#include "text/paths.h"
#include "window/command_line.h"
#include "window/second_start.h"

using namespace vex;
using platform::BankSource;
using platform::CommandLine;
using Action = CommandLine::Action;
using Fault = CommandLine::Fault;

namespace {

// The current directory changed for one test, and back afterwards.
struct InDirectory {
    // Set by its initialiser, which runs before the constructor's body, so it holds the directory
    // from before the change; read inside the body after the change, it would name dir and the
    // destructor would restore nothing.
    std::filesystem::path before = std::filesystem::current_path();
    explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~InDirectory() { std::filesystem::current_path(before); }
};

// One command line and the whole answer expected for it. The defaults are what an empty command
// line must give, so a row states only what differs from them. The loop below compares every
// field, so each row also shows that its option leaves all the others alone.
struct Row {
    const char* name = "";
    std::vector<std::u16string> args;  // after the program's name
    Action action = Action::Run;
    Fault fault = Fault::None;
    // The word the fault must name; empty for a fault that names none, as --bank without a source.
    std::u16string culprit;
    // Portal is expected of help and fault rows too: for "-b x -h" the answer is Help and the
    // source must come back as if no bank had been given, with file and address empty.
    BankSource::Kind kind = BankSource::Kind::Portal;
    std::filesystem::path file;  // File: the path the source must name
    std::string address;         // Web: the address, in UTF-8
    // Empty only where the word "none" was given. A refused combination must leave the default in
    // place, which the BadHotkey rows check by not setting this field.
    std::optional<platform::Hotkey> hotkey = platform::kDefaultHotkey;
    std::optional<platform::Hotkey> readHotkey = platform::kDefaultReadHotkey;
    std::optional<platform::Rect> region;
    bool autoRead = false;
};

// The base of the builders below: each starts from this row and changes only the fields its option
// touches, the rest keeping Row's defaults.
Row answer(const char* name, std::vector<std::u16string> args, Action action) {
    Row r;
    r.name = name;
    r.args = std::move(args);
    r.action = action;
    return r;
}
// Every fault comes with the action UsageError. MissingSource and MissingRegion rows leave culprit
// out, while MissingHotkey rows give the option itself, since --hotkey and --read-hotkey share
// that fault and only the culprit tells them apart.
Row fault(const char* name, std::vector<std::u16string> args, Fault fault,
          std::u16string culprit = {}) {
    Row r = answer(name, std::move(args), Action::UsageError);
    r.fault = fault;
    r.culprit = std::move(culprit);
    return r;
}
// Paths are compared by their parts, without looking at the disk, so path must have the very form
// the parser gives: "sub/../题库.gbk" is expected as the current directory's 题库.gbk, the dots
// already resolved. No such file needs to exist.
Row file(const char* name, std::vector<std::u16string> args, std::filesystem::path path) {
    Row r = answer(name, std::move(args), Action::Run);
    r.kind = BankSource::Kind::File;
    r.file = std::move(path);
    return r;
}
// key is what the text must turn into: modifiers as flags and a letter in upper case, so
// "ctrl+alt+f" gives kCtrl | kAlt with 'F', and "Win+F9" gives kWin with kF1 + 8. An empty key
// stands for "none".
Row hotkey(const char* name, std::vector<std::u16string> args,
           std::optional<platform::Hotkey> key) {
    Row r = answer(name, std::move(args), Action::Run);
    r.hotkey = key;
    return r;
}
Row readHotkey(const char* name, std::vector<std::u16string> args,
               std::optional<platform::Hotkey> key) {
    Row r = answer(name, std::move(args), Action::Run);
    r.readHotkey = key;
    return r;
}
// rect is x, y, width, height. The rows fix the form: four plain numbers with commas and no
// blanks, x and y allowed below zero, width and height above it; "1,2,0,4" is refused for its
// width of 0.
Row region(const char* name, std::vector<std::u16string> args, platform::Rect rect) {
    Row r = answer(name, std::move(args), Action::Run);
    r.region = rect;
    return r;
}
Row autoRead(const char* name, std::vector<std::u16string> args) {
    Row r = answer(name, std::move(args), Action::Run);
    r.autoRead = true;
    return r;
}
Row web(const char* name, std::vector<std::u16string> args, std::string address) {
    Row r = answer(name, std::move(args), Action::Run);
    r.kind = BankSource::Kind::Web;
    r.address = std::move(address);
    return r;
}

}  // namespace

TEST_CASE("the command line, the same in both builds") {
    test::TempDir dir;
    // Declared after dir so that it is destroyed first: the process has left the directory by the
    // time dir's own destructor runs.
    const InDirectory in(dir.path());
    // Asked of the system after the change, not copied from dir.path(): the system may spell the
    // same directory otherwise, as with a symbolic link resolved. Rows with relative words expect
    // paths under here, those with absolute words paths under dir.path().
    const std::filesystem::path here = std::filesystem::current_path();
    // An absolute path of this system, and the same as a file:// address.
    const std::u16string bank = (dir.path() / "bank.gbk").generic_u16string();
    std::u16string url = u"file://";
    if (bank.front() != u'/') url += u'/';  // C:/... on Windows
    url += (dir.path() / "").generic_u16string() + u"bank%20file.html";

    // Each row is parsed alone, so their order is free. Together they fix which rule wins. An
    // unknown option beats help even when it comes later, and in "-hx" the culprit is "-x", the
    // one letter at fault. In "-hb/x" the b takes the rest of the word as its value. An option
    // that wants a value takes the next word whatever it looks like: "-b -h" is a file named -h,
    // while in "-b x -h" the value is x and -h still asks for help.
    const std::vector<Row> rows = {
        answer("no arguments: the portal", {}, Action::Run),
        answer("--help", {u"--help"}, Action::Help),
        answer("-h", {u"-h"}, Action::Help),
        answer("--version", {u"--version"}, Action::Version),
        answer("-v", {u"-v"}, Action::Version),
        answer("short options combined", {u"-hv"}, Action::Help),
        answer("help before version, in any order", {u"-vh"}, Action::Help),
        answer("help wins over a bank", {u"-b", u"x", u"-h"}, Action::Help),
        answer("help combined with an attached bank", {u"-hb/x"}, Action::Help),
        fault("unknown long option", {u"--bogus"}, Fault::UnknownOption, u"--bogus"),
        fault("unknown long option with a value", {u"--bogus=1"}, Fault::UnknownOption,
              u"--bogus=1"),
        fault("unknown short option", {u"-x"}, Fault::UnknownOption, u"-x"),
        fault("an unknown option beats help", {u"-hx"}, Fault::UnknownOption, u"-x"),
        fault("an unknown option after help", {u"-h", u"--bogus"}, Fault::UnknownOption,
              u"--bogus"),
        fault("help takes no value", {u"--help=yes"}, Fault::UnknownOption, u"--help=yes"),
        fault("--bank without a source", {u"--bank"}, Fault::MissingSource),
        fault("-b without a source", {u"-b"}, Fault::MissingSource),
        fault("an empty source", {u"--bank="}, Fault::MissingSource),
        fault("an empty source word", {u"-b", u""}, Fault::MissingSource),
        fault("an address of another kind", {u"-b", u"ftp://127.0.0.1/bank"},
              Fault::UnsupportedSource, u"ftp://127.0.0.1/bank"),
        fault("a second word", {u"题库.gbk", u"第二个"}, Fault::ExtraArgument, u"第二个"),
        fault("a word beside --bank", {u"-b", u"x", u"stray"}, Fault::ExtraArgument, u"stray"),
        fault("a word beside an attached -b", {u"-b" + bank, u"stray"}, Fault::ExtraArgument,
              u"stray"),
        fault("a word beside --bank=", {u"--bank=x", u"stray"}, Fault::ExtraArgument, u"stray"),
        fault("a second word after --", {u"--", u"-x", u"y"}, Fault::ExtraArgument, u"y"),
        fault("a second --bank", {u"--bank", u"a", u"--bank", u"b"}, Fault::ExtraArgument, u"b"),
        fault("a second source, short and long", {u"-ba", u"--bank=b"}, Fault::ExtraArgument, u"b"),
        fault("a second -b", {u"--bank=a", u"-b", u"b"}, Fault::ExtraArgument, u"b"),
        file("one word: a dropped bank file", {u"stray"}, here / "stray"),
        file("a word with blanks", {u"题库 源.html"}, here / u"题库 源.html"),
        file("-b with its value attached", {u"-b" + bank}, dir.path() / "bank.gbk"),
        file("-b with its value next", {u"-b", bank}, dir.path() / "bank.gbk"),
        file("--bank=", {u"--bank=sub/../题库.gbk"}, here / u"题库.gbk"),
        file("a word after -- is no option", {u"--", u"-x"}, here / "-x"),
        file("the value of -b may look like an option", {u"-b", u"-h"}, here / "-h"),
        file("a lone -", {u"-"}, here / "-"),
        file("a file:// address", {u"--bank", url}, dir.path() / "bank file.html"),
        hotkey("--hotkey", {u"--hotkey", u"ctrl+alt+f"},
               platform::Hotkey{platform::kCtrl | platform::kAlt, 'F'}),
        hotkey("--hotkey=", {u"--hotkey=Win+F9"},
               platform::Hotkey{platform::kWin, platform::kF1 + 8}),
        hotkey("--hotkey none", {u"--hotkey", u"none"}, std::nullopt),
        fault("--hotkey takes the next word, an option too", {u"--hotkey", u"-h"}, Fault::BadHotkey,
              u"-h"),
        fault("--hotkey without keys", {u"--hotkey"}, Fault::MissingHotkey, u"--hotkey"),
        readHotkey("--read-hotkey", {u"--read-hotkey", u"ctrl+shift+r"},
                   platform::Hotkey{platform::kCtrl | platform::kShift, 'R'}),
        readHotkey("--read-hotkey none", {u"--read-hotkey=none"}, std::nullopt),
        fault("--read-hotkey without keys", {u"--read-hotkey"}, Fault::MissingHotkey,
              u"--read-hotkey"),
        fault("--read-hotkey with no combination", {u"--read-hotkey", u"r"}, Fault::BadHotkey,
              u"r"),
        region("--region", {u"--region", u"100,200,600,40"}, platform::Rect{100, 200, 600, 40}),
        region("--region= on a monitor left of the first", {u"--region=-1920,-5,300,30"},
               platform::Rect{-1920, -5, 300, 30}),
        fault("--region without a value", {u"--region"}, Fault::MissingRegion),
        fault("--region of three numbers", {u"--region", u"1,2,3"}, Fault::BadRegion, u"1,2,3"),
        fault("--region without a width", {u"--region", u"1,2,0,4"}, Fault::BadRegion, u"1,2,0,4"),
        fault("--region with a negative height", {u"--region", u"1,2,3,-4"}, Fault::BadRegion,
              u"1,2,3,-4"),
        fault("--region with spaces", {u"--region", u"1, 2, 3, 4"}, Fault::BadRegion,
              u"1, 2, 3, 4"),
        fault("--region with full-width digits", {u"--region", u"１,2,3,4"}, Fault::BadRegion,
              u"１,2,3,4"),
        autoRead("--auto-read", {u"--auto-read"}),
        [] {
            // Two fields differ from the defaults here and the builders set one each, so the
            // second is added by hand. It shows that two options on one line both count.
            Row r = autoRead("--auto-read with a region", {u"--region=1,2,3,4", u"--auto-read"});
            r.region = platform::Rect{1, 2, 3, 4};
            return r;
        }(),
        fault("--auto-read takes no value", {u"--auto-read=1"}, Fault::UnknownOption,
              u"--auto-read=1"),
        fault("--region too large", {u"--region", u"0,0,99999999,4"}, Fault::BadRegion,
              u"0,0,99999999,4"),
        fault("--hotkey with no combination", {u"--hotkey", u"shift+q"}, Fault::BadHotkey,
              u"shift+q"),
        fault("--hotkey with a Chinese word", {u"--hotkey=热键"}, Fault::BadHotkey, u"热键"),
        web("an http address as one word", {u"http://127.0.0.1:8080/bank.html"},
            "http://127.0.0.1:8080/bank.html"),
        web("an https address, the scheme in capitals", {u"-b", u"HTTPS://example.org/题库"},
            "HTTPS://example.org/\xE9\xA2\x98\xE5\xBA\x93"),
    };
    for (const Row& row : rows) {
        INFO(row.name);
        // The parser takes the program's name as the first word, which rows leave out.
        std::vector<std::u16string> args{u"vexmora"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CommandLine line = platform::parseCommandLine(args, platform::pathOfFileUrl);
        CHECK(line.program == "vexmora");
        CHECK(line.action == row.action);
        CHECK(line.fault == row.fault);
        // Rows write the culprit in UTF-16, so it is converted before the comparison; the address
        // below is compared as UTF-8 bytes.
        CHECK(line.culprit == test::gbk(row.culprit));
        CHECK(line.source.kind == row.kind);
        CHECK(line.source.file == row.file);
        CHECK(line.source.address == row.address);
        CHECK(line.hotkey == row.hotkey);
        CHECK(line.readHotkey == row.readHotkey);
        CHECK(line.region == row.region);
        CHECK(line.autoRead == row.autoRead);
    }
}

TEST_CASE("a later start's request names its source exactly, and other bytes name none") {
    // Blanks and Chinese characters in folders and file name, which the request must carry
    // unchanged. Made absolute, so that the path means the same from any directory; nothing is
    // opened.
    const std::filesystem::path folder =
        std::filesystem::absolute(platform::pathFromUtf16(u"游戏 工具/Vex mora 答题/题库.gbk"));
    // The fields a kind does not use stay empty and must come back empty. The file source has to
    // stay third, as sources[2] is cut up below.
    const std::vector<BankSource> sources = {
        {},
        {BankSource::Kind::Web, "http://127.0.0.1:8080/\xE9\xA2\x98\xE5\xBA\x93", {}},
        {BankSource::Kind::File, {}, folder},
    };
    for (const BankSource& source : sources) {
        const std::optional<BankSource> read =
            platform::sourceOfRequest(platform::secondStartRequest(source));
        // REQUIRE, not CHECK: the lines after it look into read, which must not be done when it is
        // empty.
        REQUIRE(read);
        CHECK(read->kind == source.kind);
        CHECK(read->address == source.address);
        CHECK(read->file == source.file);
    }
    const std::string file = platform::secondStartRequest(sources[2]);
    // In turn: no bytes, another protocol's request, a file request cut before its first 'F', a
    // whole request with one byte too many, and a file request cut just after that 'F'. The cuts
    // rely on the request having an 'F': without one, find gives npos, the first cut would be the
    // whole request, and the check would fail.
    for (const std::string& bytes :
         {std::string(), std::string("GET / HTTP/1.1\r\n\r\n"), file.substr(0, file.find('F')),
          platform::secondStartRequest({}) + "x", file.substr(0, file.find('F') + 1)}) {
        CAPTURE(bytes);
        CHECK_FALSE(platform::sourceOfRequest(bytes));
    }
}
