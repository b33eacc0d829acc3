#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/SocketUtil.h"
#include "tests/common/Oracle.h"

using namespace quil;
using namespace std::string_literals;

namespace {

std::vector<std::string> LinesOf(const TStrings& list) {
  std::vector<std::string> lines;
  for (int n = 0; n < list.Count(); ++n) lines.push_back(list.Get(n));
  return lines;
}

}  // namespace

TEST(TicksTest, DeltaAcrossOneWrap) {
  struct Case {
    uint32_t Old, New, Delta;
  };
  const Case cases[] = {
      {100, 100, 0},
      {100, 350, 250},
      {4294967296u - 296, 200, 496},            // wrapped
      {200, 100, 100},                          // both below 2^31: the distance back
      {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},  // taken as wrapped: 2^32 - 1
      {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(TickDelta(c.Old, c.New), c.Delta) << c.Old << " " << c.New;
  const uint32_t before = GetTick();
  Sleep(0);
  EXPECT_LT(TickDelta(before, GetTick()), 0x80000000u);
}

TEST(CodingsTest, IntegersAsBytesAndDigits) {
  EXPECT_EQ(CodeInt(0x1234), "\x12\x34");
  EXPECT_EQ(CodeInt(0), "\0\0"s);
  EXPECT_EQ(CodeLongInt(0x12345678), "\x12\x34\x56\x78");
  EXPECT_EQ(CodeLongInt(-2), "\xFF\xFF\xFF\xFE");
  EXPECT_EQ(DecodeInt("\x12\x34", 1), 0x1234);
  EXPECT_EQ(DecodeInt("\x12\x34", 2), 0);
  EXPECT_EQ(DecodeInt("\xFF\xFE\x01", 2), 0xFE01);
  EXPECT_EQ(DecodeInt("\x12\x34", 0), 0);
  EXPECT_EQ(DecodeInt("", 1), 0);
  EXPECT_EQ(SwapBytes(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapBytes(SwapBytes(0xA1B2C3D4u)), 0xA1B2C3D4u);
  EXPECT_EQ(StrToHex("\x00\x0f\xab\xff"s), "000fabff");
  EXPECT_EQ(StrToHex(""), "");

  struct Bin {
    int Value;
    uint8_t Digits;
    const char* Text;
  };
  const Bin bins[] = {{5, 8, "00000101"}, {0, 0, "0"}, {0, 3, "000"}, {255, 4, "11111111"}, {1, 1, "1"}, {6, 0, "110"}};
  for (const Bin& b : bins) EXPECT_EQ(IntToBin(b.Value, b.Digits), b.Text) << b.Value;
  EXPECT_EQ(IntToBin(-1, 0), std::string(32, '1'));
  EXPECT_EQ(BinToInt("101x1"), 5);
  EXPECT_EQ(BinToInt("00000101"), 5);
  EXPECT_EQ(BinToInt(""), 0);
  EXPECT_EQ(BinToInt("2"), 0);
  EXPECT_EQ(BinToInt(IntToBin(123456, 0)), 123456);
}

TEST(TextScanningTest, TrimmingSeparatingAndFetching) {
  EXPECT_EQ(TrimSPLeft("  a \t "), "a \t ");
  EXPECT_EQ(TrimSPRight(" \ta  "), " \ta");
  EXPECT_EQ(TrimSP("   "), "");
  EXPECT_EQ(TrimSP("\t a \t"), "\t a \t");

  EXPECT_EQ(SeparateLeft("a=b=c", "="), "a");
  EXPECT_EQ(SeparateRight("a=b=c", "="), "b=c");
  EXPECT_EQ(SeparateLeft("abc", "="), "abc");
  EXPECT_EQ(SeparateRight("abc", "="), "abc");
  EXPECT_EQ(SeparateRight("a::b", "::"), "b");
  EXPECT_EQ(SeparateLeft("abc", ""), "abc");

  std::string v = " a ; b ;c";
  EXPECT_EQ(FetchBin(v, ";"), " a ");
  EXPECT_EQ(v, " b ;c");
  EXPECT_EQ(Fetch(v, ";"), "b");
  EXPECT_EQ(v, "c");
  EXPECT_EQ(Fetch(v, ";"), "c");
  EXPECT_EQ(v, "");

  struct Ex {
    const char* Value;
    const char* Part;
    const char* Rest;
  };
  const Ex exs[] = {
      {"a;b", "a", "b"},
      {"\"a;b\";c", "\"a;b\"", "c"},
      {"x=\"1;2\"; y=3", "x=\"1;2\"", " y=3"},
      {"\"open;never closed", "\"open;never closed", ""},
      {"no delimiter", "no delimiter", ""},
      {";lead", "", "lead"},
      {"çã;ü", "çã", "ü"},
  };
  for (const Ex& e : exs) {
    std::string value = e.Value;
    EXPECT_EQ(FetchEx(value, ";", "\""), e.Part) << e.Value;
    EXPECT_EQ(value, e.Rest) << e.Value;
    std::string_view view = e.Value;
    EXPECT_EQ(FetchEx(view, ";", "\""), e.Part) << e.Value;
    EXPECT_EQ(view, e.Rest) << e.Value;
  }
  std::string multi = "a<>\"<>\"<>b";
  EXPECT_EQ(FetchEx(multi, "<>", "\""), "a");
  EXPECT_EQ(FetchEx(multi, "<>", "\""), "\"<>\"");
  EXPECT_EQ(multi, "b");
}

// Fetch over a string or over a view: each part and the rest after it,
// spaces trimmed from both.
TEST(TextScanningTest, FetchingFromAStringOrAView) {
  const struct {
    const char* Value;
    const char* Delimiter;
    std::vector<std::pair<std::string, std::string>> Steps;  // part, rest
  } cases[] = {
      {" a ; b ;c", ";", {{"a", "b ;c"}, {"b", "c"}, {"c", ""}}},
      {"  a  ", ";", {{"a", ""}}},
      {"a;;b", ";", {{"a", ";b"}, {"", "b"}, {"b", ""}}},
      {"x::y:: z ", "::", {{"x", "y:: z"}, {"y", "z"}, {"z", ""}}},
      {"a b", "", {{"a b", ""}}},
      {"5 Jan  2024 ", " ", {{"5", "Jan  2024"}, {"Jan", "2024"}, {"2024", ""}}},
      {"", ";", {{"", ""}}},
  };
  for (const auto& c : cases) {
    std::string value = c.Value;
    std::string_view view = c.Value;
    for (const auto& [part, rest] : c.Steps) {
      EXPECT_EQ(Fetch(value, c.Delimiter), part) << c.Value;
      EXPECT_EQ(value, rest) << c.Value;
      EXPECT_EQ(Fetch(view, c.Delimiter), part) << c.Value;
      EXPECT_EQ(view, rest) << c.Value;
    }
  }
}

// Long values are split part by part: the parameter after twenty thousand
// others, and a date followed by as many words that say nothing.
TEST(TextScanningTest, LongValuesReadWhole) {
  std::string type = "text/plain";
  for (int n = 0; n < 20000; ++n) type += "; x-" + std::to_string(n) + "=\"v;" + std::to_string(n) + "\"";
  EXPECT_EQ(GetParameter(type + "; charset=\"utf-8\"", "charset"), "utf-8");
  EXPECT_EQ(GetParameter(type, "x-19999"), "v;19999");
  EXPECT_EQ(GetParameter(type, "charset"), "");
  std::string date = "Fri, 05 Jan 2024 10:20:30 +0000";
  for (int n = 0; n < 20000; ++n) date += " (comment)";
  EXPECT_EQ(DecodeRfcDateTime(date), DecodeRfcDateTime("Fri, 05 Jan 2024 10:20:30 +0000"));
}

TEST(TextScanningTest, HeaderParametersAndMailAddresses) {
  struct Param {
    const char* Value;
    const char* Name;
    const char* Result;
  };
  const Param params[] = {
      {"text/html; charset=UTF-8", "charset", "UTF-8"},
      {"text/html; CHARSET = \"iso-8859-1\"", "charset", "iso-8859-1"},
      {"multipart/mixed; boundary=\"a;b\"\"c\"", "boundary", "a;b\"c"},
      {"text/plain; charsetx=1; charset=2", "charset", "2"},
      {"text/plain; charset; charset=3", "charset", "3"},
      {"text/plain", "charset", ""},
      {"", "charset", ""},
  };
  for (const Param& p : params) EXPECT_EQ(GetParameter(p.Value, p.Name), p.Result) << p.Value;

  EXPECT_EQ(GetEmailAddr("Ana <box>"), "box");
  EXPECT_EQ(GetEmailAddr("box"), "box");
  EXPECT_EQ(GetEmailAddr("Ana < box@x.com "), "box@x.com");
  EXPECT_EQ(GetEmailAddr(" box@x.com> "), "box@x.com");
  EXPECT_EQ(GetEmailDesc("\"Ana\" <box>"), "Ana");
  EXPECT_EQ(GetEmailDesc("  Ana Lima <box>"), "Ana Lima");
  EXPECT_EQ(GetEmailDesc("box@x.com (Ana)"), "Ana");
  EXPECT_EQ(GetEmailDesc("box@x.com"), "");
  EXPECT_EQ(GetEmailDesc("\"João\""), "João");

  TStringList list{"Content-Type: text/plain", "X-Mailer: a", "content-length: 3"};
  EXPECT_EQ(IndexByBegin("CONTENT-", list), 0);
  EXPECT_EQ(IndexByBegin("content-length", list), 2);
  EXPECT_EQ(IndexByBegin("Date", list), -1);
}

TEST(TextScanningTest, QuotingAndCounting) {
  EXPECT_EQ(QuoteStr("a\"b", U'"'), "\"a\"\"b\"");
  EXPECT_EQ(QuoteStr("", U'\''), "''");
  EXPECT_EQ(UnquoteStr("\"a\"\"b\"", U'"'), "a\"b");
  EXPECT_EQ(UnquoteStr("\"\"", U'"'), "");
  EXPECT_EQ(UnquoteStr("", U'"'), "");
  EXPECT_EQ(UnquoteStr("plain", U'"'), "plain");
  EXPECT_EQ(UnquoteStr("a\"b c\"d", U'"'), "ab cd");
  for (const char* s : {"", "x", "a\"b", "\"\"\"", "çã\"ü"}) EXPECT_EQ(UnquoteStr(QuoteStr(s, U'"'), U'"'), s) << s;

  EXPECT_EQ(CountOfChar("a:b::c", U':'), 3);
  EXPECT_EQ(CountOfChar("ação", U'ã'), 1);
  EXPECT_EQ(CountOfChar("", U':'), 0);

  EXPECT_EQ(ReplaceString("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceString("a-b-c", "-", ""), "abc");
  EXPECT_EQ(ReplaceString("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceString("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceString("", "a", "x"), "");
}

TEST(TextScanningTest, Positions) {
  struct R {
    const char* Sub;
    const char* Value;
    int From;
    int Pos;
  };
  const R rs[] = {
      {"ab", "abxab", 5, 4}, {"ab", "abxab", 4, 1}, {"ab", "abxab", 1, 0}, {"ab", "abxab", 99, 4},
      {"b", "ãbãb", 3, 2},   {"x", "abc", 3, 0},    {"", "abc", 3, 0},
  };
  for (const R& r : rs) EXPECT_EQ(RPosEx(r.Sub, r.Value, r.From), r.Pos) << r.Sub << " " << r.Value << " " << r.From;
  EXPECT_EQ(RPos(":", "10:20:30"), 6);
  EXPECT_EQ(RPos(":", "ção:"), 4);

  EXPECT_EQ(PosFrom("abc", "xxabd abc", 1), 7);
  EXPECT_EQ(PosFrom("abc", "abc abc", 2), 5);
  EXPECT_EQ(PosFrom("abc", "abc", -3), 1);
  EXPECT_EQ(PosFrom("", "abc", 1), 0);
  EXPECT_EQ(PosFrom("a", "", 1), 0);
  EXPECT_EQ(PosFrom("c", "ãbc", 1), 3);

  struct C {
    std::string Value;
    int Pos;
    std::string Terminator;
  };
  const C cs[] = {{"ab\r\ncd", 3, "\r\n"}, {"ab\n\rcd", 3, "\n\r"}, {"ab\rcd", 3, "\r"}, {"ab\n\ncd", 3, "\n"},
                  {"ab\r\rcd", 3, "\r"},   {"\n", 1, "\n"},         {"abc", -1, ""},     {"", -1, ""}};
  for (const C& c : cs) {
    std::string terminator = "junk";
    EXPECT_EQ(PosCRLF(c.Value, terminator), c.Pos);
    EXPECT_EQ(terminator, c.Terminator);
  }

  const char buffer[] = "abcdef";
  EXPECT_EQ(IncPoint(buffer, 2), buffer + 2);
  const void* p = buffer;
  EXPECT_EQ(IncPoint(p, 5), static_cast<const void*>(buffer + 5));
}

namespace {

struct Url {
  std::string Prot, User, Pass, Host, Port, Path, Para, Result;
};

Url Parse(const std::string& url) {
  Url u;
  u.Result = ParseURL(url, u.Prot, u.User, u.Pass, u.Host, u.Port, u.Path, u.Para);
  return u;
}

}  // namespace

TEST(ParseURLTest, PartsOfUrls) {
  const Url full = Parse("https://u:p@[::1]:8443/a/b?x=1");
  EXPECT_EQ(full.Prot, "https");
  EXPECT_EQ(full.User, "u");
  EXPECT_EQ(full.Pass, "p");
  EXPECT_EQ(full.Host, "::1");
  EXPECT_EQ(full.Port, "8443");
  EXPECT_EQ(full.Path, "/a/b");
  EXPECT_EQ(full.Para, "x=1");
  EXPECT_EQ(full.Result, "/a/b?x=1");

  const Url box = Parse("box");
  EXPECT_EQ(box.Prot, "http");
  EXPECT_EQ(box.Host, "box");
  EXPECT_EQ(box.Port, "80");
  EXPECT_EQ(box.Path, "/");
  EXPECT_EQ(box.Result, "/");

  struct Case {
    const char* Url;
    const char* Host;
    const char* Port;
    const char* Path;
    const char* Para;
    const char* Result;
  };
  const Case cases[] = {
      {"FTP://files", "files", "21", "/", "", "/"},
      {"HtTpS://h/", "h", "443", "/", "", "/"},
      {"http:///path", "localhost", "80", "/path", "", "/path"},
      {"host:81/p?a=1?b=2", "host", "81", "/p", "a=1?b=2", "/p?a=1?b=2"},
      {"http://h/p#frag", "h", "80", "/p#frag", "", "/p#frag"},
      {"http://h/a@b", "h", "80", "/a@b", "", "/a@b"},      // '@' after the first '/' is no user
      {"http://[fe80::1", "fe80::1", "80", "/", "", "/"},   // unclosed bracket
      {"http://[::1]8080/x", "::1", "80", "/x", "", "/x"},  // no ':' after ']'
      {"http://user@h", "h", "80", "/", "", "/"},
  };
  for (const Case& c : cases) {
    const Url u = Parse(c.Url);
    EXPECT_EQ(u.Host, c.Host) << c.Url;
    EXPECT_EQ(u.Port, c.Port) << c.Url;
    EXPECT_EQ(u.Path, c.Path) << c.Url;
    EXPECT_EQ(u.Para, c.Para) << c.Url;
    EXPECT_EQ(u.Result, c.Result) << c.Url;
  }
  EXPECT_EQ(Parse("http://user@h").User, "user");
  EXPECT_EQ(Parse("http://user@h").Pass, "");
  EXPECT_EQ(Parse("http://u:p:q@h").Pass, "p:q");
}

// The cases urlsplit reads the same way: a scheme, no fragment, one '@' at most.
TEST(ParseURLTest, AgreesWithPythonUrlsplit) {
  const std::vector<std::string> urls = {
      "http://example.com",
      "http://example.com/",
      "https://example.com:8443/a/b/c.xml?x=1&y=2",
      "ftp://user:secret@files.example.com/pub/file.txt",
      "http://user@host/",
      "https://[2001:db8::7]/index.html",
      "https://u:p@[::1]:8443/a/b?x=1",
      "http://127.0.0.1:8080/datasnap/rest/TServerMethods1/SelectCloud/abc",
      "https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx",
      "http://h/?",
      "http://h/p?",
  };
  std::string script = "from urllib.parse import urlsplit\nfor u in [";
  std::vector<std::string> ours;
  for (const std::string& url : urls) {
    script += test::PyLiteral(url) + ",";
    const Url u = Parse(url);
    ours.push_back(u.Prot + "|" + u.User + "|" + u.Pass + "|" + u.Host + "|" + u.Port + "|" + u.Path + "|" + u.Para);
  }
  script +=
      "]:\n"
      "    s = urlsplit(u)\n"
      "    port = s.port or {'http': 80, 'https': 443, 'ftp': 21}[s.scheme]\n"
      "    print('|'.join([s.scheme, s.username or '', s.password or '', s.hostname, str(port),\n"
      "                    s.path or '/', s.query]))\n";
  EXPECT_EQ(ours, test::PythonLines(script));
}

TEST(NormalizeHeaderTest, JoinsContinuationLines) {
  TStringList list{
      "Subject: first", "  second\tpart ", "\tthird",     "=?utf-8?q?x?=", "From: a", "\"quoted\"", ": colon", "",
      " after blank",   "Last: x",         " never taken"};
  int index = 0;
  EXPECT_EQ(NormalizeHeader(list, index), "Subject: first second part third =?utf-8?q?x?=");
  EXPECT_EQ(index, 4);
  EXPECT_EQ(NormalizeHeader(list, index), "From: a \"quoted\" : colon");
  EXPECT_EQ(index, 7);
  EXPECT_EQ(NormalizeHeader(list, index), "");  // an empty line takes no continuation
  EXPECT_EQ(index, 8);
  index = 9;
  EXPECT_EQ(NormalizeHeader(list, index), "Last: x never taken");  // the last line continues it too
  EXPECT_EQ(index, 11);
  index = 11;
  EXPECT_EQ(NormalizeHeader(list, index), "");  // past the end: nothing, no error

  // The same over lines given one by one.
  const std::vector<std::string> lines = list.ToVector();
  const auto lineAt = [&lines](int n) { return std::string_view(lines[static_cast<size_t>(n)]); };
  std::vector<std::string> joined;
  for (int at = 0; at < list.Count();) joined.push_back(NormalizeHeader(list.Count(), lineAt, at));
  std::vector<std::string> expected;
  for (int at = 0; at < list.Count();) expected.push_back(NormalizeHeader(list, at));
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(joined.size(), 5u);
}

TEST(StreamHelpersTest, ReadsWhatIsThereAndWritesAtThePosition) {
  TMemoryStream stream;
  WriteStrToStream(stream, "hello world");
  stream.SetPosition(6);
  EXPECT_EQ(ReadStrFromStream(stream, 3), "wor");
  EXPECT_EQ(ReadStrFromStream(stream, 100), "ld");
  EXPECT_EQ(ReadStrFromStream(stream, 5), "");
  EXPECT_EQ(ReadStrFromStream(stream, -1), "");
  stream.SetPosition(6);
  // A length far beyond the stream reserves no more than the stream holds.
  EXPECT_EQ(ReadStrFromStream(stream, std::numeric_limits<int>::max()).capacity() < 64, true);
  stream.SetPosition(0);
  WriteStrToStream(stream, "J\0"s);
  EXPECT_EQ(stream.Bytes(), "J\0llo world"s);
}

TEST(BufferScanningTest, LinesAndNullLines) {
  const std::string data = "\r\n\r\nFrom: a\r\nTo: b\nX: c\r\n\r\nbody";
  const char* p = data.data();
  const char* etx = p + data.size();
  SkipNullLines(p, etx);
  EXPECT_EQ(p, data.data() + 4);
  TStringList headers;
  CopyLinesFromStreamUntilNullLine(p, etx, headers);
  EXPECT_EQ(LinesOf(headers), (std::vector<std::string>{"From: a", "To: b", "X: c"}));
  EXPECT_EQ(BuildStringFromBuffer(p, etx), "body");

  const std::string nul = "\0\r\nx"s;
  p = nul.data();
  SkipNullLines(p, p + nul.size());
  EXPECT_EQ(p, nul.data());

  const std::string stops = "a\xE7\r\nb\0c\r\n"s;  // Windows-1252 bytes; a NUL ends the copy
  p = stops.data();
  TStringList lines;
  CopyLinesFromStreamUntilNullLine(p, p + stops.size(), lines);
  EXPECT_EQ(LinesOf(lines), (std::vector<std::string>{"aç", "b"}));
  EXPECT_EQ(*p, '\0');

  const std::string blanks = "\r\n\n\r\n";
  p = blanks.data();
  SkipNullLines(p, p + blanks.size());
  EXPECT_EQ(p, blanks.data() + blanks.size());

  const char* bol = nullptr;
  int length = -1;
  const std::string line = "abc\ndef";
  p = line.data();
  SearchForLineBreak(p, p + 2, bol, length);  // never reads at or past the end
  EXPECT_EQ(length, 2);
  EXPECT_EQ(bol, line.data());

  EXPECT_EQ(BuildStringFromBuffer(nullptr, etx), "");
  EXPECT_EQ(BuildStringFromBuffer(etx, etx - 1), "");
}

TEST(BufferScanningTest, MimeBoundaries) {
  const std::string body =
      "preamble\r\n"
      "--xyz\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "first\r\n"
      "-- not a boundary\r\n"
      "--xyz\r\n"
      "\r\n"
      "bin\0ary\r\n"s
      "--xyz--\r\n"
      "epilogue";
  const char* p = body.data();
  const char* etx = p + body.size();

  const char* start = SearchForBoundary(p, etx, "xyz");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start, body.data() + body.find("\r\n--xyz"));
  EXPECT_EQ(p, body.data() + body.find("Content-Type"));

  TStringList headers;
  CopyLinesFromStreamUntilNullLine(p, etx, headers);
  EXPECT_EQ(LinesOf(headers), (std::vector<std::string>{"Content-Type: text/plain"}));
  TStringList part;
  CopyLinesFromStreamUntilBoundary(p, etx, part, "xyz");
  EXPECT_EQ(LinesOf(part), (std::vector<std::string>{"first", "-- not a boundary"}));
  EXPECT_EQ(std::string(p, 2), "\r\n");  // after the delimiter line and its CR LF

  SkipNullLines(p, etx);
  part.Clear();
  CopyLinesFromStreamUntilBoundary(p, etx, part, "xyz");
  EXPECT_EQ(LinesOf(part), (std::vector<std::string>{"bin\0ary"s}));
  EXPECT_EQ(BuildStringFromBuffer(p, etx), "epilogue");  // past the closing boundary

  p = etx;
  EXPECT_EQ(SearchForBoundary(p, etx, "xyz"), nullptr);
  const std::string none = "no boundary here --xy";
  p = none.data();
  EXPECT_EQ(SearchForBoundary(p, p + none.size(), "xyz"), nullptr);
  EXPECT_EQ(p, none.data() + none.size());
}

TEST(BufferScanningTest, MatchingBoundariesStaysInsideTheBuffer) {
  const std::string s = "\r\n--b\r\nrest";
  const char* p = s.data();
  EXPECT_EQ(MatchBoundary(p, p + s.size(), "b"), p + 7);
  EXPECT_EQ(MatchBoundary(p + 2, p + s.size(), "b"), p + 7);
  EXPECT_EQ(MatchBoundary(p, p + 5, "b"), p + 5);  // the CR LF after it lies outside
  EXPECT_EQ(MatchBoundary(p, p + 4, "b"), nullptr);
  EXPECT_EQ(MatchBoundary(p, p + s.size(), "c"), nullptr);
  EXPECT_EQ(MatchLastBoundary(p, p + s.size(), "b"), nullptr);

  const std::string closing = "--b--\r\n";
  p = closing.data();
  EXPECT_EQ(MatchLastBoundary(p, p + closing.size(), "b"), p + 7);
  EXPECT_EQ(MatchLastBoundary(p, p + 5, "b"), p + 5);
  EXPECT_EQ(MatchLastBoundary(p, p + 4, "b"), nullptr);
  EXPECT_EQ(MatchBoundary(nullptr, p, "b"), nullptr);

  // A line that ends in LF alone is passed whole, so the next part's headers follow.
  const std::string lf = "a\n--b\nH: 1\n\nx\n--b--\n";
  p = lf.data();
  TStringList lines;
  CopyLinesFromStreamUntilBoundary(p, p + lf.size(), lines, "b");
  EXPECT_EQ(LinesOf(lines), (std::vector<std::string>{"a"}));
  EXPECT_EQ(std::string(p, 4), "H: 1");
}

TEST(CStringTest, BoundedCopyAndCompare) {
  char dest[8];
  EXPECT_EQ(StrLCopy(dest, "abcdef", 3), dest);
  EXPECT_STREQ(dest, "abc");
  StrLCopy(dest, "ab", 7);
  EXPECT_STREQ(dest, "ab");
  StrLCopy(dest, nullptr, 7);
  EXPECT_STREQ(dest, "");

  EXPECT_EQ(StrLComp("abcX", "abcY", 3), 0);
  EXPECT_LT(StrLComp("abcX", "abcY", 4), 0);
  EXPECT_GT(StrLComp("\xE9", "a", 1), 0);  // bytes compare unsigned
  EXPECT_EQ(StrLComp("ab\0x", "ab\0y", 4), 0);
  EXPECT_LT(StrLComp("ab", "abc", 5), 0);
  EXPECT_EQ(StrLComp("a", "b", 0), 0);
}
