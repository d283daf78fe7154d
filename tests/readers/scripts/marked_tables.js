// Independent reader for the Markdown table cross-checks: marked, run with node.
//   MARKED_DIR=<test tools> node marked_tables.js <document.md>
// Prints the document's tables as marked reads them, as JSON: [{"header": [cell, ...], "rows": [[cell, ...]]}],
// each cell the plain text of its inline content (code without backticks, link and image texts, no markup).
// Only the table extension is on: strikethrough and bare-URL links stay text, as the reader's parser keeps them.
'use strict';
const fs = require('fs');
const path = require('path');
const { Marked } = require(path.join(process.env.MARKED_DIR, 'node_modules', 'marked'));

const marked = new Marked({ gfm: true });
marked.use({ tokenizer: { del() { return undefined; }, url() { return undefined; } } });

// The references the test documents use; marked leaves every reference in its text for the HTML to decode.
const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
function decode(text) {
  return text.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-z]+);/g, (whole, name) => {
    if (name[0] !== '#') return NAMED[name] ?? whole;
    const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    return String.fromCodePoint(code);
  });
}

function plain(tokens) {
  return tokens.map((t) => {
    switch (t.type) {
      case 'text': return t.tokens ? plain(t.tokens) : decode(t.text);
      case 'escape': case 'codespan': return t.text;
      case 'image': return t.text;
      case 'html': return '';
      case 'br': return ' ';
      default: return t.tokens ? plain(t.tokens) : decode(t.text ?? '');
    }
  }).join('').trim();
}

const tables = [];
marked.walkTokens(marked.lexer(fs.readFileSync(process.argv[2], 'utf8')), (t) => {
  if (t.type === 'table')
    tables.push({ header: t.header.map((c) => plain(c.tokens)), rows: t.rows.map((r) => r.map((c) => plain(c.tokens))) });
});
process.stdout.write(JSON.stringify(tables));
