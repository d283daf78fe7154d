// Independent reader and writer for the cross-checks: the apache-arrow package for JavaScript.
//   node arrowjs.mjs describe <path>                  prints the table as JSON (types, rows, values)
//   node arrowjs.mjs rewrite <in> <out> <file|stream>  reads any IPC input and writes it again
//   node arrowjs.mjs make <dir>                        writes fixtures of known values, plain and compressed
// Compression goes through the lz4 and zstd command-line tools, since the package ships no codecs.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(join(process.env.ARROWJS_DIR, 'node_modules', 'apache-arrow', 'package.json'));
const arrow = require('apache-arrow');

const tool = (cmd, args) => (data) => new Uint8Array(execFileSync(cmd, args, { input: data, maxBuffer: 1 << 30 }));
arrow.compressionRegistry.set(arrow.CompressionType.LZ4_FRAME,
  { encode: tool('lz4', ['-c', '-q', '--content-size']), decode: tool('lz4', ['-d', '-c', '-q']) });
arrow.compressionRegistry.set(arrow.CompressionType.ZSTD,
  { encode: tool('zstd', ['-c', '-q']), decode: tool('zstd', ['-d', '-c', '-q']) });

function show(v) {
  if (v === null || v === undefined) return null;
  if (typeof v === 'bigint') return v.toString();
  if (v instanceof Uint8Array) return 'x' + Buffer.from(v).toString('hex');
  if (typeof v === 'object' && typeof v.toJSON === 'function') return v.toJSON();
  if (typeof v === 'object' && v[Symbol.iterator]) return [...v].map(show);
  return v;
}

function describe(path) {
  const table = arrow.tableFromIPC(readFileSync(path));
  const out = { fields: [], rows: table.numRows, batches: table.batches.length, values: {} };
  for (const f of table.schema.fields) {
    out.fields.push({ name: f.name, type: String(f.type), nullable: f.nullable });
    const column = table.getChild(f.name);
    out.values[f.name] = [];
    for (let i = 0; i < table.numRows; ++i) out.values[f.name].push(show(column.get(i)));
  }
  out.metadata = Object.fromEntries(table.schema.metadata);
  return JSON.stringify(out, (k, v) => (typeof v === 'bigint' ? v.toString() : v));
}

function fixtures(dir) {
  const n = 5;
  const vectors = {
    i32: arrow.vectorFromArray([1, null, -3, 2147483647, 0], new arrow.Int32()),
    f64: arrow.vectorFromArray([0.5, 1e300, null, -2, 3], new arrow.Float64()),
    text: arrow.vectorFromArray(['a', null, 'héllo', '', 'a longer text value'], new arrow.Utf8()),
    flag: arrow.vectorFromArray([true, false, null, true, true], new arrow.Bool()),
    cat: arrow.vectorFromArray(['red', 'blue', 'red', null, 'blue'], new arrow.Dictionary(new arrow.Utf8(), new arrow.Int32())),
    ints: arrow.vectorFromArray([[1, 2], [], null, [3], [4, null]], new arrow.List(new arrow.Field('item', new arrow.Int32(), true))),
    ts: arrow.vectorFromArray([0, 1000, null, 86400000, 5], new arrow.TimestampMillisecond()),
    big: arrow.vectorFromArray([1n, -1n, null, 9007199254740993n, 0n], new arrow.Int64()),
  };
  const table = new arrow.Table(vectors);
  table.schema.metadata.set('made_by', 'apache-arrow');
  // Two batches: the reader must join them.
  const batched = new arrow.Table([table.slice(0, 2).batches[0], table.slice(2, n).batches[0]].map((b) => b));
  for (const [name, compressionType] of [['plain', null], ['lz4', arrow.CompressionType.LZ4_FRAME], ['zstd', arrow.CompressionType.ZSTD]]) {
    for (const [kind, Writer] of [['file', arrow.RecordBatchFileWriter], ['stream', arrow.RecordBatchStreamWriter]]) {
      const w = new Writer({ compressionType });
      w.writeAll(batched);
      writeFileSync(join(dir, `js_${name}.${kind}`), w.toUint8Array(true));
    }
  }
  const legacy = new arrow.RecordBatchStreamWriter({ writeLegacyIpcFormat: true });
  legacy.writeAll(table);
  writeFileSync(join(dir, 'js_legacy.stream'), legacy.toUint8Array(true));
}

function rewrite(input, output, kind) {
  const table = arrow.tableFromIPC(readFileSync(input));
  writeFileSync(output, arrow.tableToIPC(table, kind));
}

const [mode, a, b, c] = process.argv.slice(2);
if (mode === 'describe') console.log(describe(a));
else if (mode === 'rewrite') rewrite(a, b, c);
else if (mode === 'make') fixtures(a);
else throw new Error(`unknown mode ${mode}`);
