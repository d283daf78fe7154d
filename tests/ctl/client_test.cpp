// The client against a scripted channel: what it sends, which messages it takes as the answer, and what it
// prints or fails with.

#include "ctl/client.hpp"

#include <unistd.h>

#include <deque>
#include <filesystem>

#include <gtest/gtest.h>

#include "ctl_testing.hpp"

namespace velmor::ctl {
namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;

constexpr Pid kTarget = 41;

// Hands out the scripted messages one wait at a time; a script that has run out is a wait without a message.
struct Script {
  std::vector<CtlMessage> sent;
  std::deque<CtlMessage> incoming;
  int waits = 0;

  CtlChannel channel() {
    return {[this](CtlMessage m) { sent.push_back(std::move(m)); },
            [this]() -> std::optional<CtlMessage> {
              ++waits;
              if (incoming.empty()) return std::nullopt;
              CtlMessage m = std::move(incoming.front());
              incoming.pop_front();
              return m;
            }};
  }
};

struct RunResult {
  std::optional<std::string> printed;
  std::optional<std::string> error;
};

RunResult run(const CtlCommand& command, std::vector<CtlMessage> incoming, Script* script_out = nullptr) {
  Script local;
  Script& script = script_out ? *script_out : local;
  script.incoming.assign(incoming.begin(), incoming.end());
  auto result = ctl_command_output(command, script.channel());
  if (result) return {*result, std::nullopt};
  return {std::nullopt, result.error().alternate()};
}

void expect_printed(const CtlCommand& command, std::vector<CtlMessage> incoming, const std::string& text) {
  auto outcome = run(command, std::move(incoming));
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(outcome.printed, text);
}

void expect_error(const CtlCommand& command, std::vector<CtlMessage> incoming, const std::string& text) {
  auto outcome = run(command, std::move(incoming));
  EXPECT_EQ(outcome.printed, std::nullopt) << "nothing is printed on failure";
  EXPECT_EQ(outcome.error, text);
}

TEST(CtlClient, RequestsAsTyped) {
  struct Case {
    CtlCommand command;
    CtlMessage request;
  };
  const Case cases[] = {
      {command::Ps{}, PsRequest{}},
      {command::Sql{kTarget, "SELECT 1 "}, SqlRequest{kTarget, "SELECT 1 "}},
      {command::Schema{kTarget}, SchemaRequest{kTarget}},
      {command::Tabs{kTarget}, TabsRequest{kTarget}},
      {command::TabSwitch{kTarget, 3}, TabSwitchRequest{kTarget, 3}},
      {command::RmTab{kTarget, 0}, RmTabRequest{kTarget, 0}},
      {command::RowSelect{kTarget, 9}, RowSelectRequest{kTarget, 9}},
      {command::Rows{kTarget, std::nullopt, std::nullopt}, RowsRequest{kTarget, std::nullopt, std::nullopt}},
      {command::Rows{kTarget, 0, 5}, RowsRequest{kTarget, 0, 5}},
      {command::Filter{kTarget, "a > 1"}, FilterRequest{kTarget, "a > 1"}},
      {command::Select{kTarget, "a, b"}, SelectRequest{kTarget, "a, b"}},
      {command::Order{kTarget, "a DESC"}, OrderRequest{kTarget, "a DESC"}},
      {command::Import{import_format::Csv{{kTarget, "../in.csv"}, U';', U'\'', true, false, true, 7}},
       ImportRequest{kTarget, import_spec::Csv{"../in.csv", U';', U'\'', true, false, true, 7}}},
      {command::Import{import_format::Fwf{{kTarget, "t.txt"}, " 3,,4", 2, true, false}},
       ImportRequest{kTarget, import_spec::Fwf{"t.txt", " 3,,4", 2, true, false}}},
      {command::Import{import_format::Sqlite{{kTarget, "db.sqlite"}, std::nullopt}},
       ImportRequest{kTarget, import_spec::Sqlite{"db.sqlite", std::nullopt}}},
      {command::Export{export_format::Json{{kTarget, "/abs/out.json"}}},
       ExportRequest{kTarget, export_spec::Json{"/abs/out.json"}}},
      {command::Export{export_format::Csv{{kTarget, ""}, U'|', U'"', true}},
       ExportRequest{kTarget, export_spec::Csv{"", U'|', U'"', true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl_request(c.command), c.request) << "command " << c.command.index();
}

TEST(CtlClient, ARelativeExportPathIsMadeAbsoluteAgainstTheCurrentDirectory) {
  auto cwd = std::filesystem::current_path().string();
  CtlCommand command = command::Export{export_format::Tsv{{kTarget, "sub/../out.tsv"}, U'"', false}};
  EXPECT_EQ(ctl_request(command), (CtlMessage{ExportRequest{kTarget, export_spec::Tsv{cwd + "/sub/../out.tsv"}}}));

  Script script;
  auto outcome = run(command, {ExportReply{kTarget, std::string(cwd + "/out.tsv")}}, &script);
  ASSERT_EQ(script.sent.size(), 1u);
  EXPECT_EQ(script.sent[0], ctl_request(command));
  EXPECT_EQ(outcome.printed, "{\n  \"path\": \"" + cwd + "/out.tsv\"\n}\n");
}

TEST(CtlClient, ARequestThatCannotBeEncodedIsNotSent) {
  Script script;
  auto outcome = run(command::Export{export_format::Csv{{kTarget, "/o/\xFF.csv"}}}, {}, &script);
  EXPECT_TRUE(script.sent.empty());
  EXPECT_EQ(script.waits, 0);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->rfind("Cannot send the request: ", 0), 0u) << *outcome.error;
  EXPECT_EQ(outcome.error->find('\xFF'), std::string::npos) << "the bad bytes are not echoed raw";
}

TEST(CtlClient, PsCollectsEveryPsReplyUntilAWaitBringsNothing) {
  expect_printed(command::Ps{}, {}, "[]\n");
  Script script;
  auto outcome =
      run(command::Ps{}, {PsReply{7}, TabsReply{7, {}, 0}, PsRequest{}, PsReply{300}, PsReply{7}, SchemaRequest{7}},
          &script);
  EXPECT_EQ(outcome.printed, "[\n  7,\n  300,\n  7\n]\n");
  EXPECT_EQ(script.waits, 7) << "it stops at the first empty wait";
  EXPECT_EQ(script.sent, (std::vector<CtlMessage>{PsRequest{}}));
}

TEST(CtlClient, OnlyTheReplyOfTheRightKindFromTheTargetIsTaken) {
  Script script;
  auto outcome = run(command::Tabs{kTarget},
                     {
                         TabsReply{kTarget + 1, {}, 3},  // another instance
                         SchemaReply{kTarget, {}},       // another kind from the target
                         TabsRequest{kTarget},           // another client's request
                         PsReply{kTarget}, TabsReply{kTarget, {}, 0}, TabsReply{kTarget, {}, 5},  // never read
                     },
                     &script);
  EXPECT_EQ(outcome.printed, "{\n  \"tabs\": [],\n  \"selected\": 0\n}\n");
  EXPECT_EQ(script.waits, 5);
  EXPECT_EQ(script.incoming.size(), 1u);
}

TEST(CtlClient, NoAnswerWithinAWaitFails) {
  expect_error(command::Schema{kTarget}, {}, "No reply received from 41 within 2 seconds");
  expect_error(command::Sql{9, "SELECT 1"}, {SqlReply{10, TableShape{1, 1}}, SchemaReply{9, {}}},
               "No reply received from 9 within 2 seconds");
  EXPECT_EQ(no_reply_error(4294967295u).message(), "No reply received from 4294967295 within 2 seconds");
}

TEST(CtlClient, TableShapesAndTheirFailures) {
  const std::string shape = "{\n  \"height\": 10,\n  \"width\": 2\n}\n";
  expect_printed(command::Sql{kTarget, "q"}, {SqlReply{kTarget, TableShape{10, 2}}}, shape);
  expect_printed(command::Filter{kTarget, "f"}, {FilterReply{kTarget, TableShape{10, 2}}}, shape);
  expect_printed(command::Select{kTarget, "s"}, {SelectReply{kTarget, TableShape{10, 2}}}, shape);
  expect_printed(command::Order{kTarget, "o"}, {OrderReply{kTarget, TableShape{10, 2}}}, shape);
  expect_printed(command::Sql{kTarget, "q"}, {SqlReply{kTarget, TableShape{0, 0}}},
                 "{\n  \"height\": 0,\n  \"width\": 0\n}\n");
  expect_error(command::Sql{kTarget, "q"}, {SqlReply{kTarget, Failure{"Query q failed: boom"}}},
               "Query q failed: boom");
  expect_error(command::Filter{kTarget, "x"}, {FilterReply{kTarget, Failure{"Filter 'x' failed: no tab is open"}}},
               "Filter 'x' failed: no tab is open");
  expect_error(command::Select{kTarget, "x"}, {SelectReply{kTarget, Failure{"e: with: colons"}}}, "e: with: colons");
  expect_error(command::Order{kTarget, "x"}, {OrderReply{kTarget, Failure{""}}}, "");
}

TEST(CtlClient, IndexesAndTheTargetsRefusals) {
  expect_printed(command::TabSwitch{kTarget, 2}, {TabSwitchReply{kTarget, 2}}, "{\n  \"tab_idx\": 2\n}\n");
  expect_printed(command::RmTab{kTarget, 0}, {RmTabReply{kTarget, 0}}, "{\n  \"removed_tab_idx\": 0\n}\n");
  expect_printed(command::RowSelect{kTarget, 99}, {RowSelectReply{kTarget, 99}}, "{\n  \"row_idx\": 99\n}\n");
  expect_error(command::TabSwitch{kTarget, 7}, {TabSwitchReply{kTarget, std::nullopt}}, "Tab 7 does not exist in 41");
  expect_error(command::RmTab{kTarget, 3}, {RmTabReply{kTarget, std::nullopt}}, "Tab 3 does not exist in 41");
  expect_error(command::RowSelect{kTarget, 5}, {RowSelectReply{kTarget, std::nullopt}}, "Row 5 does not exist in 41");
}

TEST(CtlClient, RowsAreReadAndWrittenAgainWithSortedKeys) {
  const std::string rows =
      R"([{"b": 2, "a": "x", "c": {"z": 1.0, "y": [1, 2.5e-3]}}, {"b": null, "a": 18446744073709551616}])";
  expect_printed(command::Rows{kTarget, 3, 2}, {RowsReply{kTarget, RowsPage{3, 1000, rows}}},
                 "{\n"
                 "  \"offset\": 3,\n"
                 "  \"rows\": [\n"
                 "    {\n"
                 "      \"a\": \"x\",\n"
                 "      \"b\": 2,\n"
                 "      \"c\": {\n"
                 "        \"y\": [\n"
                 "          1,\n"
                 "          0.0025\n"
                 "        ],\n"
                 "        \"z\": 1.0\n"
                 "      }\n"
                 "    },\n"
                 "    {\n"
                 "      \"a\": 18446744073709551616.0,\n"
                 "      \"b\": null\n"
                 "    }\n"
                 "  ],\n"
                 "  \"total\": 1000\n"
                 "}\n");
  expect_printed(command::Rows{kTarget, 50, std::nullopt}, {RowsReply{kTarget, RowsPage{50, 10, "[] \r\n"}}},
                 "{\n  \"offset\": 50,\n  \"rows\": [],\n  \"total\": 10\n}\n");
}

TEST(CtlClient, RowsThatAreNotOneJsonValueFail) {
  auto trailing = run(command::Rows{kTarget}, {RowsReply{kTarget, RowsPage{0, 1, "[{}] []"}}});
  EXPECT_EQ(trailing.printed, std::nullopt);
  ASSERT_TRUE(trailing.error);
  EXPECT_NE(trailing.error->find("expected end of input"), std::string::npos) << *trailing.error;
  auto broken = run(command::Rows{kTarget}, {RowsReply{kTarget, RowsPage{0, 1, "[{\"a\":}]"}}});
  EXPECT_EQ(broken.printed, std::nullopt);
  ASSERT_TRUE(broken.error);
  EXPECT_NE(broken.error->find("parse error"), std::string::npos) << *broken.error;
  expect_error(command::Rows{kTarget}, {RowsReply{kTarget, Failure{"Reading rows failed: no tab is open"}}},
               "Reading rows failed: no tab is open");
}

TEST(CtlClient, ImportsAndExports) {
  expect_printed(command::Import{import_format::Excel{{kTarget, "a.xlsx"}}},
                 {ImportReply{kTarget, std::vector<std::string>{"Sheet1", "Sheet1_2"}}},
                 "{\n  \"tables\": [\n    \"Sheet1\",\n    \"Sheet1_2\"\n  ]\n}\n");
  expect_printed(command::Import{import_format::Html{{kTarget, "a.html"}}},
                 {ImportReply{kTarget, std::vector<std::string>{}}}, "{\n  \"tables\": []\n}\n");
  expect_error(command::Import{import_format::Json{{kTarget, "a.json"}}},
               {ImportReply{kTarget, Failure{"Import failed: No such file"}}}, "Import failed: No such file");
  expect_printed(command::Export{export_format::Parquet{{kTarget, "/o/a \"b\".parquet"}}},
                 {ExportReply{kTarget, std::string("/o/a \"b\".parquet")}},
                 "{\n  \"path\": \"/o/a \\\"b\\\".parquet\"\n}\n");
  expect_error(command::Export{export_format::Avro{{kTarget, "/o/a.avro"}}},
               {ExportReply{kTarget, Failure{"Export to '/o/a.avro' failed: no tab is open"}}},
               "Export to '/o/a.avro' failed: no tab is open");
}

TEST(CtlClient, EmptySchemaAndTabs) {
  expect_printed(command::Schema{kTarget}, {SchemaReply{kTarget, {}}}, "{\n  \"schema\": {}\n}\n");
  expect_printed(command::Tabs{kTarget}, {TabsReply{kTarget, {}, 0}}, "{\n  \"tabs\": [],\n  \"selected\": 0\n}\n");
}

TEST(CtlClient, SchemaLayout) {
  sql::TableInfo people;
  people.origin = readers::origin::File{"data/people.csv"};
  people.height = 3;
  people.width = 2;
  people.total_null = 1;
  people.total_est_size = 96;
  people.schema.insert("name", {TypeId::String, 64, 1, Value::string("Ada"), Value::string("Zoe")});
  auto zoned = DataType::datetime(TimeUnit::Milliseconds, "UTC");
  people.schema.insert("seen", {zoned, 32, 0, Value(zoned, std::int64_t{-5}), Value::null(zoned)});
  sql::TableInfo piped;
  piped.origin = readers::origin::Stdin{};
  SchemaReply reply{kTarget, {}};
  reply.schema.insert("people", people);
  reply.schema.insert("-", piped);
  expect_printed(command::Schema{kTarget}, {reply},
                 R"({
  "schema": {
    "people": {
      "origin": {
        "File": "data/people.csv"
      },
      "height": 3,
      "width": 2,
      "total_null": 1,
      "total_est_size": 96,
      "schema": {
        "name": {
          "dtype": "String",
          "est_size": 64,
          "null_count": 1,
          "min": {
            "String": "Ada"
          },
          "max": {
            "String": "Zoe"
          }
        },
        "seen": {
          "dtype": {
            "Datetime": [
              "Milliseconds",
              "UTC"
            ]
          },
          "est_size": 32,
          "null_count": 0,
          "min": {
            "Datetime": [
              -5,
              "Milliseconds",
              "UTC"
            ]
          },
          "max": {
            "Null": {
              "Datetime": [
                "Milliseconds",
                "UTC"
              ]
            }
          }
        }
      }
    },
    "-": {
      "origin": "Stdin",
      "height": 0,
      "width": 0,
      "total_null": 0,
      "total_est_size": 0,
      "schema": {}
    }
  }
}
)");
}

TEST(CtlClient, ASchemaWhoseStatisticsHaveNoFormPrintsNothing) {
  sql::TableInfo table;
  table.schema.insert("c", {TypeId::Int8, 1, 0, Value(TypeId::Int8, std::int64_t{1000}), Value()});
  SchemaReply reply{kTarget, {}};
  reply.schema.insert("t", table);
  auto outcome = run(command::Schema{kTarget}, {reply});
  EXPECT_EQ(outcome.printed, std::nullopt);
  EXPECT_EQ(outcome.error, "1000 is out of range for Int8");
}

TEST(CtlClient, TabsLayout) {
  ViewInfo base{{{"name", TypeId::String}, {"n", DataType::list(TypeId::Int64)}}, 0, 24, {"Table", "people"}};
  ViewInfo filtered{{}, 10, 3, {"Filter", "n > 1"}};
  expect_printed(command::Tabs{kTarget}, {TabsReply{kTarget, {TabInfo{{base, filtered}}, TabInfo{{}}}, 1}},
                 R"({
  "tabs": [
    {
      "table_stack": [
        {
          "schema": [
            {
              "name": "name",
              "dtype": "String"
            },
            {
              "name": "n",
              "dtype": {
                "List": "Int64"
              }
            }
          ],
          "offset": 0,
          "rendered_rows": 24,
          "description": {
            "key": "Table",
            "val": "people"
          }
        },
        {
          "schema": [],
          "offset": 10,
          "rendered_rows": 3,
          "description": {
            "key": "Filter",
            "val": "n > 1"
          }
        }
      ]
    },
    {
      "table_stack": []
    }
  ],
  "selected": 1
}
)");
}

}  // namespace
}  // namespace velmor::ctl
