#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/codecs/GZIPUtils.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/foundation/codecs/ByteSamples.h"

using namespace quil;
using namespace std::string_view_literals;
using quil::test::ReadFile;
using quil::test::Shell;
using quil::test::TempDir;
using quil::test::WriteFile;

namespace {

std::string LE32(uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k));
  return s;
}

// Inputs from empty to a few hundred KiB, text-like and random.
std::vector<std::string> CompressSamples() {
  auto s = test::Samples({0, 1, 2, 3, 100, 65535, 65536, 200000, 300001}, 4242);
  s.push_back(std::string(1 << 20, 'A'));  // compresses a thousandfold
  return s;
}

// A line of the python oracles below: a case's name, its input in hex and
// what python made of it (hex, or "-" for a refusal).
struct TOracleLine {
  std::string Name;
  std::string Input;
  std::string Output;
};

std::vector<TOracleLine> OracleLines(const std::string& Script, size_t Count) {
  const test::RunResult r = test::RunPython(Script);
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  std::vector<TOracleLine> lines;
  for (const std::string& line : test::Lines(r.Output)) {
    const size_t a = line.find(' '), b = line.rfind(' ');
    lines.push_back({line.substr(0, a), test::FromHex(line.substr(a + 1, b - a - 1)), line.substr(b + 1)});
  }
  EXPECT_EQ(lines.size(), Count) << r.Output;
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- framing

TEST(GZip, EmptyInputIsTwentyBytes) {
  const std::string gz = GZipCompress("");
  EXPECT_EQ(test::ToHex(gz),
            "1f8b0800000000000"
            "0ff"
            "0300"
            "00000000"
            "00000000");
  EXPECT_EQ(DeCompress(gz), "");
}

TEST(GZip, HeaderCarriesLevelHint) {
  const std::string data(1000, 'x');
  const struct {
    TCompressionLevel level;
    char xfl;
  } cases[] = {{clNone, 0}, {clFastest, 4}, {clDefault, 0}, {clMax, 2}};
  for (const auto& c : cases) {
    const std::string gz = zipStream(data, c.level, zsGZip);
    EXPECT_EQ(gz.substr(0, 8), std::string("\x1F\x8B\x08\0\0\0\0\0", 8));
    EXPECT_EQ(gz[8], c.xfl);
    EXPECT_EQ(gz[9], '\xFF');
    std::string out;
    EXPECT_TRUE(unzipStream(gz, out));
    EXPECT_EQ(out, data);
  }
}

TEST(GZip, RoundTripsAndChecks) {
  for (const auto& s : CompressSamples()) {
    const std::string gz = GZipCompress(s);
    EXPECT_EQ(DetectCompressType(gz), ctGZip);
    EXPECT_EQ(gz.substr(gz.size() - 8), LE32(crc32(s)) + LE32(static_cast<uint32_t>(s.size())));
    std::string out;
    EXPECT_TRUE(unzipStream(gz, out)) << s.size();
    EXPECT_EQ(out, s);
    EXPECT_EQ(DeCompress(gz), s);
    EXPECT_EQ(UnZip(gz), s);
  }
}

TEST(ZLib, HandWrittenAndLibraryContainers) {
  for (const auto& s : CompressSamples()) {
    const std::string z = zipStream(s, clMax, zsZLib);
    EXPECT_EQ(z.substr(0, 2), "\x78\x9C");  // whatever the level
    EXPECT_EQ(DetectCompressType(z), ctZLib);
    std::string out;
    EXPECT_TRUE(unzipStream(z, out));
    EXPECT_EQ(out, s);
    // zsNo and zsRaw leave the container to zlib itself.
    for (TZStreamType t : {zsNo, zsRaw}) {
      const std::string lib = zipStream(s, clDefault, t);
      EXPECT_EQ(lib.substr(0, 2), "\x78\x9C");
      EXPECT_TRUE(unzipStream(lib, out));
      EXPECT_EQ(out, s);
    }
  }
}

TEST(Checksums, AdlerCrcAndSwap) {
  EXPECT_EQ(adler32(1, "Wikipedia"), 0x11E60398u);
  EXPECT_EQ(adler32(1, ""), 1u);
  const std::string big(100000, '\xFF');  // many reductions
  EXPECT_EQ(adler32(adler32(1, big.substr(0, 777)), big.substr(777)), adler32(1, big));
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc16("123456789"), 0x6F91);
  EXPECT_EQ(SwapEndian(0x11223344u), 0x44332211u);
}

// gzip and zip by their magic bytes whole; zlib by its header's own rules,
// so that every level's header is known and a pair that merely has the bits
// of one is not.
TEST(Detect, FirstBytes) {
  const struct {
    std::string_view head;
    TCompressType type;
  } cases[] = {
      {"\x1F\x8B\x08\x00"sv, ctGZip},    {"\x1F\x8B\x09\x00"sv, ctGZip},  // the reader refuses the method
      {"\xFF\xFF\xFF\xFF"sv, ctUnknown}, {"\x3F\x8B\x08\x00"sv, ctUnknown}, {"PK\x07\x0F"sv, ctUnknown},
      {"\x78\x9C\x00\x00"sv, ctZLib},    {"\x78\xDA\x00\x00"sv, ctZLib},    {"\x78\x01\x00\x00"sv, ctZLib},
      {"\x78\x5E\x00\x00"sv, ctZLib},    {"\x18\x95\x00\x00"sv, ctZLib},     // a window of 512 bytes
      {"\x78\x9D\x00\x00"sv, ctUnknown}, {"\x79\x9C\x00\x00"sv, ctUnknown},  // no multiple of 31; no deflate
      {"\x78\x20\x00\x00"sv, ctUnknown},                                     // a preset dictionary
      {"\x88\x1C\x00\x00"sv, ctUnknown},                                     // a window past 32 KiB
      {"\x7F\xFF\x00\x00"sv, ctUnknown},                                     // the bits of 78 9C, no zlib header
      {"PK\x03\x04"sv, ctZipFile},       {"PK\x05\x06"sv, ctUnknown},       {"<?xm"sv, ctUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectCompressType(c.head), c.type) << test::ToHex(c.head);
  EXPECT_THROW(DetectCompressType("abc"), EReadError);
}

// ---------------------------------------------------- outside programs

TEST(CompressOracle, GzipToolsReadOurOutput) {
  TempDir dir;
  for (const auto& s : CompressSamples()) {
    WriteFile(dir.File("ours.gz"), GZipCompress(s));
    EXPECT_EQ(Shell("gzip -dc " + dir.File("ours.gz")), s) << s.size();
    Shell("/usr/bin/python3 -m gzip -d " + dir.File("ours.gz"));
    EXPECT_EQ(ReadFile(dir.File("ours")), s) << s.size();
  }
  const std::string text = test::Samples({5000}, 3)[0];
  WriteFile(dir.File("z.bin"), zipStream(text, clFastest, zsZLib));
  EXPECT_EQ(Shell("/usr/bin/python3 -c \"import "
                  "sys,zlib;sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read()))\" " +
                  dir.File("z.bin")),
            text);
}

TEST(CompressOracle, WeReadGzipToolsOutput) {
  TempDir dir;
  for (const auto& s : CompressSamples()) {
    WriteFile(dir.File("in.bin"), s);
    for (const std::string cmd : {"gzip -c -1 ", "gzip -c -9 ", "gzip -c -n "}) {
      const std::string gz = Shell(cmd + dir.File("in.bin"));
      std::string out;
      EXPECT_TRUE(unzipStream(gz, out)) << cmd << s.size();
      EXPECT_EQ(out, s) << cmd;
    }
    const std::string py = Shell(
        "/usr/bin/python3 -c \"import "
        "sys,gzip;sys.stdout.buffer.write(gzip.compress(open(sys.argv[1],'rb').read()))\" " +
        dir.File("in.bin"));
    EXPECT_EQ(DeCompress(py), s);
  }
}

// Every member of a concatenation is inflated, as gzip itself does.
TEST(CompressOracle, MultiMemberGzip) {
  TempDir dir;
  const auto parts = test::Samples({70000, 0, 1234}, 11);
  std::string joined, expected;
  for (size_t k = 0; k < parts.size(); ++k) {
    WriteFile(dir.File("p.bin"), parts[k]);
    joined += Shell("gzip -c " + dir.File("p.bin"));
    expected += parts[k];
  }
  std::string out;
  EXPECT_TRUE(unzipStream(joined, out));
  EXPECT_EQ(out, expected);
  WriteFile(dir.File("joined.gz"), joined);
  EXPECT_EQ(Shell("gzip -dc " + dir.File("joined.gz")), expected);  // the oracle agrees
  // A bad CRC in any member is reported, with all the data still there.
  std::string first = GZipCompress("first");
  first[first.size() - 8] ^= 1;
  EXPECT_FALSE(unzipStream(first + GZipCompress("second"), out));
  EXPECT_EQ(out, "firstsecond");
  // Zeros after a member are padding; other bytes after the last member
  // are refused (the cases below, judged by python).
  EXPECT_TRUE(unzipStream(GZipCompress("abc") + std::string(5, '\0'), out));
  EXPECT_EQ(out, "abc");
}

// gzip framing as python's gzip module and zlib's inflater read it, both
// asked: what either refuses (another magic, a method other than deflate,
// a reserved flag, bytes after the last member that are no member and no
// padding of zeros, a member cut in its header) DeCompress refuses, with
// zlib's words where zlib gives some; what both read, it reads alike.
TEST(CompressOracle, GzipFramingAsPythonAndZlibReadIt) {
  const std::string script = R"PY(
import gzip, zlib
m = gzip.compress(b'<nota>1</nota>', mtime=0)
vazio = gzip.compress(b'', mtime=0)
def com(b, i, v):
    b = bytearray(b); b[i] = v; return bytes(b)
casos = [
    ('membro', m), ('zeros-depois', m + b'\0' * 7), ('dois', m + m), ('zeros-entre', m + b'\0\0' + m),
    ('vazios', vazio * 50 + m), ('lixo-depois', m + b'lixo'), ('um-byte-depois', m + b'\x1f'),
    ('magica-cortada-depois', m + b'\x1f\x8b'), ('cabecalho-cortado-depois', m + m[:6]),
    ('reservado-20', com(m, 3, 0x20)), ('reservado-40', com(m, 3, 0x40)), ('reservado-80', com(m, 3, 0x80)),
    ('reservado-no-segundo', m + com(m, 3, 0x20)), ('metodo-9', com(m, 2, 9)), ('metodo-0', com(m, 2, 0)),
    ('primeiro-3f', com(m, 0, 0x3f)), ('segundo-9b', com(m, 1, 0x9b)), ('segundo-membro-3f', m + com(m, 0, 0x3f)),
    ('texto', com(m, 3, 1)),
]
def pelo_zlib(b):
    saida = b''
    while b:
        d = zlib.decompressobj(31)
        saida += d.decompress(b)
        if not d.eof:
            raise EOFError()
        b = d.unused_data.lstrip(b'\0')
    return saida
for nome, b in casos:
    try:
        saida = gzip.decompress(b)
        assert pelo_zlib(b) == saida
        saida = saida.hex()
    except Exception:
        saida = '-'
    print(nome, b.hex(), saida or '.')
)PY";
  const std::map<std::string, std::string> palavras = {
      {"lixo-depois", "Decompression error: incorrect header check"},
      {"reservado-20", "Decompression error: unknown header flags set"},
      {"reservado-80", "Decompression error: unknown header flags set"},
      {"metodo-9", "Decompression error: unknown compression method"},
      {"segundo-membro-3f", "Decompression error: incorrect header check"},
  };
  int recusados = 0;
  for (const auto& [nome, entrada, saida] : OracleLines(script, 19)) {
    SCOPED_TRACE(nome);
    if (saida != "-") {
      EXPECT_EQ(DeCompress(entrada), saida == "." ? std::string() : test::FromHex(saida));
      continue;
    }
    ++recusados;
    try {
      DeCompress(entrada);
      ADD_FAILURE() << "lido";
    } catch (const Exception& e) {
      if (const auto p = palavras.find(nome); p != palavras.end()) {
        EXPECT_EQ(e.Message(), p->second);
      }
    }
  }
  EXPECT_EQ(recusados, 13);
}

// Many members cost what they hold: four times the members, each empty and
// whole, followed by four bytes that read as a size of 2 GiB (which the
// last member's size field would be, and which the reader refuses as no
// member after reading the members), cost about four times the processor
// time, where a cost per member that grew with what is left of the input
// made it sixteen times and more. Each figure is the least of a few runs on
// this thread's processor clock, which a busy machine moves little; the
// bound leaves twice the linear figure of room.
TEST(CompressCost, MembersCostLinearTime) {
  const std::string vazio = GZipCompress("");
  EXPECT_EQ(DeCompress(vazio + vazio + vazio), "");
  const auto custo = [&](size_t membros) {
    std::string entrada;
    entrada.reserve(vazio.size() * membros + 4);
    for (size_t i = 0; i < membros; ++i) entrada += vazio;
    entrada += "\xFF\xFF\xFF\x7F";
    double menor = 1e9;
    for (int vez = 0; vez < 3; ++vez) {
      timespec antes{}, depois{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &antes);
      EXPECT_THROW(DeCompress(entrada), EZDecompressionError);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &depois);
      menor = std::min(menor, static_cast<double>(depois.tv_sec - antes.tv_sec) +
                                  static_cast<double>(depois.tv_nsec - antes.tv_nsec) * 1e-9);
    }
    return menor;
  };
  const double um = custo(20000), quatro = custo(80000);
  EXPECT_LT(quatro, 8 * um) << um << " s, four times the members " << quatro << " s";
}

// A member with every optional header field, its construction checked by
// gzip itself.
TEST(CompressOracle, OptionalHeaderFields) {
  TempDir dir;
  const std::string data = "<xml>conteúdo</xml>";
  std::string gz = "\x1F\x8B\x08";
  gz += static_cast<char>(FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT);
  gz += std::string("\0\0\0\0\0\x03", 6);  // MTIME, XFL, OS
  gz += std::string(
      "\x06\x00"
      "AB\x02\x00xy",
      8);  // XLEN 6: one subfield
  gz += std::string("a.xml\0", 6);
  gz += std::string("a comment\0", 10);
  const uint32_t headerCrc = crc32(gz);
  gz += static_cast<char>(headerCrc);
  gz += static_cast<char>(headerCrc >> 8);
  const size_t hcrcAt = gz.size() - 2;
  gz += RawDeflateCompress(data, clDefault, RAW_WBITS) + LE32(crc32(data)) + LE32(static_cast<uint32_t>(data.size()));
  WriteFile(dir.File("f.gz"), gz);
  EXPECT_EQ(Shell("gzip -dc " + dir.File("f.gz")), data);

  std::string out;
  EXPECT_TRUE(unzipStream(gz, out));
  EXPECT_EQ(out, data);
  gz[hcrcAt] ^= 0x5A;  // the header CRC is skipped unchecked
  EXPECT_TRUE(unzipStream(gz, out));
  EXPECT_EQ(out, data);
}

TEST(CompressOracle, PythonZlibLevels) {
  TempDir dir;
  const std::string data = test::Samples({20000}, 5)[0];
  WriteFile(dir.File("in.bin"), data);
  // Every level in one run of python: each stream after its length (eight
  // hexadecimal digits).
  const std::string streams = Shell(
      "/usr/bin/python3 -c \"import sys,zlib;d=open(sys.argv[1],'rb').read();"
      "[sys.stdout.buffer.write(b'%08x' % len(z) + z) for z in (zlib.compress(d, n) for n in range(10))]\" " +
      dir.File("in.bin"));
  // Every level's header (78 01, 78 5E, 78 9C, 78 DA) is zlib's, and its
  // Adler-32 vouches for what it unpacks to.
  size_t at = 0;
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    ASSERT_LE(at + 8, streams.size());
    const size_t size = std::stoul(streams.substr(at, 8), nullptr, 16);
    const std::string z = streams.substr(at + 8, size);
    at += 8 + size;
    std::string out;
    EXPECT_EQ(DetectCompressType(z), ctZLib);
    EXPECT_TRUE(unzipStream(z, out));
    EXPECT_EQ(out, data);
    EXPECT_EQ(DeCompress(z), data);
  }
  EXPECT_EQ(at, streams.size());
}

// ------------------------------------------------------------------ zip

TEST(CompressOracle, ZipArchiveGivesItsFirstEntry) {
  TempDir dir;
  const auto files = test::Samples({30000, 500, 7}, 21);
  const char* names[] = {"nota.xml", "b.txt", "c.bin"};
  for (int k = 0; k < 3; ++k) WriteFile(dir.File(names[k]), files[k]);
  const std::string cd = "cd " + dir.File("") + " && ";
  Shell(cd + "zip -q deflated.zip nota.xml b.txt c.bin");
  Shell(cd + "zip -q -0 stored.zip nota.xml b.txt c.bin");
  Shell(cd + "zip -q -X flipped.zip c.bin nota.xml b.txt");
  Shell(cd + "zip -q - nota.xml b.txt | cat > streamed.zip");  // written to a pipe: data descriptors
  Shell(cd + "zip -q -fz zip64.zip nota.xml b.txt c.bin");
  Shell(cd + "zip -q -fz - nota.xml b.txt | cat > zip64-streamed.zip");
  for (const char* archive : {"deflated.zip", "stored.zip", "streamed.zip", "zip64.zip", "zip64-streamed.zip"}) {
    const std::string zip = ReadFile(dir.File(archive));
    EXPECT_EQ(DetectCompressType(zip), ctZipFile) << archive;
    EXPECT_EQ(DeCompress(zip), files[0]) << archive;
    std::string out;
    EXPECT_TRUE(ZipFileDeCompress(zip, out)) << archive;
  }
  EXPECT_EQ(DeCompress(ReadFile(dir.File("flipped.zip"))), files[2]);
  // Bytes in front of the archive (as in a self-extractor) shift its offsets.
  std::string out;
  EXPECT_TRUE(ZipFileDeCompress(std::string(1000, '#') + ReadFile(dir.File("deflated.zip")), out));
  EXPECT_EQ(out, files[0]);
}

TEST(CompressOracle, ZipErrors) {
  TempDir dir;
  WriteFile(dir.File("a.txt"), "conteudo do arquivo a");
  WriteFile(dir.File("b.txt"), "b");
  const std::string cd = "cd " + dir.File("") + " && ";
  Shell(cd + "zip -q -0 plain.zip a.txt b.txt && zip -q -P segredo locked.zip a.txt");
  const std::string plain = ReadFile(dir.File("plain.zip"));
  std::string out;

  EXPECT_THROW(ZipFileDeCompress(ReadFile(dir.File("locked.zip")), out), EZipException);
  EXPECT_THROW(ZipFileDeCompress(std::string("PK\x05\x06", 4) + std::string(18, '\0'), out), EZipException);
  EXPECT_THROW(DeCompress(plain.substr(0, plain.size() / 2)), EZipException);
  EXPECT_THROW(DeCompress(plain.substr(0, 40)), EZipException);

  // A damaged byte of stored data: the CRC check fails, nothing is thrown.
  std::string damaged = plain;
  damaged[damaged.find("conteudo")] = 'C';
  EXPECT_FALSE(ZipFileDeCompress(damaged, out));
  EXPECT_EQ(out, "Conteudo do arquivo a");

  // A method other than stored and deflate.
  std::string method = plain;
  const size_t central = method.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  method[central + 10] = 12;
  try {
    ZipFileDeCompress(method, out);
    ADD_FAILURE() << "no exception";
  } catch (const EZipException& e) {
    EXPECT_EQ(e.Message(), "Unsupported zip compression method 12");
  }
}

// --------------------------------------------------------------- failures

TEST(CompressFailures, ClearErrors) {
  const std::string gz = GZipCompress(test::Samples({50000}, 8)[0]);
  const std::string deflated = RawDeflateCompress("plain deflate data", clDefault, RAW_WBITS);
  std::string corrupt = gz;
  corrupt[10] = '\x07';  // reserved block type
  std::string out;

  EXPECT_THROW(DeCompress(""), EReadError);
  EXPECT_THROW(DeCompress("ab"), EReadError);
  EXPECT_THROW(unzipStream(gz.substr(0, 7), out), EReadError);              // header cut
  EXPECT_THROW(unzipStream(gz.substr(0, gz.size() - 3), out), EReadError);  // trailer cut
  EXPECT_THROW(unzipStream(std::string("\x1F\x8B\x08\x08\0\0\0\0\0\xFFname-without-end", 26), out), EReadError);
  EXPECT_THROW(DeCompress(gz.substr(0, gz.size() / 2)), EZDecompressionError);  // data cut
  EXPECT_THROW(DeCompress(corrupt), EZDecompressionError);
  EXPECT_THROW(DeCompress(deflated), EZDecompressionError);  // no zlib header at position 0
  EXPECT_THROW(DeCompress("\xFF\xFF\xFF\xFF"), Exception);
  try {
    DeCompress(gz.substr(0, gz.size() / 2));
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), "Decompression error: unexpected end of compressed data");
  }
  try {
    DeCompress(corrupt);
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), "Decompression error: invalid block type");
  }
}

// unzipStream reports a mismatch and keeps what it inflated; the facade's
// DeCompress refuses it (below).
TEST(CompressFailures, ChecksumMismatchIsNoError) {
  const std::string data = "dados do documento";
  for (size_t fromEnd : {8u, 4u}) {  // the CRC, then ISIZE
    std::string gz = GZipCompress(data);
    gz[gz.size() - fromEnd] ^= 0x55;
    std::string out;
    EXPECT_FALSE(unzipStream(gz, out));
    EXPECT_EQ(out, data);
    EXPECT_THROW(DeCompress(gz), EZCheckError);
  }
  std::string z = zipStream(data, clDefault, zsZLib);
  z.back() ^= 1;
  std::string out;
  EXPECT_FALSE(unzipStream(z, out));
  EXPECT_EQ(out, data);
}

// Damaged check values and trailers, judged by python3's gzip, zlib and
// zipfile: what they refuse, DeCompress refuses (the trailer's check with
// EZCheckError, a trailer cut short as too short a stream); what they read,
// it reads alike. The stream form and UnZip answer as DeCompress does.
TEST(CompressOracle, DamagedTrailersAreRefusedAsPythonRefusesThem) {
  const std::string script = R"PY(
import gzip, io, zipfile, zlib
dados = ('<resNFe>nota %d</resNFe>' * 300 % tuple(range(300))).encode()
def trocado(b, de_tras, xor=0x55):
    b = bytearray(b); b[len(b) - de_tras] ^= xor; return bytes(b)
gz = gzip.compress(dados, mtime=0)
zl = zlib.compress(dados)
zl9 = zlib.compress(dados, 9)
def zip_de(metodo):
    f = io.BytesIO()
    with zipfile.ZipFile(f, 'w', metodo) as z:
        z.writestr('nota.xml', dados)
    return f.getvalue()
zip0 = zip_de(zipfile.ZIP_STORED)
zip_dado = zip0.replace(b'nota 7<', b'nota 8<', 1)
zip_crc = bytearray(zip_de(zipfile.ZIP_DEFLATED))
central = zip_crc.find(b'PK\x01\x02')
zip_crc[central + 16] ^= 1
casos = [
    ('gzip', gz), ('gzip-crc-primeiro', trocado(gz, 8)), ('gzip-crc-ultimo', trocado(gz, 5)),
    ('gzip-tamanho', trocado(gz, 4, 1)), ('gzip-tamanho-alto', trocado(gz, 1, 0x80)),
    ('gzip-sem-1', gz[:-1]), ('gzip-sem-4', gz[:-4]), ('gzip-sem-trailer', gz[:-8]),
    ('gzip-segundo-membro', gz + trocado(gz, 8)),
    ('zlib', zl), ('zlib-adler', trocado(zl, 1)), ('zlib-sem-2', zl[:-2]), ('zlib9-adler', trocado(zl9, 1)),
    ('zip', zip0), ('zip-dado', zip_dado), ('zip-crc', bytes(zip_crc)),
]
def ler(b):
    if b[:2] == b'PK':
        z = zipfile.ZipFile(io.BytesIO(b))
        return z.read(z.infolist()[0])
    return gzip.decompress(b) if b[:2] == b'\x1f\x8b' else zlib.decompress(b)
for nome, b in casos:
    try:
        saida = ler(b).hex()
    except Exception:
        saida = '-'
    print(nome, b.hex(), saida)
)PY";
  // What each refusal raises: a check value that differs, or input too
  // short for its trailer.
  const std::map<std::string, std::string> recusas = {
      {"gzip-crc-primeiro", "Decompression error: incorrect data check"},
      {"gzip-crc-ultimo", "Decompression error: incorrect data check"},
      {"gzip-tamanho", "Decompression error: incorrect length check"},
      {"gzip-tamanho-alto", "Decompression error: incorrect length check"},
      {"gzip-sem-1", "Stream read error"},
      {"gzip-sem-4", "Stream read error"},
      {"gzip-sem-trailer", "Stream read error"},
      {"gzip-segundo-membro", "Decompression error: incorrect data check"},
      {"zlib-adler", "Decompression error: incorrect data check"},
      {"zlib-sem-2", "Decompression error: incorrect data check"},
      {"zlib9-adler", "Decompression error: incorrect data check"},
      {"zip-dado", "Decompression error: incorrect data check"},
      {"zip-crc", "Decompression error: incorrect data check"},
  };
  for (const auto& [nome, entrada, saida] : OracleLines(script, 16)) {
    SCOPED_TRACE(nome);
    const auto recusa = recusas.find(nome);
    ASSERT_EQ(saida == "-", recusa != recusas.end());
    TMemoryStream fluxo;
    fluxo.WriteBytes(entrada);
    if (recusa == recusas.end()) {
      EXPECT_EQ(DeCompress(entrada), test::FromHex(saida));
      EXPECT_EQ(DeCompress(fluxo), test::FromHex(saida));
      continue;
    }
    for (const std::function<void()>& ler :
         std::vector<std::function<void()>>{[&, entrada = entrada] { DeCompress(entrada); },
                                            [&, entrada = entrada] { UnZip(entrada); }, [&] { DeCompress(fluxo); }}) {
      try {
        ler();
        ADD_FAILURE() << "lido";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), recusa->second);
        EXPECT_EQ(dynamic_cast<const EZCheckError*>(&e) != nullptr, recusa->second.starts_with("Decompression"));
      }
    }
  }
}

// Damaged input of every kind ends in an exception of the runtime or in
// some output, never in a crash (the sanitizers watch this run).
TEST(CompressFailures, MutatedInputNeverCrashes) {
  TempDir dir;
  WriteFile(dir.File("x.txt"), test::Samples({3000}, 1)[0]);
  Shell("cd " + dir.File("") + " && zip -q x.zip x.txt");
  const std::string seeds[] = {GZipCompress(test::Samples({3000}, 1)[0]),
                               zipStream(test::Samples({3000}, 2)[0], clDefault, zsZLib), ReadFile(dir.File("x.zip"))};
  std::mt19937 rng(77);
  int thrown = 0, returned = 0;
  for (const auto& seed : seeds) {
    for (int round = 0; round < 300; ++round) {
      std::string m = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) m[rng() % m.size()] = static_cast<char>(rng());
      if (round % 5 == 0) m.resize(rng() % m.size());
      try {
        DeCompress(m);
        ++returned;
      } catch (const Exception&) {
        ++thrown;
      }
    }
  }
  EXPECT_EQ(thrown + returned, 900);
  EXPECT_GT(thrown, 0);
}

// ---------------------------------------------------------------- streams

TEST(CompressStreams, ChecksumsOverARangeRestoreThePosition) {
  TStringStream s("xx123456789yy");
  s.SetPosition(2);
  EXPECT_EQ(crc32(&s, 11), 0xCBF43926u);  // up to offset 11
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(crc16(&s, 11), 0x6F91);
  EXPECT_EQ(adler32(1, &s, 9), adler32(1, "123456789"));  // 9 bytes from the position
  EXPECT_EQ(adler32(1, &s, 0), adler32(1, "123456789yy"));
  EXPECT_EQ(s.Position(), 2);
  s.SetPosition(0);
  EXPECT_EQ(crc32(&s, 0), crc32("xx123456789yy"));
  EXPECT_EQ(crc32(nullptr, 0), 0u);
  EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);
  EXPECT_EQ(adler32(7, nullptr, 0), 1u);
}

TEST(CompressStreams, ChecksumRangesAtTheLimitsOfTheirType) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  TStringStream s("xx123456789");
  s.SetPosition(2);
  EXPECT_EQ(adler32(1, &s, kMax), adler32(1, "123456789"));
  EXPECT_EQ(adler32(5, &s, kMin), 5u);
  EXPECT_EQ(crc32(&s, kMax), 0xCBF43926u);
  EXPECT_EQ(crc32(&s, kMin), 0u);
  EXPECT_EQ(crc16(&s, kMin), 0xFFFF);
  EXPECT_EQ(s.Position(), 2);
}

TEST(CompressStreams, DetectLeavesThePosition) {
  TStringStream gz(GZipCompress("abc"));
  gz.SetPosition(5);
  EXPECT_EQ(DetectCompressType(gz), ctGZip);
  EXPECT_EQ(gz.Position(), 5);
  TStringStream tiny("PK\x03");
  EXPECT_THROW(DetectCompressType(tiny), EReadError);
}

TEST(CompressStreams, FramingOverStreams) {
  const std::string data = test::Samples({100000}, 31)[0];
  const struct {
    TZStreamType type;
    TCompressionLevel level;
    bool vouched;  // zlib's own header at best compression (78 DA) too
  } cases[] = {{zsNo, clDefault, true}, {zsRaw, clMax, true}, {zsZLib, clMax, true}, {zsGZip, clFastest, true}};
  for (const auto& c : cases) {
    TStringStream in(data), packed, out("old contents, longer than nothing");
    in.SetPosition(500);
    EXPECT_TRUE(zipStream(in, packed, c.level, c.type));
    EXPECT_EQ(packed.Position(), 0);
    EXPECT_EQ(packed.DataString(), zipStream(data, c.level, c.type));  // all of the input, from offset 0
    EXPECT_EQ(unzipStream(packed, out), c.vouched) << int(c.type);
    EXPECT_EQ(out.DataString(), data);
    EXPECT_EQ(out.Position(), 0);
    EXPECT_EQ(packed.Position(), 0);
  }
}

TEST(CompressStreams, RawStepsChooseTheirWindowByPosition) {
  const std::string data = "texto repetido texto repetido texto repetido";
  TStringStream in(data), container, raw("HDR");
  RawDeflateCompress(in, container, clDefault);  // empty output: zlib writes its container
  EXPECT_EQ(container.DataString().substr(0, 2), "\x78\x9C");
  in.SetPosition(0);
  raw.Seek(0, soFromEnd);
  RawDeflateCompress(in, raw, clDefault);  // after a header: bare deflate
  EXPECT_EQ(raw.DataString().substr(3), RawDeflateCompress(data, clDefault, RAW_WBITS));

  TStringStream out1, out2;
  container.SetPosition(0);
  RawDeflateDeCompress(container, out1);
  EXPECT_EQ(out1.DataString(), data);
  EXPECT_EQ(container.Position(), container.Size());
  raw.SetPosition(3);
  RawDeflateDeCompress(raw, out2);
  EXPECT_EQ(out2.DataString(), data);
  raw.SetPosition(0);
  TStringStream out3;
  EXPECT_THROW(RawDeflateDeCompress(raw, out3), EZDecompressionError);  // "HDR" is no zlib header
}

TEST(CompressStreams, FacadeOverFiles) {
  TempDir dir;
  const std::string data = test::Samples({40000}, 13)[0];
  WriteFile(dir.File("nota.xml"), data);
  WriteFile(dir.File("outra.xml"), "outra");
  Shell("cd " + dir.File("") + " && zip -q pacote.zip nota.xml outra.xml && gzip -k nota.xml");
  {
    TFileStream zip(dir.File("pacote.zip"), fmOpenRead);
    zip.SetPosition(17);
    EXPECT_EQ(DetectCompressType(zip), ctZipFile);
    EXPECT_EQ(UnZip(zip), data);
    TMemoryStream out;
    out.WriteBytes("prefix:");
    zip.SetPosition(0);
    EXPECT_TRUE(ZipFileDeCompress(zip, out));
    EXPECT_EQ(out.Bytes(), "prefix:" + data);
  }
  {
    TFileStream gz(dir.File("nota.xml.gz"), fmOpenRead);
    EXPECT_EQ(DeCompress(gz), data);
  }
  TStringStream plain(data);
  const std::string gz = GZipCompress(plain);
  EXPECT_EQ(gz, GZipCompress(data));
  TStringStream packed(gz), out;
  EXPECT_TRUE(DeCompress(packed, out));
  EXPECT_EQ(out.DataString(), data);
  TStringStream viaStreams;
  plain.SetPosition(0);
  EXPECT_TRUE(GZipCompress(plain, viaStreams));
  EXPECT_EQ(viaStreams.DataString(), gz);
}

// A cap on the output stops each framing as soon as it is passed, before the
// memory for the rest is taken; at the cap itself the data comes out whole.
TEST(CompressLimit, EveryFramingStopsPastTheCap) {
  const std::string dados(100000, 'a');
  struct Caso {
    const char* Nome;
    std::string Compactado;
  };
  TempDir pasta;
  WriteFile(pasta.File("dados.txt"), dados);
  Shell("cd '" + pasta.Path().string() +
        "' && python3 -c \"import zipfile; z = zipfile.ZipFile('d.zip', 'w', "
        "zipfile.ZIP_DEFLATED); z.write('dados.txt'); z.close()\"");
  const std::vector<Caso> casos = {{"gzip", zipStream(dados, clDefault, zsGZip)},
                                   {"zlib", zipStream(dados, clDefault, zsZLib)},
                                   {"zip", ReadFile(pasta.File("d.zip"))}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    EXPECT_THROW(UnZip(caso.Compactado, dados.size() - 1), EZLimitExceeded);
    EXPECT_EQ(UnZip(caso.Compactado, dados.size()), dados);
    EXPECT_EQ(UnZip(caso.Compactado), dados);
  }
}
