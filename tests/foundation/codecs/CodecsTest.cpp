#include <gtest/gtest.h>

#include <sstream>

#include "foundation/codecs/Codecs.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/foundation/codecs/ByteSamples.h"

using namespace quil;
using quil::test::FromHex;
using quil::test::ToHex;

namespace {

struct Pair {
  std::string_view in, out;
};

// The lines a python3 script printed for the input it read; a script that
// fails fails the test.
std::vector<std::string> PythonAnswers(std::string_view script, const std::string& input) {
  const test::RunResult python = test::RunPython(script, {}, test::WithInput(input));
  EXPECT_EQ(python.ExitStatus, 0);
  return test::Lines(python.Output);
}

}  // namespace

// ------------------------------------------------------------------ Base64

TEST(Base64, PublishedVectors) {
  const Pair cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.in), c.out) << c.in;
    EXPECT_EQ(DecodeBase64(c.out), c.in) << c.out;
    EXPECT_EQ(DecodeBase64mod(c.out), c.in) << c.out;
  }
}

TEST(Base64, LenientDecodingSkipsWhatIsNotAlphabet) {
  const Pair cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},  // line breaks
      {" Zm 9v\tYg== ", "foob"},   // blanks and padding
      {"Zm9vYg", "foob"},          // final group of two, no padding
      {"Zm9vYmE", "fooba"},        // final group of three
      {"Z", ""},                   // a single character gives nothing
      {"Zm9v\xC3\xA7YmFy", "foobar"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.in), c.out) << c.in;
}

TEST(Base64, ModifiedAlphabetUsesCommaAndStrictGroups) {
  EXPECT_EQ(EncodeBase64("\xFF\xFF\xFE"), "///+");
  EXPECT_EQ(EncodeBase64mod("\xFF\xFF\xFE"), ",,,+");
  EXPECT_EQ(DecodeBase64mod(",,,+"), "\xFF\xFF\xFE");
  EXPECT_EQ(DecodeBase64mod("Zm8="), "fo");
  // The first byte of a group is always written.
  EXPECT_EQ(DecodeBase64mod("A==="), std::string(1, '\0'));
  EXPECT_EQ(DecodeBase64mod("Zg"), "f");
  // Nothing is skipped: a character outside the table counts as value 0.
  EXPECT_EQ(DecodeBase64mod("Zm\n="), DecodeBase64mod("ZmA="));
}

// Exact decoding takes a text only when it is what the encoder writes.
TEST(Base64, ExactDecodingTakesOnlyWhatTheEncoderWrites) {
  const struct {
    std::string_view in;
    bool taken;
    std::string_view bytes;
  } cases[] = {
      {"", true, ""},          {"Zg==", true, "f"},          {"Zm8=", true, "fo"},
      {"Zm9v", true, "foo"},   {"Zm9vYmFy", true, "foobar"}, {"///+", true, "\xFF\xFF\xFE"},
      {"Zh==", false, ""},                          // bits past the byte
      {"Zm9=", false, ""},     {"Zg=", false, ""},  // not whole groups
      {"Zg", false, ""},       {"Z===", false, ""},          {"====", false, ""},
      {"Zg==Zg==", false, ""},  // padding inside
      {"Zm=v", false, ""},     {"Zm9v\n", false, ""},        {"Zm 9", false, ""},
      {",,,+", false, ""},  // the modified alphabet
      {"Zm9\xC3", false, ""},
  };
  for (const auto& c : cases) {
    std::string bytes = "left over";
    EXPECT_EQ(DecodeBase64Exact(c.in, bytes), c.taken) << c.in;
    EXPECT_EQ(bytes, c.bytes) << c.in;
  }
}

// The same answer as decoding leniently and encoding again, on every text
// of up to seven characters out of digits (with and without low bits),
// the padding and a stranger, on two groups with one of them any four of
// them, and on long texts.
TEST(Base64, ExactDecodingIsDecodingThatEncodesBack) {
  const std::string_view letters = "AQh/=.";
  std::vector<std::string> texts = {""};
  for (size_t length = 1, from = 0; length <= 7; ++length) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : letters) texts.push_back(texts[i] + c);
    from = to;
  }
  for (const std::string& text : std::vector<std::string>(texts))
    if (text.size() == 4) {
      texts.push_back("Zm9v" + text);
      texts.push_back(text + "Zg==");
    }
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 131 + i / 7);
  for (size_t cut : {0, 1, 2, 3, 2998}) texts.push_back(EncodeBase64(std::string_view(bytes).substr(cut)));
  for (const std::string& text : texts) {
    const std::string lenient = DecodeBase64(text);
    const bool exact = EncodeBase64(lenient) == text;
    std::string decoded;
    ASSERT_EQ(DecodeBase64Exact(text, decoded), exact) << text;
    if (exact) {
      ASSERT_EQ(decoded, lenient) << text;
    }
  }
}

// Base64 appended a slice at a time, each a whole number of groups, is the
// base64 of the whole.
TEST(Codecs, Base64AppendedInSlices) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  std::string text = "prefix:";
  for (size_t at = 0; at < bytes.size(); at += 99) AppendBase64(text, std::string_view(bytes).substr(at, 99));
  EXPECT_EQ(text, "prefix:" + EncodeBase64(bytes));
}

TEST(Codecs, Encode3to4WithoutPaddingCharacter) {
  const std::string_view table64 = TableBase64.substr(0, 64);
  EXPECT_EQ(Encode3to4("f", table64), "Zg");
  EXPECT_EQ(Encode3to4("fo", table64), "Zm8");
  EXPECT_EQ(Encode3to4("foo", table64), "Zm9v");
}

TEST(Codecs, ShortOrRepeatingTables) {
  // Indexes the table does not reach write nothing.
  EXPECT_EQ(Encode3to4(std::string(3, '\0'), "ab"), "aaaa");
  EXPECT_EQ(Encode3to4("\xFF\xFF\xFF", "ab"), "");
  EXPECT_EQ(Encode3to4("\x04\x10\x41", "ab"), "bbbb");
  EXPECT_EQ(Encode3to4("abc", ""), "");
  // A character found twice has the value of its first place.
  EXPECT_EQ(Decode4to3("AAAA", "AbcdeA"), std::string(3, '\0'));
  EXPECT_EQ(Decode4to3("bAAA", "AbcdeA"), std::string("\x04\0\0", 3));
}

TEST(Codecs, ReverseTable) {
  EXPECT_EQ(ReTablebase64['A' - 33], 0);
  EXPECT_EQ(ReTablebase64['/' - 33], 63);
  EXPECT_EQ(ReTablebase64['=' - 33], 64);
  EXPECT_EQ(ReTablebase64[127 - 33], 64);
  EXPECT_EQ(ReTablebase64.size(), 95u);
}

// -------------------------------------------------------- triplet escaping

TEST(QuotedPrintable, Decoding) {
  const Pair cases[] = {
      {"a=3Db", "a=b"},
      {"=C3=A7=c3=a7", "\xC3\xA7\xC3\xA7"},
      {"soft=\r\nbreak", "softbreak"},
      {"soft=\nbreak", "softbreak"},
      {"soft=\rbreak", "softbreak"},
      {"soft=\n\rbreak", "softbreak"},
      {"two=\n\nlines", "two\nlines"},  // only one pair half is eaten
      {"x=ZZy", "x=ZZy"},               // not hexadecimal: stays as written
      {"x=4", "x"},                     // too short after '=': output ends
      {"x=", "x"},
      {"x=\r", "x"},
      {"=41=", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.in;
}

TEST(QuotedPrintable, Encoding) {
  EXPECT_EQ(EncodeQuotedPrintable("a=b\r\nç(_)"), "a=3Db=0D=0A=C3=A7(_)");
  EXPECT_EQ(EncodeSafeQuotedPrintable("a=b\r\nç(_)"), "a=3Db=0D=0A=C3=A7=28=5F=29");
  EXPECT_EQ(EncodeSafeQuotedPrintable("\"(),/:;<=>?@[\\]_"), "=22=28=29=2C=2F=3A=3B=3C=3D=3E=3F=40=5B=5C=5D=5F");
  EXPECT_EQ(EncodeQuotedPrintable(std::string("\0\x7F ~", 4)), "=00=7F ~");
  EXPECT_EQ(EncodeQuotedPrintable(""), "");
}

TEST(URL, EncodingAndDecoding) {
  EXPECT_EQ(EncodeURLElement("a b&c=d"), "a%20b%26c%3Dd");
  EXPECT_EQ(EncodeURLElement("ação"), "a%C3%A7%C3%A3o");
  EXPECT_EQ(EncodeURLElement("-._~"), "-._~");
  EXPECT_EQ(EncodeURLElement("#&+/:;=?@"), "%23%26%2B%2F%3A%3B%3D%3F%40");
  EXPECT_EQ(EncodeURLElement("\"%<>[\\]^`{|}\x7F"), "%22%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7F");
  EXPECT_EQ(DecodeURL("a%20b%2fc%2Fd"), "a b/c/d");
  EXPECT_EQ(DecodeURL("100%"), "100");
  EXPECT_EQ(DecodeURL("100%zz"), "100%zz");
}

// Paths and URIs: only whole "%XX" pairs decode; the rest stands, and the
// result agrees with python3's urllib.parse.unquote_to_bytes on each row.
TEST(URL, PercentEscapesAlone) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"a%20b%2fc%2Fd", "a b/c/d"}, {"100%", "100%"},         {"100%4", "100%4"},
      {"100%zz", "100%zz"},         {"%%41", "%A"},           {"%0D%0A", "\r\n"},
      {"%\r\nx", "%\r\nx"},         {"%C3%A7%C3%A3o", "ção"}, {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(DecodePercentEscapes(in), out) << in;
}

TEST(Codecs, ByteSets) {
  struct Member {
    const TSpecials& set;
    std::string_view in;  // every byte listed is a member; all others are not
  };
  std::string nonAscii, urlSpecial;
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b >= 0x7F) nonAscii += static_cast<char>(b);
    if (b <= 0x20 || b >= 0x7F) urlSpecial += static_cast<char>(b);
  }
  urlSpecial += "\"%<>[\\]^`{|}";
  const Member sets[] = {{NonAsciiChar, nonAscii},
                         {SpecialChar, "\"(),/:;<=>?@[\\]_"},
                         {URLSpecialChar, urlSpecial},
                         {URLFullSpecialChar, "#&+/:;=?@"}};
  for (const auto& m : sets) {
    int count = 0;
    for (int b = 0; b < 256; ++b) {
      const bool listed = m.in.find(static_cast<char>(b)) != std::string_view::npos;
      EXPECT_EQ(m.set.Contains(static_cast<uint8_t>(b)), listed) << m.in << " byte " << b;
      count += listed;
    }
    EXPECT_EQ(count, static_cast<int>(m.in.size()));
  }
}

// ------------------------------------------------------------ uu and xx lines

TEST(UUAndXX, HeaderLinesAndCounts) {
  const Pair uu[] = {
      {"begin 644 file.txt", ""},
      {"  BEGIN 644 x", ""},
      {"end", ""},
      {"table", ""},
      {"", ""},
      {"   ", ""},
      {"#86)C", "abc"},                      // count 3
      {"#86)C\r\n", "abc"},                  // a line break after the data is not read
      {"\"86(", "ab"},                       // count 2: three characters
      {"!80", "a"},                          // count 1: two characters
      {"`", ""},                             // count 0
      {"#86", std::string_view("a`\0", 3)},  // short line: padded with blanks (value 0)
      {"~abc", ""},                          // count character outside the table
  };
  for (const auto& c : uu) EXPECT_EQ(DecodeUU(c.in), c.out) << c.in;
  EXPECT_EQ(DecodeXX("begin 644 f"), "");
  EXPECT_EQ(DecodeXX("1MK7X"), "abc");  // xx count '1' = 3
}

// --------------------------------------------------------------------- CRC

namespace {

uint16_t BitwiseCrc16(std::string_view s, uint16_t crc) {
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

uint32_t Crc32Of(std::string_view s) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) crc = UpdateCrc32(c, crc);
  return ~crc;
}

uint16_t Crc16Of(std::string_view s) {
  uint16_t crc = 0xFFFF;
  for (unsigned char c : s) crc = UpdateCrc16(c, crc);
  return crc;
}

}  // namespace

TEST(Crc, CheckValues) {
  EXPECT_EQ(Crc32Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc16Of("123456789"), 0x6F91);
  EXPECT_EQ(Crc16Tab[1], 0x1189);
  EXPECT_EQ(Crc32Tab[1], 0x77073096u);
  EXPECT_EQ(Crc32Tab[255], 0x2D02EF8Du);
  EXPECT_EQ(UpdateCrc32(0, 0), 0u);  // no implied start value or inversion
}

TEST(Crc, Crc16MatchesBitwiseReference) {
  for (const auto& s : test::Samples({0, 1, 2, 7, 64, 255, 1000, 4097})) {
    EXPECT_EQ(Crc16Of(s), BitwiseCrc16(s, 0xFFFF)) << s.size();
    uint16_t crc = 0x1D0F;
    for (unsigned char c : s) crc = UpdateCrc16(c, crc);
    EXPECT_EQ(crc, BitwiseCrc16(s, 0x1D0F));
  }
}

// ------------------------------------------------------------------ digests

TEST(Digests, MD5PublishedVectors) {
  const Pair cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    const std::string digest = MD5(c.in);
    EXPECT_EQ(digest.size(), 16u);
    EXPECT_EQ(ToHex(digest), c.out) << c.in;
  }
}

TEST(Digests, MDStepsAcrossBlockBoundaries) {
  const std::string text(200, 'q');
  const std::string whole = MD5(text);
  for (size_t cut : {0, 1, 55, 56, 63, 64, 65, 128, 199}) {
    TMDCtx ctx;
    MDInit(ctx);
    MDUpdate(ctx, std::string_view(text).substr(0, cut), MD5Transform);
    MDUpdate(ctx, std::string_view(text).substr(cut), MD5Transform);
    EXPECT_EQ(MDFinal(ctx, MD5Transform), whole) << cut;
  }
  TMDCtx ctx;
  MDInit(ctx);
  EXPECT_EQ(ctx.State[0], 0x67452301u);
  EXPECT_EQ(ctx.State[3], 0x10325476u);
  MDUpdate(ctx, text, MD5Transform);
  EXPECT_EQ(ctx.Count[0], 1600u);
  EXPECT_EQ(ctx.Count[1], 0u);
}

TEST(Digests, SHA1PublishedVectors) {
  const std::string million(1000000, 'a');
  std::string repeated;
  for (int k = 0; k < 10; ++k) repeated += "0123456701234567012345670123456701234567012345670123456701234567";
  const Pair cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {repeated, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const auto& c : cases) {
    const std::string digest = SHA1(c.in);
    EXPECT_EQ(digest.size(), 20u);
    EXPECT_EQ(ToHex(digest), c.out) << c.in.size();
  }
}

TEST(Digests, SHA1StepsAcrossBlockBoundaries) {
  const std::string text(300, 'z');
  const std::string whole = SHA1(text);
  for (size_t cut : {0, 1, 55, 56, 63, 64, 65, 299}) {
    TSHA1Ctx ctx;
    SHA1init(ctx);
    SHA1Update(ctx, std::string_view(text).substr(0, cut));
    SHA1Update(ctx, std::string_view(text).substr(cut));
    EXPECT_EQ(SHA1Final(ctx), whole) << cut;
    EXPECT_EQ(std::string(ctx.Digest.begin(), ctx.Digest.end()), whole);
  }
}

TEST(Digests, HmacMD5PublishedVectors) {
  struct Case {
    std::string key, text, hex;
  };
  const Case cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xAA'), std::string(50, '\xDD'), "56be34521d144c88dbb8c733f0e8b3f6"},
      // A key longer than a block is hashed first.
      {std::string(80, '\xAA'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHex(HMAC_MD5(c.text, c.key)), c.hex) << c.text;
}

// ------------------------------------------------ cross-checks with oracles

// Generated inputs are handed to python3's standard library (hashlib, hmac,
// base64, quopri, binascii, zlib, urllib) one per line in hexadecimal; each
// output line holds the oracle's answers for that input.
TEST(CodecsOracle, MatchesPythonStandardLibrary) {
  const auto samples = test::Samples({0, 1, 2, 3, 4, 5, 44, 45, 46, 57, 63, 64, 65, 76, 77, 119, 120, 200, 513, 4096});
  std::string input;
  for (const auto& s : samples) input += ToHex(s) + "\n";

  const auto lines = PythonAnswers(R"PY(
import sys, hashlib, hmac, base64, quopri, binascii, zlib, urllib.parse
for line in sys.stdin:
    d = bytes.fromhex(line.strip())
    key = d[::-1][:70]
    uu = [binascii.b2a_uu(d[i:i + 45], backtick=(i // 45) % 2 == 1).rstrip(b'\n') for i in range(0, len(d), 45)]
    xx = [bytes(b'+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'[(c - 32) & 63] for c in l) for l in uu]
    print(' '.join('x' + (x if isinstance(x, str) else x.hex()) for x in [
        hashlib.md5(d).hexdigest(),
        hashlib.sha1(d).hexdigest(),
        hmac.new(key, d, 'md5').hexdigest(),
        base64.b64encode(d),
        base64.encodebytes(d),
        base64.b64encode(d, altchars=b'+,'),
        quopri.encodestring(d.replace(b'\r', b'')),
        urllib.parse.quote(d, safe="!$'()*,").encode(),
        urllib.parse.quote(d, safe='').encode(),
        b'\n'.join(uu),
        b'\n'.join(xx),
        '%08x' % zlib.crc32(d),
    ]))
)PY",
                                   input);
  ASSERT_EQ(lines.size(), samples.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    const std::string& d = samples[k];
    std::istringstream fields(lines[k]);
    std::string md5, sha1, hmacMd5, b64, b64Lines, b64mod, qp, urlElement, urlAll, uu, xx, crc;
    for (std::string* f :
         {&md5, &sha1, &hmacMd5, &b64, &b64Lines, &b64mod, &qp, &urlElement, &urlAll, &uu, &xx, &crc}) {
      fields >> *f;
      *f = f->substr(1);  // every field carries a leading 'x' so none is empty
    }
    SCOPED_TRACE("sample " + std::to_string(k) + " of " + std::to_string(d.size()) + " bytes");
    std::string key(d.rbegin(), d.rend());
    key.resize(std::min<size_t>(key.size(), 70));

    EXPECT_EQ(ToHex(MD5(d)), md5);
    EXPECT_EQ(ToHex(SHA1(d)), sha1);
    EXPECT_EQ(ToHex(HMAC_MD5(d, key)), hmacMd5);
    EXPECT_EQ(EncodeBase64(d), FromHex(b64));
    EXPECT_EQ(DecodeBase64(FromHex(b64Lines)), d);
    EXPECT_EQ(EncodeBase64mod(d), FromHex(b64mod));
    EXPECT_EQ(DecodeBase64mod(FromHex(b64mod)), d);
    // A bare CR after a soft line break would pair with its LF here, as
    // the decoder's rule says; python's encoder can write that, so it gets
    // text without CR.
    std::string noCR = d;
    std::erase(noCR, '\r');
    EXPECT_EQ(DecodeQuotedPrintable(FromHex(qp)), noCR);
    EXPECT_EQ(EncodeURLElement(d), FromHex(urlElement));
    EXPECT_EQ(DecodeURL(FromHex(urlAll)), d);
    EXPECT_EQ(Crc32Of(d), std::stoul(crc, nullptr, 16));

    std::string fromUU, fromXX;
    for (const auto& l : test::Lines(FromHex(uu))) fromUU += DecodeUU(l);
    for (const auto& l : test::Lines(FromHex(xx))) fromXX += DecodeXX(l);
    EXPECT_EQ(fromUU, d);
    EXPECT_EQ(fromXX, d);
  }
}

// python3 reads back what we write: the encoders' output is valid for a
// standard decoder.
TEST(CodecsOracle, PythonDecodesOurOutput) {
  const auto samples = test::Samples({0, 1, 2, 3, 64, 100, 333, 1024}, 7);
  std::string input;
  for (const auto& s : samples)
    input += "x" + ToHex(EncodeQuotedPrintable(s)) + " x" + ToHex(EncodeSafeQuotedPrintable(s)) + " x" +
             ToHex(EncodeURLElement(s)) + "\n";
  const auto lines = PythonAnswers(R"PY(
import sys, quopri, urllib.parse
for line in sys.stdin:
    qp, safe, url = (bytes.fromhex(x[1:]) for x in line.split())
    print('x' + quopri.decodestring(qp).hex(), 'x' + quopri.decodestring(safe).hex(),
          'x' + urllib.parse.unquote_to_bytes(url).hex())
)PY",
                                   input);
  ASSERT_EQ(lines.size(), samples.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    const std::string hex = "x" + ToHex(samples[k]);
    EXPECT_EQ(lines[k], hex + " " + hex + " " + hex) << k;
  }
}

// openssl's digests over a large input and a long HMAC key.
TEST(CodecsOracle, MatchesOpensslDigests) {
  test::TempDir dir;
  const std::string data = test::Samples({3 * 1024 * 1024 + 17}, 99)[0];
  test::WriteFile(dir.File("big.bin"), data);
  const std::string key = "chave-de-teste";
  auto digestOf = [&](const std::string& args) {
    const std::string out = test::Shell("openssl dgst " + args + " -r " + dir.File("big.bin"));
    return out.substr(0, out.find(' '));
  };
  EXPECT_EQ(ToHex(MD5(data)), digestOf("-md5"));
  EXPECT_EQ(ToHex(SHA1(data)), digestOf("-sha1"));
  EXPECT_EQ(ToHex(HMAC_MD5(data, key)), digestOf("-md5 -hmac " + key));
}
