#!/usr/bin/env python3
"""Writes the workbook fixtures of the spreadsheet reader tests into this folder.

Every kind holds the same two sheets, "b" before "a" in workbook order:
  b: A1 42 (a float), B1 0.1, C1 TRUE, D1 #DIV/0!, E1 45306 (a date), F1 the empty text, G1 a text,
     H1 a formula's text, I1 a formula's FALSE, J1 a formula's #N/A, K1 a formula's 2.5;
     A2 1, B2 2.5, C2 -3, AA2 "far"; then kind-specific cells (escapes, rich text, long strings).
  a: C3 42, D3 "x", C4 0.1, D4 TRUE: a range from C3 to D4.
plus broken, chart and empty sheets where the kind has them. Run with python3; no library needed.
"""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = (2024, 1, 15, 12, 0, 0)


def write_zip(name, parts, compress=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(HERE, name), "w") as z:
        for part, data in parts:
            info = zipfile.ZipInfo(part, FIXED_TIME)
            info.compress_type = zipfile.ZIP_STORED if part == "mimetype" else compress
            z.writestr(info, data)


# ---------------------------------------------------------------- xlsx and xlsm

CT = "http://schemas.openxmlformats.org/package/2006/content-types"
REL = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def package_rels(main_part):
    return (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{REL}">'
            f'<Relationship Id="rId1" Type="{OFFICE_REL}/officeDocument" Target="{main_part}"/></Relationships>')


def workbook_rels(entries):
    rels = "".join(f'<Relationship Id="{i}" Type="{OFFICE_REL}/{t}" Target="{target}"/>' for i, t, target in entries)
    return f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{REL}">{rels}</Relationships>'


SHARED = ["x", "", "rich text", "line_x000D_break", "phonetic"]


def xlsx_shared_strings():
    items = [
        "<si><t>x</t></si>",
        "<si><t></t></si>",
        '<si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space="preserve">text</t></r></si>',
        "<si><t>line_x000D_break</t></si>",
        "<si><t>phonetic</t><rPh sb=\"0\" eb=\"1\"><t>FURIGANA</t></rPh></si>",
    ]
    return (f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}" count="5" uniqueCount="5">'
            + "".join(items) + "</sst>")


def xlsx_sheet(rows):
    return (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}" xmlns:r="{OFFICE_REL}">'
            f"<sheetData>{rows}</sheetData></worksheet>")


SHEET_B_XML = xlsx_sheet(
    '<row r="1">'
    '<c r="A1"><v>4.2E1</v></c><c r="B1"><v>0.1</v></c><c r="C1" t="b"><v>1</v></c>'
    '<c r="D1" t="e"><v>#DIV/0!</v></c><c r="E1" s="1"><v>45306</v></c><c r="F1" t="s"><v>1</v></c>'
    '<c r="G1" t="inlineStr"><is><t>inline</t></is></c><c r="H1" t="str"><f>"f"&amp;"x"</f><v>fx</v></c>'
    '<c r="I1" t="b"><f>1=2</f><v>0</v></c><c r="J1" t="e"><f>NA()</f><v>#N/A</v></c>'
    '<c r="K1"><f>5/2</f><v>2.5</v></c><c r="L1" s="1"/>'
    "</row>"
    '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2.5</v></c><c r="C2"><v>-3</v></c>'
    '<c r="AA2" t="inlineStr"><is><t>far</t></is></c></row>'
    # a row and cells without references follow the ones before them
    '<row><c t="s"><v>2</v></c><c t="s"><v>3</v></c><c t="s"><v>4</v></c>'
    '<c t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>NO</t></rPh></is></c></row>'
)

SHEET_A_XML = xlsx_sheet(
    '<row r="3"><c r="C3"><v>42</v></c><c r="D3" t="s"><v>0</v></c></row>'
    '<row r="4"><c r="C4"><v>0.1</v></c><c r="D4" t="b"><v>1</v></c></row>'
)

EMPTY_SHEET_XML = xlsx_sheet('<row r="5"><c r="B5" s="1"/></row>')


def write_xlsx(name, main_type):
    sheets = [("b", "sheet1.xml", "worksheet"), ("chart", "chart1.xml", "chartsheet"), ("broken", "sheet3.xml", "worksheet"),
              ("a", "sheet2.xml", "worksheet"), ("empty", "sheet4.xml", "worksheet"), ("missing", "nothere.xml", "worksheet")]
    entries = []
    sheet_xml = ""
    for n, (sheet_name, target, kind) in enumerate(sheets, 1):
        folder = "chartsheets" if kind == "chartsheet" else "worksheets"
        entries.append((f"rId{n}", kind, f"{folder}/{target}"))
        sheet_xml += f'<sheet name="{sheet_name}" sheetId="{n}" r:id="rId{n}"/>'
    entries.append(("rId99", "sharedStrings", "sharedStrings.xml"))
    workbook = (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{OFFICE_REL}">'
                f"<sheets>{sheet_xml}</sheets></workbook>")
    content_types = (f'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="{CT}">'
                     f'<Default Extension="xml" ContentType="application/xml"/>'
                     f'<Override PartName="/xl/workbook.xml" ContentType="{main_type}"/></Types>')
    write_zip(name, [
        ("[Content_Types].xml", content_types),
        ("_rels/.rels", package_rels("xl/workbook.xml")),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", workbook_rels(entries)),
        ("xl/sharedStrings.xml", xlsx_shared_strings()),
        ("xl/worksheets/sheet1.xml", SHEET_B_XML),
        ("xl/worksheets/sheet2.xml", SHEET_A_XML),
        ("xl/worksheets/sheet3.xml", xlsx_sheet('<row r="1"><c r="A1"><v>1</v></c>')),  # cut off: not well-formed
        ("xl/worksheets/sheet4.xml", EMPTY_SHEET_XML),
        ("xl/chartsheets/chart1.xml", f'<chartsheet xmlns="{MAIN}"/>'),
    ])


def write_bomb():
    # 64 MiB of blanks inside a sheet compress to a few kilobytes.
    blanks = " " * (64 << 20)
    sheet = xlsx_sheet('<row r="1"><c r="A1"><v>1</v></c></row>' + blanks)
    workbook = (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{OFFICE_REL}">'
                f'<sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>')
    write_zip("bomb.xlsx", [
        ("[Content_Types].xml", f'<Types xmlns="{CT}"/>'),
        ("_rels/.rels", package_rels("xl/workbook.xml")),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", workbook_rels([("rId1", "worksheet", "worksheets/sheet1.xml")])),
        ("xl/worksheets/sheet1.xml", sheet),
    ])


# ---------------------------------------------------------------- xlsb

def varint(value, groups):
    out = bytearray()
    for _ in range(groups):
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)
    raise ValueError("value too large")


def record(rtype, body=b""):
    return varint(rtype, 2) + varint(len(body), 4) + body


def wide(text):
    data = text.encode("utf-16-le")
    return struct.pack("<I", len(data) // 2) + data


def rk_int(value):
    return struct.pack("<I", ((value << 2) | 2) & 0xFFFFFFFF)


def cell(column, body=b"", style=0):
    return struct.pack("<II", column, style) + body


def xlsb_row(row):
    return record(0, struct.pack("<IIHHBB", row, 0, 300, 0, 0, 0))


def xlsb_sheet(cells_by_row):
    out = record(129) + record(148, struct.pack("<IIII", 0, 0, 0, 0)) + record(145)
    for row, cells in cells_by_row:
        out += xlsb_row(row) + b"".join(cells)
    return out + record(146) + record(130)


def write_xlsb():
    b_rows = [
        (0, [record(5, cell(0, struct.pack("<d", 42.0))), record(5, cell(1, struct.pack("<d", 0.1))),
             record(4, cell(2, b"\x01")), record(3, cell(3, b"\x07")), record(2, cell(4, rk_int(45306), style=1)),
             record(7, cell(5, struct.pack("<I", 1))), record(6, cell(6, wide("inline"))),
             record(8, cell(7, wide("fx") + b"\x00\x00" + struct.pack("<I", 0))),
             record(10, cell(8, b"\x00" + b"\x00\x00" + struct.pack("<I", 0))),
             record(11, cell(9, b"\x2A" + b"\x00\x00" + struct.pack("<I", 0))),
             record(9, cell(10, struct.pack("<d", 2.5) + b"\x00\x00" + struct.pack("<I", 0))),
             record(1, cell(11))]),
        (1, [record(2, cell(0, rk_int(1))), record(2, cell(1, struct.pack("<I", (250 << 2) | 3))),
             record(2, cell(2, rk_int(-3))), record(6, cell(26, wide("far")))]),
        (2, [record(7, cell(0, struct.pack("<I", 2))), record(7, cell(1, struct.pack("<I", 3))),
             record(62, cell(2, b"\x00" + wide("rich cell")))]),
    ]
    a_rows = [
        (2, [record(5, cell(2, struct.pack("<d", 42.0))), record(7, cell(3, struct.pack("<I", 0)))]),
        (3, [record(5, cell(2, struct.pack("<d", 0.1))), record(4, cell(3, b"\x01"))]),
    ]
    write_xlsb_package("sheets.xlsb", [("b", xlsb_sheet(b_rows)), ("broken", xlsb_sheet(b_rows)[:-5]),  # a cut record
                                       ("a", xlsb_sheet(a_rows))], ["x", "", "rich text", "phonetic"])


def write_xlsb_package(name, sheets, strings):
    book = record(131)
    entries, parts = [], []
    for n, (sheet_name, body) in enumerate(sheets, 1):
        book += record(156, struct.pack("<II", 0, n) + wide(f"rId{n}") + wide(sheet_name))
        entries.append((f"rId{n}", "worksheet", f"worksheets/sheet{n}.bin"))
        parts.append((f"xl/worksheets/sheet{n}.bin", body))
    book += record(132)
    entries.append(("rId99", "sharedStrings", "sharedStrings.bin"))
    shared = record(159, struct.pack("<II", len(strings), len(strings)))
    for text in strings:
        shared += record(19, b"\x00" + wide(text))
    shared += record(160)
    write_zip(name, [
        ("[Content_Types].xml", f'<Types xmlns="{CT}"/>'),
        ("_rels/.rels", package_rels("xl/workbook.bin")),
        ("xl/workbook.bin", book),
        ("xl/_rels/workbook.bin.rels", workbook_rels(entries)),
        ("xl/sharedStrings.bin", shared),
    ] + parts)


def short_cell(body=b"", style=0):
    return struct.pack("<I", style) + body


def write_short_cells_xlsb():
    # Short cell records carry no column: each stands right of the cell before it in its row, the first
    # of a row in column A.
    rows = [
        (0, [record(5, cell(0, struct.pack("<d", 1.5))), record(13, short_cell(rk_int(2))),
             record(16, short_cell(struct.pack("<d", 0.25))), record(15, short_cell(b"\x01")),
             record(14, short_cell(b"\x07")), record(17, short_cell(wide("text"))),
             record(18, short_cell(struct.pack("<I", 0))), record(12, short_cell()),
             record(13, short_cell(rk_int(7)))]),
        (1, [record(17, short_cell(wide("first"))), record(13, short_cell(rk_int(3))),
             record(6, cell(5, wide("far"))), record(15, short_cell(b"\x00"))]),
        (3, [record(1, cell(2)), record(13, short_cell(rk_int(9)))]),
    ]
    write_xlsb_package("short_cells.xlsb", [("short", xlsb_sheet(rows))], ["x"])


# ---------------------------------------------------------------- ods

ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')


def ods_cell(value_type=None, attrs="", text=None, repeat=1):
    a = f' office:value-type="{value_type}"' if value_type else ""
    if repeat > 1:
        a += f' table:number-columns-repeated="{repeat}"'
    inner = f"<text:p>{text}</text:p>" if text is not None else ""
    return f"<table:table-cell{a}{attrs}>{inner}</table:table-cell>"


def write_ods():
    b_row1 = "".join([
        ods_cell("float", ' office:value="42"', "42,00"),
        ods_cell("percentage", ' office:value="0.1"', "10%"),
        ods_cell("boolean", ' office:boolean-value="true"', "TRUE"),
        ods_cell("float", ' office:value="0" calcext:value-type="error" table:formula="of:=1/0"', "#DIV/0!"),
        ods_cell("date", ' office:date-value="2024-01-15"', "15.01.2024"),
        ods_cell("string", ' office:string-value=""', ""),
        ods_cell("string", "", "inline"),
        ods_cell("string", ' table:formula="of:=&quot;f&quot;&amp;&quot;x&quot;"', "fx"),
        ods_cell("boolean", ' office:boolean-value="false"', "FALSE"),
        ods_cell("string", ' calcext:value-type="error"', "#N/A"),
        ods_cell("currency", ' office:value="2.5" office:currency="EUR"', "2,50 €"),
        ods_cell(repeat=1000),
    ])
    b_row2 = "".join([
        ods_cell("float", ' office:value="1"', "1"),
        ods_cell("float", ' office:value="2.5"', "2,5"),
        ods_cell("float", ' office:value="-3"', "-3"),
        ods_cell(repeat=23),
        ods_cell("string", "", "far"),
        ods_cell(repeat=16000),
    ])
    b_row3 = "".join([
        ods_cell("time", ' office:time-value="PT12H30M00S"', "12:30"),
        '<table:table-cell office:value-type="string"><text:p>two<text:s text:c="3"/>spaces<text:tab/>tab</text:p>'
        '<text:p>second <text:span>span</text:span><text:line-break/>line</text:p>'
        '<office:annotation><text:p>a comment</text:p></office:annotation></table:table-cell>',
        '<table:covered-table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:covered-table-cell>',
        ods_cell("string", "", "rep", repeat=2),
    ])
    sheet_b = (
        '<table:table table:name="b"><table:table-column table:number-columns-repeated="16384"/>'
        f"<table:table-row>{b_row1}</table:table-row><table:table-row>{b_row2}</table:table-row>"
        f'<table:table-row-group><table:table-row>{b_row3}</table:table-row></table:table-row-group>'
        '<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>'
        "</table:table>")
    c42 = ods_cell("float", ' office:value="42"', "42")
    cx = ods_cell("string", "", "x")
    c01 = ods_cell("float", ' office:value="0.1"', "0.1")
    ctrue = ods_cell("boolean", ' office:boolean-value="true"', "TRUE")
    sheet_a = (
        '<table:table table:name="a">'
        f'<table:table-row table:number-rows-repeated="2">{ods_cell(repeat=16384)}</table:table-row>'
        f"<table:table-row>{ods_cell(repeat=2)}{c42}{cx}</table:table-row>"
        f"<table:table-row>{ods_cell(repeat=2)}{c01}{ctrue}</table:table-row>"
        "</table:table>")
    sheet_rep = (
        '<table:table table:name="Repeated">'
        f'<table:table-row table:number-rows-repeated="3">{ods_cell("string", "", "r", repeat=2)}</table:table-row>'
        "</table:table>")
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {ODS_NS}><office:body>'
               f"<office:spreadsheet>{sheet_b}{sheet_a}{sheet_rep}"
               '<table:table table:name="empty"><table:table-row><table:table-cell/></table:table-row></table:table>'
               "</office:spreadsheet></office:body></office:document-content>")
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/></manifest:manifest>')
    write_zip("sheets.ods", [
        ("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
        ("META-INF/manifest.xml", manifest),
        ("content.xml", content),
    ])


# ---------------------------------------------------------------- xls (BIFF8 and BIFF5 in a compound file)

def biff(rtype, body=b""):
    return struct.pack("<HH", rtype, len(body)) + body


def biff_with_continues(rtype, body, limit=8224):
    # Real writers cut long records into CONTINUE records; a cut inside characters repeats their flags byte.
    out = biff(rtype, body[:limit])
    rest = body[limit:]
    while rest:
        out += biff(0x003C, rest[:limit])
        rest = rest[limit:]
    return out


def bof(dt, version=0x0600):
    return biff(0x0809, struct.pack("<HHHHII", version, dt, 0x0DBB, 0x07CC, 0, 0x0006))


def xl_string8(text, count_bytes=2):
    """XLUnicodeString: a count, a flags byte, then Latin-1 or UTF-16 characters."""
    if all(ord(c) < 256 for c in text):
        data, flags = text.encode("latin-1"), 0
    else:
        data, flags = text.encode("utf-16-le"), 1
    return struct.pack("<H" if count_bytes == 2 else "<B", len(text)) + bytes([flags]) + data


def rk_value(value, hundredths=False, integer=True):
    if integer:
        return ((value << 2) | 2 | (1 if hundredths else 0)) & 0xFFFFFFFF
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    return (bits >> 32) & 0xFFFFFFFC


def formula(row, col, result, flags=0):
    return biff(0x0006, struct.pack("<HHH", row, col, 15) + result + struct.pack("<HI", flags, 0) + b"\x00\x00")


def formula_special(kind, value=0):
    return bytes([kind, 0, value, 0, 0, 0, 0xFF, 0xFF])


def sst_record(strings, wide_part, narrow_part):
    """An SST whose last string starts in the SST record as UTF-16 and goes on in a CONTINUE record as Latin-1,
    after the fresh flags byte such a cut carries."""
    body = struct.pack("<II", len(strings) + 1, len(strings) + 1)
    body += b"".join(xl_string8(text) for text in strings)
    body += struct.pack("<H", len(wide_part) + len(narrow_part)) + b"\x01" + wide_part.encode("utf-16-le")
    return biff(0x00FC, body) + biff(0x003C, b"\x00" + narrow_part.encode("latin-1"))


def write_compound(name, streams):
    """A compound file (version 3, 512-byte sectors) holding the named streams; small ones go in the mini stream."""
    sector = 512
    regular, mini = [], []
    for stream_name, data in streams:
        (mini if len(data) < 4096 else regular).append((stream_name, data))
    mini_data = b""
    mini_starts = {}
    mini_fat = []
    for stream_name, data in mini:
        count = (len(data) + 63) // 64
        start = len(mini_data) // 64
        mini_starts[stream_name] = start
        mini_fat += [start + i + 1 for i in range(count - 1)] + [0xFFFFFFFE]
        mini_data += data + b"\x00" * (count * 64 - len(data))
    sectors = []  # (purpose, bytes)
    fat = []

    def add_chain(data):
        count = max(1, (len(data) + sector - 1) // sector)
        start = len(sectors)
        for i in range(count):
            sectors.append(data[i * sector:(i + 1) * sector].ljust(sector, b"\x00"))
            fat.append(start + i + 1 if i + 1 < count else 0xFFFFFFFE)
        return start

    starts = {}
    for stream_name, data in regular:
        starts[stream_name] = add_chain(data)
    mini_stream_start = add_chain(mini_data) if mini_data else 0xFFFFFFFE
    mini_fat_start = add_chain(b"".join(struct.pack("<I", v) for v in mini_fat)) if mini_fat else 0xFFFFFFFE

    def entry(entry_name, kind, start, size, child=0xFFFFFFFF, right=0xFFFFFFFF):
        encoded = entry_name.encode("utf-16-le") + b"\x00\x00"
        return (encoded.ljust(64, b"\x00") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", 0xFFFFFFFF, right, child) + b"\x00" * 16 + b"\x00" * 4 + b"\x00" * 16
                + struct.pack("<III", start, size, 0))

    names = [n for n, _ in streams]
    directory = entry("Root Entry", 5, mini_stream_start, len(mini_data), child=1 if names else 0xFFFFFFFF)
    for i, (stream_name, data) in enumerate(streams):
        start = mini_starts.get(stream_name, starts.get(stream_name))
        directory += entry(stream_name, 2, start, len(data), right=i + 2 if i + 1 < len(streams) else 0xFFFFFFFF)
    while len(directory) % sector:
        directory += entry("", 0, 0, 0)
    directory_start = add_chain(directory)
    # The allocation table itself: enough sectors to describe every sector, its own included.
    fat_sectors = 1
    while (len(sectors) + fat_sectors) > fat_sectors * (sector // 4):
        fat_sectors += 1
    fat_start = len(sectors)
    fat += [0xFFFFFFFD] * fat_sectors
    fat += [0xFFFFFFFF] * (fat_sectors * (sector // 4) - len(fat))
    fat_bytes = b"".join(struct.pack("<I", v) for v in fat)
    for i in range(fat_sectors):
        sectors.append(fat_bytes[i * sector:(i + 1) * sector])
    difat = [fat_start + i for i in range(fat_sectors)] + [0xFFFFFFFF] * (109 - fat_sectors)
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + b"\x00" * 6 + struct.pack("<IIIIIIII", 0, fat_sectors, directory_start, 0, 4096, mini_fat_start,
                                          1 if mini_fat else 0, 0xFFFFFFFE)
              + struct.pack("<I", 0) + b"".join(struct.pack("<I", v) for v in difat))
    header = header[:76] + b"".join(struct.pack("<I", v) for v in difat)
    assert len(header) == 512, len(header)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + b"".join(sectors))


def biff8_workbook(extra_globals=b"", repeat=1000):
    strings = ["x", "", "rich text"]
    wide_part, narrow_part = "\u00e9\u4e2d" * repeat, "abc" * repeat
    sheets = [("b", 0), ("chart", 2), ("a", 0)]
    sheet_b = (bof(0x0010)
               + biff(0x0203, struct.pack("<HHHd", 0, 0, 15, 42.0))
               + biff(0x0203, struct.pack("<HHHd", 0, 1, 15, 0.1))
               + biff(0x0205, struct.pack("<HHHBB", 0, 2, 15, 1, 0))
               + biff(0x0205, struct.pack("<HHHBB", 0, 3, 15, 0x07, 1))
               + biff(0x027E, struct.pack("<HHHI", 0, 4, 15, rk_value(45306)))
               + biff(0x00FD, struct.pack("<HHHI", 0, 5, 15, 1))
               + biff(0x0204, struct.pack("<HHH", 0, 6, 15) + xl_string8("inline"))
               + formula(0, 7, formula_special(0)) + biff(0x0207, xl_string8("fx"))
               + formula(0, 8, formula_special(1, 0))
               + formula(0, 9, formula_special(2, 0x2A))
               + formula(0, 10, struct.pack("<d", 2.5))
               + biff(0x0201, struct.pack("<HHH", 0, 11, 15))
               + biff(0x00BD, struct.pack("<HH", 1, 0) + struct.pack("<HI", 15, rk_value(1))
                      + struct.pack("<HI", 15, rk_value(250, hundredths=True))
                      + struct.pack("<HI", 15, rk_value(-3)) + struct.pack("<H", 2))
               + biff(0x0204, struct.pack("<HHH", 1, 26, 15) + xl_string8("far"))
               + biff(0x00FD, struct.pack("<HHHI", 2, 0, 15, 2))
               + biff(0x00FD, struct.pack("<HHHI", 2, 1, 15, 3))
               + formula(2, 2, formula_special(3))
               # a chart embedded in the sheet has a substream of its own
               + bof(0x0020) + biff(0x0203, struct.pack("<HHHd", 9, 9, 15, 99.0)) + biff(0x000A)
               + biff(0x0203, struct.pack("<HHHd", 2, 3, 15, 7.0))
               + biff(0x000A))
    sheet_chart = bof(0x0020) + biff(0x000A)
    sheet_a = (bof(0x0010)
               + biff(0x027E, struct.pack("<HHHI", 2, 2, 15, rk_value(42)))
               + biff(0x00FD, struct.pack("<HHHI", 2, 3, 15, 0))
               + biff(0x027E, struct.pack("<HHHI", 3, 2, 15, rk_value(10, hundredths=True)))
               + biff(0x0205, struct.pack("<HHHBB", 3, 3, 15, 1, 0))
               + biff(0x000A))
    bodies = [sheet_b, sheet_chart, sheet_a]

    def globals_with(offsets):
        g = bof(0x0005) + extra_globals + biff(0x0042, struct.pack("<H", 1200))
        for (sheet_name, kind), offset in zip(sheets, offsets):
            g += biff(0x0085, struct.pack("<IBB", offset, 0, kind) + xl_string8(sheet_name, count_bytes=1))
        return g + sst_record(strings, wide_part, narrow_part) + biff(0x000A)

    offsets = [0] * len(sheets)
    g = globals_with(offsets)
    at = len(g)
    for i, body in enumerate(bodies):
        offsets[i] = at
        at += len(body)
    return globals_with(offsets) + b"".join(bodies)


def biff5_workbook():
    name = "Лист".encode("cp1251")
    label = "Привет".encode("cp1251")
    sheet = (bof(0x0010, 0x0500)
             + biff(0x0204, struct.pack("<HHHH", 0, 0, 15, len(label)) + label)
             + biff(0x0203, struct.pack("<HHHd", 0, 1, 15, 1.5))
             + biff(0x000A))

    def globals_with(offset):
        return (bof(0x0005, 0x0500) + biff(0x0042, struct.pack("<H", 1251))
                + biff(0x0085, struct.pack("<IBBB", offset, 0, 0, len(name)) + name) + biff(0x000A))

    g = globals_with(0)
    return globals_with(len(g)) + sheet


def write_xls():
    big = biff8_workbook()
    assert len(big) >= 4096
    write_compound("sheets.xls", [("Workbook", big), ("\x05SummaryInformation", b"\x00" * 64)])
    small = biff8_workbook(repeat=5)
    assert len(small) < 4096
    write_compound("small.xls", [("Workbook", small)])
    write_compound("biff5.xls", [("Book", biff5_workbook())])
    write_compound("encrypted.xls", [("Workbook", biff8_workbook(extra_globals=biff(0x002F, b"\x00\x00")))])
    write_compound("encrypted.xlsx", [("EncryptionInfo", b"\x04\x00" * 8), ("EncryptedPackage", b"\x00" * 64)])
    write_compound("document.doc", [("WordDocument", b"\x00" * 5000)])


if __name__ == "__main__":
    write_xlsx("sheets.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
    write_xlsx("sheets.xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml")
    write_bomb()
    write_xlsb()
    write_short_cells_xlsb()
    write_ods()
    write_xls()
    with zipfile.ZipFile(os.path.join(HERE, "not_a_workbook.zip"), "w") as z:
        z.writestr(zipfile.ZipInfo("readme.txt", FIXED_TIME), "hello")
