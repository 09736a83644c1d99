/*
 * Tests parse_url and the Url methods in two ways. One large table of inputs, some with a base,
 * goes as JSON to a node script, and the script's answers are compared by index with what
 * parse_url gives, both in the form url_components produces. The other tests spell out their
 * expected values: places where this parser and Node differ, the split into record fields,
 * replacement of bytes that are not UTF-8, error texts and same_origin. A new input that Node
 * handles alike only needs a row in the table; one where the two differ needs a test with a
 * written result.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/platform_differences.h"
#include "support/url_components.h"

namespace vask::url {
namespace {

using vask::testing::url_components;

// The final "/" matters: resolving a relative URL replaces what follows the last slash, so
// "status" gives ".../api/ci/status". Without it "ci" itself would be replaced, giving
// ".../api/status".
const char kApiBase[] = "https://forge.example/user/settings/actions/runners/vask-ci/api/ci/";
// A bare path, so that a case can put its own scheme, host and port in front. It starts and ends
// with "/" because the cases join it by plain concatenation.
const char kDownload[] = "/user/settings/actions/runners/vask-ci/api/ci/download/";

// One row of the comparison with Node. The base is kept as text, since both sides have to parse it
// themselves.
struct Case {
  std::string input;
  // Absent means no base was given, which reaches the script as null; an empty string would be a
  // base that has to be parsed.
  std::optional<std::string> base;
};

// Inputs compared with Node's URL class: remote forms git may print, the
// download URLs the service may send, and the corners of each parser state.
std::vector<Case> reference_cases() {
  // Ends in "/", so d + "1/2/3" is a full download URL, while d + "../x/1/2/3" climbs out of
  // "download/" and resolves to ".../api/ci/x/1/2/3".
  const std::string d = std::string("https://forge.example") + kDownload;
  // A hex escape in C++ takes in as many hex digits as follow it. That is why a "c" or "b" after
  // an escaped byte is written "\x63" or "\x62", or the literal is split as in "\xC3\xA7"
  // "ab--c.com"; "\xBCche" would not compile to the bytes intended. Keep to this when adding names
  // whose next letter is a to f or a digit.
  std::vector<Case> cases = {
      // Remote forms.
      {"git@forge.example:owner/repo.git", {}},
      {"https://forge.example/owner/repo.git", {}},
      {"HTTPS://Forge.EXAMPLE/Owner/Repo", {}},
      {"ssh://git@FORGE.example:2222/owner/repo.git", {}},
      {"ssh://forge.example/owner/repo", {}},
      {"https://user@forge.example:443/owner/repo.git?x#y", {}},
      {"git://forge.example/owner/repo", {}},
      {"https://forge.example/owner/repo/", {}},
      {"https://forge.example", {}},
      {"ssh://git@forge.example", {}},
      {"  https://forge.example/o\t/r\n.git \n", {}},
      {"\x01\x1f https://h/x\x7f", {}},
      // Download URL shapes.
      {d + "1/2/3", {}},
      {d + "1/2/3/", {}},
      {d + "../x/1/2/3", {}},
      {d + "%2e%2e/%2E%2e/1", {}},
      {d + ".%2E/1", {}},
      {d + "%2e./1", {}},
      {d + "./1/%2e/2", {}},
      {d + "1/..", {}},
      {"https://forge.example:443" + std::string(kDownload) + "1/2/3", {}},
      {"https://forge.example:8443/x", {}},
      {"https://u:p@forge.example/x", {}},
      {"https://:p@forge.example/x", {}},
      {"https://u:@forge.example/x", {}},
      {"https://@forge.example/x", {}},
      {d + "1/2/3?", {}},
      {d + "1/2/3#", {}},
      {d + "1/2/3?#", {}},
      {"http://forge.example" + std::string(kDownload) + "1/2/3", {}},
      {"https://FORGE.Example./x", {}},
      {"https://forge.example\\x\\..\\y", {}},
      {"https:\\\\forge.example/x", {}},
      {"https:forge.example/x", {}},
      {"https:///forge.example/x", {}},
      {"/download/1/2/3", {}},
      {"download/1/2/3", {}},
      // Userinfo.
      {"https://us er:pa:ss@h/", {}},
      {"https://a@b@h/", {}},
      {"https://a:b:c@d@h/", {}},
      {"https://\xC3\xA4\"<>`;=[]|@h/", {}},
      {"https://h@/", {}},
      {"https://u@:1/", {}},
      // Ports.
      {"https://h:443/", {}},
      {"https://h:0443/", {}},
      {"http://h:80/", {}},
      {"http://h:443/", {}},
      {"ws://h:80/", {}},
      {"wss://h:443/", {}},
      {"ftp://h:21/", {}},
      {"https://h:0/", {}},
      {"https://h:65535/", {}},
      {"https://h:65536/", {}},
      {"https://h:99999999999999999999/", {}},
      {"https://h:8a/", {}},
      {"https://h:-1/", {}},
      {"https://h:/", {}},
      {"https://:80/", {}},
      {"foo://h:22/", {}},
      {"foo://h:65536/", {}},
      // Domains.
      {"https://ex%41mple.com/", {}},
      {"https://fa\xC3\x9F.example/", {}},
      {"https://B\xC3\xBC\x63her.example/", {}},
      {"https://xn--bcher-kva.example/", {}},
      {"https://\xE6\x97\xA5\xE6\x9C\xAC.jp/", {}},
      {"https://a\xE3\x80\x82\x62/", {}},
      {"https://\xEF\xBC\xA1\xEF\xBC\xA2.example/", {}},
      {"https://e\xCC\x81.example/", {}},
      {"https://%C3%A9.example/", {}},
      {"https://ex ample.com/", {}},
      {"https://exa%20mple/", {}},
      {"https://a<b/", {}},
      {"https://a%25b/", {}},
      {"https://a%/", {}},
      {"https://a^b/", {}},
      {"https://a|b/", {}},
      {"https://a%00b/", {}},
      {"https://a_b-c.d/", {}},
      {"https://ab--c.com/", {}},
      {"https://\xC3\xA7" "ab--c.com/", {}},
      {"https://xn--a.example/", {}},
      {"https://XN--BCHER-KVA.example/", {}},
      {"https://a\xE2\x80\x8D.example/", {}},
      {"https://\xEF\xBC\x8F.example/", {}},
      {"https://%EF%BC%8F.example/", {}},
      {"https://\xC3\xA9.example./", {}},
      {"https://\xC3\xA9..example/", {}},
      {"https://a_\xC3\xA9.example/", {}},
      {"https://\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9.example/", {}},
      {"https://\xC2\xAD\xC3\xA9.example/", {}},
      {"https://\xEF\xBB\xBF\xC3\xA9.example/", {}},
      {"https://\xC3\xA9\xE2\x80\x8B.example/", {}},
      {"https://a..b/", {}},
      {"https://./", {}},
      {"https://%2e/", {}},
      {"https://xn--/", {}},
      {"https:///", {}},
      {"https://?x", {}},
      {"https://#x", {}},
      // IPv4.
      {"http://0x7f.1/", {}},
      {"http://127.1/", {}},
      {"http://0177.0.0.1/", {}},
      {"http://2130706433/", {}},
      {"http://0X7F000001/", {}},
      {"http://127.0.0.1./", {}},
      {"http://127.0.0.1../", {}},
      {"http://4294967295/", {}},
      {"http://4294967296/", {}},
      {"http://256.0.0.1/", {}},
      {"http://1.256/", {}},
      {"http://1.2.65536/", {}},
      {"http://1.2.3.4.5/", {}},
      {"http://1.2.3.09/", {}},
      {"http://foo.09/", {}},
      {"http://foo.0x4/", {}},
      {"http://0x/", {}},
      {"http://0x.0x.0/", {}},
      {"http://09.example/", {}},
      {"http://1.2.3.4x/", {}},
      {"http://%31%32%37.0.0.1/", {}},
      {"foo://127.1/", {}},
      // IPv6.
      {"http://[::1]/", {}},
      {"http://[0:0:0:0:0:0:0:1]/", {}},
      {"http://[1:0:0:2:0:0:0:3]/", {}},
      {"http://[1:0:0:2:0:0:3:4]/", {}},
      {"http://[0:0::1:0:0]/", {}},
      {"http://[ABCD::]/", {}},
      {"http://[1:2:3:4:5:6:7:8]/", {}},
      {"http://[1:2:3:4:5:6::8]/", {}},
      {"http://[::ffff:192.168.0.1]/", {}},
      {"http://[::1.2.3]/", {}},
      {"http://[::1.2.3.04]/", {}},
      {"http://[::1.2.3.256]/", {}},
      {"http://[1:2:3:4:5:6:7::1.2.3.4]/", {}},
      {"http://[1::2::3]/", {}},
      {"http://[1:2:3:4:5:6:7:8:9]/", {}},
      {"http://[12345::]/", {}},
      {"http://[:1]/", {}},
      {"http://[1:]/", {}},
      {"http://[::1/", {}},
      {"http://[::1]x/", {}},
      {"http://[::1]:8080/", {}},
      {"http://[]/", {}},
      {"foo://[::1]/", {}},
      // Paths, queries, fragments.
      {"https://h/a b/ c/{x}`y`/\"<>^|", {}},
      {"https://h/%zz/%2F/%", {}},
      {"https://h/\xC3\xA4?\xC3\xA4#\xC3\xA4", {}},
      {"https://h/p?a b'c\"<>`#d e`f<>\"'", {}},
      {"foo://h/p?a'b#c", {}},
      {"https://h/../../x", {}},
      {"https://h/a/./", {}},
      {"https://h/a/.", {}},
      {"https://h/a/..", {}},
      {"https://h/a/b/../../..", {}},
      {"https://h/a//b", {}},
      {"https://h?", {}},
      {"https://h#", {}},
      {"https://h/?a#b#c", {}},
      // Non-special schemes.
      {"mailto:Someone@Example.com", {}},
      {"mailto:a b?c d#e f", {}},
      {"urn:\xC3\xA4\x01", {}},
      {"SSH://Host.Example/Path", {}},
      {"git://h", {}},
      {"foo://", {}},
      {"foo:/a/../b", {}},
      {"foo:/.//x", {}},
      {"foo:/a/..//x", {}},
      {"foo://a b/", {}},
      {"foo://a%20b/", {}},
      {"foo://\xC3\xA4/", {}},
      {"foo://h\\x/y", {}},
      {"foo:///x", {}},
      {"foo://?x", {}},
      {"a+b-c.d:x", {}},
      {"1a:x", {}},
      {"", {}},
      // file:
      {"file:///C:/x", {}},
      {"file:C|/x", {}},
      {"file:/C|/x/../..", {}},
      {"file://C|/x", {}},
      {"file://localhost/etc", {}},
      {"file://LOCALHOST/etc", {}},
      {"file://host/share/x", {}},
      {"file:///a/../../..", {}},
      {"file:///C:/../..", {}},
      {"file:\\\\host\\x", {}},
      {"file:", {}},
      {"file:?q#f", {}},
      {"file://h:1/", {}},
  };
  const std::vector<std::pair<std::string, std::string>> relative = {
      {"status", kApiBase},
      {"environments", kApiBase},
      {"download/1/2/3", kApiBase},
      {"../x", kApiBase},
      {"/abs", kApiBase},
      {"//other.example/p", kApiBase},
      {"\\\\other.example\\p", kApiBase},
      {"?q", kApiBase},
      {"#f", kApiBase},
      {"", kApiBase},
      {"  ", kApiBase},
      {"https:rel", kApiBase},
      {"https:/abs", kApiBase},
      {"http:rel", kApiBase},
      {"%2e%2e/x", kApiBase},
      {".", kApiBase},
      {"a?x#y", "https://h/b?q#f"},
      {"#g", "https://h/b?q#f"},
      {"", "https://h/b?q#f"},
      {"x", "mailto:a"},
      {"#f", "mailto:a?b"},
      {"", "mailto:a"},
      {"C|/y", "file:///D:/x"},
      {"/y", "file:///D:/x"},
      {"..", "file:///D:/"},
      {"x", "file://host/a/b"},
      {"//h2/x", "file://host/a/b"},
      {"?q", "file:///a?b"},
      {"/C:/x", "file://host/a"},
      {"a/b", "foo://h/c/d"},
      {"//x/y", "foo://h/"},
      {"x", "foo:/"},
      {"?x", "foo://h"},
      {"x", "foo://h"},
  };
  // Appended to the same vector, so position alone identifies a row in both the request and the
  // answers.
  for (const auto& [input, base] : relative) cases.push_back({input, base});
  return cases;
}

// Needs a node program that can be started and the source directory named by VASK_SOURCE_DIR at
// build time. It is skipped where Linux programs do not run.
TEST(ParseUrl, AgreesWithNodeUrlClass) {
  if (!testing::linux_programs_run_here()) GTEST_SKIP() << testing::kNoLinuxPrograms;
  const auto cases = reference_cases();
  // Has to be an array before the first push_back: on a JSON object, push_back with a two-element
  // list starting with a string would insert a key and value instead of a nested pair.
  nlohmann::json request = nlohmann::json::array();
  for (const auto& c : cases) {
    request.push_back({c.input, c.base ? nlohmann::json(*c.base) : nlohmann::json(nullptr)});
  }
  const auto script = std::filesystem::path(VASK_SOURCE_DIR) / "tests" / "support" / "url_reference.js";
  // One node process answers the whole table, which spares a start per row. dump() throws on
  // strings that are not valid UTF-8, so such inputs cannot go into the table;
  // ReplacesBytesThatAreNotUtf8 covers them with written results.
  auto node = platform::run_process({{"node", script.string()}, request.dump(), {}, {}, {}});
  ASSERT_TRUE(node) << "node could not be started: " << node.error().message;
  // Checked before the output is parsed, so that a script that failed shows its own error text
  // instead of a JSON parse exception.
  ASSERT_EQ(node->exit_status, 0) << node->err;
  const auto expected = nlohmann::json::parse(node->out);
  // Fatal on purpose: answers are matched by index, and reading a const JSON array past its end is
  // undefined behaviour.
  ASSERT_EQ(expected.size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Starts out as a failure and stays one when the base is refused. Parsing the input without
    // its base instead would let an absolute input succeed although its base is invalid.
    Result<Url> actual = CiError{"base did not parse", {}};
    if (c.base) {
      auto base = parse_url(*c.base);
      // parse_url takes a pointer, so &*base points at the Url inside the result. base ends with
      // this block while actual lives on, which works because Url owns its text in strings.
      if (base) actual = parse_url(c.input, &*base);
    } else {
      actual = parse_url(c.input);
    }
    // Comparing the dumped text puts both records in full into a failure message. Object keys are
    // kept sorted by nlohmann::json, so the order in which either side wrote them has no effect.
    // EXPECT lets one run report each row that differs.
    EXPECT_EQ(url_components(actual).dump(), expected[i].dump())
        << "input: " << nlohmann::json(c.input).dump()
        << (c.base ? " base: " + *c.base : std::string());
  }
}

// Node 20 drops the empty segment that a final ".." leaves in a non-special
// path once the path runs empty; the URL standard appends it as it does for
// special URLs ("https://h/a/b/../../.." ends in "/" in both).
TEST(ParseUrl, KeepsTheEmptySegmentAfterAFinalDoubleDotInNonSpecialPaths) {
  auto base = parse_url("foo://h/a/b");
  ASSERT_TRUE(base);
  auto relative = parse_url("../../..", &*base);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->href(), "foo://h/");
  auto shorter = parse_url("../..", &*base);
  ASSERT_TRUE(shorter);
  EXPECT_EQ(shorter->href(), "foo://h/");
  // The same rule without a base: "a" and "b" are removed by two "..", and the third finds the
  // path empty.
  auto absolute = parse_url("foo://h/a/b/../../..");
  ASSERT_TRUE(absolute);
  EXPECT_EQ(absolute->href(), "foo://h/");
}

// Found by fuzzing against Node: Node 20 keeps a "." or ".." segment when an
// earlier segment starts with "." ("/a/.n/." stays as it is there). The URL
// standard removes dot segments wherever they stand, and so do we; the
// download URL checks rely on it.
TEST(ParseUrl, RemovesDotSegmentsAfterASegmentStartingWithADot) {
  // ".n" is an ordinary name, neither "." nor "..". A final "." therefore leaves "/a/.n/" with its
  // trailing slash, and ".." removes ".n" like any other segment, so "/x/.n/../download/1" becomes
  // "/x/download/1".
  const std::pair<const char*, const char*> cases[] = {
      {"http://0x7f.1/a/.n/.", "http://127.0.0.1/a/.n/"},
      {"https://h/a/.x/.", "https://h/a/.x/"},
      {"https://h/a/.b/c/.", "https://h/a/.b/c/"},
      {"https://h/a/.n/..", "https://h/a/"},
      {"https://h/x/.n/../download/1", "https://h/x/download/1"},
      {"foo://h/a/.n/.", "foo://h/a/.n/"},
  };
  for (const auto& [input, href] : cases) {
    auto url = parse_url(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->href(), href) << input;
  }
}

// libidn2 applies the IDNA2008 label rules on top of the UTS #46 mapping,
// so a few names that browsers map are refused: symbols, "-" at the ends of
// a label or in its third and fourth place, and labels longer than 63 bytes
// once converted. ASCII-only names never
// reach libidn2 and keep the standard's leniency.
TEST(ParseUrl, RefusesNamesThatIdna2008Forbids) {
  // One name per rule: a symbol, "--" in the third and fourth place, "-" at both ends, and a label
  // of 71 characters that stays over 63 bytes after conversion.
  for (const std::string& input : std::vector<std::string>{"https://\xE2\x98\x83.net/", "https://ab--\xC3\xA7.com/",
                                   "https://-\xC3\xA7-.com/", "https://\xC3\xA9" + std::string(70, 'a') + ".example/"}) {
    auto url = parse_url(input);
    // The streamed text is evaluated only when the assertion fails, which is when url does hold a
    // value, so url->href() is valid here.
    ASSERT_FALSE(url) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, "invalid international domain name") << input;
  }
  // "-" at both ends got "-\xC3\xA7-.com" refused above; here it passes because the name is ASCII
  // throughout.
  auto ascii = parse_url("https://-ab--c-.example/");
  ASSERT_TRUE(ascii);
  EXPECT_EQ(ascii->href(), "https://-ab--c-.example/");
}

TEST(ParseUrl, KeepsAnEmptyQueryAndFragmentApartFromAbsentOnes) {
  // "?" opens a query that "#" ends at once, and the fragment then runs to the end of the input,
  // also empty. Comparing with an engaged optional makes an absent component a failed check rather
  // than an exception.
  auto bare = parse_url("https://h/p?#");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->query, std::optional<std::string>(""));
  EXPECT_EQ(bare->fragment, std::optional<std::string>(""));
  auto none = parse_url("https://h/p");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->query, std::nullopt);
  EXPECT_EQ(none->fragment, std::nullopt);
}

TEST(ParseUrl, SplitsComponentsIntoTheRecord) {
  // Escapes are treated differently by component: "%65" and "%40" stay as written in the userinfo,
  // while "%2e%2e" in the path counts as ".." and removes "a", leaving "/b". Scheme and host are
  // lower-cased; the username keeps its capital.
  auto url = parse_url("HTTPS://Us%65r:p%40ss@B\xC3\xBC\x63her.Example:8443/a/%2e%2e/b?q=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "Us%65r");
  EXPECT_EQ(url->password, "p%40ss");
  EXPECT_EQ(url->host, std::optional<std::string>("xn--bcher-kva.example"));
  EXPECT_EQ(url->port, std::optional<std::uint16_t>(8443));
  EXPECT_EQ(url->path, "/b");
  EXPECT_FALSE(url->opaque_path);
  EXPECT_EQ(url->query, std::optional<std::string>("q=1"));
  EXPECT_EQ(url->fragment, std::optional<std::string>("f"));

  // No slash follows the scheme, so the rest is opaque text: "@" separates no userinfo, no host is
  // set and the capitals stay.
  auto mail = parse_url("mailto:Someone@Example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->host, std::nullopt);
  EXPECT_TRUE(mail->opaque_path);
  EXPECT_EQ(mail->path, "Someone@Example.com");
}

TEST(ParseUrl, ReplacesBytesThatAreNotUtf8) {
  // Each malformed sequence turns into U+FFFD, encoded "%EF%BF%BD". "\xFF" gives one, and so does
  // "\xC3", whose missing second byte does not swallow the "?". "\xE0\x80" gives two, since 0x80
  // may not follow 0xE0, and the surrogate "\xED\xA0\x80" gives three.
  auto url = parse_url("https://h/a\xFF\xC3?\xE0\x80#\xED\xA0\x80");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(),
            "https://h/a%EF%BF%BD%EF%BF%BD?%EF%BF%BD%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

TEST(ParseUrl, DescribesEachFailure) {
  // Messages are compared whole, so rewording one in the parser means changing it here. Some rows
  // fail in a later step than they seem to: "@" cannot be part of a scheme, so the git form counts
  // as relative; "foo.09" ends in a numeric label and is read as IPv4; "a%25b" decodes to "a%b",
  // and "%" is a forbidden character.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"status", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"git@forge.example:owner/repo.git", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://u@/x", "empty host"},
      {"https://:443/", "empty host"},
      {"https://h:65536/", "invalid port number"},
      {"https://h:12a/", "invalid port number"},
      {"http://256.1.1.1/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://foo.09/", "invalid IPv4 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"https://xn--a.example/", "invalid international domain name"},
      {"https://a\xE2\x80\x8D.example/", "invalid international domain name"},
      {"https://ex ample.com/", "invalid domain character"},
      {"https://a%25b/", "invalid domain character"},
      {"https://\xEF\xBC\x8F.example/", "invalid domain character"},
  };
  for (const auto& [input, message] : cases) {
    auto url = parse_url(input);
    ASSERT_FALSE(url) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, message) << input;
  }
  // Needs a base, so it stands outside the table. An opaque path has no segments to resolve "x"
  // against; only a fragment may be added to such a base.
  auto opaque_base = parse_url("mailto:a");
  ASSERT_TRUE(opaque_base);
  auto relative = parse_url("x", &*opaque_base);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message, "relative URL with a cannot-be-a-base base");
}

TEST(Url, SameOriginComparesSchemeHostAndEffectivePort) {
  // The base names no port, so its effective one is 443. "wss" has the same default port and host
  // and still differs, because the scheme is part of the origin.
  auto base = parse_url(kApiBase);
  ASSERT_TRUE(base);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://forge.example/other", true},
      {"https://forge.example:443/x", true},
      {"https://FORGE.EXAMPLE./x", false},  // the trailing dot makes another host
      {"https://FORGE.example/x", true},
      {"https://u:p@forge.example/x?q#f", true},  // origin ignores userinfo, query, fragment
      {"http://forge.example/x", false},
      {"https://forge.example:8443/x", false},
      {"https://other.example/x", false},
      {"wss://forge.example/x", false},
      {"ssh://forge.example/x", false},
      {"file://forge.example/x", false},
  };
  for (const auto& [input, same] : cases) {
    auto url = parse_url(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->same_origin(*base), same) << input;
    // Asked in both directions, since the answer must not depend on which URL is the receiver.
    EXPECT_EQ(base->same_origin(*url), same) << input;
  }
  // URLs without a tuple origin do not match even themselves, so same_origin must not short-cut
  // identical URLs to true.
  auto file = parse_url("file:///x");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->same_origin(*file));
  auto ssh = parse_url("ssh://h/x");
  ASSERT_TRUE(ssh);
  EXPECT_FALSE(ssh->same_origin(*ssh));
  // 80 is the default port for http, so both spellings have the same effective port.
  auto http80 = parse_url("http://h:80/");
  auto http = parse_url("http://h/");
  ASSERT_TRUE(http80 && http);
  EXPECT_TRUE(http80->same_origin(*http));
}

}  // namespace
}  // namespace vask::url
