// Independent Parquet reader for the cross-checks: hyparquet with its codecs.
//   node hyparquet_read.mjs <path>   prints {schema, rows, key_value_metadata, row_groups} as JSON
// 64-bit integers become their exact text, dates ISO texts and bytes arrays of numbers; each row group lists its
// column chunks' distinct counts as written in the file.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const tools = join(process.env.TEST_TOOLS_DIR, 'node_modules');
const { parquetMetadata, parquetReadObjects } = await import(join(tools, 'hyparquet', 'src', 'index.js'));
const { compressors } = await import(join(tools, 'hyparquet-compressors', 'src', 'index.js'));

const bytes = readFileSync(process.argv[2]);
const file = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const metadata = parquetMetadata(file);
const rows = await parquetReadObjects({ file, compressors });
const stringify = (v) => typeof v === 'bigint' ? v.toString() : v instanceof Uint8Array ? Array.from(v) : v;
console.log(JSON.stringify({
  schema: metadata.schema.slice(1).map((e) => ({ name: e.name, type: e.type, converted_type: e.converted_type, logical_type: e.logical_type?.type })),
  rows,
  key_value_metadata: Object.fromEntries((metadata.key_value_metadata ?? []).map((kv) => [kv.key, kv.value])),
  row_groups: metadata.row_groups.map((g) => g.columns.map((c) => ({
    path: c.meta_data.path_in_schema.join('.'),
    distinct_count: stringify(c.meta_data.statistics?.distinct_count),
  }))),
}, (k, v) => stringify(v)));
