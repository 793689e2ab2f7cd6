// Times the script-data parser of the npm package google-play-scraper on one page file and prints
// {"medianMs": ..., "runs": ..., "blocks": [...]} on stdout. Each run is the mean time of as many
// parses as fill at least `minSeconds`; the median is taken over the runs (the same statistic
// Google Benchmark reports for bench_play_parse with --benchmark_repetitions).
//
//   node compare_play_parser.mjs PACKAGE_DIR PAGE_FILE RUNS MIN_SECONDS
//
// The package does not export that parser from its entry point; it is loaded from its module
// file, whose exported object was found by listing exports at run time.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, pageFile, runsText, minSecondsText] = process.argv.slice(2);
if (!packageDir || !pageFile) {
  console.error('usage: node compare_play_parser.mjs PACKAGE_DIR PAGE_FILE [RUNS] [MIN_SECONDS]');
  process.exit(2);
}
const runs = Number(runsText ?? 15);
const minNanos = BigInt(Math.round(Number(minSecondsText ?? 0.2) * 1e9));

const module = await import(pathToFileURL(join(packageDir, 'lib', 'utils', 'scriptData.js')).href);
const parse = module.default?.parse;
if (typeof parse !== 'function') {
  console.error('the package has no scriptData parse function (another version?)');
  process.exit(1);
}

const page = readFileSync(pageFile, 'utf8');
const first = parse(page);
const blocks = Object.keys(first).filter((key) => key.startsWith('ds:'));
if (!blocks.includes('ds:4')) {
  console.error('the other parser found no "ds:4" block on the page');
  process.exit(1);
}

// Warm-up, so the JIT has compiled the parser before anything is measured.
for (let i = 0; i < 5; ++i) parse(page);

const samples = [];
let sink = 0;
for (let run = 0; run < runs; ++run) {
  let count = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  do {
    sink += Object.keys(parse(page)).length;
    ++count;
    elapsed = process.hrtime.bigint() - start;
  } while (elapsed < minNanos);
  samples.push(Number(elapsed) / 1e6 / count);
}
samples.sort((a, b) => a - b);
const mid = samples.length >> 1;
const median = samples.length % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
console.log(JSON.stringify({ medianMs: median, runs, blocks, sink }));
