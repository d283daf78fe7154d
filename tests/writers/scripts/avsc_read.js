// Independent Avro reader for the cross-checks: avsc, whose schema parser refuses invalid names.
//   node avsc_read.js <path>   prints {fields, records} as JSON, or the reader's error on standard error
// Values in a plain form: bytes and decimals as hex, longs beyond 2^53 as text.
const { join } = require('node:path');
const avro = require(join(process.env.TEST_TOOLS_DIR, 'node_modules', 'avsc'));

const plain = (v) => {
  if (Buffer.isBuffer(v)) return 'x' + v.toString('hex');
  if (Array.isArray(v)) return v.map(plain);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, plain(x)]));
  return v;
};

let fields = null;
const records = [];
avro.createFileDecoder(process.argv[2])
  .on('metadata', (type) => { fields = type.fields.map((f) => ({ name: f.name, doc: f.doc })); })
  .on('data', (record) => records.push(plain(record)))
  .on('error', (e) => { console.error(String(e)); process.exit(1); })
  .on('end', () => console.log(JSON.stringify({ fields, records })));
