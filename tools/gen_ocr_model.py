#!/usr/bin/python3
"""Writes the reading engine's model file from PaddleOCR's recognition network.

    gen_ocr_model.py REC.onnx KEYS.txt OUT

REC.onnx is ch_PP-OCRv4_rec_infer.onnx, KEYS.txt its dictionary
(ppocr_keys_v1.txt). The graph is read with python3-onnx and rewritten as a
short list of fused layers that read/ocr_network.cpp runs: each convolution
with its batch norm, its learnable affine and its activation folded in (one
pass over the picture instead of five), the squeeze-and-excitation blocks, the
pooling, the two transformer blocks of the neck with their layer norms, and the
CTC head. The graph is matched node by node against the forms the exporter
writes (hard-swish as x * clip(x + 3, 0, 6) / 6, layer norm as its mean, power
and square root); a node of any other form stops the generator, so a changed
network cannot be converted wrongly in silence. The output depends on the two
inputs alone.

The file, little-endian: "VXOCRREC", u32 version, u32 layer count, the layers
(u32 kind, then its numbers: i32 sizes, f32 values, each array preceded by its
u32 length), then u32 key count and the keys (u32 length, UTF-8 bytes).
"""

import os
import struct
import sys

import numpy as np
import onnx
from onnx import numpy_helper

VERSION = 1
CONV, SE, AVGPOOL, SAVE, CONCAT, BLOCK, LAYERNORM, HEAD = 1, 2, 3, 4, 5, 6, 7, 8
ACT_NONE, ACT_HARDSWISH, ACT_SWISH = 0, 1, 2


class Graph:
    def __init__(self, model):
        self.const = {}
        for t in model.graph.initializer:
            self.const[t.name] = numpy_helper.to_array(t)
        self.nodes = []
        for n in model.graph.node:
            if n.op_type == "Constant":
                self.const[n.output[0]] = numpy_helper.to_array(n.attribute[0].t)
            else:
                self.nodes.append(n)
        self.producer = {}
        self.consumers = {}
        for n in self.nodes:
            for o in n.output:
                self.producer[o] = n
            for i in n.input:
                self.consumers.setdefault(i, []).append(n)

    def attrs(self, node):
        return {a.name: onnx.helper.get_attribute_value(a) for a in node.attribute}

    def only_consumer(self, name):
        c = self.consumers.get(name, [])
        return c[0] if len(c) == 1 else None

    def scalar(self, name, expected=None):
        v = float(np.asarray(self.const[name]).reshape(-1)[0])
        if expected is not None and abs(v - expected) > 1e-6 * max(1.0, abs(expected)):
            raise SystemExit(f"{name}: {v}, expected {expected}")
        return v


def fail(node, why):
    raise SystemExit(f"unexpected graph at {node.op_type} {list(node.output)}: {why}")


class Writer:
    def __init__(self):
        self.out = bytearray()
        self.layers = 0

    def layer(self, kind):
        self.layers += 1
        self.u32(kind)

    def u32(self, *values):
        for v in values:
            self.out += struct.pack("<I", v)

    def i32(self, *values):
        for v in values:
            self.out += struct.pack("<i", int(v))

    def f32(self, v):
        self.out += struct.pack("<f", float(v))

    def array(self, a):
        a = np.ascontiguousarray(np.asarray(a, dtype="<f4")).reshape(-1)
        self.u32(a.size)
        self.out += a.tobytes()


def const_of(g, node, tensor):
    """The constant operand of a binary node whose other operand is tensor."""
    others = [i for i in node.input if i != tensor]
    if len(others) != 1 or others[0] not in g.const:
        return None
    return np.asarray(g.const[others[0]], dtype=np.float64)


def channel_vector(v, channels):
    v = np.asarray(v, dtype=np.float64).reshape(-1)
    if v.size == 1:
        return np.full(channels, v[0])
    if v.size != channels:
        raise SystemExit(f"a per-channel value of {v.size} for {channels} channels")
    return v


def match_hardswish(g, x):
    """x -> Add 3 -> Clip 0..6 -> Mul x -> Div 6: the output's name, or None."""
    add = next((n for n in g.consumers.get(x, []) if n.op_type == "Add"), None)
    if add is None:
        return None
    c = const_of(g, add, x)
    if c is None or abs(float(c.reshape(-1)[0]) - 3.0) > 1e-6:
        return None
    clip = g.only_consumer(add.output[0])
    if clip is None or clip.op_type != "Clip":
        return None
    a = g.attrs(clip)
    if a.get("min") != 0.0 or a.get("max") != 6.0:
        return None
    mul = g.only_consumer(clip.output[0])
    if mul is None or mul.op_type != "Mul" or x not in mul.input:
        return None
    div = g.only_consumer(mul.output[0])
    if div is None or div.op_type != "Div" or abs(g.scalar(div.input[1]) - 6.0) > 1e-6:
        return None
    return div.output[0]


def match_swish(g, x):
    """x -> Mul 1 -> Sigmoid -> Mul x: the output's name, or None."""
    muls = [n for n in g.consumers.get(x, []) if n.op_type == "Mul"]
    sig = None
    for m in muls:
        c = const_of(g, m, x)
        s = g.only_consumer(m.output[0])
        if c is not None and s is not None and s.op_type == "Sigmoid":
            if abs(float(c.reshape(-1)[0]) - 1.0) > 1e-6:
                fail(m, "a swish with a factor other than 1")
            sig = s
    if sig is None:
        return None
    out = g.only_consumer(sig.output[0])
    if out is None or out.op_type != "Mul" or x not in out.input:
        return None
    return out.output[0]


def affine_after(g, x, channels):
    """Mul by a constant, then Add a constant: (scale, bias, output) or None."""
    mul = g.only_consumer(x)
    if mul is None or mul.op_type != "Mul":
        return None
    s = const_of(g, mul, x)
    if s is None:
        return None
    add = g.only_consumer(mul.output[0])
    if add is None or add.op_type != "Add":
        return None
    b = const_of(g, add, mul.output[0])
    if b is None:
        return None
    return channel_vector(s, channels), channel_vector(b, channels), add.output[0]


def conv_layer(g, w, conv, x):
    """A convolution and what folds into it; returns the output's name."""
    a = g.attrs(conv)
    weight = np.asarray(g.const[conv.input[1]], dtype=np.float64)
    cout, cin_g, kh, kw = weight.shape
    groups = a.get("group", 1)
    if a.get("dilations", [1, 1]) != [1, 1]:
        fail(conv, "dilation")
    pads = a.get("pads", [0, 0, 0, 0])
    if pads[0] != pads[2] or pads[1] != pads[3]:
        fail(conv, "uneven padding")
    sh, sw = a.get("strides", [1, 1])
    bias = (np.asarray(g.const[conv.input[2]], dtype=np.float64) if len(conv.input) > 2
            else np.zeros(cout))
    y = conv.output[0]
    nxt = g.only_consumer(y)
    if nxt is not None and nxt.op_type == "BatchNormalization":
        scale, shift, mean, var = (np.asarray(g.const[i], dtype=np.float64) for i in nxt.input[1:])
        k = scale / np.sqrt(var + g.attrs(nxt)["epsilon"])
        weight = weight * k[:, None, None, None]
        bias = (bias - mean) * k + shift
        y = nxt.output[0]
    aff = affine_after(g, y, cout)
    if aff is not None:
        s, b, y = aff
        weight = weight * s[:, None, None, None]
        bias = bias * s + b
    act = ACT_NONE
    out = match_hardswish(g, y)
    if out is not None:
        act, y = ACT_HARDSWISH, out
    else:
        out = match_swish(g, y)
        if out is not None:
            act, y = ACT_SWISH, out
    post_scale, post_bias = np.ones(cout), np.zeros(cout)
    if act != ACT_NONE:
        aff = affine_after(g, y, cout)
        if aff is not None:
            post_scale, post_bias, y = aff
    w.layer(CONV)
    w.i32(cin_g * groups, cout, kh, kw, sh, sw, pads[0], pads[1], groups, act)
    w.array(weight)
    w.array(bias)
    w.array(post_scale)
    w.array(post_bias)
    return y


def se_layer(g, w, pool, x):
    c1 = g.only_consumer(pool.output[0])
    relu = g.only_consumer(c1.output[0])
    c2 = g.only_consumer(relu.output[0])
    hs = g.only_consumer(c2.output[0])
    if (c1.op_type, relu.op_type, c2.op_type, hs.op_type) != ("Conv", "Relu", "Conv", "HardSigmoid"):
        fail(pool, "not a squeeze-and-excitation block")
    mul = g.only_consumer(hs.output[0])
    if mul is None or mul.op_type != "Mul" or x not in mul.input:
        fail(hs, "the excitation does not scale the block's input")
    a = g.attrs(hs)
    w1 = np.asarray(g.const[c1.input[1]], dtype=np.float64)
    w2 = np.asarray(g.const[c2.input[1]], dtype=np.float64)
    mid, c = w1.shape[0], w1.shape[1]
    w.layer(SE)
    w.i32(c, mid)
    w.array(w1.reshape(mid, c))
    w.array(g.const[c1.input[2]])
    w.array(w2.reshape(c, mid))
    w.array(g.const[c2.input[2]])
    w.f32(a.get("alpha", 0.2))
    w.f32(a.get("beta", 0.5))
    return mul.output[0]


def layer_norm(g, x):
    """ReduceMean, Sub, Pow 2, ReduceMean, Add eps, Sqrt, Div, Mul w, Add b:
    (eps, weight, bias, output)."""
    mean = next((n for n in g.consumers.get(x, []) if n.op_type == "ReduceMean"), None)
    if mean is None:
        return None
    sub = next(n for n in g.consumers[mean.output[0]] if n.op_type == "Sub")
    pw = next(n for n in g.consumers[sub.output[0]] if n.op_type == "Pow")
    g.scalar(pw.input[1], 2.0)
    var = g.only_consumer(pw.output[0])
    add = g.only_consumer(var.output[0])
    sq = g.only_consumer(add.output[0])
    div = g.only_consumer(sq.output[0])
    if (var.op_type, add.op_type, sq.op_type, div.op_type) != ("ReduceMean", "Add", "Sqrt", "Div"):
        fail(mean, "not a layer norm")
    eps = g.scalar(add.input[1])
    mul = g.only_consumer(div.output[0])
    badd = g.only_consumer(mul.output[0])
    return eps, g.const[mul.input[1]], g.const[badd.input[1]], badd.output[0]


def linear(g, x):
    """MatMul by a constant, Add a constant: (weight in x out, bias, output)."""
    mm = next(n for n in g.consumers[x] if n.op_type == "MatMul" and n.input[1] in g.const)
    add = g.only_consumer(mm.output[0])
    if add.op_type != "Add":
        fail(mm, "a linear layer without its bias")
    return g.const[mm.input[1]], g.const[add.input[1]], add.output[0]


def transformer_block(g, w, x):
    """x + attention(norm(x)), then + mlp(norm(.)); returns the output's name."""
    eps1, ln1w, ln1b, h = layer_norm(g, x)
    qkv_w, qkv_b, qkv = linear(g, h)
    reshape = g.only_consumer(qkv)
    shape_parts = [g.producer[i] for i in g.producer[reshape.input[1]].input]
    dims = []
    for p in shape_parts:
        src = p.input[0]
        dims.append(int(np.asarray(g.const[src]).reshape(-1)[0]) if src in g.const else None)
    # [0 (batch), tokens, 3, heads, head size]
    heads = dims[3]
    dim = ln1w.shape[0]
    if dims[2] != 3 or heads * dims[4] != dim:
        fail(reshape, f"attention shape {dims}")
    # The queries' scale: the Mul on the first slice of the transposed q, k, v.
    scale = None
    for n in g.nodes:
        if n.op_type == "Mul" and any(i in g.const for i in n.input):
            src = g.producer.get(n.input[0])
            if src is not None and src.op_type == "Squeeze":
                sl = g.producer[src.input[0]]
                if sl.op_type == "Slice" and g.producer[sl.input[0]].input[0] == reshape.output[0]:
                    scale = g.scalar(n.input[1])
    if scale is None:
        fail(reshape, "no query scale")
    # The projection follows the attention's output, reshaped back to tokens.
    proj_in = None
    for n in g.nodes:
        if n.op_type == "MatMul" and n.input[1] in g.const and n.input[1] != qkv_w_name(g, h):
            if n.input[0] in g.producer and g.producer[n.input[0]].op_type == "Reshape":
                back = g.producer[n.input[0]]
                t = g.producer[back.input[0]]
                mm = g.producer[t.input[0]] if t.op_type == "Transpose" else None
                if mm is not None and mm.op_type == "MatMul":
                    sm = g.producer[mm.input[0]]
                    if sm.op_type == "Softmax" and reaches(g, sm, reshape.output[0]):
                        proj_in = n.input[0]
    proj_w, proj_b, proj = linear(g, proj_in)
    res = next(n for n in g.consumers[proj] if n.op_type == "Add")
    if x not in res.input:
        fail(res, "no residual round the attention")
    x1 = res.output[0]
    eps2, ln2w, ln2b, h2 = layer_norm(g, x1)
    fc1_w, fc1_b, f1 = linear(g, h2)
    s = match_swish(g, f1)
    if s is None:
        fail(g.producer[f1], "the mlp's activation is not swish")
    fc2_w, fc2_b, f2 = linear(g, s)
    res2 = next(n for n in g.consumers[f2] if n.op_type == "Add")
    if x1 not in res2.input:
        fail(res2, "no residual round the mlp")
    hidden = fc1_w.shape[1]
    w.layer(BLOCK)
    w.i32(dim, heads, hidden)
    w.f32(eps1)
    w.array(ln1w)
    w.array(ln1b)
    w.array(qkv_w)
    w.array(qkv_b)
    w.f32(scale)
    w.array(proj_w)
    w.array(proj_b)
    w.f32(eps2)
    w.array(ln2w)
    w.array(ln2b)
    w.array(fc1_w)
    w.array(fc1_b)
    w.array(fc2_w)
    w.array(fc2_b)
    return res2.output[0]


def qkv_w_name(g, h):
    return next(n for n in g.consumers[h] if n.op_type == "MatMul").input[1]


def reaches(g, node, name, depth=12):
    """Whether node's inputs lead back to the tensor name within depth nodes."""
    todo = [(node, 0)]
    while todo:
        n, d = todo.pop()
        if name in n.input:
            return True
        if d < depth:
            todo += [(g.producer[i], d + 1) for i in n.input if i in g.producer]
    return False


def convert(g, w):
    x = g.nodes[0].input[0]
    saved = None
    while True:
        users = [n for n in g.consumers.get(x, [])]
        kinds = sorted(n.op_type for n in users)
        if not users:
            break
        if kinds == ["Conv"]:
            x = conv_layer(g, w, users[0], x)
        elif kinds == ["GlobalAveragePool", "Mul"]:
            x = se_layer(g, w, next(n for n in users if n.op_type == "GlobalAveragePool"), x)
        elif kinds == ["AveragePool"]:
            a = g.attrs(users[0])
            if any(a.get("pads", [0] * 4)):
                fail(users[0], "padded pooling")
            w.layer(AVGPOOL)
            w.i32(*a["kernel_shape"], *a["strides"])
            x = users[0].output[0]
        elif kinds == ["Concat", "Conv"]:
            # The neck keeps the pooled features beside its own and joins them.
            saved = x
            w.layer(SAVE)
            x = conv_layer(g, w, next(n for n in users if n.op_type == "Conv"), x)
        elif kinds == ["Shape", "Shape"] or "Reshape" in kinds:
            # Features to tokens (H x W of them, row by row): the engine keeps a
            # picture as positions x channels, so this is no work.
            reshape = next(n for n in users if n.op_type == "Reshape")
            t = g.only_consumer(reshape.output[0])
            if t.op_type != "Transpose" or g.attrs(t)["perm"] != [0, 2, 1]:
                fail(reshape, "not a flattening to tokens")
            x = t.output[0]
            while True:
                ln = layer_norm(g, x)
                if any(n.op_type == "Add" for n in g.consumers[x]):
                    x = transformer_block(g, w, x)
                    continue
                break
            eps, lw, lb, x = ln
            w.layer(LAYERNORM)
            w.i32(lw.shape[0])
            w.f32(eps)
            w.array(lw)
            w.array(lb)
            # Tokens back to features: again no work.
            reshape = g.only_consumer(x)
            t = g.only_consumer(reshape.output[0])
            if reshape.op_type != "Reshape" or g.attrs(t)["perm"] != [0, 3, 1, 2]:
                fail(reshape, "not tokens back to a picture")
            x = t.output[0]
        elif kinds == ["Concat"]:
            cat = users[0]
            if list(cat.input) != [saved, x] or g.attrs(cat)["axis"] != 1:
                fail(cat, "a join of other features")
            w.layer(CONCAT)
            x = cat.output[0]
        elif kinds == ["Squeeze"]:
            sq = users[0]
            t = g.only_consumer(sq.output[0])
            if g.attrs(sq)["axes"] != [2] or g.attrs(t)["perm"] != [0, 2, 1]:
                fail(sq, "not the features of one row as time steps")
            wt, b, logits = linear(g, t.output[0])
            sm = g.only_consumer(logits)
            if sm.op_type != "Softmax" or g.consumers.get(sm.output[0]):
                fail(sm, "the head does not end in the softmax")
            w.layer(HEAD)
            w.i32(*wt.shape)
            w.array(wt)
            w.array(b)
            break
        else:
            fail(users[0], f"consumers {kinds}")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    g = Graph(onnx.load(sys.argv[1]))
    body = Writer()
    convert(g, body)
    with open(sys.argv[2], encoding="utf-8") as f:
        keys = [line.rstrip("\r\n") for line in f]
    out = Writer()
    out.out += b"VXOCRREC"
    out.u32(VERSION, body.layers)
    out.out += body.out
    out.u32(len(keys))
    for k in keys:
        b = k.encode("utf-8")
        out.u32(len(b))
        out.out += b
    tmp = sys.argv[3] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out.out)
    os.replace(tmp, sys.argv[3])


if __name__ == "__main__":
    main()
