// The client against a scripted channel: what it sends, which messages it takes as the answer, and what it
// prints or fails with.

#include "ctl/client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <thread>

#include "ctl_testing.hpp"

namespace velmor::ctl {
namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;

using misc::ipc::Header;
using misc::ipc::SampleKind;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Error texts print this number, which is where the 41 in the expectations below comes from.
constexpr Pid kTarget = 41;
constexpr Pid kOwn = 7000;
constexpr std::uint64_t kNumber = 500;  // the number the scripted channel gives the request

// A scripted arrival: what comes, after how long.
struct Arrival {
  CtlIncoming item;
  // Counted from the moment a wait reaches this arrival, that is after the one before it was
  // taken, not from the start of the script.
  std::chrono::milliseconds after{0};
};

// As the target (or whoever the message names) would send it about our request.
Arrival about(CtlMessage message, std::uint64_t number = kNumber) {
  Pid sender = message_pid(message).value_or(0);
  SampleKind kind = is_request(message) ? SampleKind::request : SampleKind::reply;
  return {{Header{sender, kOwn, number, kind, 0}, std::move(message)}};
}
// A working sign is a header without a message, so sender and number are all the client has to
// match it to a request.
Arrival working(Pid sender, std::chrono::milliseconds after, std::uint64_t number = kNumber) {
  return {{Header{sender, kOwn, number, SampleKind::working, 0}, std::nullopt}, after};
}
Arrival later(Arrival arrival, std::chrono::milliseconds after) {
  arrival.after = after;
  return arrival;
}

// Hands out the scripted arrivals in real time; a wait whose deadline comes first ends empty.
struct Script {
  std::vector<CtlMessage> sent;
  // Filled together with `sent`: targets[i] is where sent[i] went.
  std::vector<Pid> targets;
  std::deque<Arrival> incoming;
  // Counts every call to receive, including those that end empty, so 0 proves that the client
  // never began to wait.
  int waits = 0;
  std::optional<Error> failure;  // of the channel: from the start, or (`fails_later`) once the script has run out
  bool fails_later = false;

  CtlChannel channel() {
    // A failure set for later is hidden at this point, so the client goes on to send its request.
    return {[this]() -> Status { return failure && !fails_later ? Status(*failure) : ok_status(); },
            [this](Pid target, CtlMessage m) {
              targets.push_back(target);
              sent.push_back(std::move(m));
              return kNumber;
            },
            [this](Clock::time_point deadline) -> std::optional<CtlIncoming> {
              ++waits;
              if (incoming.empty()) {
                // A quiet channel uses up the whole wait, while a failed one returns at once. The
                // empty result is the same in both cases, so the client has to ask failure() to
                // tell them apart.
                if (!failure) std::this_thread::sleep_until(deadline);
                return std::nullopt;
              }
              auto& next = incoming.front();
              if (Clock::now() + next.after > deadline) {
                // Takes off the time this wait is about to use up, so the arrival keeps its place
                // in time. With 250 ms to go and a wait of 100 ms, about 150 ms are left for the
                // next call.
                next.after -= std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                std::this_thread::sleep_until(deadline);
                return std::nullopt;
              }
              std::this_thread::sleep_for(next.after);
              CtlIncoming item = std::move(next.item);
              incoming.pop_front();
              return item;
            },
            [this] { return failure; }};
  }
};

// One of the two is set and the other empty, so a test can check that a failure prints nothing.
struct RunResult {
  std::optional<std::string> printed;
  std::optional<std::string> error;
};

// Runs with a short quiet limit, so that the waits of these tests stay short.
RunResult run_script(const CtlCommand& command, Script& script, std::chrono::milliseconds quiet = 100ms) {
  // alternate() gives the message with its contexts in front, joined by colons.
  auto result = ctl_command_output(command, script.channel(), quiet);
  if (result) return {*result, std::nullopt};
  return {std::nullopt, result.error().alternate()};
}

// Every message is wrapped by about(), so it arrives at once and under our request's number. Pass
// a script to look at it afterwards; its own arrivals, if it has some, come before these.
RunResult run(const CtlCommand& command, std::vector<CtlMessage> incoming, Script* script_out = nullptr) {
  Script local;
  Script& script = script_out ? *script_out : local;
  for (auto& m : incoming) script.incoming.push_back(about(std::move(m)));
  return run_script(command, script);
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

// The bytes C2 9B are the control character U+009B, which a terminal may obey, so it is written as
// an escape. The byte FF is not UTF-8 and becomes U+FFFD, whose bytes are EF BF BD. The context
// stands before the message.
TEST(CtlClient, TheErrorLineIsCompactAndEscaped) {
  Error error = Error("Query a\xC2\x9B[1m failed").context("outer \"x\"");
  EXPECT_EQ(error_json_line(error), "{\"error\":\"outer \\\"x\\\": Query a\\u009b[1m failed\"}\n");
  EXPECT_EQ(error_json_line(Error("bad \xFF byte")), "{\"error\":\"bad \xEF\xBF\xBD byte\"}\n");
}

// What the user typed must reach the instance unchanged: the space after the SQL, the empty width
// in " 3,,4" and the relative import path all stay. An absent offset stays absent and does not
// become 0. An empty export path stays empty and does not become the current directory.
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
  // The index is the command's position in the CtlCommand variant and tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(ctl_request(c.command), c.request) << "command " << c.command.index();
}

TEST(CtlClient, ARelativeExportPathIsMadeAbsoluteAgainstTheCurrentDirectory) {
  auto cwd = std::filesystem::current_path().string();
  // The path is joined to the current directory but not tidied: from /w, "sub/../out.tsv" becomes
  // "/w/sub/../out.tsv".
  CtlCommand command = command::Export{export_format::Tsv{{kTarget, "sub/../out.tsv"}, U'"', false}};
  EXPECT_EQ(ctl_request(command), (CtlMessage{ExportRequest{kTarget, export_spec::Tsv{cwd + "/sub/../out.tsv"}}}));

  Script script;
  auto outcome = run(command, {ExportReply{kTarget, std::string(cwd + "/out.tsv")}}, &script);
  ASSERT_EQ(script.sent.size(), 1u);
  EXPECT_EQ(script.sent[0], ctl_request(command));
  // The printed path is the one in the reply, which here differs from the one that was sent.
  EXPECT_EQ(outcome.printed, "{\n  \"path\": \"" + cwd + "/out.tsv\"\n}\n");
}

TEST(CtlClient, ARequestThatCannotBeEncodedIsNotSent) {
  Script script;
  // The byte FF cannot occur in UTF-8, so encoding the path fails. The client must find this out
  // before it sends, since no answer could ever come.
  auto outcome = run(command::Export{export_format::Csv{{kTarget, "/o/\xFF.csv"}}}, {}, &script);
  EXPECT_TRUE(script.sent.empty());
  EXPECT_EQ(script.waits, 0);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->rfind("Cannot send the request: ", 0), 0u) << *outcome.error;
  EXPECT_EQ(outcome.error->find('\xFF'), std::string::npos) << "the bad bytes are not echoed raw";
}

// With no reply at all, ps succeeds with an empty list, unlike the commands that name a target.
TEST(CtlClient, PsCollectsTheRepliesToItsRequestUntilAQuietWait) {
  expect_printed(command::Ps{}, {}, "[]\n");
  Script script;
  // Process 300 answers about 120 ms after process 7, past the 100 ms limit. It still counts
  // because its working sign at 60 ms starts the wait afresh. The reply of 55 carries number 501
  // instead of 500 and is dropped.
  script.incoming = {about(PsReply{7}),
                     about(TabsReply{7, {}, 0}),
                     about(PsRequest{}),                // another client's request
                     about(PsReply{55}, kNumber + 1),   // the answer to another client's ps
                     working(300, 60ms),                // an instance still busy with ours
                     later(about(PsReply{300}), 60ms),  // ... answers after the quiet limit
                     about(SchemaRequest{7})};
  auto outcome = run_script(command::Ps{}, script);
  EXPECT_EQ(outcome.printed, "[\n  7,\n  300\n]\n");
  EXPECT_EQ(script.sent, (std::vector<CtlMessage>{PsRequest{}}));
  EXPECT_EQ(script.targets, (std::vector<Pid>{0})) << "ps asks every instance";
}

TEST(CtlClient, OnlyTheReplyToTheRequestFromTheTargetIsTaken) {
  Script script;
  // The selected indexes 3, 4, 0 and 5 differ, so the printed 0 shows which reply was taken. An
  // answer has to match in sender, kind and request number, and each of the early arrivals misses
  // at least one of them.
  script.incoming = {
      about(TabsReply{kTarget + 1, {}, 3}),           // another instance
      about(SchemaReply{kTarget, {}}),                // another kind from the target
      about(TabsRequest{kTarget}),                    // another client's request
      about(TabsReply{kTarget, {}, 4}, kNumber + 1),  // the target's reply to another request
      about(PsReply{kTarget}),
      about(TabsReply{kTarget, {}, 0}),
      about(TabsReply{kTarget, {}, 5}),  // never read
  };
  auto outcome = run_script(command::Tabs{kTarget}, script);
  EXPECT_EQ(outcome.printed, "{\n  \"tabs\": [],\n  \"selected\": 0\n}\n");
  EXPECT_EQ(script.targets, (std::vector<Pid>{kTarget}));
  // The client stops reading at its answer, which leaves the last reply in the script.
  EXPECT_EQ(script.incoming.size(), 1u);
}

// The quiet limit counts from the target's last sign of life, not from the request: a long export succeeds.
TEST(CtlClient, WorkingSignsOfTheTargetKeepTheClientWaiting) {
  Script script;
  // Each gap of 70 ms is below the limit of 100 ms, but the seven together take about 490 ms. A
  // limit counted from the request would give up during the second gap.
  for (int i = 0; i < 6; ++i) script.incoming.push_back(working(kTarget, 70ms));
  script.incoming.push_back(later(about(ExportReply{kTarget, std::string("/o/a.csv")}), 70ms));
  auto start = Clock::now();
  auto outcome = run_script(command::Export{export_format::Csv{{kTarget, "/o/a.csv"}}}, script);
  EXPECT_EQ(outcome.printed, "{\n  \"path\": \"/o/a.csv\"\n}\n");
  EXPECT_GE(Clock::now() - start, 450ms) << "far beyond the quiet limit of 100 ms";
}

// Signs and replies of others, or signs for other requests, say nothing of our target: they neither end nor
// prolong the wait.
TEST(CtlClient, TrafficAboutOtherRequestsDoesNotProlongTheWait) {
  Script script;
  for (int i = 0; i < 20; ++i) {
    // The first sign has our number but another sender, the second our target but another number.
    // Matching on only one of the two would prolong the wait.
    script.incoming.push_back(working(kTarget + 1, 40ms));
    script.incoming.push_back(working(kTarget, 0ms, kNumber + 1));
    script.incoming.push_back(about(PsReply{kTarget + 2}));
  }
  auto start = Clock::now();
  auto outcome = run_script(command::Schema{kTarget}, script);
  auto waited = Clock::now() - start;
  // The text is fixed: it says 2 seconds under the 100 ms limit of these tests too.
  EXPECT_EQ(outcome.error, "No reply received from 41 within 2 seconds");
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 400ms) << "the 800 ms of traffic do not count";
}

TEST(CtlClient, NoAnswerWithinAWaitFails) {
  expect_error(command::Schema{kTarget}, {}, "No reply received from 41 within 2 seconds");
  // The first reply has the right kind but comes from process 10, and the second comes from
  // process 9 but is of the wrong kind.
  expect_error(command::Sql{9, "SELECT 1"}, {SqlReply{10, TableShape{1, 1}}, SchemaReply{9, {}}},
               "No reply received from 9 within 2 seconds");
  // The largest process id must be printed unsigned; as a signed 32-bit number it would read -1.
  EXPECT_EQ(no_reply_error(4294967295u).message(), "No reply received from 4294967295 within 2 seconds");
}

// A channel that cannot be joined is said so, ps included, rather than "[]" or "no reply".
TEST(CtlClient, AChannelThatIsDownMakesEveryCommandFailWithTheReason) {
  // Ps and tabs stand for the two ways a wait can end without an answer: an empty list for ps, an
  // error for a command with a target. A failed channel must come before both.
  for (const CtlCommand& command : {CtlCommand{command::Ps{}}, CtlCommand{command::Tabs{kTarget}}}) {
    Script script;
    script.failure = Error("/dev/shm/velmor_0_abc belongs to uid 1001");
    auto outcome = run_script(command, script);
    EXPECT_EQ(outcome.printed, std::nullopt);
    EXPECT_EQ(outcome.error, "remote control is unavailable: /dev/shm/velmor_0_abc belongs to uid 1001");
    EXPECT_TRUE(script.sent.empty());

    Script broken_later;
    broken_later.failure = Error("the channel stopped");
    // The channel opens and the request goes out, then the first wait comes back empty at once.
    // The reason must be taken from failure() at that point.
    broken_later.fails_later = true;
    outcome = run_script(command, broken_later);
    EXPECT_EQ(outcome.error, "remote control is unavailable: the channel stopped");
  }
}

// The four query commands share one output, whichever kind of reply brought the shape. A table of
// 0 by 0 is a success like the others, and a Failure's text becomes the error with nothing added.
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
  // An empty failure text is still a failure: the error is set to an empty string and nothing is
  // printed.
  expect_error(command::Order{kTarget, "x"}, {OrderReply{kTarget, Failure{""}}}, "");
}

TEST(CtlClient, IndexesAndTheTargetsRefusals) {
  expect_printed(command::TabSwitch{kTarget, 2}, {TabSwitchReply{kTarget, 2}}, "{\n  \"tab_idx\": 2\n}\n");
  expect_printed(command::RmTab{kTarget, 0}, {RmTabReply{kTarget, 0}}, "{\n  \"removed_tab_idx\": 0\n}\n");
  expect_printed(command::RowSelect{kTarget, 99}, {RowSelectReply{kTarget, 99}}, "{\n  \"row_idx\": 99\n}\n");
  // A refusal is a reply without an index. The number in the text therefore has to come from the
  // command, here 7, and the process from its target.
  expect_error(command::TabSwitch{kTarget, 7}, {TabSwitchReply{kTarget, std::nullopt}}, "Tab 7 does not exist in 41");
  expect_error(command::RmTab{kTarget, 3}, {RmTabReply{kTarget, std::nullopt}}, "Tab 3 does not exist in 41");
  expect_error(command::RowSelect{kTarget, 5}, {RowSelectReply{kTarget, std::nullopt}}, "Row 5 does not exist in 41");
}

TEST(CtlClient, RowsAreReadAndWrittenAgainWithSortedKeys) {
  // Covers what reading and writing again can change. Keys are sorted at every depth, 1.0 keeps
  // its fraction and 2.5e-3 is written as 0.0025. The number 18446744073709551616 is 2^64, one
  // more than an unsigned 64-bit integer holds, so it comes back as a floating point number.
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
  // White space after the array is allowed. An offset past the total, 50 of 10, is no error and
  // gives an empty page.
  expect_printed(command::Rows{kTarget, 50, std::nullopt}, {RowsReply{kTarget, RowsPage{50, 10, "[] \r\n"}}},
                 "{\n  \"offset\": 50,\n  \"rows\": [],\n  \"total\": 10\n}\n");
}

TEST(CtlClient, RowsThatAreNotOneJsonValueFail) {
  // The first array is complete, so only a check that the input ends there can catch the second
  // one.
  auto trailing = run(command::Rows{kTarget}, {RowsReply{kTarget, RowsPage{0, 1, "[{}] []"}}});
  EXPECT_EQ(trailing.printed, std::nullopt);
  ASSERT_TRUE(trailing.error);
  EXPECT_NE(trailing.error->find("expected end of input"), std::string::npos) << *trailing.error;
  auto broken = run(command::Rows{kTarget}, {RowsReply{kTarget, RowsPage{0, 1, "[{\"a\":}]"}}});
  EXPECT_EQ(broken.printed, std::nullopt);
  ASSERT_TRUE(broken.error);
  // Only part of the parser's text is compared, so these checks do not depend on the rest of its
  // wording.
  EXPECT_NE(broken.error->find("parse error"), std::string::npos) << *broken.error;
  // A failure sent by the instance is passed on as it is and never reaches the JSON parser.
  expect_error(command::Rows{kTarget}, {RowsReply{kTarget, Failure{"Reading rows failed: no tab is open"}}},
               "Reading rows failed: no tab is open");
}

// An import prints the table names in the order of the reply, and an empty list is still a
// success. An export prints a path, in which quotes have to be escaped.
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

// An empty schema is an object and an empty tab list is an array, so a reader of the output finds
// the same kind of value as when they are filled.
TEST(CtlClient, EmptySchemaAndTabs) {
  expect_printed(command::Schema{kTarget}, {SchemaReply{kTarget, {}}}, "{\n  \"schema\": {}\n}\n");
  expect_printed(command::Tabs{kTarget}, {TabsReply{kTarget, {}, 0}}, "{\n  \"tabs\": [],\n  \"selected\": 0\n}\n");
}

// Unlike rows, this output keeps its order: tables and columns appear as they were inserted and
// fields as laid out below. That is why "people" precedes "-" and "min" precedes "max", which
// sorting would turn round.
TEST(CtlClient, SchemaLayout) {
  sql::TableInfo people;
  people.origin = readers::origin::File{"data/people.csv"};
  people.height = 3;
  people.width = 2;
  people.total_null = 1;
  people.total_est_size = 96;
  people.schema.insert("name", {TypeId::String, 64, 1, Value::string("Ada"), Value::string("Zoe")});
  auto zoned = DataType::datetime(TimeUnit::Milliseconds, "UTC");
  // The type carries its unit and zone, and they are repeated in the values. Even the missing
  // maximum names its type, under "Null". The minimum of -5 checks that times before the epoch
  // keep their sign.
  people.schema.insert("seen", {zoned, 32, 0, Value(zoned, std::int64_t{-5}), Value::null(zoned)});
  sql::TableInfo piped;
  // An origin without data is written as a plain string, while a file is an object around its
  // path. The other fields are left unset to show that they print as zeros and an empty object.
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
  // 1000 does not fit an Int8, which ends at 127, so the minimum cannot be written. The whole
  // command must then fail, without printing the part of the schema that came before.
  table.schema.insert("c", {TypeId::Int8, 1, 0, Value(TypeId::Int8, std::int64_t{1000}), Value()});
  SchemaReply reply{kTarget, {}};
  reply.schema.insert("t", table);
  auto outcome = run(command::Schema{kTarget}, {reply});
  EXPECT_EQ(outcome.printed, std::nullopt);
  EXPECT_EQ(outcome.error, "1000 is out of range for Int8");
}

TEST(CtlClient, TabsLayout) {
  // A simple type prints as a string and a list as an object around its element type. Name and
  // type stay together in an array of columns, which keeps their order.
  ViewInfo base{{{"name", TypeId::String}, {"n", DataType::list(TypeId::Int64)}}, 0, 24, {"Table", "people"}};
  ViewInfo filtered{{}, 10, 3, {"Filter", "n > 1"}};
  // The views of a tab print in the order of its stack, the base table first. The second tab has
  // no views and must still appear, since the selected index 1 points to it.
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
