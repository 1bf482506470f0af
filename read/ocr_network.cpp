// The recognition network (read/ocr_network.h).
//
// The model file is the network as a short list of fused layers, not the ONNX
// graph: tools/gen_ocr_model.py folds each batch norm and affine into its
// convolution and matches the exporter's written-out hard-swish (five passes
// over the features in the graph) and layer norm (nine), so that each layer
// here is one pass, with the arithmetic of the original graph in float32 (the
// same operations on each value, up to the order of the products' sums). The
// layers are still read from the file one by one rather than fixed here, so the
// generator stays the one place that knows the graph's forms.
//
// Features are kept as a matrix of positions x channels (each channel's plane
// contiguous, row by row): a 1x1 convolution is then one matrix product, a wider
// one a product with the patches gathered (im2col, a block of positions at a
// time), a depthwise one a loop over each plane, all through the kernels of
// read/ocr_kernels.h; the neck's tokens are the same matrix (one row of the
// picture, a token per position) with no reordering, its small products through
// Eigen directly.

#include "read/ocr_network.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <utility>
#include <variant>

#include "read/ocr_kernels.h"

namespace vex::read {

namespace {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;
using RowVector = Eigen::Matrix<float, 1, Eigen::Dynamic>;
using MatrixMap = Eigen::Map<Matrix>;
using ConstMatrixMap = Eigen::Map<const Matrix>;

using detail::Activation;

struct Conv {
    int cin = 0, cout = 0, kh = 0, kw = 0, sh = 0, sw = 0, ph = 0, pw = 0, groups = 0;
    Activation activation = Activation::None;
    // Dense: (cin * kh * kw) x cout, the patch's values in the order channel,
    // row, column. Depthwise: (kh * kw) x channels.
    Matrix weight;
    std::vector<float> bias, postScale, postBias;
    [[nodiscard]] bool depthwise() const { return groups == cin && groups == cout && groups > 1; }
};

struct SqueezeExcite {
    Matrix down, up;  // channels x middle, middle x channels
    RowVector downBias, upBias;
    float alpha = 0, beta = 0;
};

struct AveragePool {
    int kh = 0, kw = 0, sh = 0, sw = 0;
};
struct Save {};
struct Concat {};

struct LayerNorm {
    float epsilon = 0;
    RowVector weight, bias;
};

struct TransformerBlock {
    int dim = 0, heads = 0, hidden = 0;
    LayerNorm norm1, norm2;
    Matrix qkv, proj, fc1, fc2;  // in x out
    RowVector qkvBias, projBias, fc1Bias, fc2Bias;
    float scale = 0;
};

struct Head {
    Matrix weight;  // classes x in
    Eigen::VectorXf bias;
};

using Layer =
    std::variant<Conv, SqueezeExcite, AveragePool, Save, Concat, TransformerBlock, LayerNorm, Head>;

// The file, read in order straight into the layers (never the whole file at
// once beside them: the model is most of the engine's memory); any read past
// the end or of a size that does not fit sets failed.
class Reader {
public:
    Reader(std::istream& in, std::size_t size) : in_(in), left_(size) {}
    bool failed = false;

    std::uint32_t u32() {
        std::uint32_t v = 0;
        take(&v, 4);
        return v;
    }
    int i32(int min, int max) {
        std::int32_t v = 0;
        take(&v, 4);
        if (v < min || v > max) failed = true;
        return failed ? min : v;
    }
    float f32() {
        float v = 0;
        take(&v, 4);
        return v;
    }
    std::vector<float> floats(std::size_t expected) {
        const std::uint32_t n = u32();
        if (n != expected || !fits(std::size_t{n} * 4)) {
            failed = true;
            return std::vector<float>(expected, 0.0f);
        }
        std::vector<float> v(n);
        take(v.data(), std::size_t{n} * 4);
        return v;
    }
    // rows x cols values stored row by row (the graph's order), as a matrix.
    Matrix matrix(int rows, int cols) {
        const std::vector<float> v =
            floats(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        Matrix m(rows, cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                m(r, c) = v[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                            static_cast<std::size_t>(c)];
        return m;
    }
    RowVector row(int n) {
        const std::vector<float> v = floats(static_cast<std::size_t>(n));
        return Eigen::Map<const RowVector>(v.data(), n);
    }
    std::string bytes(std::size_t n) {
        if (!fits(n)) {
            failed = true;
            return {};
        }
        std::string s(n, '\0');
        take(s.data(), n);
        return s;
    }
    [[nodiscard]] bool atEnd() const { return left_ == 0; }

private:
    bool fits(std::size_t n) const { return !failed && n <= left_; }
    void take(void* out, std::size_t n) {
        if (!fits(n) || !in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n))) {
            failed = true;
            return;
        }
        left_ -= n;  // the file is little-endian, as x86
    }
    std::istream& in_;
    std::size_t left_;
};

constexpr int kMaxChannels = 1 << 14, kMaxKernel = 15;

Conv readConv(Reader& r) {
    Conv c;
    c.cin = r.i32(1, kMaxChannels);
    c.cout = r.i32(1, kMaxChannels);
    c.kh = r.i32(1, kMaxKernel);
    c.kw = r.i32(1, kMaxKernel);
    c.sh = r.i32(1, 4);
    c.sw = r.i32(1, 4);
    c.ph = r.i32(0, kMaxKernel);
    c.pw = r.i32(0, kMaxKernel);
    c.groups = r.i32(1, kMaxChannels);
    c.activation = static_cast<Activation>(r.i32(0, 2));
    if (r.failed) return c;
    if (c.groups != 1 && !c.depthwise()) {
        r.failed = true;  // grouped convolutions other than depthwise: none in this network
        return c;
    }
    const int k = c.kh * c.kw;
    if (c.depthwise()) {
        // cout x 1 x kh x kw: each channel's kernel a column.
        c.weight = r.matrix(c.cout, k).transpose();
    } else {
        c.weight = r.matrix(c.cout, c.cin * k).transpose();
    }
    c.bias = r.floats(static_cast<std::size_t>(c.cout));
    c.postScale = r.floats(static_cast<std::size_t>(c.cout));
    c.postBias = r.floats(static_cast<std::size_t>(c.cout));
    return c;
}

SqueezeExcite readSqueezeExcite(Reader& r) {
    SqueezeExcite s;
    const int c = r.i32(1, kMaxChannels), mid = r.i32(1, kMaxChannels);
    if (r.failed) return s;
    s.down = r.matrix(mid, c).transpose();
    s.downBias = r.row(mid);
    s.up = r.matrix(c, mid).transpose();
    s.upBias = r.row(c);
    s.alpha = r.f32();
    s.beta = r.f32();
    return s;
}

LayerNorm readLayerNorm(Reader& r, int dim) {
    LayerNorm n;
    n.epsilon = r.f32();
    n.weight = r.row(dim);
    n.bias = r.row(dim);
    return n;
}

TransformerBlock readBlock(Reader& r) {
    TransformerBlock b;
    b.dim = r.i32(1, kMaxChannels);
    b.heads = r.i32(1, 256);
    b.hidden = r.i32(1, kMaxChannels);
    if (r.failed || b.dim % b.heads != 0) {
        r.failed = true;
        return b;
    }
    b.norm1 = readLayerNorm(r, b.dim);
    b.qkv = r.matrix(b.dim, 3 * b.dim);
    b.qkvBias = r.row(3 * b.dim);
    b.scale = r.f32();
    b.proj = r.matrix(b.dim, b.dim);
    b.projBias = r.row(b.dim);
    b.norm2 = readLayerNorm(r, b.dim);
    b.fc1 = r.matrix(b.dim, b.hidden);
    b.fc1Bias = r.row(b.hidden);
    b.fc2 = r.matrix(b.hidden, b.dim);
    b.fc2Bias = r.row(b.dim);
    return b;
}

// The number of outputs of a window of k, stride s and padding p over n inputs.
int outputSize(int n, int k, int s, int p) {
    return n + 2 * p < k ? 0 : (n + 2 * p - k) / s + 1;
}

float swish(float v) {
    return v / (1.0f + std::exp(-v));
}

}  // namespace

struct OcrNetwork::Model {
    std::vector<Layer> layers;
    std::vector<std::string> keys;
    int classes = 0;
    // Working buffers, grown to the largest line read so far and kept.
    std::vector<float> features, next, patches, saved;
};

namespace {

// The features of one layer: rows x columns positions, each channel's plane.
struct Features {
    int height = 0, width = 0, channels = 0;
    float* data = nullptr;
    [[nodiscard]] int positions() const { return height * width; }
    [[nodiscard]] MatrixMap matrix() const { return {data, positions(), channels}; }
    [[nodiscard]] float* plane(int c) const {
        return data + static_cast<std::size_t>(c) * static_cast<std::size_t>(positions());
    }
};

float* sized(std::vector<float>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

std::size_t sizeOf(int height, int width, int channels) {
    return static_cast<std::size_t>(height) * static_cast<std::size_t>(width) *
           static_cast<std::size_t>(channels);
}

// The bias, the activation and the affine after it, on each output plane.
void finish(const detail::Kernels& k, const Conv& c, const Features& out) {
    for (int ch = 0; ch < c.cout; ++ch) {
        const std::size_t i = static_cast<std::size_t>(ch);
        k.finish(out.plane(ch), out.positions(), c.activation, c.bias[i], c.postScale[i],
                 c.postBias[i]);
    }
}

void depthwise(const detail::Kernels& k, const Conv& c, const Features& in, const Features& out) {
    const detail::DepthwiseShape shape{in.height, in.width, out.height, out.width, c.kh,
                                       c.kw,      c.sh,     c.sw,       c.ph,      c.pw};
    for (int ch = 0; ch < c.cout; ++ch)
        k.depthwise(shape, in.plane(ch), c.weight.col(ch).data(), out.plane(ch));
}

// The patches of a dense convolution at count output positions from first
// (row by row, ow a row), one row per position, one column per (input channel,
// kernel row, kernel column).
void gatherPatches(const Conv& c, const Features& in, int ow, std::ptrdiff_t first,
                   std::ptrdiff_t count, float* patches) {
    for (int ci = 0; ci < c.cin; ++ci)
        for (int ky = 0; ky < c.kh; ++ky)
            for (int kx = 0; kx < c.kw; ++kx) {
                float* col = patches + ((ci * c.kh + ky) * c.kw + kx) * count;
                const float* src = in.plane(ci);
                int oy = static_cast<int>(first / ow), ox = static_cast<int>(first % ow);
                for (std::ptrdiff_t p = 0; p < count; ++p) {
                    const int iy = oy * c.sh - c.ph + ky, ix = ox * c.sw - c.pw + kx;
                    col[p] = iy >= 0 && iy < in.height && ix >= 0 && ix < in.width
                                 ? src[static_cast<std::ptrdiff_t>(iy) * in.width + ix]
                                 : 0.0f;
                    if (++ox == ow) {
                        ox = 0;
                        ++oy;
                    }
                }
            }
}

// The positions whose patches are gathered at once: a bounded buffer, whatever
// the line's width and the patch's size.
constexpr std::size_t kPatchValues = std::size_t{1} << 17;
std::ptrdiff_t patchPositions(std::ptrdiff_t patchSize) {
    return std::max<std::ptrdiff_t>(64, static_cast<std::ptrdiff_t>(kPatchValues) / patchSize);
}

void layerNorm(const LayerNorm& n, MatrixMap x) {
    for (Eigen::Index r = 0; r < x.rows(); ++r) {
        const float mean = x.row(r).mean();
        const RowVector d = x.row(r).array() - mean;
        const float deviation = std::sqrt(d.array().square().mean() + n.epsilon);
        x.row(r) = (d.array() / deviation * n.weight.array() + n.bias.array()).matrix();
    }
}

void swishAll(Matrix& m) {
    for (Eigen::Index c = 0; c < m.cols(); ++c)
        for (Eigen::Index r = 0; r < m.rows(); ++r) m(r, c) = swish(m(r, c));
}

void transformer(const TransformerBlock& b, MatrixMap x) {
    const Eigen::Index tokens = x.rows();
    const int size = b.dim / b.heads;
    Matrix h = x;
    layerNorm(b.norm1, MatrixMap(h.data(), h.rows(), h.cols()));
    Matrix qkv = h * b.qkv;
    qkv.rowwise() += b.qkvBias;
    Matrix attended(tokens, b.dim);
    Matrix weights(tokens, tokens);
    for (int head = 0; head < b.heads; ++head) {
        const auto q = qkv.middleCols(head * size, size);
        const auto k = qkv.middleCols(b.dim + head * size, size);
        const auto v = qkv.middleCols(2 * b.dim + head * size, size);
        weights.noalias() = (q * b.scale) * k.transpose();
        for (Eigen::Index r = 0; r < tokens; ++r) {
            const float top = weights.row(r).maxCoeff();
            weights.row(r) = (weights.row(r).array() - top).exp().matrix();
            weights.row(r) /= weights.row(r).sum();
        }
        attended.middleCols(head * size, size).noalias() = weights * v;
    }
    x.noalias() += attended * b.proj;
    x.rowwise() += b.projBias;
    h = x;
    layerNorm(b.norm2, MatrixMap(h.data(), h.rows(), h.cols()));
    Matrix hidden = h * b.fc1;
    hidden.rowwise() += b.fc1Bias;
    swishAll(hidden);
    x.noalias() += hidden * b.fc2;
    x.rowwise() += b.fc2Bias;
}

}  // namespace

OcrNetwork::OcrNetwork(std::unique_ptr<Model> model) : model_(std::move(model)) {}
OcrNetwork::~OcrNetwork() = default;

const std::vector<std::string>& OcrNetwork::keys() const {
    return model_->keys;
}

std::unique_ptr<OcrNetwork> OcrNetwork::load(const std::filesystem::path& file) {
    // libstdc++ opens a path with _wfopen on Windows (MinGW's has it), so a
    // folder of any name opens, not only those the system's code page spells.
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    constexpr std::streamoff kMaxModel = std::streamoff{1} << 30;
    if (size < 16 || size > kMaxModel) return nullptr;
    in.seekg(0);
    Reader r(in, static_cast<std::size_t>(size));
    if (r.bytes(8) != "VXOCRREC" || r.u32() != 1) return nullptr;  // the format and its version
    const std::uint32_t count = r.u32();
    if (count > 4096) return nullptr;
    auto model = std::make_unique<Model>();
    bool head = false;
    for (std::uint32_t i = 0; i < count && !r.failed; ++i) {
        switch (r.u32()) {
            case 1:
                model->layers.emplace_back(readConv(r));
                break;
            case 2:
                model->layers.emplace_back(readSqueezeExcite(r));
                break;
            case 3: {
                AveragePool p;
                p.kh = r.i32(1, kMaxKernel);
                p.kw = r.i32(1, kMaxKernel);
                p.sh = r.i32(1, kMaxKernel);
                p.sw = r.i32(1, kMaxKernel);
                model->layers.emplace_back(p);
                break;
            }
            case 4:
                model->layers.emplace_back(Save{});
                break;
            case 5:
                model->layers.emplace_back(Concat{});
                break;
            case 6:
                model->layers.emplace_back(readBlock(r));
                break;
            case 7: {
                const int dim = r.i32(1, kMaxChannels);
                if (!r.failed) model->layers.emplace_back(readLayerNorm(r, dim));
                break;
            }
            case 8: {
                Head h;
                const int in = r.i32(1, kMaxChannels), classes = r.i32(2, 1 << 20);
                if (r.failed) break;
                h.weight = r.matrix(in, classes).transpose();
                h.bias = r.row(classes).transpose();
                model->classes = classes;
                model->layers.emplace_back(std::move(h));
                head = i + 1 == count;
                break;
            }
            default:
                r.failed = true;
        }
    }
    const std::uint32_t keys = r.u32();
    if (r.failed || !head || keys + 2 != static_cast<std::uint32_t>(model->classes)) return nullptr;
    model->keys.reserve(keys);
    for (std::uint32_t i = 0; i < keys && !r.failed; ++i) model->keys.push_back(r.bytes(r.u32()));
    if (r.failed || !r.atEnd()) return nullptr;
    return std::unique_ptr<OcrNetwork>(new OcrNetwork(std::move(model)));
}

namespace {

// Each working buffer at the largest size a line of this width needs, before
// the line is run: grown once, not layer by layer (each growth would leave the
// old block behind in the heap).
void reserveFor(OcrNetwork::Model& m, int width) {
    int h = kNetworkHeight, w = width, c = 3, savedChannels = 0;
    std::size_t features = sizeOf(h, w, c), patches = 0, saved = 0;
    for (const Layer& layer : m.layers) {
        if (const auto* conv = std::get_if<Conv>(&layer)) {
            const int oh = outputSize(h, conv->kh, conv->sh, conv->ph);
            const int ow = outputSize(w, conv->kw, conv->sw, conv->pw);
            if (!conv->depthwise() && (conv->kh != 1 || conv->kw != 1 || conv->sh != 1 ||
                                       conv->sw != 1 || conv->ph != 0 || conv->pw != 0)) {
                const std::ptrdiff_t k = conv->weight.rows();
                patches = std::max(patches, static_cast<std::size_t>(patchPositions(k) * k));
            }
            h = oh;
            w = ow;
            c = conv->cout;
        } else if (const auto* p = std::get_if<AveragePool>(&layer)) {
            h = outputSize(h, p->kh, p->sh, 0);
            w = outputSize(w, p->kw, p->sw, 0);
        } else if (std::holds_alternative<Save>(layer)) {
            saved = sizeOf(h, w, c);
            savedChannels = c;
        } else if (std::holds_alternative<Concat>(layer)) {
            c += savedChannels;
        }
        if (h <= 0 || w <= 0) return;  // run() says so
        features = std::max(features, sizeOf(h, w, c));
    }
    sized(m.features, features);
    sized(m.next, features);
    sized(m.patches, patches);
    sized(m.saved, saved);
}

}  // namespace

StepReadings OcrNetwork::run(const NetworkInput& input) {
    return run(input, detail::kernels());
}

StepReadings OcrNetwork::run(const NetworkInput& input, const detail::Kernels& kernels) {
    Model& m = *model_;
    reserveFor(m, input.width);
    Features x{kNetworkHeight, input.width, 3, sized(m.features, input.values.size())};
    std::copy(input.values.begin(), input.values.end(), x.data);
    Features saved;
    StepReadings out;
    for (const Layer& layer : m.layers) {
        if (const auto* c = std::get_if<Conv>(&layer)) {
            if (c->cin != x.channels) return {};
            const int oh = outputSize(x.height, c->kh, c->sh, c->ph);
            const int ow = outputSize(x.width, c->kw, c->sw, c->pw);
            if (oh <= 0 || ow <= 0) return {};
            Features y{oh, ow, c->cout, sized(m.next, sizeOf(oh, ow, c->cout))};
            if (c->depthwise()) {
                depthwise(kernels, *c, x, y);
            } else if (c->kh == 1 && c->kw == 1 && c->sh == 1 && c->sw == 1 && c->ph == 0 &&
                       c->pw == 0) {
                kernels.multiply(x.data, c->weight.data(), y.data, y.positions(), c->weight.rows(),
                                 c->cout, y.positions());
            } else {
                const Eigen::Index k = c->weight.rows();
                const std::ptrdiff_t block = patchPositions(k);
                float* patches = sized(m.patches, static_cast<std::size_t>(block * k));
                for (std::ptrdiff_t first = 0; first < y.positions(); first += block) {
                    const std::ptrdiff_t count =
                        std::min<std::ptrdiff_t>(block, y.positions() - first);
                    gatherPatches(*c, x, ow, first, count, patches);
                    kernels.multiply(patches, c->weight.data(), y.data + first, count, k, c->cout,
                                     y.positions());
                }
            }
            finish(kernels, *c, y);
            std::swap(m.features, m.next);
            x = {oh, ow, c->cout, m.features.data()};
        } else if (const auto* s = std::get_if<SqueezeExcite>(&layer)) {
            if (s->down.rows() != x.channels) return {};
            MatrixMap features = x.matrix();
            RowVector mid = features.colwise().mean() * s->down + s->downBias;
            mid = mid.cwiseMax(0.0f);
            RowVector gate = mid * s->up + s->upBias;
            for (Eigen::Index c = 0; c < gate.size(); ++c)
                features.col(c) *= std::clamp(s->alpha * gate(c) + s->beta, 0.0f, 1.0f);
        } else if (const auto* p = std::get_if<AveragePool>(&layer)) {
            const int oh = outputSize(x.height, p->kh, p->sh, 0);
            const int ow = outputSize(x.width, p->kw, p->sw, 0);
            if (oh <= 0 || ow <= 0) return {};
            Features y{oh, ow, x.channels, sized(m.next, sizeOf(oh, ow, x.channels))};
            const float share = 1.0f / static_cast<float>(p->kh * p->kw);
            for (int c = 0; c < x.channels; ++c) {
                const float* src = x.plane(c);
                float* dst = y.plane(c);
                for (int oy = 0; oy < oh; ++oy)
                    for (int ox = 0; ox < ow; ++ox) {
                        float sum = 0;
                        for (int ky = 0; ky < p->kh; ++ky)
                            for (int kx = 0; kx < p->kw; ++kx)
                                sum += src[(oy * p->sh + ky) * x.width + ox * p->sw + kx];
                        dst[oy * ow + ox] = sum * share;
                    }
            }
            std::swap(m.features, m.next);
            x = {oh, ow, x.channels, m.features.data()};
        } else if (std::holds_alternative<Save>(layer)) {
            const std::size_t n = sizeOf(x.height, x.width, x.channels);
            saved = {x.height, x.width, x.channels, sized(m.saved, n)};
            std::copy(x.data, x.data + n, saved.data);
        } else if (std::holds_alternative<Concat>(layer)) {
            if (!saved.data || saved.height != x.height || saved.width != x.width) return {};
            const std::size_t before = sizeOf(saved.height, saved.width, saved.channels);
            const std::size_t mine = sizeOf(x.height, x.width, x.channels);
            float* joined = sized(m.next, before + mine);
            std::copy(saved.data, saved.data + before, joined);
            std::copy(x.data, x.data + mine, joined + before);
            std::swap(m.features, m.next);
            x = {x.height, x.width, saved.channels + x.channels, m.features.data()};
        } else if (const auto* b = std::get_if<TransformerBlock>(&layer)) {
            if (b->dim != x.channels) return {};
            transformer(*b, x.matrix());
        } else if (const auto* n = std::get_if<LayerNorm>(&layer)) {
            if (n->weight.size() != x.channels) return {};
            layerNorm(*n, x.matrix());
        } else if (const auto* h = std::get_if<Head>(&layer)) {
            // The time steps are the positions of the one row left. The softmax's
            // best probability is 1 / sum(exp(logit - best logit)); the logits are
            // worked out a block of steps at a time, never all at once.
            if (h->weight.cols() != x.channels || x.height != 1) return {};
            const ConstMatrixMap steps(x.data, x.positions(), x.channels);
            constexpr Eigen::Index kBlock = 16;
            Matrix block, logits(h->weight.rows(), kBlock);
            out.best.reserve(static_cast<std::size_t>(x.positions()));
            out.probability.reserve(static_cast<std::size_t>(x.positions()));
            for (Eigen::Index first = 0; first < steps.rows(); first += kBlock) {
                const Eigen::Index n = std::min(kBlock, steps.rows() - first);
                block = steps.middleRows(first, n).transpose();
                kernels.multiply(h->weight.data(), block.data(), logits.data(), h->weight.rows(),
                                 h->weight.cols(), n, h->weight.rows());
                logits.leftCols(n).colwise() += h->bias;
                for (Eigen::Index t = 0; t < n; ++t) {
                    Eigen::Index best = 0;
                    const float top = logits.col(t).maxCoeff(&best);
                    const float sum = (logits.col(t).array() - top).exp().sum();
                    out.best.push_back(static_cast<int>(best));
                    out.probability.push_back(1.0f / sum);
                }
            }
        }
    }
    return out;
}

NetworkInput networkInput(const Picture& line) {
    NetworkInput in;
    if (line.width <= 0 || line.height <= 0 ||
        line.pixels.size() <
            static_cast<std::size_t>(line.width) * static_cast<std::size_t>(line.height))
        return in;
    // As PaddleOCR: the width the aspect gives (rounded up), in a canvas at least
    // kNetworkMinWidth wide whose rest is zero.
    const double aspect = static_cast<double>(line.width) / line.height;
    int width = static_cast<int>(std::ceil(kNetworkHeight * aspect - 1e-9));
    const int canvas = std::max(kNetworkMinWidth, std::min(width, kNetworkMaxWidth));
    width = std::clamp(width, 1, canvas);
    in.width = canvas;
    const std::size_t plane = static_cast<std::size_t>(kNetworkHeight) * canvas;
    in.values.assign(3 * plane, 0.0f);
    // OpenCV's bilinear resize: source = (target + 0.5) * scale - 0.5, clamped
    // at the edges.
    const double sy = static_cast<double>(line.height) / kNetworkHeight;
    const double sx = static_cast<double>(line.width) / width;
    std::vector<int> x0(static_cast<std::size_t>(width)), x1(x0.size());
    std::vector<float> fx(x0.size());
    for (int x = 0; x < width; ++x) {
        const double s = std::max(0.0, (x + 0.5) * sx - 0.5);
        const int i = std::min(static_cast<int>(s), line.width - 1);
        x0[static_cast<std::size_t>(x)] = i;
        x1[static_cast<std::size_t>(x)] = std::min(i + 1, line.width - 1);
        fx[static_cast<std::size_t>(x)] = static_cast<float>(s - i);
    }
    for (int y = 0; y < kNetworkHeight; ++y) {
        const double s = std::max(0.0, (y + 0.5) * sy - 0.5);
        const int i0 = std::min(static_cast<int>(s), line.height - 1);
        const int i1 = std::min(i0 + 1, line.height - 1);
        const float fy = static_cast<float>(s - i0);
        const std::uint32_t* r0 = line.pixels.data() + static_cast<std::size_t>(i0) * line.width;
        const std::uint32_t* r1 = line.pixels.data() + static_cast<std::size_t>(i1) * line.width;
        for (int x = 0; x < width; ++x) {
            const std::size_t k = static_cast<std::size_t>(x);
            const std::uint32_t a = r0[x0[k]], b = r0[x1[k]], c = r1[x0[k]], d = r1[x1[k]];
            const std::size_t at = static_cast<std::size_t>(y) * canvas + k;
            for (int ch = 0; ch < 3; ++ch) {  // blue, green, red: the low byte first
                const int shift = 8 * ch;
                const auto v = [shift](std::uint32_t p) {
                    return static_cast<float>((p >> shift) & 0xFF);
                };
                const float top = v(a) + (v(b) - v(a)) * fx[k];
                const float bottom = v(c) + (v(d) - v(c)) * fx[k];
                // OpenCV gives 8-bit values again.
                const float value = std::nearbyint(top + (bottom - top) * fy);
                in.values[static_cast<std::size_t>(ch) * plane + at] = value / 127.5f - 1.0f;
            }
        }
    }
    return in;
}

}  // namespace vex::read
