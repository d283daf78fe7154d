// Independent writer and reader for the workbook cross-checks: SheetJS (the xlsx package), run with node.
//   SHEETJS_DIR=<test tools> node sheetjs_workbook.js <xlsx|xlsm|xlsb|xls|ods> <sst|inline> <out path>
// Writes the workbook below in that kind, reads the file back with SheetJS and prints what it read as JSON:
//   [{"name": sheet, "cells": [[row, column, kind, text], ...]}, ...] in workbook order, where kind is
//   n (number), s (text), b (boolean), e (error) or d (a date stored as ISO 8601 text, ods only), and text is
//   the cell's display text: numbers as the shortest decimal that reads back as the same value, positional.
'use strict';
const path = require('path');
const XLSX = require(path.join(process.env.SHEETJS_DIR, 'node_modules', 'xlsx'));

const [bookType, strings, out] = process.argv.slice(2);

const error = (code) => ({ t: 'e', v: code });
const date = (y, m, d, hh = 0, mm = 0) => ({ t: 'd', v: new Date(Date.UTC(y, m - 1, d, hh, mm)) });

// One kind per column, no header row, so that each column's type can be checked too.
const TYPES = [
  // integers, floats, mixed numbers, texts, booleans, errors, dates, blank, mixed kinds
  [0, 0.1, 1, 'plain', true, error(0x07), { t: 'n', v: 45306, z: 'yyyy-mm-dd' }, null, 'x'],
  [-3, 2.5, 0.5, '', false, error(0x2A), date(2024, 1, 15, 12, 30), null, 1],
  [42, -0.75, 1000, 'héllo 中文 😀', true, error(0x1D), date(1999, 12, 31), null, true],
  [1000, 1.23, -0.00001, 'two\nlines', null, error(0x00), null, null, null],
  [123456789, 1e-7, 0, '  padded  ', false, error(0x24), { t: 'n', v: 0.5, z: 'hh:mm' }, null, error(0x17)],
  [9007199254740992, 1e20, 65535.5, '007', true, error(0x17), null, null, null],
  [-536870912, 1234.5678, 7, 'tab\there', null, error(0x0F), null, null, 2.5],
  [2147483648, 3.14159, 1e15, '1e5', false, null, null, null, 'last'],
];

function sparse() {
  const sheet = { C3: { t: 's', v: 'first' }, F10: { t: 'n', v: 7 }, Z2: { t: 'b', v: false },
                  AD40: { t: 's', v: 'far' } };
  sheet['!ref'] = 'A1:AD40';
  return sheet;
}

function shared() {
  const rows = [];
  for (let i = 0; i < 24; ++i) rows.push(['again', 'same ' + (i % 3), i * 7]);
  return rows;
}

const book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(TYPES, { cellDates: true }), 'Types');
XLSX.utils.book_append_sheet(book, sparse(), 'sparse');
XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(shared()), 'Shared');
XLSX.writeFile(book, out, { bookType, bookSST: strings === 'sst' });

// The shortest round-trip digits of JavaScript's own number text, written out without an exponent.
function positional(value) {
  const [mantissa, exponentText] = String(value).split('e');
  const exponent = Number(exponentText || 0);
  const negative = mantissa.startsWith('-');
  const [whole, fraction = ''] = mantissa.replace('-', '').split('.');
  let digits = whole + fraction, point = whole.length + exponent;
  if (point <= 0) digits = '0'.repeat(1 - point) + digits, point = 1;
  if (point > digits.length) digits += '0'.repeat(point - digits.length);
  let text = digits.slice(0, point).replace(/^0+(?=\d)/, '');
  const rest = digits.slice(point).replace(/0+$/, '');
  if (rest) text += '.' + rest;
  return (negative ? '-' : '') + text;
}

const plain = XLSX.readFile(out);
const dated = XLSX.readFile(out, { cellDates: true });
const read = plain.SheetNames.map((name) => {
  const cells = [];
  for (const ref of Object.keys(plain.Sheets[name])) {
    if (ref.startsWith('!')) continue;
    const cell = plain.Sheets[name][ref], at = XLSX.utils.decode_cell(ref);
    const asDate = dated.Sheets[name][ref];
    let kind = cell.t, text;
    if (bookType === 'ods' && asDate.t === 'd') kind = 'd', text = asDate.v.toISOString();
    else if (cell.t === 'n') text = positional(cell.v);
    else if (cell.t === 'b') text = cell.v ? 'true' : 'false';
    else if (cell.t === 'e') text = cell.w;
    else text = String(cell.v);
    cells.push([at.r, at.c, kind, text]);
  }
  return { name, cells };
});
process.stdout.write(JSON.stringify(read));
