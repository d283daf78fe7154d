// Independent reader and writer for the cross-checks: the apache-arrow package for JavaScript.
//   node arrowjs.mjs describe <path>                  prints the table as JSON (types, rows, values)
//   node arrowjs.mjs rewrite <in> <out> <file|stream>  reads any IPC input and writes it again
//   node arrowjs.mjs make <dir>                        writes fixtures of known values, plain and compressed
//   node arrowjs.mjs make-typed <dir>                  writes files of every time unit and zone, a null column,
//                                                      dictionaries and nested timestamps, plain and compressed
//   node arrowjs.mjs cells <path>                      prints the types and the stored values as the reader tests
//                                                      write cells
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

// A vector of raw 64-bit counts (the builders take milliseconds as doubles, which cannot hold nanoseconds).
function rawVector(type, values) {
  const valid = values.map((v) => v !== null);
  const nullBitmap = new Uint8Array(Math.ceil(values.length / 8));
  valid.forEach((v, i) => { if (v) nullBitmap[i >> 3] |= 1 << (i & 7); });
  const data = BigInt64Array.from(values.map((v) => (v === null ? 0n : v)));
  return arrow.makeVector(arrow.makeData({ type, length: values.length, data, nullBitmap,
                                           nullCount: valid.filter((v) => !v).length }));
}

function typedFixtures(dir) {
  const ts = (unit, zone) => new arrow.Timestamp(unit, zone);
  const U = arrow.TimeUnit;
  const stampType = ts(U.MILLISECOND, 'UTC');
  const stamps = arrow.makeVector(arrow.makeData({
    type: new arrow.List(new arrow.Field('item', stampType, true)), length: 3, nullCount: 1,
    nullBitmap: new Uint8Array([0b101]), valueOffsets: new Int32Array([0, 2, 2, 2]),
    child: rawVector(stampType, [1n, -2n]).data[0] }));
  const table = new arrow.Table({
    berlin: rawVector(ts(U.NANOSECOND, 'Europe/Berlin'), [1700000000123456789n, null, -1n]),
    secs: rawVector(ts(U.SECOND), [1700000000n, null, -1n]),
    secs_tokyo: rawVector(ts(U.SECOND, 'Asia/Tokyo'), [86400n, -86400n, null]),
    ms: rawVector(ts(U.MILLISECOND), [1700000000123n, null, -1n]),
    ms_ny: rawVector(ts(U.MILLISECOND, 'America/New_York'), [1700000000123n, 0n, null]),
    us_utc: rawVector(ts(U.MICROSECOND, 'UTC'), [1700000000123456n, null, -1n]),
    ns: rawVector(ts(U.NANOSECOND), [1700000000123456789n, 1n, null]),
    nothing: arrow.vectorFromArray([null, null, null], new arrow.Null()),
    cat: arrow.vectorFromArray(['red', null, 'blue'], new arrow.Dictionary(new arrow.Utf8(), new arrow.Int32())),
    stamps,
    n: arrow.vectorFromArray([1n, null, -9007199254740993n], new arrow.Int64()),
  });
  for (const [name, compressionType] of [['plain', null], ['lz4', arrow.CompressionType.LZ4_FRAME],
                                         ['zstd', arrow.CompressionType.ZSTD]]) {
    const w = new arrow.RecordBatchFileWriter({ compressionType });
    w.writeAll(new arrow.Table([table.slice(0, 1).batches[0], table.slice(1, 3).batches[0]]));
    writeFileSync(join(dir, `typed_${name}.arrow`), w.toUint8Array(true));
  }
}

// One stored value: counts of the type's unit for times (seconds as milliseconds, the coarsest unit the readers
// keep), categories by their text, lists as [a, b].
function cellOf(type, vector, i) {
  if (!vector.isValid(i)) return '~';
  if (type instanceof arrow.Timestamp) {
    let at = i;
    for (const d of vector.data) {
      if (at < d.length) {
        const raw = d.values[d.offset + at];
        return String(type.unit === arrow.TimeUnit.SECOND ? raw * 1000n : raw);
      }
      at -= d.length;
    }
  }
  if (type instanceof arrow.List) {
    const items = vector.get(i);
    return '[' + Array.from({ length: items.length }, (_, k) => cellOf(type.children[0].type, items, k)).join(', ') + ']';
  }
  const v = vector.get(i);
  if (v === null) return '~';
  return typeof v === 'bigint' ? v.toString() : String(v);
}

function cells(path) {
  const table = arrow.tableFromIPC(readFileSync(path));
  const out = { types: [], rows: [] };
  for (const f of table.schema.fields) out.types.push(String(f.type));
  for (let i = 0; i < table.numRows; ++i)
    out.rows.push(table.schema.fields.map((f) => cellOf(f.type, table.getChild(f.name), i)));
  return JSON.stringify(out);
}

function rewrite(input, output, kind) {
  const table = arrow.tableFromIPC(readFileSync(input));
  writeFileSync(output, arrow.tableToIPC(table, kind));
}

const [mode, a, b, c] = process.argv.slice(2);
if (mode === 'describe') console.log(describe(a));
else if (mode === 'rewrite') rewrite(a, b, c);
else if (mode === 'make') fixtures(a);
else if (mode === 'make-typed') typedFixtures(a);
else if (mode === 'cells') console.log(cells(a));
else throw new Error(`unknown mode ${mode}`);
