// The reading engine held to the reference: PaddleOCR's recognition network run
// by ONNX Runtime on the line pictures of tests/data/ocr/lines/ (written by
// tools/ocr-reference, NAME.ref beside NAME.ppm), and the engine's making from
// model folders good and bad.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "read/engine.h"
#include "read/ocr_kernels.h"
#include "read/ocr_network.h"
#include "support/common.h"
#include "support/ppm_picture.h"

using namespace vex;

namespace {

const std::filesystem::path kLines = std::filesystem::path(VEX_TEST_DATA) / "ocr" / "lines";
const std::filesystem::path kModelDirectory(VEX_OCR_MODEL_DIR);

read::StepReadings loadReference(const std::filesystem::path& file) {
    std::ifstream in(file);
    read::StepReadings r;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int best = 0;
        float p = 0;
        fields >> best >> p;
        r.best.push_back(best);
        r.probability.push_back(p);
    }
    return r;
}

// The picture with each pixel made a 2x2 block: scaled back to 48 pixels as
// OpenCV scales (pixel centres aligned), it is the same input again.
read::Picture doubled(const read::Picture& p) {
    read::Picture d{2 * p.width, 2 * p.height, {}};
    d.pixels.resize(static_cast<std::size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            d.pixels[static_cast<std::size_t>(y) * d.width + x] =
                p.pixels[static_cast<std::size_t>(y / 2) * p.width + x / 2];
    return d;
}

const char* const kNames[] = {"choices", "gradient",  "latin-digits", "light-on-dark",
                              "long-36", "long-sans", "long-tight",   "outline",
                              "serif",   "shadow",    "short",        "small-scaled",
                              "uming"};

// The kernels of each instruction set this processor has.
std::vector<std::pair<std::string, read::detail::Kernels>> kernelSets() {
    std::vector<std::pair<std::string, read::detail::Kernels>> sets{
        {"portable", read::detail::portableKernels()}};
#if defined(VEX_HAVE_AVX2_KERNELS)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        sets.emplace_back("AVX2", read::detail::avx2Kernels());
    if (__builtin_cpu_supports("avx512f"))
        sets.emplace_back("AVX-512", read::detail::avx512Kernels());
#endif
    return sets;
}

}  // namespace

// With each set of kernels the processor can run: the engine runs one of them.
TEST_CASE(
    "the network gives ONNX Runtime's best class at every step, its probability within 1e-3") {
    const std::unique_ptr<read::OcrNetwork> network =
        read::OcrNetwork::load(kModelDirectory / std::string(read::kRecognitionModelName));
    REQUIRE(network);
    for (const auto& [kernelsName, kernels] : kernelSets()) {
        CAPTURE(kernelsName);
        float worst = 0;
        for (const char* name : kNames) {
            CAPTURE(name);
            const read::Picture line = test::loadPpm(kLines / (std::string(name) + ".ppm"));
            const read::StepReadings reference =
                loadReference(kLines / (std::string(name) + ".ref"));
            REQUIRE(line.width > 0);
            REQUIRE(!reference.best.empty());
            // As taken, and (once: the scaling is the same whatever the kernels)
            // scaled down from twice its size.
            std::vector<read::Picture> pictures{line};
            if (kernelsName == "portable") pictures.push_back(doubled(line));
            for (const read::Picture& picture : pictures) {
                const read::StepReadings steps = network->run(read::networkInput(picture), kernels);
                REQUIRE(steps.best.size() == reference.best.size());
                int differentClasses = 0;
                for (std::size_t t = 0; t < steps.best.size(); ++t) {
                    CAPTURE(t);
                    differentClasses += steps.best[t] != reference.best[t];
                    const float difference =
                        std::abs(steps.probability[t] - reference.probability[t]);
                    worst = std::max(worst, difference);
                    CHECK(difference <= 1e-3f);
                }
                CHECK(differentClasses == 0);
            }
        }
        MESSAGE(kernelsName << " kernels: largest probability difference from ONNX Runtime "
                            << worst);
    }
}

TEST_CASE("the engine reads each line as the reference does, with each character's probability") {
    const std::unique_ptr<read::Engine> engine = read::makeEngine(kModelDirectory);
    REQUIRE(engine);
    struct Case {
        const char* name;
        const char* text;  // what ONNX Runtime's classes spell (the drawn text but for a slip)
    };
    const Case cases[] = {
        {"choices", "A.长江 B.黄河 C.珠江 D.淮河"},
        {"latin-digits", "一氧化碳的化学式是CO，二氧化碳的化学式是什么？"},
        {"long-tight", "传说中麒麟出现预示着什么？黄河发源于青海省的巴颜喀拉山脉北麓的哪一处"},
        {"short", "麒麟"},
        {"small-scaled", "水的化学式是H20吗？（）"},          // O read as 0
        {"uming", "成语“画龙点晴”出自哪个朝代画家的故事？"},  // 睛 read as 晴
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::optional<read::LineReading> reading =
            engine->readLine(test::loadPpm(kLines / (std::string(c.name) + ".ppm")));
        REQUIRE(reading);
        CHECK(reading->text == c.text);
        const auto codePoints = std::count_if(reading->text.begin(), reading->text.end(),
                                              [](char b) { return (b & 0xC0) != 0x80; });
        REQUIRE(reading->confidence.size() == static_cast<std::size_t>(codePoints));
        for (const float p : reading->confidence) CHECK((p > 0.3f && p <= 1.0f));
    }
    // Nothing to read: no picture, one colour.
    CHECK(!engine->readLine({}));
    CHECK(!engine->readLine({0, 48, {}}));
    CHECK(!engine->readLine({10, 10, {}}));  // fewer pixels than its size
    CHECK(!engine->readLine({400, 48, std::vector<std::uint32_t>(400 * 48, 0xFF3060A0)}));
    // A sliver of a picture is read without fault.
    (void)engine->readLine({1, 1, {0xFF000000}});
    (void)engine->readLine({5000, 1, std::vector<std::uint32_t>(5000, 0xFFFFFFFF)});
}

TEST_CASE("the engine is made from a model in a folder of any name, and not from a bad one") {
    const test::TempDir dir;
    const std::filesystem::path model = kModelDirectory / std::string(read::kRecognitionModelName);
    const std::filesystem::path chinese = dir.path() / std::filesystem::u8path("识题 模型");
    std::filesystem::create_directory(chinese);
    std::filesystem::copy_file(model, chinese / std::string(read::kRecognitionModelName));
    const std::unique_ptr<read::Engine> engine = read::makeEngine(chinese);
    REQUIRE(engine);
    const std::optional<read::LineReading> reading =
        engine->readLine(test::loadPpm(kLines / "short.ppm"));
    REQUIRE(reading);
    CHECK(reading->text == "麒麟");

    CHECK(!read::makeEngine(dir.path() / "missing"));
    CHECK(!read::makeEngine(dir.path()));  // a folder without the model
    // A model cut short, one with a byte too many, one of another kind.
    std::string bytes = test::readFile(model);
    const std::filesystem::path bad = dir.path() / "bad";
    std::filesystem::create_directory(bad);
    const auto write = [&](const std::string& content) {
        std::ofstream(bad / std::string(read::kRecognitionModelName), std::ios::binary) << content;
    };
    for (const std::size_t cut :
         {std::size_t{4}, std::size_t{16}, bytes.size() / 2, bytes.size() - 1}) {
        CAPTURE(cut);
        write(bytes.substr(0, cut));
        CHECK(!read::makeEngine(bad));
    }
    write(bytes + "x");
    CHECK(!read::makeEngine(bad));
    bytes[0] = 'W';
    write(bytes);
    CHECK(!read::makeEngine(bad));
}
