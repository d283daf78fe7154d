/*
 * Downloads files from a local HTTP server and checks the frames, errors, progress counts and
 * leftover files. There are two roads: load_url_source for the command line and
 * download_to_temp_file for background jobs, and many tests send the same address down both. Each
 * road stores the body in a temporary file under TMPDIR, reads it into a frame and must leave that
 * folder empty, also on failure. HTTP options travel through the global settings, so a test has to
 * call set_http before it starts a transfer. The tests at the end cover the small helpers for
 * percentages, disk margins, extensions and lengths without a server.
 */
#include "net/remote_load.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config/settings.hpp"
#include "net/http_request.hpp"
#include "net/load_source.hpp"
#include "support/local_http_server.hpp"

namespace velmor::net {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Only the scheme is taken from the text, as the part before the first colon. The host is fixed to
// the local server's, whatever the text says.
readers::Url url_of(const std::string& text) {
  readers::Url u;
  u.scheme = text.substr(0, text.find(':'));
  u.host = "127.0.0.1";
  u.text = text;
  return u;
}

// Each test gets its own temporary folder (TMPDIR) and HTTP settings.
class Downloads : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velmor-net-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "served");
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir_ = old;
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    set_http({});
    write_file(served("data.csv"), "name,n\nann,1\nbob,2\n");
    std::string big = "id,text\n";
    // The row count of 20000 is checked again by the tests that load this file.
    for (int i = 0; i < 20000; ++i) big += std::to_string(i) + ",some text to make the body longer\n";
    write_file(served("big.csv"), big);
    server_ = std::make_unique<testing_support::LocalHttpServer>(root_ / "served");
  }
  void TearDown() override {
    // The server goes first, since it serves from the folder deleted below.
    server_.reset();
    set_http({});
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Starts from the default settings each time, so nothing set by an earlier call survives; fields
  // the caller leaves alone get the values of a fresh HttpConfig.
  static void set_http(HttpConfig http) {
    AppConfig config = default_settings();
    config.http = std::move(http);
    replace_settings(std::move(config));
  }
  fs::path served(const std::string& name) const { return root_ / "served" / name; }
  // Works because SetUp points TMPDIR at this folder before any download starts.
  bool no_temp_files() const { return fs::is_empty(root_ / "tmp"); }
  std::string url(const std::string& path) const { return server_->url(path); }

  DownloadJob job(const std::string& path, readers::ReaderConfig reader = readers::CsvToDataFrame{}) const {
    return DownloadJob{url_of(url(path)), std::make_shared<const readers::ReaderConfig>(std::move(reader))};
  }

  fs::path root_;
  DownloadProgress progress_;
  // Empty when TMPDIR was not set before the test; TearDown then unsets it instead of restoring a
  // value.
  std::optional<std::string> saved_tmpdir_;
  std::unique_ptr<testing_support::LocalHttpServer> server_;
};

TEST_F(Downloads, CommandLineReadsByTheUrlsExtension) {
  struct Case {
    std::string path;
    std::size_t width;
  };
  write_file(served("report.TSV"), "a\tb\n1\t2\n");
  write_file(served("download"), "a,b\n1,2\n");
  // The query and fragment do not hide the csv extension, and an address without an extension is
  // read as CSV too. The upper-case TSV is not read with tabs: its lines hold no comma, so each
  // becomes a single column and the width is 1.
  for (const auto& c : {Case{"/files/data.csv?x=1#f", 2}, Case{"/files/download", 2}, Case{"/files/report.TSV", 1}}) {
    auto r = load_url_source(readers::ReaderOptions{}, url_of(url(c.path)));
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    const auto& [name, frame] = r->front();
    // Four characters of prefix and six more make ten.
    EXPECT_TRUE(name.starts_with(".tmp") && name.size() == 10) << name;  // the temporary file's stem
    EXPECT_EQ(frame.width(), c.width) << c.path;
    EXPECT_TRUE(no_temp_files());
  }
}

TEST_F(Downloads, CommandLineHonoursTheFormat) {
  readers::ReaderOptions options;
  // The explicit format wins over the txt extension; each of the two JSON objects becomes a row.
  options.format = readers::InputFormat::Json;
  write_file(served("rows.txt"), R"([{"k": 1}, {"k": 2}])");
  auto r = load_source(options, readers::source::Remote{url_of(url("/files/rows.txt"))});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->front().second.height(), 2u);
}

TEST_F(Downloads, BackgroundCountsTheBody) {
  auto size = fs::file_size(served("big.csv"));
  struct Case {
    const char* prefix;
    std::uint64_t total;
  };
  // A total of 0 means the size is not known, and the transfer must still succeed and count each
  // byte. For gzip both figures refer to the unpacked file, so they can be compared with each
  // other.
  for (auto c : {Case{"/files/", size}, Case{"/chunked/", 0}, Case{"/nohead/", 0}, Case{"/zerolength/", 0},
                 Case{"/badlength/", 0}, Case{"/gzip/", size}}) {
    // A new object for each case keeps the counts of one transfer out of the next.
    DownloadProgress progress;
    auto r = download_to_temp_file(job(std::string(c.prefix) + "big.csv"), progress);
    ASSERT_TRUE(r.ok()) << c.prefix << ": " << r.error().message();
    EXPECT_EQ(r->front().second.height(), 20000u) << c.prefix;
    EXPECT_EQ(progress.total_bytes.load(), c.total) << c.prefix;
    EXPECT_EQ(progress.downloaded_bytes.load(), size) << c.prefix;  // decoded bytes, also for gzip
    EXPECT_TRUE(no_temp_files()) << c.prefix;
  }
}

TEST_F(Downloads, FailuresLeaveNoTemporaryFile) {
  struct Case {
    const char* path;
    const char* error;
  };
  // The error must carry the status code, or the word redirect when the server sends the client
  // round in a loop.
  for (auto c : {Case{"/status/404", "404"}, Case{"/files/missing.csv", "404"}, Case{"/status/500", "500"},
                 Case{"/loop", "redirect"}}) {
    auto background = download_to_temp_file(job(c.path), progress_);
    ASSERT_FALSE(background.ok()) << c.path;
    EXPECT_NE(background.error().message().find(c.error), std::string::npos) << background.error().message();
    auto command_line = load_url_source(readers::ReaderOptions{}, url_of(url(c.path)));
    ASSERT_FALSE(command_line.ok()) << c.path;
    EXPECT_NE(command_line.error().message().find(c.error), std::string::npos) << command_line.error().message();
    EXPECT_TRUE(no_temp_files()) << c.path;
  }
  // The reader's failure too: the body is no Parquet file.
  EXPECT_FALSE(download_to_temp_file(job("/files/data.csv", readers::ParquetToDataFrame{}), progress_).ok());
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Downloads, UnreachableHostFails) {
  // Relies on nothing listening on port 1 of this machine.
  auto r = load_url_source(readers::ReaderOptions{}, url_of("http://127.0.0.1:1/data.csv"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Downloads, HttpsOnlyRefusesPlainHttp) {
  HttpConfig http;
  http.https_only = true;
  set_http(http);
  auto background = download_to_temp_file(job("/files/data.csv"), progress_);
  ASSERT_FALSE(background.ok());
  EXPECT_NE(background.error().message().find("https_only"), std::string::npos);
  auto command_line = load_url_source(readers::ReaderOptions{}, url_of(url("/files/data.csv")));
  ASSERT_FALSE(command_line.ok());
  EXPECT_NE(command_line.error().message().find("https_only"), std::string::npos);
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Downloads, RequestTimeoutCutsASlowTransfer) {
  HttpConfig http;
  // Duration takes seconds and then nanoseconds, so this is 300 milliseconds for the whole
  // request. The two-second bound below leaves room for a slow machine.
  http.request_timeout = Duration{0, 300'000'000};
  set_http(http);
  auto start = std::chrono::steady_clock::now();
  auto r = download_to_temp_file(job("/slow/big.csv?ms=3000"), progress_);
  ASSERT_FALSE(r.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
  EXPECT_TRUE(no_temp_files());
  EXPECT_FALSE(load_url_source(readers::ReaderOptions{}, url_of(url("/slow/big.csv?ms=3000"))).ok());
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Downloads, ReadTimeoutCutsAStalledTransfer) {
  HttpConfig http;
  http.read_timeout = Duration{0, 300'000'000};
  set_http(http);
  auto r = load_url_source(readers::ReaderOptions{}, url_of(url("/slow/big.csv?ms=3000")));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("nothing arrived"), std::string::npos) << r.error().message();
  // The read timeout limits a silence, not the whole transfer, so with two seconds allowed the
  // shorter pauses pass.
  http.read_timeout = Duration{2, 0};
  set_http(http);
  EXPECT_TRUE(load_url_source(readers::ReaderOptions{}, url_of(url("/slow/big.csv?ms=200"))).ok());
}

TEST_F(Downloads, ASilentServerEndsByTheReadTimeoutOnBothRoads) {
  HttpConfig http;
  http.read_timeout = Duration{0, 300'000'000};
  set_http(http);
  auto start = std::chrono::steady_clock::now();
  auto command_line = load_url_source(readers::ReaderOptions{}, url_of(url("/silent")));
  auto background = download_to_temp_file(job("/silent"), progress_);
  // Two silent requests of 300 milliseconds take at least 0.6 seconds together, and the bound
  // leaves ample room above that.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (const auto* r : {&command_line, &background}) {
    ASSERT_FALSE(r->ok());
    EXPECT_NE(r->error().message().find("nothing arrived for 300 milliseconds"), std::string::npos)
        << r->error().message();
  }
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Downloads, CommandLineReportsItsProgressFromTheResponsesOwnLength) {
  auto size = fs::file_size(served("big.csv"));
  struct Case {
    const char* prefix;
    std::optional<std::uint64_t> last_percent;  // none: no size, so "Downloading..."
  };
  // Here gzip has no percentage, unlike the background road, which knows a total for the same
  // file.
  for (auto c : {Case{"/files/", 100}, Case{"/chunked/", std::nullopt}, Case{"/gzip/", std::nullopt}}) {
    std::vector<std::optional<std::uint64_t>> seen;
    std::size_t finished = 0;
    std::uint64_t received = 0;
    // The watcher is called with done false while data arrives and once with done true at the end.
    // Adding the bool counts the final calls, and since received is updated on that call too, it
    // ends with the full byte count.
    ProgressWatcher watch = [&](const DownloadProgress& p, bool done) {
      finished += done;
      if (!done) seen.push_back(percent_done(p));
      received = p.downloaded_bytes.load();
    };
    auto r = load_url_source(readers::ReaderOptions{}, url_of(url(std::string(c.prefix) + "big.csv")), watch);
    ASSERT_TRUE(r.ok()) << c.prefix << ": " << r.error().message();
    EXPECT_EQ(finished, 1u) << c.prefix;
    ASSERT_GT(seen.size(), 1u) << c.prefix;
    EXPECT_EQ(seen.back(), c.last_percent) << c.prefix;
    // An empty optional compares less than any value, so a first reading without a percentage also
    // passes.
    EXPECT_TRUE(!c.last_percent || seen.front() < c.last_percent) << c.prefix << ": it grows";
    EXPECT_EQ(received, size) << c.prefix;  // decoded bytes
  }
  std::size_t calls = 0;
  // A final call weighs 100 and a progress call 1, so a sum of exactly 100 proves one final call
  // and no progress before it.
  ProgressWatcher count = [&](const DownloadProgress&, bool done) { calls += done ? 100 : 1; };
  EXPECT_FALSE(load_url_source(readers::ReaderOptions{}, url_of(url("/status/404")), count).ok());
  EXPECT_EQ(calls, 100u) << "a failed transfer ends its progress too";
  EXPECT_TRUE(no_temp_files());
}

TEST_F(Downloads, RedirectsUpToTheLimit) {
  std::string target = url("/files/data.csv");
  // Two hops lead to the file: the first redirect points to the second, and that one to data.csv.
  // The default limit allows both, while a limit of 1 stops at the second.
  std::string twice = url("/redirect?to=" + url("/redirect?to=" + target));
  EXPECT_TRUE(load_url_source(readers::ReaderOptions{}, url_of(twice)).ok());
  HttpConfig http;
  http.max_redirects = 1;
  set_http(http);
  auto r = load_url_source(readers::ReaderOptions{}, url_of(twice));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("redirect"), std::string::npos) << r.error().message();
}

TEST_F(Downloads, UserAgentIsSent) {
  HttpConfig http;
  http.user_agent = "velmor-test/1";
  set_http(http);
  auto r = load_url_source(readers::ReaderOptions{}, url_of(url("/user-agent.csv")));
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The server answers with the header it received as CSV, so the first cell holds the user agent.
  auto v = r->front().second.value(0, 0);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->as_string(), "velmor-test/1");
}

// https against a certificate made for this test: refused until trusted, and https_only refuses a redirect
// from it to plain http.
TEST_F(Downloads, HttpsChecksCertificatesAndRedirects) {
  std::string cert = (root_ / "cert.pem").string(), key = (root_ / "key.pem").string();
  // The address is an IP, so the certificate lists it as an IP alternative name for the host
  // check. The key is left unencrypted because the server is given no passphrase. The openssl
  // program must be on the path.
  std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
      "subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // A second server, beside the plain one of the fixture, which serves as the target of the
  // downgrade below.
  testing_support::LocalHttpServer tls(root_ / "served", cert, key);
  std::string secure = tls.url("/files/data.csv", "https");
  EXPECT_FALSE(load_url_source(readers::ReaderOptions{}, url_of(secure)).ok());  // a certificate nobody vouches for
  testing::trust_certificates_for_tests(cert);
  auto r = load_url_source(readers::ReaderOptions{}, url_of(secure));
  EXPECT_TRUE(r.ok()) << r.error().message();
  // Starts on https and is sent on to plain http. This is followed by default and refused only
  // once https_only is set.
  std::string downgrade = tls.url("/redirect?to=" + url("/files/data.csv"), "https");
  EXPECT_TRUE(load_url_source(readers::ReaderOptions{}, url_of(downgrade)).ok());
  HttpConfig http;
  http.https_only = true;
  set_http(http);
  EXPECT_TRUE(load_url_source(readers::ReaderOptions{}, url_of(secure)).ok());
  auto refused = load_url_source(readers::ReaderOptions{}, url_of(downgrade));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find("redirect to plain http was refused"), std::string::npos)
      << refused.error().message();
  // TearDown does not touch the trusted certificate, so the test resets it here.
  testing::trust_certificates_for_tests("");
  EXPECT_TRUE(no_temp_files());
}

TEST(DownloadProgressText, PercentOfAKnownSizeOnly) {
  struct Case {
    std::uint64_t done, total;
    std::optional<std::uint64_t> percent;
  };
  // The result is rounded down and capped at 100, as for 15 of 10. In the last case multiplying by
  // 100 in 64 bits would wrap, and floating point would round up to 100 instead of 99.
  for (auto c : {Case{0, 0, std::nullopt}, Case{5, 0, std::nullopt}, Case{0, 10, 0}, Case{5, 10, 50}, Case{9, 10, 90},
                 Case{10, 10, 100}, Case{15, 10, 100}, Case{UINT64_MAX - 1, UINT64_MAX, 99}}) {
    DownloadProgress p;
    p.downloaded_bytes = c.done;
    p.total_bytes = c.total;
    EXPECT_EQ(percent_done(p), c.percent) << c.done << "/" << c.total;
  }
}

TEST(FreeSpaceMargin, FivePercentAtMostOneGiB) {
  constexpr std::uint64_t MiB = 1 << 20, GiB = 1 << 30;
  struct Case {
    std::uint64_t disk, margin;
  };
  // The margin is a twentieth of the disk until that reaches 1 GiB, which happens at exactly 20
  // GiB. For 252 GiB a twentieth would be 12.6 GiB, so the cap applies.
  for (auto c :
       {Case{0, 0}, Case{16 * MiB, 16 * MiB / 20}, Case{20 * GiB, GiB}, Case{252 * GiB, GiB}, Case{UINT64_MAX, GiB}}) {
    EXPECT_EQ(free_space_margin(c.disk), c.margin) << c.disk;
  }
}

TEST(UrlExtension, LastSegmentOnly) {
  struct Case {
    const char* url;
    std::optional<std::string> ext;
  };
  // The query and fragment are cut off first, then only the last path segment is searched, so the
  // dot in a.b does not count. A leading dot starts no extension. A trailing dot gives an empty
  // extension, which differs from none. Letter case is kept.
  for (const auto& c :
       {Case{"http://h/a/data.parquet", "parquet"}, Case{"http://h/a/data.parquet?x=y.csv", "parquet"},
        Case{"http://h/a/data.PARQUET#x.csv", "PARQUET"}, Case{"http://h/a.b/download", std::nullopt},
        Case{"http://h/a/", std::nullopt}, Case{"http://h/", std::nullopt}, Case{"http://h/.hidden", std::nullopt},
        Case{"http://h/x/..", std::nullopt}, Case{"http://h/data.", ""}, Case{"https://h/x.tar.gz", "gz"}}) {
    EXPECT_EQ(url_extension(url_of(c.url)), c.ext) << c.url;
  }
}

TEST(ContentLength, OnlyPlainDecimals) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // The whole text must be digits after at most one plus sign. The largest 64-bit value is
  // accepted, and one more gives no value rather than wrapping to 0.
  for (const auto& c : {Case{"0", 0}, Case{"1234", 1234}, Case{"+7", 7}, Case{"18446744073709551615", UINT64_MAX},
                        Case{"18446744073709551616", std::nullopt}, Case{"", std::nullopt}, Case{"12abc", std::nullopt},
                        Case{"-1", std::nullopt}, Case{"1 2", std::nullopt}, Case{"++1", std::nullopt},
                        Case{"\xC3\xA9", std::nullopt}}) {
    EXPECT_EQ(parse_content_length(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace velmor::net
