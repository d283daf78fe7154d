// Parquet files written by hyparquet-writer and read back by hyparquet, for the readers' cross-checks.
//   node parquet_cross.mjs make <dir>   writes typed_uncompressed.parquet and typed_snappy.parquet (every timestamp
//                                       unit, with and without UTC, the legacy millisecond type, a column of the
//                                       null type) and old_lz4.parquet (pages in the format's first LZ4 codec)
//   node parquet_cross.mjs cells <path> prints {"types": [...], "rows": [...]}: the top-level columns' types as the
//                                       footer gives them (TIMESTAMP(unit[, UTC]), else the logical, converted or
//                                       physical type) and what hyparquet reads, as the reader tests write cells
//                                       ("~" for null, timestamps as counts of their unit)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const tools = join(process.env.TOOLS_DIR, 'node_modules');
const writer = await import(join(tools, 'hyparquet-writer', 'src', 'index.js'));
const reader = await import(join(tools, 'hyparquet', 'src', 'index.js'));
const { compressors } = await import(join(tools, 'hyparquet-compressors', 'src', 'index.js'));

const timestamp = (unit, isAdjustedToUTC) => ({ type: 'TIMESTAMP', isAdjustedToUTC, unit });
const optional = (name, type, extra) => ({ name, type, repetition_type: 'OPTIONAL', ...extra });
const schema = [
  { name: 'root', num_children: 9 },
  optional('ms', 'INT64', { converted_type: 'TIMESTAMP_MILLIS', logical_type: timestamp('MILLIS', true) }),
  optional('ms_legacy', 'INT64', { converted_type: 'TIMESTAMP_MILLIS' }),
  optional('us', 'INT64', { logical_type: timestamp('MICROS', false) }),
  optional('us_utc', 'INT64', { converted_type: 'TIMESTAMP_MICROS', logical_type: timestamp('MICROS', true) }),
  optional('ns_utc', 'INT64', { logical_type: timestamp('NANOS', true) }),
  optional('ns', 'INT64', { logical_type: timestamp('NANOS', false) }),
  optional('nothing', 'INT32', { logical_type: { type: 'NULL' } }),
  optional('id', 'INT32'),
  optional('name', 'BYTE_ARRAY', { converted_type: 'UTF8' }),
];
const columnData = [
  { name: 'ms', data: [1700000000123n, null, -1n] },
  { name: 'ms_legacy', data: [86400000n, -1n, null] },
  { name: 'us', data: [1700000000123456n, null, -1n] },
  { name: 'us_utc', data: [null, 1n, -1700000000123456n] },
  { name: 'ns_utc', data: [1700000000123456789n, -1n, null] },
  { name: 'ns', data: [1n, null, -9007199254740993n] },
  { name: 'nothing', data: [null, null, null] },
  { name: 'id', data: [1, 2, null] },
  { name: 'name', data: ['a', null, 'héllo'] },
];

// An LZ4 block of literals alone, in the Hadoop framing that the format's first LZ4 codec came to mean.
function oldLz4(data) {
  const block = [Math.min(data.length, 15) << 4];
  for (let n = data.length - 15; n >= 0; n -= 255) block.push(Math.min(n, 255));
  block.push(...data);
  const out = new Uint8Array(8 + block.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  view.setUint32(4, block.length);
  out.set(block, 8);
  return out;
}

function write(path, codec, extra = {}) {
  const w = new writer.ByteWriter();
  writer.parquetWrite({ writer: w, columnData, schema, codec, ...extra });
  writeFileSync(path, new Uint8Array(w.getBuffer()));
}

function make(dir) {
  write(join(dir, 'typed_uncompressed.parquet'), 'UNCOMPRESSED');
  write(join(dir, 'typed_snappy.parquet'), 'SNAPPY');
  write(join(dir, 'old_lz4.parquet'), 'LZ4', { compressors: { LZ4: oldLz4 } });
}

const raw = (count) => count;
async function cells(path) {
  const bytes = readFileSync(path);
  const file = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const rows = await reader.parquetReadObjects({
    file, compressors, parsers: { timestampFromMilliseconds: raw, timestampFromMicroseconds: raw,
                                  timestampFromNanoseconds: raw },
  });
  const fields = reader.parquetSchema(await reader.parquetMetadataAsync(file)).children.map((c) => c.element);
  const typeOf = (e) => {
    const t = e.logical_type;
    if (t?.type === 'TIMESTAMP') return `TIMESTAMP(${t.unit}${t.isAdjustedToUTC ? ', UTC' : ''})`;
    return t?.type ?? e.converted_type ?? e.type;
  };
  const show = (v) => (v === null || v === undefined ? '~' : String(v));
  console.log(JSON.stringify({ types: fields.map(typeOf), rows: rows.map((r) => fields.map((f) => show(r[f.name]))) }));
}

const [mode, arg] = process.argv.slice(2);
if (mode === 'make') make(arg);
else if (mode === 'cells') await cells(arg);
else throw new Error(`unknown mode ${mode}`);
