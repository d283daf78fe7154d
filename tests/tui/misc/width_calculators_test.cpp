/*
 * Checks how many terminal cells each table column needs, and the table views built on those
 * numbers. A column is as wide as its header or the widest text among its values, whichever is
 * larger, and column_starts turns the widths into positions. Much of the file compares a quick way
 * of getting a width (digit counts, bounds, load statistics, parallel or grouped scans) with the
 * plain way of formatting the value and measuring it. The floating point precision is a shared
 * setting that changes widths, so tests that depend on it or change it hold a PrecisionGuard.
 */
#include "tui/misc/width_calculators.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <random>

#include "config/settings.hpp"
#include "engine/sql_context.hpp"
#include "engine/statistics.hpp"
#include "readers/csv_reader.hpp"
#include "support/frames.hpp"

namespace velmor {
namespace {

using engine::DataType;
using engine::Frame;
using engine::TypeId;
using engine::Value;

using testing_support::sql_frame;

// The precision is passed explicitly, so these widths do not depend on the shared setting; nullopt
// asks for no fixed number of decimals.
std::vector<std::uint16_t> widths_of(const std::string& sql, Precision p = std::nullopt) {
  return column_widths(sql_frame(sql), p);
}

// Sets the shared precision for one scope and puts the old one back in the destructor, which also
// runs when a failed ASSERT leaves the test early. Without it a changed precision would leak into
// later tests.
class PrecisionGuard {
public:
  // The old value is read in the initializer list, before the body overwrites the setting.
  explicit PrecisionGuard(std::int8_t p) : old_(fp_precision()) { set_fp_precision(p); }
  ~PrecisionGuard() { set_fp_precision(old_); }

private:
  std::int8_t old_;
};

TEST(ColumnWidths, EmptyFrameHasNoWidthsAndOneStart) {
  EXPECT_TRUE(column_widths(Frame(), std::nullopt).empty());
  // There is one start more than there are columns, so no columns still give the single start 0.
  EXPECT_EQ(column_starts({}, 2), std::vector<std::size_t>{0});
}

TEST(ColumnWidths, FixedWidthTypesIgnoreTheirValues) {
  // A boolean column takes 5 cells, the length of "false", whatever it holds. The six letters of
  // booleq beat that, the two of bo do not.
  EXPECT_EQ(widths_of("SELECT true AS booleq, false AS bo"), (std::vector<std::uint16_t>{6, 5}));
  EXPECT_EQ(widths_of("SELECT DATE '2020-01-01' AS d, TIMESTAMP '2020-01-01' AS t, TIME '01:02:03' AS h"),
            (std::vector<std::uint16_t>{10, 19, 8}));
  // A column of untyped nulls has nothing to measure, so its header decides: "nothing" has 7
  // letters.
  EXPECT_EQ(widths_of("SELECT NULL AS nothing"), std::vector<std::uint16_t>{7});
}

TEST(ColumnWidths, MeasuredTypes) {
  EXPECT_EQ(widths_of("SELECT * FROM (VALUES (-100), (7)) t(x)"), std::vector<std::uint16_t>{4});
  // Only the first line of a text is shown, so the 7 letters after the line feed do not count.
  EXPECT_EQ(widths_of("SELECT 'abc' || chr(10) || 'defghij' AS s"), std::vector<std::uint16_t>{3});
  EXPECT_EQ(widths_of("SELECT '東京' AS s"), std::vector<std::uint16_t>{4});
  // The carriage return before the line feed belongs to the line break and takes no cell, which
  // leaves just the x.
  EXPECT_EQ(widths_of("SELECT 'x' || chr(13) || chr(10) || 'longer' AS s"), std::vector<std::uint16_t>{1});
  EXPECT_EQ(widths_of("SELECT [1, 2, 3] AS l, {'a': 1} AS st, '\\x00\\x01'::BLOB AS b"),
            (std::vector<std::uint16_t>{9, 10, 9}));
  // A decimal is written with all the digits of its scale: 12.5 as DECIMAL(9, 3) is "12.500", 6
  // cells.
  EXPECT_EQ(widths_of("SELECT 0.5::DOUBLE AS f, 0.1::FLOAT AS g, 12.5::DECIMAL(9, 3) AS d, INTERVAL 90 SECOND AS i"),
            (std::vector<std::uint16_t>{3, 3, 6, 6}));
  // The sign and the zeros count here too: "-5.00" takes 5 cells, while scale 0 writes no point,
  // so 12 takes 2. The largest UHUGEINT has 39 digits.
  EXPECT_EQ(widths_of("SELECT (-5)::DECIMAL(3, 2) AS d, 12::DECIMAL(4, 0) AS e, (-2)::HUGEINT AS h, "
                      "340282366920938463463374607431768211455::UHUGEINT AS u"),
            (std::vector<std::uint16_t>{5, 2, 2, 39}));
  EXPECT_EQ(widths_of("SELECT 'long enough'::ENUM('long enough', 'x') AS e"), std::vector<std::uint16_t>{11});
  // A typed null needs no more than the one cell its header takes.
  EXPECT_EQ(widths_of("SELECT NULL::VARCHAR AS s, NULL::BIGINT AS x"), (std::vector<std::uint16_t>{1, 1}));
  // With two decimals 0.5 becomes "0.50", one cell wider than the shortest form.
  EXPECT_EQ(widths_of("SELECT 0.5::DOUBLE AS f", 2), std::vector<std::uint16_t>{4});
}

TEST(ColumnWidths, WidestValueOfAnySliceCounts) {
  // Enough rows for many chunks measured in parallel; the only wide values sit in the last row and in the first.
  auto w = widths_of(
      "SELECT CASE WHEN i = 399999 THEN -1234567 ELSE i % 100 END AS x, "
      "CASE WHEN i = 0 THEN repeat('é', 30) ELSE 'ab' END AS s FROM range(400000) t(i)");
  // -1234567 has 7 digits and a sign. The 30 accented letters are 60 bytes of UTF-8 but 30 cells,
  // so a width taken from the byte count would show up here.
  EXPECT_EQ(w, (std::vector<std::uint16_t>{8, 30}));
}

// value_display_width must give the same number as formatting the value for the grid and measuring
// that text. The list mixes types with texts that hold tabs, line breaks and wide characters,
// because these are where bytes, characters and cells differ.
TEST(ColumnWidths, ValueWidthIsTheWidthOfTheGridText) {
  const std::vector<Value> values = {Value::int64(-5),
                                     Value::int64(0),
                                     Value(TypeId::UInt64, std::uint64_t(1000)),
                                     Value::string("a\tb\nc"),
                                     Value::string("東\r\n"),
                                     Value(DataType::list(TypeId::Int64), std::vector<Value>(12)),
                                     Value::float64(1e21),
                                     Value(DataType::duration(engine::TimeUnit::Microseconds), std::int64_t(1500000)),
                                     Value(TypeId::Binary, std::string(123, 'x')),
                                     Value::boolean(false),
                                     Value(TypeId::Date, std::int64_t(-1)),
                                     Value::null(TypeId::String)};
  CellFormatter f(std::nullopt), g(std::nullopt);
  for (const auto& v : values) {
    SCOPED_TRACE(v.dtype().name());
    EXPECT_EQ(value_display_width(f, v), display_width(g.format_value(v)));
  }
}

// Float widths come from the shortest digits where that is certain; they must be the formatted text's widths.
TEST(ColumnWidths, FloatWidthsAreTheFormattedWidths) {
  // Values at which the digits change form or precision runs out: signed zeros, the smallest
  // subnormal, the largest finite double, and the whole numbers around 2^53 and 2^24, where double
  // and float stop holding every integer.
  std::vector<double> edges = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               0.1,
                               1e-7,
                               5e-324,
                               1e15,
                               1e16,
                               123456.789,
                               9007199254740991.0,
                               9007199254740992.0,
                               4503599627370495.5,
                               1e22,
                               1e23,
                               0.30000000000000004,
                               2.5e-300,
                               -9.999999999999999e15,
                               1.7976931348623157e308,
                               16777215.0,
                               16777216.0,
                               16777217.0};
  std::vector<double> values = edges;
  // The fixed seed makes each run draw the same values, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 30000; ++i) {
    std::uint64_t bits = random();
    // Any bit pattern may come up, so NaN, infinities and subnormals are possible here as well.
    double any = std::bit_cast<double>(bits);
    // Dropping 11 bits leaves 53, which a double holds exactly. The exponent then runs from -100
    // to 19, which gives long fractions as well as large numbers.
    double scaled = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(random() % 120) - 100);
    // A whole number from -1000000 to 999999 divided by a power of ten from 10^0 to 10^11, so that
    // short decimal fractions, the usual content of tables, are covered too.
    double decimal =
        static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) / std::pow(10.0, random() % 12);
    values.insert(values.end(), {any, scaled, decimal, static_cast<double>(static_cast<float>(scaled))});
  }
  // Checks each value as a 64-bit and as a 32-bit float, because the shortest digits differ
  // between the two. It makes two promises: the width equals the length of the formatted text, and
  // the bound is never below it.
  auto expect_formatted_widths = [](Precision precision, const std::vector<double>& list) {
    CellFormatter fast(precision), formatted(precision);
    for (double v : list) {
      for (bool single : {false, true}) {
        Value value(single ? TypeId::Float32 : TypeId::Float64, v);
        std::string text(formatted.format_float(v, single));
        // Widths are 16-bit numbers, so the text length is capped at 0xFFFF before comparing. Its
        // size can stand for its cells because a formatted number is plain ASCII.
        ASSERT_EQ(value_display_width(fast, value), std::min<std::size_t>(text.size(), 0xFFFF))
            << text << (single ? " (32 bits)" : "");
        // Measuring a column skips the values whose bound cannot widen it: no text may exceed its bound.
        for (std::uint16_t enough : {0, 0xFFFE})
          ASSERT_GE(float_width_bound(fast, v, single, enough), std::min<std::size_t>(text.size(), 0xFFFF))
              << text << (single ? " (32 bits)" : "");
      }
    }
  };
  expect_formatted_widths(std::nullopt, values);
  // Fixed precisions are tried on the edge values alone; the random ones run only with the
  // shortest form.
  expect_formatted_widths(0, edges);
  expect_formatted_widths(3, edges);
}

// A column is as wide as its widest value wherever that value lies, however narrow its neighbours' bounds.
TEST(ColumnWidths, TheWidestValueCountsAfterNarrowerOnes) {
  struct Case {
    const char* values;
    std::uint16_t width;
  };
  // The widest value stands last, first or in the middle. In the fourth case 99.999 is smaller
  // than 100.0 but has the longer text, so size says nothing about width. 1.0e15 counts 16 for its
  // sixteen digits, and a NaN in the middle must not keep -1.25 from counting 5.
  for (const auto& c : {Case{"(12.5), (3.14159)", 7}, Case{"(123456.5), (1.25)", 8}, Case{"(7.0), (-7.5), (0.001)", 5},
                        Case{"(100.0), (99.999)", 6}, Case{"(0.1), (0.30000000000000004)", 19},
                        Case{"(2.0), (1.0e15), (1.5)", 16}, Case{"(1.5), ('nan'::DOUBLE), (-1.25)", 5}}) {
    auto widths = widths_of(std::string("SELECT x::DOUBLE AS x FROM (VALUES ") + c.values + ") v(x)");
    EXPECT_EQ(widths, (std::vector<std::uint16_t>{c.width})) << c.values;
  }
  // Texts: a later text wider than the earlier ones, in bytes or in cells.
  EXPECT_EQ(widths_of("SELECT x FROM (VALUES ('東東'), ('abcde')) v(x)"), (std::vector<std::uint16_t>{5}));
  // Three letters are followed by a text of 6 bytes but 4 cells, so the answer is neither 3 nor 6.
  EXPECT_EQ(widths_of("SELECT x FROM (VALUES ('abc'), ('東東')) v(x)"), (std::vector<std::uint16_t>{4}));
  // The second text has 15 bytes and takes 10 cells, which still beats the 8 letters before it.
  EXPECT_EQ(widths_of("SELECT x FROM (VALUES ('abcdefgh'), ('東東東東東')) v(x)"), (std::vector<std::uint16_t>{10}));
}

TEST(ColumnWidths, IntegerWidthsAreTheFormattedWidths) {
  std::vector<std::uint64_t> magnitudes = {0, 1, std::numeric_limits<std::uint64_t>::max(), 1ULL << 63};
  // Takes both sides of each power of ten, where the digit count steps up: 99 has two digits, 100
  // has three. The last round uses 10^18, and the following step to 10^19 still fits in 64
  // unsigned bits, so the loop ends without wrapping.
  for (std::uint64_t p = 1; p <= 1000000000000000000ULL; p *= 10)
    magnitudes.insert(magnitudes.end(), {p - 1, p, p + 1, p * 10 - 1});
  CellFormatter fast, formatted;
  for (std::uint64_t m : magnitudes) {
    Value u(TypeId::UInt64, m);
    EXPECT_EQ(value_display_width(fast, u), formatted.format_value(u).size()) << m;
    // Larger magnitudes have no signed counterpart to negate, so they are checked as unsigned
    // only.
    if (m > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) continue;
    for (std::int64_t v : {static_cast<std::int64_t>(m), -static_cast<std::int64_t>(m)}) {
      Value i = Value::int64(v);
      EXPECT_EQ(value_display_width(fast, i), formatted.format_value(i).size()) << v;
    }
  }
  // The lowest integer has no positive partner and is left out by the loop above. Its 19 digits
  // and the sign make 20.
  Value lowest = Value::int64(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(value_display_width(fast, lowest), 20);
}

TEST(ColumnWidths, OneLineTextsOfEveryLength) {
  for (std::size_t n = 0; n < 40; ++n) {
    std::string plain(n, 'a');
    EXPECT_EQ(value_display_width(*std::make_unique<CellFormatter>(), Value::string(plain)), n);
    // Puts the special character at every position of every length, so a scan that looks at
    // several bytes at once would meet it at each offset, including in the tail.
    for (std::size_t at = 0; at < n; ++at) {
      std::string broken = plain, wide = plain;
      broken[at] = '\n';
      wide.replace(at, 1, "東");
      CellFormatter f;
      // A line break at position at leaves exactly the characters before it, so at 0 the width is
      // 0.
      EXPECT_EQ(value_display_width(f, Value::string(broken)), at) << n << " " << at;
      // One letter gives way to a character of 3 bytes and 2 cells, so the width grows by one and
      // not by two.
      EXPECT_EQ(value_display_width(f, Value::string(wide)), n + 1) << n << " " << at;
    }
  }
}

// A frame whose load measured its columns gets its integer and one-line ASCII text widths from those statistics;
// they must be what reading every value gives.
TEST(ColumnWidths, WidthsFromTheStatisticsOfALoadAreTheMeasuredOnes) {
  std::string path = ::testing::TempDir() + "/widths_from_statistics.csv";
  {
    // The inner scope closes the stream, which writes out its buffer, before the reader opens the
    // file.
    std::ofstream out(path);
    out << "i,big,text,wide,lines,blank,words\n";
    for (int r = 0; r < 5000; ++r)
      out << (r == 4321 ? -98765 : r % 100) << "," << (r == 17 ? "9223372036854775807" : "5") << ",t" << r % 999 << ","
          << (r == 3000 ? "東京東京" : "ab") << "," << (r == 2500 ? "\"one\ntwo three\"" : "x") << ",,"
          << (r % 7 ? "some words" : "") << "\n";
  }
  auto loaded = readers::read_csv_inferred(readers::CsvToDataFrame{}, readers::input::File{path},
                                           readers::type_inference_from_options({}));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  const Frame& frame = loaded->front().second;
  // Both this check and the opposite one on the copy are needed: if the two frames took the same
  // path, comparing their widths would prove nothing.
  ASSERT_TRUE(engine::known_statistics(frame, 0).has_value());
  std::vector<std::size_t> all(frame.width());
  for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
  auto copy = frame.select_columns(all);  // knows nothing of its columns: every value is read
  ASSERT_TRUE(copy.ok());
  ASSERT_FALSE(engine::known_statistics(*copy, 0).has_value());
  EXPECT_EQ(column_widths(frame, std::nullopt), column_widths(*copy, std::nullopt));
  // Fixed numbers as well, in case both paths err alike. -98765 gives 6, the largest 64-bit
  // integer 19, "t998" 4 and four wide characters 8. The quoted text counts only its first line,
  // "one", so the header "lines" wins with 5, as "blank" does over empty fields.
  EXPECT_EQ(column_widths(frame, std::nullopt), (std::vector<std::uint16_t>{6, 19, 4, 8, 5, 5, 10}));
  std::remove(path.c_str());
}

// Many columns are measured in groups scanned side by side; each width must be the one measured alone.
TEST(ColumnWidths, WideFramesGetEachColumnsOwnWidth) {
  std::string sql = "SELECT ";
  // Integers, fractions and texts take turns, so neighbours differ in type and width and a result
  // stored under the wrong column would show.
  for (int c = 0; c < 160; ++c)
    sql += std::string(c ? ", " : "") +
           (c % 3 == 0   ? "i * " + std::to_string(c + 1) + " - 5000"
            : c % 3 == 1 ? "(i + " + std::to_string(c) + ") / 3.0"
                         : "repeat('w', (i * " + std::to_string(c) + ") % 41)") +
           " AS \"col " + std::to_string(c) + "\"";
  auto frame = sql_frame(sql + " FROM range(500) t(i)");
  auto widths = column_widths(frame, std::nullopt);
  ASSERT_EQ(widths.size(), 160u);
  for (std::size_t c = 0; c < widths.size(); ++c) EXPECT_EQ(widths[c], column_width(frame, c, std::nullopt)) << c;
}

TEST(ColumnWidths, StartsAddSpacingBetweenColumns) {
  const std::vector<std::uint16_t> w = {5, 3, 4};
  // Each start is the one before plus width and spacing: 0, then 5 + 2 = 7, then 7 + 3 + 2 = 12.
  // The last entry is the end of the table, 12 + 4 = 16, with no spacing after the final column.
  EXPECT_EQ(column_starts(w, 2), (std::vector<std::size_t>{0, 7, 12, 16}));
  EXPECT_EQ(column_starts(w, 1), (std::vector<std::size_t>{0, 6, 10, 14}));
  // The sums outgrow 16 bits even though each width fits: 65535 + 2 + 65535 = 131072.
  EXPECT_EQ(column_starts(std::vector<std::uint16_t>{65535, 65535}, 2), (std::vector<std::size_t>{0, 65537, 131072}));
}

TEST(ColumnWidths, GutterDigits) {
  // Zero still takes one digit, so the gutter never shrinks to nothing.
  EXPECT_EQ(gutter_digits(0), 1);
  EXPECT_EQ(gutter_digits(10), 2);
  EXPECT_EQ(gutter_digits(999), 3);
  EXPECT_EQ(gutter_digits(1000), 4);
}

TEST(TableViews, NewTabView) {
  // A precision of -1 means none is fixed, which the view records as nullopt.
  PrecisionGuard p(-1);
  auto frame = sql_frame("SELECT * FROM (VALUES (1, 'abc'), (22, 'x')) t(n, text)");
  TableView v = new_tab_view(frame);
  EXPECT_EQ(v.selected_row, std::size_t(0));
  EXPECT_EQ(v.layout, ColumnLayout::scroll(0));
  // 22 sets the first width and the header "text" the second. With a spacing of 2 the starts are
  // 0, 2 + 2 = 4 and 4 + 4 = 8.
  EXPECT_EQ(v.widths, (std::vector<std::uint16_t>{2, 4}));
  EXPECT_EQ(v.column_starts, (std::vector<std::size_t>{0, 4, 8}));
  EXPECT_EQ(v.column_spacing, 2);
  EXPECT_EQ(v.gutter_width, std::uint16_t(1));
  EXPECT_EQ(v.recorded_precision, std::nullopt);
  EXPECT_EQ(v.offset, 0u);
  EXPECT_TRUE(v.striped);
  EXPECT_TRUE(v.show_header);
  // The view refers to the same table and does not copy its data.
  EXPECT_TRUE(v.frame.shares_table_with(frame));

  TableView bare = new_table_view(frame);
  EXPECT_EQ(bare.selected_row, std::nullopt);
  EXPECT_TRUE(bare.layout.is_fit());
  // The bare view leaves one cell between columns, hence 0, 2 + 1 = 3 and 3 + 4 = 7.
  EXPECT_EQ(bare.column_starts, (std::vector<std::size_t>{0, 3, 7}));
  EXPECT_FALSE(bare.striped);
  EXPECT_FALSE(bare.show_header);
}

TEST(TableViews, NewTabViewOnAnEmptyFrameSelectsRowZero) {
  TableView v = new_tab_view(sql_frame("SELECT 1 AS a WHERE false"));
  // Row 0 is selected although there is no such row, so code that reads the selected row has to
  // check the height first.
  EXPECT_EQ(v.selected_row, std::size_t(0));
  EXPECT_EQ(v.gutter_width, std::uint16_t(1));
  EXPECT_EQ(v.widths, std::vector<std::uint16_t>{1});
}

// The selection, layout, spacing and last known screen size carry over, while the widths, starts
// and gutter come from the new frame. The row offset goes back to 0.
TEST(TableViews, DerivedViewKeepsNavigationAndMeasuresTheNewFrame) {
  TableView base = new_tab_view(sql_frame("SELECT 1 AS a"));
  base.selected_row = 7;
  base.layout = ColumnLayout::scroll(5);
  base.offset = 3;
  base.rendered_rows = 20;
  base.available_width = 80;
  auto next = sql_frame("SELECT 'a longer text' AS b, 3 AS c FROM range(12)");
  TableView d = derive_table_view(base, next);
  EXPECT_EQ(d.selected_row, std::size_t(7));
  EXPECT_EQ(d.layout, ColumnLayout::scroll(5));
  EXPECT_EQ(d.offset, 0u);
  EXPECT_EQ(d.rendered_rows, 20u);
  EXPECT_EQ(d.available_width, 80);
  EXPECT_EQ(d.column_spacing, 2);
  EXPECT_EQ(d.widths, (std::vector<std::uint16_t>{13, 1}));
  EXPECT_EQ(d.column_starts, (std::vector<std::size_t>{0, 15, 16}));
  // Twelve rows need two digits, where the base with its single row needed one.
  EXPECT_EQ(d.gutter_width, std::uint16_t(2));
}

TEST(TableViews, RefreshWidthsFollowsThePrecisionSetting) {
  PrecisionGuard p(-1);
  TableView v = new_tab_view(sql_frame("SELECT 0.5::DOUBLE AS f"));
  EXPECT_EQ(v.widths, std::vector<std::uint16_t>{3});
  // The return value tells whether anything was measured again. It is false while the recorded
  // precision equals the setting, true once after a change, then false again.
  EXPECT_FALSE(refresh_widths(v));
  set_fp_precision(2);
  EXPECT_TRUE(refresh_widths(v));
  EXPECT_EQ(v.recorded_precision, Precision(2));
  EXPECT_EQ(v.widths, std::vector<std::uint16_t>{4});
  EXPECT_EQ(v.column_starts, (std::vector<std::size_t>{0, 4}));
  EXPECT_FALSE(refresh_widths(v));
}

}  // namespace
}  // namespace velmor
