// Draws the reading corpus: quiz questions as a game shows them, on 800×216
// panels (the reading region is the whole panel), over a balanced design of
// styles, reproducibly from a seed (tests/data/ocr/README.md).
//
//   vex_render_corpus --questions=TSV --seed=S [--count=N] [--pick=K] OUTDIR
//     --questions=TSV   the question table (tests/data/ocr/corpus/questions.tsv)
//     --seed=S          the design and every picture's own choices come from it
//     --count=N         pictures in the design (300)
//     --pick=K          writes only K of them, chosen so that every value of every
//                       style dimension is about equally often among them (the
//                       committed subset); their names and rows are those of the
//                       whole design, and each is the same picture as there
//
// OUTDIR gets cNNN.png and manifest.tsv: a row per picture with its question (as
// the bank holds it), answer, choice letter, twin, the style values and the text
// drawn (its lines joined by "\n").
//
// Each dimension's values are dealt out equally often (N a multiple of 60 makes
// it exact) in an order shuffled from the seed; the choices' label form is dealt
// the same way among the pictures that show choices. Every picture draws its own
// random numbers from (seed, its number) before any text is measured, so no font
// changes another picture or another value. The random numbers are the C++
// standard's mt19937, shuffled and scaled here (the library's distributions and
// std::shuffle differ from one library to another).

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 216;

struct Question {
    QString twin, text, answer;
    std::array<QString, 4> choices;
    int answerIndex = 0;
};

// The style dimensions and their values, in the manifest's order.
const QStringList kFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC", "AR PL UMing CN",
                            "WenQuanYi Zen Hei", "WenQuanYi Micro Hei"};
const std::vector<int> kSizes = {12, 14, 16, 20, 24, 28};
const QStringList kColours = {"dark-on-light", "light-on-dark", "gradient", "texture"};
const QStringList kEffects = {"none", "outline-1px", "outline-2px", "shadow"};
const QStringList kPrefixes = {"none", "numbered"};
const QStringList kChoiceLayouts = {"none", "one-line", "two-per-line", "one-per-line"};
const QStringList kLabels = {"A.", "A、", "(A)"};
const QStringList kBlurs = {"sharp", "blurred"};

class Random {
public:
    explicit Random(std::initializer_list<std::uint32_t> seeds) {
        std::seed_seq seq(seeds);
        engine_.seed(seq);
    }
    // 0 <= value < n (n small: the bias of the remainder is below 1e-6).
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    double unit() { return engine_() / 4294967296.0; }
    double between(double a, double b) { return a + (b - a) * unit(); }
    template <typename T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(int(i))]);
    }

private:
    std::mt19937 engine_;
};

std::vector<Question> readQuestions(const QString& path) {
    QFile file(path);
    std::vector<Question> out;
    if (!file.open(QIODevice::ReadOnly)) return out;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList f = line.split('\t');
        if (f.size() != 7) {
            std::fprintf(stderr, "%s: not 7 fields: %s\n", qPrintable(path), qPrintable(line));
            return {};
        }
        Question q{f[0], f[1], f[2], {f[3], f[4], f[5], f[6]}, -1};
        for (int i = 0; i < 4; ++i)
            if (q.choices[i] == q.answer) q.answerIndex = i;
        if (q.answerIndex < 0) {
            std::fprintf(stderr, "%s: the answer is no choice: %s\n", qPrintable(path),
                         qPrintable(line));
            return {};
        }
        out.push_back(q);
    }
    return out;
}

// values[i] = i mod k for i < n, shuffled: each value equally often.
std::vector<int> dealt(int n, int k, Random& rng) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = i % k;
    rng.shuffle(v);
    return v;
}

struct Style {
    int question = 0, font = 0, size = 0, colours = 0, effect = 0, prefix = 0, choices = 0,
        label = 0, blur = 0;
};

std::vector<Style> design(int n, int questions, std::uint32_t seed) {
    Random rng({seed, 0xC0125u});
    std::vector<Style> out(static_cast<std::size_t>(n));
    // Every question once before any twice, each round in an order of its own.
    std::vector<int> order;
    while (static_cast<int>(order.size()) < n) {
        std::vector<int> round(static_cast<std::size_t>(questions));
        for (int i = 0; i < questions; ++i) round[i] = i;
        rng.shuffle(round);
        order.insert(order.end(), round.begin(), round.end());
    }
    const auto fonts = dealt(n, int(kFonts.size()), rng);
    const auto sizes = dealt(n, int(kSizes.size()), rng);
    const auto colours = dealt(n, int(kColours.size()), rng);
    const auto effects = dealt(n, int(kEffects.size()), rng);
    const auto prefixes = dealt(n, int(kPrefixes.size()), rng);
    const auto choices = dealt(n, int(kChoiceLayouts.size()), rng);
    const auto blurs = dealt(n, int(kBlurs.size()), rng);
    int withChoices = 0;
    for (int c : choices) withChoices += c != 0;
    const auto labels = dealt(withChoices, int(kLabels.size()), rng);
    for (int i = 0, l = 0; i < n; ++i) {
        out[i] = {order[i],   fonts[i],    sizes[i],   colours[i],
                  effects[i], prefixes[i], choices[i], choices[i] ? labels[l++] : 0,
                  blurs[i]};
    }
    return out;
}

// K pictures of the design, each step the one whose values are least often
// among those taken (relative to K / values), the lowest number among equals;
// a question at most once.
std::vector<int> pick(const std::vector<Style>& styles, int k) {
    const int dims = 8;
    const std::array<int, dims> sizes = {int(kFonts.size()),    int(kSizes.size()),
                                         int(kColours.size()),  int(kEffects.size()),
                                         int(kPrefixes.size()), int(kChoiceLayouts.size()),
                                         int(kLabels.size()),   int(kBlurs.size())};
    const auto values = [](const Style& s) {
        return std::array<int, dims>{
            s.font, s.size, s.colours, s.effect, s.prefix, s.choices, s.choices ? s.label : -1,
            s.blur};
    };
    std::array<std::vector<int>, dims> taken;
    for (int d = 0; d < dims; ++d) taken[d].assign(sizes[d], 0);
    std::vector<int> out;
    std::vector<bool> used(styles.size()), questionUsed(styles.size() * 2 + 1024);
    for (int step = 0; step < k && step < int(styles.size()); ++step) {
        int best = -1;
        double bestGain = -1e9;
        for (std::size_t i = 0; i < styles.size(); ++i) {
            if (used[i] || questionUsed[styles[i].question]) continue;
            const auto v = values(styles[i]);
            double gain = 0;
            for (int d = 0; d < dims; ++d) {
                if (v[d] < 0) continue;
                const int pool = d == 6 ? k * 3 / 4 : k;  // labels: pictures with choices
                gain += double(pool) / sizes[d] - taken[d][v[d]];
            }
            if (gain > bestGain) bestGain = gain, best = int(i);
        }
        if (best < 0) break;
        used[best] = true;
        questionUsed[styles[best].question] = true;
        const auto v = values(styles[best]);
        for (int d = 0; d < dims; ++d)
            if (v[d] >= 0) ++taken[d][v[d]];
        out.push_back(best);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QColor hsv(double h, double s, double v) {
    return QColor::fromHsvF(float(h - std::floor(h)), float(s), float(v));
}

// What one picture draws, with every random number taken before any drawing.
struct Look {
    QColor fg, bg, bg2, effect;
    double gradientAngle = 0;
    int number = 0;         // the question's number, for "第N题："
    int blurPercent = 100;  // the size it is scaled down to
    int jpegQuality = 100;
    std::uint32_t textureSeed = 0;
    int margin = 0;
};

Look lookOf(const Style& s, Random& rng) {
    Look l;
    const double hue = rng.unit(), hue2 = rng.unit();
    const bool lightText = rng.below(2) == 1;  // on the texture
    switch (s.colours) {
        case 0:  // dark on light
            l.fg = hsv(hue, rng.between(0, 0.6), rng.between(0.0, 0.3));
            l.bg = hsv(hue2, rng.between(0, 0.25), rng.between(0.85, 1.0));
            break;
        case 1:  // light on dark
            l.fg = hsv(hue, rng.between(0, 0.3), rng.between(0.88, 1.0));
            l.bg = hsv(hue2, rng.between(0.2, 0.7), rng.between(0.1, 0.35));
            break;
        case 2:  // coloured text on a gradient between two darker colours
            l.fg = hsv(hue, rng.between(0.5, 1.0), 1.0);
            l.bg = hsv(hue + 0.5, rng.between(0.4, 0.9), rng.between(0.1, 0.3));
            l.bg2 = hsv(hue2, rng.between(0.4, 0.9), rng.between(0.3, 0.5));
            l.gradientAngle = rng.between(0, 360);
            break;
        default:  // a noisy texture, the text lighter or darker than it
            l.fg = lightText ? hsv(hue, rng.between(0, 0.5), rng.between(0.9, 1.0))
                             : hsv(hue, rng.between(0, 0.6), rng.between(0.0, 0.2));
            l.bg = lightText ? hsv(hue2, rng.between(0.2, 0.6), rng.between(0.25, 0.4))
                             : hsv(hue2, rng.between(0.1, 0.4), rng.between(0.6, 0.8));
            break;
    }
    l.textureSeed = static_cast<std::uint32_t>(rng.below(1 << 30));
    l.effect = l.fg.valueF() > 0.5 ? hsv(hue2, 0.3, rng.between(0.0, 0.15))
                                   : hsv(hue2, 0.1, rng.between(0.9, 1.0));
    if (s.effect == 3 && l.fg.valueF() <= 0.5)  // a dark text's shadow: grey
        l.effect = hsv(hue2, 0.0, rng.between(0.55, 0.7));
    l.number = 1 + rng.below(99);
    l.blurPercent = 50 + rng.below(21);
    l.jpegQuality = 40 + rng.below(36);
    l.margin = 10 + rng.below(14);
    return l;
}

void fillBackground(QImage& image, const Style& s, const Look& l) {
    QPainter p(&image);
    if (s.colours == 2) {
        const double a = l.gradientAngle * M_PI / 180;
        const QPointF c(kWidth / 2.0, kHeight / 2.0),
            d(std::cos(a) * kWidth / 2, std::sin(a) * kHeight / 2);
        QLinearGradient g(c - d, c + d);
        g.setColorAt(0, l.bg);
        g.setColorAt(1, l.bg2);
        p.fillRect(image.rect(), g);
        return;
    }
    p.fillRect(image.rect(), l.bg);
    if (s.colours != 3) return;
    p.end();
    // A texture: blotches (a coarse random grid scaled up smoothly), streaks and
    // per-pixel grain around the base colour.
    Random rng({l.textureSeed});
    QImage coarse(25, 8, QImage::Format_RGB32);
    for (int y = 0; y < coarse.height(); ++y)
        for (int x = 0; x < coarse.width(); ++x) {
            const int shift = rng.below(81) - 40;
            coarse.setPixel(x, y,
                            qRgb(std::clamp(l.bg.red() + shift, 0, 255),
                                 std::clamp(l.bg.green() + shift, 0, 255),
                                 std::clamp(l.bg.blue() + shift, 0, 255)));
        }
    image = coarse.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter streaks(&image);
    streaks.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        const int shade = rng.below(2) ? 255 : 0;
        streaks.setPen(QPen(QColor(shade, shade, shade, 20 + rng.below(40)), 1 + rng.below(3)));
        const QPointF from(rng.below(kWidth), rng.below(kHeight));
        streaks.drawLine(from, from + QPointF(rng.below(200) - 100, rng.below(60) - 30));
    }
    streaks.end();
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int grain = rng.below(49) - 24;
            row[x] = qRgb(std::clamp(qRed(row[x]) + grain, 0, 255),
                          std::clamp(qGreen(row[x]) + grain, 0, 255),
                          std::clamp(qBlue(row[x]) + grain, 0, 255));
        }
    }
}

// Breaks text into lines no wider than width, at any character.
QStringList wrapped(const QString& text, const QFontMetricsF& m, double width) {
    QStringList lines;
    QString line;
    for (const QChar c : text) {
        if (!line.isEmpty() && m.horizontalAdvance(line + c) > width) {
            lines << line;
            line.clear();
        }
        line += c;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

QString labelled(int label, int i, const QString& choice) {
    const QChar letter = QChar('A' + i);
    switch (label) {
        case 0:
            return QString("%1.%2").arg(letter).arg(choice);
        case 1:
            return QString("%1、%2").arg(letter).arg(choice);
        default:
            return QString("(%1)%2").arg(letter).arg(choice);
    }
}

struct Line {
    QString text;
    double x = 0;
    int font = 0;  // 0 the question's size, 1 the choices'
    int row = 0;   // lines of the same row share it (choices side by side)
};

// Draws the picture; drawn gets the text of its lines, top to bottom.
QImage render(const Question& q, const Style& s, const Look& l, QStringList& drawn) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    fillBackground(image, s, l);
    QFont font(kFonts[s.font]);
    font.setPixelSize(kSizes[s.size]);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF m(font);
    const double usable = kWidth - 2.0 * l.margin;
    const QString question = (s.prefix ? QString("第%1题：").arg(l.number) : QString()) + q.text;
    QStringList questionLines = wrapped(question, m, usable);
    // The choices at the question's size, smaller while they do not fit below it.
    QFont choiceFont = font;
    std::vector<Line> lines;
    for (int size = kSizes[s.size]; size >= 9; --size) {
        choiceFont.setPixelSize(size);
        const QFontMetricsF cm(choiceFont);
        lines.clear();
        int row = 0;
        for (const QString& t : questionLines) lines.push_back({t, 0, 0, row++});
        const int questionRows = row;
        QStringList labels;
        for (int i = 0; i < 4; ++i) labels << labelled(s.label, i, q.choices[i]);
        const double gap = 2.0 * size;
        if (s.choices == 1) {  // one line, or as many as it takes
            double x = 0;
            for (const QString& t : labels) {
                const double w = cm.horizontalAdvance(t);
                if (x > 0 && x + w > usable) x = 0, ++row;
                lines.push_back({t, x, 1, row});
                x += w + gap;
            }
            ++row;
        } else if (s.choices == 2) {  // two a line, in columns
            for (int i = 0; i < 4; ++i)
                lines.push_back({labels[i], (i % 2) * usable / 2, 1, row + i / 2});
            row += 2;
        } else if (s.choices == 3) {
            for (const QString& t : labels) lines.push_back({t, 0, 1, row++});
        }
        const double height = questionRows * m.height() * 1.25 +
                              (row - questionRows) * cm.height() * 1.25 +
                              (s.choices ? 0.5 * cm.height() : 0);
        if (height <= kHeight - 2.0 * l.margin || !s.choices) break;
    }
    const QFontMetricsF cm(choiceFont);
    double total = 0;
    int lastRow = -1, lastFont = 0;
    std::vector<double> rowTop;
    for (const Line& line : lines) {
        if (line.row == lastRow) continue;
        if (line.font == 1 && lastFont == 0) total += 0.5 * cm.height();  // below the question
        rowTop.push_back(total);
        total += (line.font ? cm.height() : m.height()) * 1.25;
        lastRow = line.row;
        lastFont = line.font;
    }
    const double top = std::max<double>(l.margin, (kHeight - total) / 2);
    QPainterPath path;
    int rowIndex = -1;
    lastRow = -1;
    QString rowText;
    for (const Line& line : lines) {
        if (line.row != lastRow) {
            ++rowIndex;
            lastRow = line.row;
            if (!rowText.isEmpty()) drawn << rowText;
            rowText.clear();
        }
        const QFontMetricsF& lm = line.font ? cm : m;
        path.addText(QPointF(l.margin + line.x, top + rowTop[rowIndex] + lm.ascent()),
                     line.font ? choiceFont : font, line.text);
        rowText += (rowText.isEmpty() ? "" : " ") + line.text;
    }
    if (!rowText.isEmpty()) drawn << rowText;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (s.effect == 3) p.fillPath(path.translated(2, 2), l.effect);
    if (s.effect == 1 || s.effect == 2)
        p.strokePath(path, QPen(l.effect, 2.0 * s.effect, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));  // s.effect px on each side
    p.fillPath(path, l.fg);
    p.end();

    if (s.blur) {  // scaled down and up again, through a JPEG
        const QImage small =
            image.scaled(kWidth * l.blurPercent / 100, kHeight * l.blurPercent / 100,
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG", l.jpegQuality);
        QImage decoded;
        decoded.loadFromData(jpeg, "JPEG");
        image = decoded.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    }
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString table, outDir;
    std::uint32_t seed = 0;
    bool seeded = false;
    int count = 300, k = 0;
    for (const QString& a : app.arguments().mid(1)) {
        if (a.startsWith("--questions="))
            table = a.mid(12);
        else if (a.startsWith("--seed="))
            seed = a.mid(7).toUInt(&seeded);
        else if (a.startsWith("--count="))
            count = a.mid(8).toInt();
        else if (a.startsWith("--pick="))
            k = a.mid(7).toInt();
        else if (!a.startsWith("--"))
            outDir = a;
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    if (table.isEmpty() || !seeded || outDir.isEmpty() || count <= 0) {
        std::fprintf(stderr,
                     "usage: vex_render_corpus --questions=TSV --seed=S [--count=N] [--pick=K] "
                     "OUTDIR\n");
        return 2;
    }
    const std::vector<Question> questions = readQuestions(table);
    if (questions.empty()) return 1;
    if (count < int(questions.size()))
        std::fprintf(stderr, "note: %d pictures show only some of the %zu questions\n", count,
                     questions.size());
    for (const QString& family : kFonts) {
        const QFontInfo info{QFont(family)};
        if (info.family() != family) {
            std::fprintf(stderr, "font %s is not installed (%s came instead)\n", qPrintable(family),
                         qPrintable(info.family()));
            return 1;
        }
    }
    const std::vector<Style> styles = design(count, int(questions.size()), seed);
    std::vector<int> chosen;
    if (k > 0)
        chosen = pick(styles, k);
    else
        for (int i = 0; i < count; ++i) chosen.push_back(i);

    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(outDir));
        return 1;
    }
    QFile manifest(outDir + "/manifest.tsv");
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(manifest.fileName()));
        return 1;
    }
    QTextStream out(&manifest);
    out.setEncoding(QStringConverter::Utf8);
    out << "# vex_render_corpus --seed=" << seed << " --count=" << count;
    if (k > 0) out << " --pick=" << k;
    out << "\nfile\tquestion\tanswer\tletter\ttwin\tfont\tsize\tcolours\teffect\tprefix\tchoices"
           "\tlabel\tblur\tdrawn\n";
    for (const int i : chosen) {
        const Style& s = styles[i];
        const Question& q = questions[s.question];
        Random rng({seed, static_cast<std::uint32_t>(i)});
        const Look look = lookOf(s, rng);
        QStringList drawn;
        const QImage image = render(q, s, look, drawn);
        const QString name = QString("c%1.png").arg(i, 3, 10, QChar('0'));
        if (!image.save(outDir + "/" + name, "PNG", 0)) {  // the smallest file
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        out << name << '\t' << q.text << '\t' << q.answer << '\t' << QChar('A' + q.answerIndex)
            << '\t' << q.twin << '\t' << kFonts[s.font] << '\t' << kSizes[s.size] << '\t'
            << kColours[s.colours] << '\t' << kEffects[s.effect] << '\t' << kPrefixes[s.prefix]
            << '\t' << kChoiceLayouts[s.choices] << '\t' << (s.choices ? kLabels[s.label] : "-")
            << '\t' << kBlurs[s.blur] << '\t' << drawn.join("\\n") << '\n';
    }
    return 0;
}
