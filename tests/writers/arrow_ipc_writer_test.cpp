/*
 * Writes query results as Arrow IPC files and reads them back in two independent ways. The
 * project's own reader returns a table, which is exported as a C stream and imported as a frame to
 * compare with the source. The second fixture hands the same file to apache-arrow through a node
 * script that reports types and values as JSON. One test checks that the clipboard target receives
 * the same bytes as a file.
 */
#include "writers/arrow_ipc_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"
#include "writer_testing.hpp"
#include "writers/clipboard.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;
using testing_support::read_bytes;

class ArrowIpcWriter : public testing_support::ScratchFolder {
protected:
  // Returns the file's bytes. It uses EXPECT because a fatal assertion cannot be used in a
  // function that returns a value.
  std::string write(const engine::Frame& frame) {
    Status s = write_arrow_ipc(file("out.arrow"), frame);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return read_bytes(path("out.arrow"));
  }

  static Result<arrow::IpcTable> read_back(const std::string& bytes) {
    // The bytes are copied into a shared string that travels with the input as its owner. Callers
    // pass a temporary, as in read_back(write(frame)), and a table that points into the buffer
    // needs it to outlive that call.
    auto owner = std::make_shared<std::string>(bytes);
    arrow::Bytes input{std::span(reinterpret_cast<const uint8_t*>(owner->data()), owner->size()), owner};
    return arrow::read_ipc_file(input);
  }

  // Takes the table by value because the export consumes it. If the import fails, an empty frame
  // comes back and the caller's comparison fails too.
  static engine::Frame as_frame(arrow::IpcTable table) {
    ArrowArrayStream stream;
    arrow::export_stream(std::move(table), &stream);
    auto frame = engine::import_arrow_stream(&stream);
    EXPECT_TRUE(frame.ok()) << (frame.ok() ? "" : frame.error().message());
    return frame.ok() ? *frame : engine::Frame();
  }
};

// Two rows: one of telling values and one of nulls. -9007199254740993 is one past what a double
// holds exactly, and the texts fall on both sides of the 12 bytes that a string view stores
// inline.
const char* kEveryType =
    "SELECT * FROM (VALUES (true, -5::TINYINT, 70000::INTEGER, -9007199254740993::BIGINT, 65535::USMALLINT, "
    "18446744073709551615::UBIGINT, 1.5::FLOAT, 0.1::DOUBLE, 'text é', '', '\\x00\\xFF'::BLOB, DATE '2024-02-29', "
    "TIMESTAMP '2024-01-02 03:04:05.123456', TIMESTAMP_MS '2024-01-02 03:04:05.123', "
    "TIMESTAMP_NS '2024-01-02 03:04:05.123456789', TIME '12:34:56.5', 12.34::DECIMAL(10,2), "
    "['a', NULL, 'a longer text than twelve bytes'], {'x': 1, 'y': 'z'}), "
    "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL)) t(b, i8, i32, i64, u16, u64, f32, f64, s, empty, bin, d, ts, ts_ms, ts_ns, tm, dec, l, st)";

// Our reader checks every offset and length; the file holds our types and values, text as string views.
TEST_F(ArrowIpcWriter, FileOfEveryTypeReadsBack) {
  auto frame = query(kEveryType);
  std::string bytes = write(frame);
  // Stops here on a short file, since the substr calls below would otherwise start outside it.
  ASSERT_GT(bytes.size(), 16u);
  // The magic is padded with two NULs to eight bytes, hence the explicit length; at the end it
  // stands without padding.
  EXPECT_EQ(bytes.substr(0, 8), std::string("ARROW1\0\0", 8));
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "ARROW1");
  auto table = read_back(bytes);
  ASSERT_TRUE(table.ok()) << table.error().message();
  const ArrowSchema& schema = *table->schema.get();
  ASSERT_EQ(schema.n_children, 19);
  // "vu" is the C data interface's format for a UTF-8 string view.
  EXPECT_STREQ(schema.children[8]->format, "vu");                // s
  EXPECT_STREQ(schema.children[17]->children[0]->format, "vu");  // the list's items
  EXPECT_EQ(schema.metadata, nullptr);
  ASSERT_EQ(table->batches.size(), 1u);
  // The schema reference above points into the table, so it must not be used after this move.
  auto back = as_frame(std::move(*table));
  EXPECT_EQ(back.schema(), frame.schema());
  EXPECT_EQ(*back.row_window(0, 10), *frame.row_window(0, 10));
}

TEST_F(ArrowIpcWriter, OneRecordBatchPerChunk) {
  auto frame = query("SELECT range AS n, 'v' || range AS s FROM range(300000)");
  auto table = read_back(write(frame));
  ASSERT_TRUE(table.ok()) << table.error().message();
  // The engine's chunks hold 122880 rows, so 300000 rows make two full batches and one of 54240.
  ASSERT_EQ(table->batches.size(), 3u);
  EXPECT_EQ(table->batches[0]->length, 122880);
  EXPECT_EQ(table->batches[1]->length, 122880);
  EXPECT_EQ(table->batches[2]->length, 300000 - 2 * 122880);
  auto back = as_frame(std::move(*table));
  // The last two rows lie in the third batch, so a batch lost or out of order would show here.
  EXPECT_EQ(*back.row_window(299998, 2), *frame.row_window(299998, 2));
}

TEST_F(ArrowIpcWriter, EmptyFrames) {
  auto no_rows = read_back(write(query("SELECT 1 AS a, 'x' AS b WHERE false")));
  ASSERT_TRUE(no_rows.ok()) << no_rows.error().message();
  EXPECT_EQ(no_rows->schema->n_children, 2);
  EXPECT_EQ(no_rows->num_rows(), 0);
  auto no_columns = query("SELECT 1 AS a FROM range(5)").select_columns({});
  ASSERT_TRUE(no_columns.ok());
  auto table = read_back(write(*no_columns));
  ASSERT_TRUE(table.ok()) << table.error().message();
  EXPECT_EQ(table->schema->n_children, 0);
  // No column carries a length here, so the five rows survive only through the batch's own row
  // count.
  EXPECT_EQ(table->num_rows(), 5);
}

TEST_F(ArrowIpcWriter, ClipboardGetsTheFileBytes) {
  auto frame = query("SELECT 1 AS a, 'x' AS b");
  std::string bytes = write(frame);
  // Drops output left from earlier, so the next take returns only what this export queued.
  take_pending_terminal_output();
  ASSERT_TRUE(write_arrow_ipc(ExportTarget::clipboard(), frame).ok());
  EXPECT_EQ(take_pending_terminal_output(), clipboard_sequence(bytes));
}

class ArrowIpcCrossCheck : public ArrowIpcWriter {
protected:
  void SetUp() override {
    ArrowIpcWriter::SetUp();
    auto tool = ::velmor::testing_support::node_test_tool("apache-arrow");
    // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported as
    // a failure and not as a skip.
    ASSERT_TRUE(tool.missing.empty()) << tool.missing;
    js_dir_ = tool.dir;
  }

  // Runs the script on a file in the scratch folder. A failed run gives a null JSON value, which
  // the tests check before they look inside.
  nlohmann::json describe(const std::string& name) {
    using testing_support::shell_quote;
    auto r = testing_support::run("ARROWJS_DIR=" + shell_quote(js_dir_) + " node " +
                                  shell_quote(std::string(VELMOR_ARROW_SCRIPTS) + "/arrowjs.mjs") + " describe " +
                                  shell_quote(path(name).string()));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
  }

  std::string js_dir_;
};

// apache-arrow reads the file: the types it sees and the values, batch by batch.
TEST_F(ArrowIpcCrossCheck, ApacheArrowReadsTheFile) {
  write(
      query("SELECT * FROM (VALUES (1, 'a', 0.5::DOUBLE, DATE '2024-01-31', [1, 2]), "
            "(NULL, 'a longer text than twelve bytes', NULL, NULL, NULL)) t(\"i\", \"my text\", f, d, l)"));
  auto js = describe("out.arrow");
  ASSERT_FALSE(js.is_null());
  EXPECT_EQ(js["rows"], 2);
  EXPECT_EQ(js["batches"], 1);
  std::vector<std::string> types;
  for (const auto& f : js["fields"]) types.push_back(f["name"].get<std::string>() + ":" + f["type"].get<std::string>());
  // The names are as selected, with the space in "my text" kept, and the text column arrives as a
  // view type.
  EXPECT_EQ(types,
            (std::vector<std::string>{"i:Int32", "my text:Utf8View", "f:Float64", "d:Date32<DAY>", "l:List<Int32>"}));
  EXPECT_EQ(js["values"]["my text"], nlohmann::json({"a", "a longer text than twelve bytes"}));
  EXPECT_EQ(js["values"]["i"], nlohmann::json({1, nullptr}));
  EXPECT_EQ(js["values"]["f"], nlohmann::json({0.5, nullptr}));
  // The inner pair begins with a number, so the JSON library builds an array and not an object
  // member.
  EXPECT_EQ(js["values"]["l"], nlohmann::json({{1, 2}, nullptr}));
  EXPECT_TRUE(js["metadata"].empty());
}

TEST_F(ArrowIpcCrossCheck, ApacheArrowSeesEveryChunk) {
  write(query("SELECT range::INTEGER AS n FROM range(250000)"));
  auto js = describe("out.arrow");
  ASSERT_FALSE(js.is_null());
  EXPECT_EQ(js["rows"], 250000);
  // Two chunks of 122880 leave 4240 rows for a third. The last value is looked up by its index in
  // the whole column, across the batches.
  EXPECT_EQ(js["batches"], 3);
  EXPECT_EQ(js["values"]["n"][249999], 249999);
}

}  // namespace
}  // namespace velmor::writers
