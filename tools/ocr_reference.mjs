// tools/ocr-reference's work (see there): ONNX Runtime on line pictures.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const require = createRequire(join(process.env.NODE_PATH, 'x.js'));
const ort = require('onnxruntime-node');
const ortVersion = require('onnxruntime-node/package.json').version;

const kHeight = 48, kMinWidth = 320, kMaxWidth = 4800;

// A binary PPM: width, height and its RGB bytes.
function readPpm(path) {
  const bytes = readFileSync(path);
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[at]))) at++;
    if (bytes[at] === 0x23) {  // a comment, to the line's end
      while (bytes[at] !== 0x0a) at++;
      continue;
    }
    let field = '';
    while (!/\s/.test(String.fromCharCode(bytes[at]))) field += String.fromCharCode(bytes[at++]);
    fields.push(field);
  }
  at++;  // the one whitespace byte before the pixels
  if (fields[0] !== 'P6' || fields[3] !== '255') throw new Error(`${path}: not an 8-bit P6 PPM`);
  const width = Number(fields[1]), height = Number(fields[2]);
  return { width, height, rgb: bytes.subarray(at, at + width * height * 3) };
}

// The input as the engine makes it of a 48-pixel picture: its width (at least
// kMinWidth, the rest zero), planes blue, green, red, values v / 127.5 - 1.
function inputOf(picture, path) {
  if (picture.height !== kHeight || picture.width > kMaxWidth)
    throw new Error(`${path}: a line picture is ${kHeight} pixels tall, at most ${kMaxWidth} wide`);
  const width = Math.max(kMinWidth, picture.width);
  const plane = kHeight * width;
  const values = new Float32Array(3 * plane);
  for (let y = 0; y < kHeight; y++)
    for (let x = 0; x < picture.width; x++)
      for (let c = 0; c < 3; c++) {
        const v = picture.rgb[(y * picture.width + x) * 3 + (2 - c)];
        values[c * plane + y * width + x] = Math.fround(Math.fround(v / 127.5) - 1);
      }
  return new ort.Tensor('float32', values, [1, 3, kHeight, width]);
}

// Per time step, the best class and its probability.
function steps(output) {
  const [, t, classes] = output.dims;
  const p = output.data;
  const out = [];
  for (let i = 0; i < t; i++) {
    let best = 0;
    for (let c = 1; c < classes; c++) if (p[i * classes + c] > p[i * classes + best]) best = c;
    out.push([best, p[i * classes + best]]);
  }
  return out;
}

const [model, mode, ...rest] = process.argv.slice(2);
const options = {
  intraOpNumThreads: 1,
  interOpNumThreads: 1,
  executionMode: 'sequential',
  graphOptimizationLevel: 'all',
};
const made = performance.now();
const session = await ort.InferenceSession.create(model, options);
const making = performance.now() - made;
const run = async (input) => (await session.run({ [session.inputNames[0]]: input }))[session.outputNames[0]];

if (mode === 'steps') {
  const [outDir, ...pictures] = rest;
  for (const path of pictures) {
    const out = steps(await run(inputOf(readPpm(path), path)));
    const lines = [`# ${basename(model)}, ONNX Runtime ${ortVersion}, one thread: per time step the best class and its probability`];
    for (const [c, p] of out) lines.push(`${c} ${p.toFixed(6)}`);
    writeFileSync(join(outDir, basename(path).replace(/\.ppm$/, '.ref')), lines.join('\n') + '\n');
  }
} else if (mode === 'time') {
  const [runs, ...pictures] = rest;
  for (const path of pictures) {
    const picture = readPpm(path);
    const input = inputOf(picture, path);
    await run(input);  // the first run sets up what later ones reuse
    const times = [];
    for (let i = 0; i < Number(runs); i++) {
      const start = performance.now();
      await run(input);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    console.log(`${basename(path)} ${input.dims[3]} ${times[times.length >> 1].toFixed(2)}`);
  }
  console.log(`session ${making.toFixed(1)}`);
  console.log(`peak-rss-kb ${process.resourceUsage().maxRSS}`);
} else {
  throw new Error('usage: tools/ocr-reference steps OUT_DIR PICTURE.ppm... | time RUNS PICTURE.ppm...');
}
