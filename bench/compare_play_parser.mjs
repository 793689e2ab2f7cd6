// Times the script-data parser of the npm package google-play-scraper on one page file, alone and
// followed by reading the ranked application ids from its "ds:4" block (the way our search path
// reads them), and prints {"medianMs": ..., "rankMedianMs": ..., "runs": ..., "blocks": [...],
// "ids": [...]} on stdout. Each run is the mean time of as many repetitions as fill at least
// `minSeconds`; the median is taken over the runs (the same statistic Google Benchmark reports
// for bench_play_parse with --benchmark_repetitions).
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

// The value at an index path, or null: a number steps into a list (negative counts from the end)
// or into a map by its decimal text, a text into a map; null and missing values end the walk.
function at(value, steps) {
  let current = value ?? null;
  for (const step of steps) {
    if (current === null || typeof current !== 'object') return null;
    if (typeof step === 'number' && Array.isArray(current)) {
      const index = step < 0 ? step + current.length : step;
      current = index >= 0 && index < current.length ? current[index] : null;
    } else if (!Array.isArray(current)) {
      const key = String(step);
      current = Object.hasOwn(current, key) ? current[key] : null;
    } else {
      return null;
    }
    current = current ?? null;
  }
  return current;
}

// The ranked ids of the first search page: the hits of the first section that has any, and the
// featured app first when it is not among them.
function rankedIds(blocks) {
  const ids = [];
  const sections = at(blocks, ['ds:4', 0, 1]);
  if (Array.isArray(sections)) {
    for (const section of sections) {
      const hits = at(section, [22, 0]);
      if (Array.isArray(hits) && hits.length > 0) {
        for (const hit of hits) {
          const id = at(hit, [0, 0, 0]);
          if (typeof id === 'string' && id !== '') ids.push(id);
        }
        break;
      }
    }
  }
  const featured = at(blocks, ['ds:4', 0, 1, 0, 23, 16, 3, 12, 0, 0]);
  if (typeof featured === 'string' && featured !== '' && !ids.includes(featured)) ids.unshift(featured);
  return ids;
}

// The median over `runs` runs of the mean time of `work`, in milliseconds.
function medianMs(work) {
  for (let i = 0; i < 5; ++i) work(); // warm-up, so the JIT has compiled it
  const samples = [];
  for (let run = 0; run < runs; ++run) {
    let count = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0n;
    do {
      work();
      ++count;
      elapsed = process.hrtime.bigint() - start;
    } while (elapsed < minNanos);
    samples.push(Number(elapsed) / 1e6 / count);
  }
  samples.sort((a, b) => a - b);
  const mid = samples.length >> 1;
  return samples.length % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

let sink = 0;
const median = medianMs(() => {
  sink += Object.keys(parse(page)).length;
});
const rankMedian = medianMs(() => {
  sink += rankedIds(parse(page)).length;
});
const ids = rankedIds(first);
console.log(JSON.stringify({ medianMs: median, rankMedianMs: rankMedian, runs, blocks, ids, sink }));
