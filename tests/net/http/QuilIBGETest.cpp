/*
 * Checks TQuilIBGE, which looks up Brazilian states and municipalities, against a local TLS peer
 * that plays the statistics service. The expected values come from the same data files, read
 * separately by python3. A lookup goes from memory to the cache file and then to the service, and
 * the list of requests the peer received shows which of them answered. The tests of one fixture
 * share a peer and a scratch folder, so a second component made by Lookup starts with empty memory
 * but finds the cache left by the first. Cache files are Windows-1252 with CRLF, while the strings
 * in memory are UTF-8.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "net/http/QuilIBGE.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"
#include "tests/net/http/IbgePeer.h"

namespace quil {
namespace {

using namespace test;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const std::string& DataDir = IbgeDataDir;

// What python3 prints.
std::string Python(std::string_view Script, const std::vector<std::string>& Args = {}) {
  RunResult result = RunPython(Script, Args);
  // EXPECT and not ASSERT, since ASSERT needs a function that returns void. A failed script is
  // recorded and whatever it printed is still returned.
  EXPECT_EQ(result.ExitStatus, 0) << Script;
  return result.Output;
}

// A municipality of the data files, read by python3; Plain is its name
// without accents (unicodedata) in lower case.
struct Municipio {
  int Code;
  std::string Name;
  int CodUF;
  std::string UF;
  std::string Plain;
};

// python3 runs at the first call only; the static list then serves the whole process, and
// references into it stay valid.
const std::vector<Municipio>& Municipios() {
  static const std::vector<Municipio> all = [] {
    std::vector<Municipio> out;
    // Each row is printed as code|name|state code|state|plain name. Reading as utf-8-sig drops a
    // byte order mark that would otherwise stick to the first column's name.
    const std::string text = Python(R"(import csv, sys, unicodedata
d = sys.argv[1]
ufs = {r["codigo_uf"]: r["uf"] for r in csv.DictReader(open(d + "/estados.csv", encoding="utf-8-sig"))}
for r in csv.DictReader(open(d + "/municipios.csv", encoding="utf-8-sig")):
    plain = "".join(c for c in unicodedata.normalize("NFKD", r["nome"]) if not unicodedata.combining(c)).lower()
    print("%s|%s|%s|%s|%s" % (r["codigo_ibge"], r["nome"], r["codigo_uf"], ufs[r["codigo_uf"]], plain))
)",
                                    {DataDir});
    for (const std::string& line : Lines(text)) {
      std::vector<std::string> f;
      size_t from = 0;
      // Adds the text before each bar. Five fields have four bars, so the fifth is added after the
      // loop.
      for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
        f.push_back(line.substr(from, bar - from));
      f.push_back(line.substr(from));
      out.push_back({std::stoi(f[0]), f[1], std::stoi(f[2]), f[3], f[4]});
    }
    return out;
  }();
  return all;
}

// The cache file python3 writes from the data files (areas and populations
// 0): the oracle of the one the component writes.
std::string ExpectedCache() {
  // Sorting by code groups the states, because a municipality's code begins with the two digits of
  // its state: 1100015 belongs to 11. A state's line is written once, before its first
  // municipality. The result is raw Windows-1252 bytes, to be compared with a file as it is.
  return Python(R"(import csv, sys
d = sys.argv[1]
ufs = {int(r["codigo_uf"]): r for r in csv.DictReader(open(d + "/estados.csv", encoding="utf-8-sig"))}
sig = {"Norte": "N", "Nordeste": "NE", "Sudeste": "SE", "Sul": "S", "Centro-Oeste": "CO"}
rows = sorted(csv.DictReader(open(d + "/municipios.csv", encoding="utf-8-sig")), key=lambda r: int(r["codigo_ibge"]))
out, last = [], None
for r in rows:
    uf = ufs[int(r["codigo_uf"])]
    if int(r["codigo_uf"]) != last:
        last = int(r["codigo_uf"])
        out.append("%s|%s|%s|%s|%s|0|0" % (uf["codigo_uf"], uf["uf"], uf["nome"], sig[uf["regiao"]], uf["regiao"]))
    out.append("%s|%s|%s|%s|0|0" % (r["codigo_ibge"], r["nome"], r["codigo_uf"], uf["uf"]))
sys.stdout.buffer.write("".join(l + "\r\n" for l in out).encode("cp1252"))
)",
                {DataDir});
}

class QuilIBGETest : public ::testing::Test {
protected:
  // The tests ask the peer at once, so a port of 0 has to stop them here.
  void SetUp() override { ASSERT_NE(Peer->Port, 0); }
  // A lookup of the played service, its cache in the scratch folder.
  std::unique_ptr<TQuilIBGE> Lookup() {
    // Each call gives a component with nothing in memory but the same cache path, which is how a
    // test separates what was remembered from what was saved.
    auto ibge = std::make_unique<TQuilIBGE>();
    // Once a test has ended the peer, the address points to port 1, where no peer listens, so a
    // lookup that still needs the service fails instead of passing unnoticed.
    ibge->SetURLServico(Peer ? Peer->Url() : "https://127.0.0.1:1");
    ibge->SetCacheArquivo(Cache());
    return ibge;
  }
  std::string Cache() const { return Dir.File("QuilIBGE.txt"); }
  // Asks the running peer, so it must not be called after Peer has been reset.
  std::vector<std::string> Requests() const { return Peer->Requests(); }

  // Declared before Peer, whose initializer uses it.
  SelfSignedCert Cert;
  // Held by pointer so that a test can end the service midway with reset().
  std::unique_ptr<IbgePeer> Peer = std::make_unique<IbgePeer>(Cert);
  TempDir Dir;
};

TEST(QuilIBGE, Defaults) {
  TQuilIBGE ibge;
  EXPECT_EQ(ibge.CacheArquivo(), ApplicationPath() + "QuilIBGE.txt");
  EXPECT_EQ(ibge.CacheDiasValidade(), 0);
  EXPECT_FALSE(ibge.IgnorarCaixaEAcentos());
  // The lookups speak TLS 1.2 by default, which the last test of the file relies on.
  EXPECT_EQ(ibge.HTTPSend().Sock().SSL().SSLType, LT_TLSv1_2);
  EXPECT_EQ(ibge.URLServico(), "https://servicodados.ibge.gov.br");
  ibge.SetCacheArquivo("/dados/cache.txt");
  EXPECT_EQ(ibge.CacheArquivo(), "/dados/cache.txt");
  // An empty path stays empty and does not bring the default back; it means that there is no cache
  // file.
  ibge.SetCacheArquivo("");
  EXPECT_EQ(ibge.CacheArquivo(), "");
}

TEST_F(QuilIBGETest, AStateIsLoadedOnceAndOnlyItself) {
  auto ibge = Lookup();
  int buscas = 0;
  // Counts finished searches, including those that find nothing.
  ibge->OnBuscaEfetuada = [&buscas](TObject*) { ++buscas; };
  // The first two digits give the state, 35, so only that state has to be loaded: one request for
  // the list of states and one for its municipalities.
  ASSERT_EQ(ibge->BuscarPorCodigo(3550308), 1);
  const TQuilIBGECidade& sp = *ibge->Cidades()[0];
  EXPECT_EQ(sp.Municipio(), "São Paulo");
  EXPECT_EQ(sp.UF(), "SP");
  EXPECT_EQ(sp.CodUF(), 35);
  ASSERT_EQ(ibge->ListaUFs().Count(), 27);
  // Find takes the state's code and returns its position in the list, which is then used as the
  // index.
  const TQuilIBGEUF& uf = *ibge->ListaUFs()[ibge->ListaUFs().Find(35)];
  EXPECT_EQ(uf.Nome(), "São Paulo");
  EXPECT_EQ(uf.CodRegiao(), "SE");
  EXPECT_EQ(uf.Regiao(), "Sudeste");
  EXPECT_TRUE(uf.CidadesCarregadas());
  // Knowing a state is not the same as having its municipalities: all 27 are listed, but 33 has
  // not been loaded.
  EXPECT_FALSE(ibge->ListaUFs()[ibge->ListaUFs().Find(33)]->CidadesCarregadas());
  // Every other municipality of the state, found without another request.
  int found = 0;
  for (const Municipio& m : Municipios())
    if (m.CodUF == 35) found += ibge->BuscarPorCodigo(m.Code);
  EXPECT_EQ(found, 645);
  // The state is loaded and does not hold this code, so the answer is 0 without asking the service
  // again.
  EXPECT_EQ(ibge->BuscarPorCodigo(3599999), 0);
  // The first search, the 645 of the loop and the one that found nothing add up to 647.
  EXPECT_EQ(buscas, 647);
  EXPECT_THAT(Requests(), ElementsAre("/api/v1/localidades/estados/", "/api/v1/localidades/estados/35/municipios"));
  // Another state: one request more.
  EXPECT_EQ(ibge->BuscarPorCodigo(3304557), 1);
  EXPECT_EQ(ibge->Cidades()[0]->Municipio(), "Rio de Janeiro");
  EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(QuilIBGETest, EveryMunicipalityByCodeAndByName) {
  auto ibge = Lookup();
  // Without a state, the whole country is loaded in a single request instead of one for each
  // state.
  ibge->ObterCidades();
  ASSERT_EQ(ibge->ListaCidades().Count(), static_cast<int>(Municipios().size()));
  for (const Municipio& m : Municipios()) {
    // Among them those whose state the service gives through the
    // immediate region only.
    ASSERT_EQ(ibge->BuscarPorCodigo(m.Code), 1) << m.Code;
    EXPECT_EQ(ibge->Cidades()[0]->Municipio(), m.Name);
    EXPECT_EQ(ibge->Cidades()[0]->UF(), m.UF);
    EXPECT_EQ(ibge->Cidades()[0]->CodUF(), m.CodUF);
  }
  for (const Municipio& m : Municipios()) {
    // The last argument asks for the whole name. The state is needed too, as the same name occurs
    // in several states.
    ASSERT_EQ(ibge->BuscarPorNome(m.Name, m.UF, true), 1) << m.Name;
    EXPECT_EQ(ibge->Cidades()[0]->CodMunicipio(), m.Code);
  }
  // By default, accents and letter case count, so the name without its tilde finds nothing.
  EXPECT_EQ(ibge->BuscarPorNome("Sao Paulo", "SP"), 0);
  // Changed after the lists were loaded: the search keys in memory have to follow the setting
  // without another download.
  ibge->SetIgnorarCaixaEAcentos(true);
  for (const Municipio& m : Municipios()) {
    ASSERT_EQ(ibge->BuscarPorNome(m.Plain, m.UF, true), 1) << m.Plain;
    EXPECT_EQ(ibge->Cidades()[0]->CodMunicipio(), m.Code);
  }
  int saoPaulo = 0;
  // The expected count comes from the data files, since a search without the last argument matches
  // the beginning of a name and may find several.
  for (const Municipio& m : Municipios()) saoPaulo += m.UF == "SP" && m.Plain.starts_with("sao paulo");
  EXPECT_EQ(ibge->BuscarPorNome("Sao Paulo", "sp"), saoPaulo);
  // After thousands of searches there are still just two requests, so everything was answered from
  // memory.
  EXPECT_THAT(Requests(), ElementsAre("/api/v1/localidades/estados/", "/api/v1/localidades/municipios"));
}

TEST_F(QuilIBGETest, SearchesByNameAndState) {
  auto ibge = Lookup();
  int santa = 0;
  int sp = 0;
  for (const Municipio& m : Municipios()) {
    // Adds the comparison as 0 or 1, which counts the matches that the searches below have to
    // return.
    santa += m.Name.starts_with("Santa");
    sp += m.UF == "SP";
  }
  // An empty state searches the whole country, and false matches names that begin with the text.
  EXPECT_EQ(ibge->BuscarPorNome("Santa", "", false), santa);
  for (const TQuilIBGECidade* c : ibge->Cidades()) EXPECT_TRUE(c->Municipio().starts_with("Santa"));
  EXPECT_EQ(ibge->BuscarPorNome("Santa", "", true), 0);  // none is named just that
  EXPECT_EQ(ibge->BuscarPorNome("Bom Jesus", "", true), 1);
  EXPECT_EQ(ibge->Cidades()[0]->Municipio(), "Bom Jesus");
  EXPECT_GT(ibge->BuscarPorNome("Bom Jesus", "", false), 5);
  // The state is trimmed and compared without regard to case, even though names are compared
  // exactly by default.
  EXPECT_EQ(ibge->BuscarPorNome("Bom Jesus", " pi ", true), 1);
  EXPECT_EQ(ibge->Cidades()[0]->UF(), "PI");
  EXPECT_EQ(ibge->BuscarPorNome("Zzzz", "", false), 0);  // beyond every name
  EXPECT_EQ(ibge->BuscarPorNome("São Paul", "SP"), 1);
  EXPECT_EQ(ibge->BuscarPorUF(" sp "), sp);
  // The search by numeric code must agree with the one by abbreviation.
  EXPECT_EQ(ibge->BuscarPorcUF(35), sp);
  for (const TQuilIBGECidade* c : ibge->Cidades()) EXPECT_EQ(c->CodUF(), 35);
  EXPECT_EQ(ibge->UFToCodUF("rj"), 33);
  // -1 stands for an unknown state. BuscarPorUF passes it on, as the message checked in Messages
  // shows.
  EXPECT_EQ(ibge->UFToCodUF("ZZ"), -1);
}

TEST_F(QuilIBGETest, TheCacheIsWrittenAndThenServesOffline) {
  {
    auto ibge = Lookup();
    ibge->ObterCidades();
  }
  // Compared as bytes, so order, line ends, encoding and the zero figures all have to match.
  EXPECT_EQ(ReadFile(Cache()), ExpectedCache());
  Peer.reset();  // from here on there is no service
  // This component starts empty, and with no service the cache file is its only possible source.
  auto ibge = Lookup();
  ASSERT_EQ(ibge->BuscarPorCodigo(3550308), 1);
  EXPECT_EQ(ibge->Cidades()[0]->Municipio(), "São Paulo");
  ASSERT_EQ(ibge->BuscarPorNome("Vitória", "ES", true), 1);
  EXPECT_EQ(ibge->Cidades()[0]->CodMunicipio(), 3205309);
  EXPECT_EQ(ibge->ListaCidades().Count(), static_cast<int>(Municipios().size()));
  // The cache read with the other setting gets keys of that setting.
  ibge->SetIgnorarCaixaEAcentos(true);
  ASSERT_EQ(ibge->BuscarPorNome("vitoria", "ES", true), 1);
  EXPECT_EQ(ibge->Cidades()[0]->CodMunicipio(), 3205309);
}

// A cache past its days is not loaded; the lookups ask the service, and
// their save replaces it, its mode kept (0640, not the umask's).
TEST_F(QuilIBGETest, AnExpiredCacheIsLoadedAgainAndReplaced) {
  {
    auto ibge = Lookup();
    ibge->BuscarPorCodigo(3550308);
  }
  // The starting point for the counts below: the list of states and the municipalities of São
  // Paulo.
  ASSERT_EQ(Requests().size(), 2u);
  // Ten days old.
  Python("import os, sys, time; t = time.time() - 10 * 86400; os.utime(sys.argv[1], (t, t))", {Cache()});
  {
    auto ibge = Lookup();
    // Ten days are within 30, so the municipality comes from the cache. One request is added, for
    // the list of states.
    ibge->SetCacheDiasValidade(30);
    EXPECT_EQ(ibge->BuscarPorCodigo(3550308), 1);
    EXPECT_EQ(Requests().size(), 3u);  // the states again: the cache holds one only
  }
  // Aged once more, since the lookup in between may have saved the file and renewed its time.
  Python("import os, sys, time; t = time.time() - 10 * 86400; os.utime(sys.argv[1], (t, t))", {Cache()});
  ASSERT_EQ(::chmod(Cache().c_str(), 0640), 0);
  const std::string stale = ReadFile(Cache());
  auto ibge = Lookup();
  ibge->SetCacheDiasValidade(5);
  // Ten days are past 5, so nothing is loaded, and the old file is left alone until there is
  // something to put in its place.
  ibge->CarregarCache();
  EXPECT_EQ(ReadFile(Cache()), stale);
  EXPECT_EQ(ibge->ListaCidades().Count(), 0);
  EXPECT_EQ(ibge->BuscarPorCodigo(3550308), 1);
  // Two more than before: with the cache passed over, both the states and the municipalities are
  // asked for again.
  EXPECT_EQ(Requests().size(), 5u);
  struct stat made {};
  ASSERT_EQ(::stat(Cache().c_str(), &made), 0);
  // The mask keeps the permission bits and leaves out the file type that st_mode also holds.
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  EXPECT_GT(made.st_mtime, ::time(nullptr) - 86400);  // made again
}

TEST_F(QuilIBGETest, BadCacheLinesAreSkipped) {
  // A state's line has seven fields and a municipality's six. The second line, the one with
  // 355030x, the one for Campinas, the blank one and the last are dropped for a wrong number of
  // fields or a number that cannot be read; the others still load.
  WriteFile(Cache(), Utf8ToCp1252("35|SP|São Paulo|SE|Sudeste|248219.5|46024937\r\n"
                                  "35|SP|São Paulo\r\n"
                                  "3550308|São Paulo|35|SP|1521.1|11451999\r\n"
                                  "355030x|Quebrado|35|SP|1|2\r\n"
                                  "3509502|Campinas|35|SP|794.5\r\n"
                                  "\r\n"
                                  "3548708|São Bernardo do Campo|35|SP|409.5|810729\r\n"
                                  "35|XX|Outro|SE|Sudeste|x|1\r\n"));
  auto ibge = Lookup();
  ibge->CarregarCache();
  ASSERT_EQ(ibge->ListaUFs().Count(), 1);
  // The first line's figures stand: the last line, also for state 35 but with x as its area, must
  // not replace them.
  EXPECT_EQ(ibge->ListaUFs()[0]->Area(), 248219.5);
  EXPECT_EQ(ibge->ListaUFs()[0]->Populacao(), 46024937);
  EXPECT_TRUE(ibge->ListaUFs()[0]->CidadesCarregadas());
  ASSERT_EQ(ibge->ListaCidades().Count(), 2);
  ASSERT_EQ(ibge->BuscarPorCodigo(3550308), 1);  // the states come from the service, the city from the cache
  EXPECT_EQ(ibge->Cidades()[0]->Area(), 1521.1);
  EXPECT_EQ(ibge->Cidades()[0]->Populacao(), 11451999);
  // The line for Campinas was dropped, but its state counts as loaded, so the lookup gives 0 and
  // does not ask the service.
  EXPECT_EQ(ibge->BuscarPorCodigo(3509502), 0);
  EXPECT_THAT(Requests(), ElementsAre("/api/v1/localidades/estados/"));
}

// The cache the configuration names, given by a link to the user's file
// elsewhere: read through it, and saved through it again, the link kept.
// One that cannot be read (a link to a fifo no writer opens, a folder, a
// device, directly or through a link) is passed over: every lookup asks
// the service, and none fails for it; nor is it replaced after, by a
// lookup's save or by SalvarCache, which says why.
TEST_F(QuilIBGETest, ACacheThatIsALinkIsReadThroughItOrPassedOver) {
  namespace fs = std::filesystem;
  // A second folder, so that replacing the link in the scratch folder cannot touch its target.
  TempDir elsewhere;
  WriteFile(elsewhere.File("cache.txt"), Utf8ToCp1252("35|SP|São Paulo|SE|Sudeste|248219.5|46024937\r\n"
                                                      "3550308|São Paulo|35|SP|1521.1|11451999\r\n"));
  fs::create_symlink(elsewhere.File("cache.txt"), Cache());
  {
    auto ibge = Lookup();
    ibge->CarregarCache();
    ASSERT_EQ(ibge->ListaCidades().Count(), 1);
    EXPECT_EQ(ibge->ListaCidades()[0]->Populacao(), 11451999);
    ibge->SalvarCache();
  }
  EXPECT_TRUE(fs::is_symlink(Cache()));
  EXPECT_TRUE(Cp1252ToUtf8(ReadFile(elsewhere.File("cache.txt"))).starts_with("35|SP|São Paulo|"));
  // Reading and saving worked from the file alone, without the service.
  EXPECT_TRUE(Requests().empty());
  // Opening a fifo for reading normally waits for a writer. As none ever comes, a component that
  // simply opened it would hang here.
  ASSERT_EQ(::mkfifo(elsewhere.File("fila").c_str(), 0644), 0);
  // The system's null device, made again elsewhere (root only).
  const bool device = ::mknod(elsewhere.File("nulo").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const char* what : {"a link to a fifo", "a folder", "a link to a device", "a device"}) {
    const std::string_view kind = what;
    if (kind.ends_with("device") && !device) continue;
    SCOPED_TRACE(what);
    // On a link, this removes the link and not what it points to, so the fifo and the device stay
    // for the later checks.
    fs::remove_all(Cache());
    if (kind == "a folder")
      fs::create_directory(Cache());
    else if (kind == "a device")
      ASSERT_EQ(::mknod(Cache().c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    else
      fs::create_symlink(elsewhere.File(kind.ends_with("fifo") ? "fila" : "nulo"), Cache());
    // symlink_status does not follow links, so a link replaced by a regular file would show as a
    // changed type.
    const auto status = [&] { return fs::symlink_status(Cache()).type(); };
    const fs::file_type before = status();
    const size_t asked = Requests().size();
    auto ibge = Lookup();
    // The lookup has to succeed even though the cache can be neither read nor saved; only the
    // direct call of SalvarCache below reports the problem.
    EXPECT_EQ(ibge->BuscarPorCodigo(3550308), 1);
    EXPECT_EQ(ibge->BuscarPorCodigo(3509502), 1);
    EXPECT_GT(Requests().size(), asked);
    EXPECT_THAT(MessageOf([&] { ibge->SalvarCache(); }),
                StartsWith("Cannot create file \"" + Cache() + "\". It could not be read, and is left as it was: "));
    EXPECT_EQ(status(), before);
  }
  // The targets are checked as well, since a save through the link would leave the link itself
  // unchanged.
  EXPECT_EQ(fs::symlink_status(elsewhere.File("fila")).type(), fs::file_type::fifo);
  if (device) {
    EXPECT_EQ(fs::symlink_status(elsewhere.File("nulo")).type(), fs::file_type::character);
  }
}

TEST_F(QuilIBGETest, CacheHandlers) {
  auto ibge = Lookup();
  // The handler supplies the cache lines itself, in UTF-8, and Tratado set to true keeps the
  // component from reading the file.
  ibge->OnLerCache = [](TStrings& Linhas, bool& Tratado) {
    Linhas.Add("35|SP|São Paulo|SE|Sudeste|0|0");
    Linhas.Add("3550308|São Paulo|35|SP|0|0");
    Tratado = true;
  };
  std::vector<std::string> gravado;
  // Takes the lines to be saved. With Tratado set to true nothing is written to disk, which the
  // check for the missing file confirms.
  ibge->OnGravarCache = [&gravado](TStrings& Linhas, bool& Tratado) {
    gravado = Linhas.ToVector();
    Tratado = true;
  };
  ASSERT_EQ(ibge->BuscarPorCodigo(3304557), 1);  // Rio: downloaded, then offered to the handler
  EXPECT_FALSE(std::filesystem::exists(Cache()));
  ASSERT_FALSE(gravado.empty());
  // The lines go out in order of code, so Rio de Janeiro (33) comes first although São Paulo (35)
  // was loaded before it.
  EXPECT_EQ(gravado[0], "33|RJ|Rio de Janeiro|SE|Sudeste|0|0");
  EXPECT_EQ(gravado.back(), "3550308|São Paulo|35|SP|0|0");
  EXPECT_EQ(ibge->BuscarPorCodigo(3550308), 1);  // from the handler's lines
  // No request for state 35 appears: the lines from the handler made it count as loaded.
  EXPECT_THAT(Requests(), ElementsAre("/api/v1/localidades/estados/", "/api/v1/localidades/estados/33/municipios"));
}

TEST_F(QuilIBGETest, StatisticsOfAStateGoTwentyFiveCodesToARequest) {
  // A cache of every state and of 60 municipalities of São Paulo.
  std::string cache = ExpectedCache();
  std::vector<std::string> kept;
  int paulistas = 0;
  for (std::string line : Lines(Cp1252ToUtf8(cache))) {
    if (line.ends_with('\r')) line.pop_back();
    // A state's code has two digits, so its first bar is at position 2; a municipality's has
    // seven.
    const bool state = line.find('|') == 2;
    const bool sp = !state && line.starts_with("35");
    // Stops at 60 municipalities, enough to fill two requests of 25 codes and leave a third with
    // 10.
    if (sp && paulistas == 60) continue;
    if (!state && !sp) continue;
    paulistas += sp;
    kept.push_back(line);
  }
  std::string text;
  std::vector<int> codes;
  for (const std::string& line : kept) {
    text += line + "\r\n";
    if (line.find('|') != 2) codes.push_back(std::stoi(line.substr(0, 7)));
  }
  ASSERT_EQ(codes.size(), 60u);
  WriteFile(Cache(), Utf8ToCp1252(text));
  auto ibge = Lookup();
  int gravacoes = 0;
  // Leaves Tratado as it is, so the file is still written and the end of the test can read it.
  ibge->OnGravarCache = [&gravacoes](TStrings&, bool&) { ++gravacoes; };
  ibge->ObterEstatisticasCidadesUF("SP");
  std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  std::string lista;
  for (size_t n = 0; n < codes.size(); ++n) {
    lista += std::to_string(codes[n]) + "|";
    // The last codes of the three batches: 25, 25 and 10. Dividing n by 25 gives the number of the
    // request, 0, 1 or 2.
    if (n == 24 || n == 49 || n == 59) {
      EXPECT_EQ(requests[n / 25], "/api/v1/pesquisas/indicadores/29167|29171/resultados/" + lista) << n;
      lista.clear();
    }
  }
  // Three batches and the closing save make four.
  EXPECT_EQ(gravacoes, 4);  // each batch, and the file once at the end
  for (int code : codes) {
    ASSERT_EQ(ibge->BuscarPorCodigo(code), 1);
    // The peer's figures follow from the code without its last digit. For 3550308 that is 355030,
    // giving an area of 30.25 and a population of 55037; numbers ending in 9 get no figures and
    // stay at 0.
    const int place = code / 10;
    const TQuilIBGECidade& c = *ibge->Cidades()[0];
    EXPECT_EQ(c.Area(), place % 10 == 9 ? 0 : place % 1000 + 0.25) << code;
    EXPECT_EQ(c.Populacao(), place % 10 == 9 ? 0 : place % 100000 + 7) << code;
  }
  // The figures are in the cache file.
  const std::string written = Cp1252ToUtf8(ReadFile(Cache()));
  const int place = codes[0] / 10;
  // A number ending in 9 would keep its zeros and the comparison below would expect the wrong
  // line.
  ASSERT_NE(place % 10, 9);
  std::string line;
  for (const std::string& k : kept)
    if (k.starts_with(std::to_string(codes[0]) + "|")) line = k;
  // The kept line ends in 0|0. Cutting those three characters leaves the place where the two
  // figures must now stand.
  EXPECT_NE(written.find(line.substr(0, line.size() - 3) + FloatToString(place % 1000 + 0.25) + "|" +
                         std::to_string(place % 100000 + 7) + "\r\n"),
            std::string::npos)
      << line;
}

TEST_F(QuilIBGETest, StatisticsOfOneMunicipalityAndOfTheStates) {
  auto ibge = Lookup();
  ibge->BuscarPorCodigo(3550308);
  ibge->ObterEstatisticasCidade(3550308);
  // Searched again before reading, so that the result reflects the list after the figures were
  // stored.
  ibge->BuscarPorCodigo(3550308);
  EXPECT_EQ(ibge->Cidades()[0]->Area(), 30.25);
  EXPECT_EQ(ibge->Cidades()[0]->Populacao(), 55037);
  ibge->ObterEstatisticasUF();
  const TQuilIBGEUFs& ufs = ibge->ListaUFs();
  for (const TQuilIBGEUF* uf : ufs) {
    // The same rule for states, with the code itself: 35 gives 35.25 and 42, while 29 ends in 9
    // and stays at 0.
    EXPECT_EQ(uf->Area(), uf->CodUF() % 10 == 9 ? 0 : uf->CodUF() + 0.25) << uf->UF();
    EXPECT_EQ(uf->Populacao(), uf->CodUF() % 10 == 9 ? 0 : uf->CodUF() + 7) << uf->UF();
  }
  const std::vector<std::string> requests = Requests();
  // States, municipalities of São Paulo, figures of one municipality, and figures of all the
  // states together in a single request.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2], "/api/v1/pesquisas/indicadores/29167|29171/resultados/3550308");
  EXPECT_TRUE(requests[3].starts_with("/api/v1/pesquisas/indicadores/48980|48985/resultados/"));
  // A list of codes ends with a bar, while the request for a single municipality above has none.
  EXPECT_TRUE(requests[3].ends_with("|"));
}

TEST_F(QuilIBGETest, Messages) {
  auto ibge = Lookup();
  EXPECT_EQ(MessageOf([&] { ibge->BuscarPorCodigo(0); }), "Código do Município deve ser informado");
  EXPECT_EQ(MessageOf([&] { ibge->BuscarPorNome("  ", "SP"); }), "Nome do Município deve ser informado");
  EXPECT_EQ(MessageOf([&] { ibge->BuscarPorNome("x", "ZZ"); }), "UF ZZ não encontrada");
  // The message shows -1 because the abbreviation is turned into a code first, and that is the
  // value for an unknown one.
  EXPECT_EQ(MessageOf([&] { ibge->BuscarPorUF("ZZ"); }), "Código da UF: -1 inválido");
  // The first two digits, 10, are taken as the state, and no state has that code.
  EXPECT_EQ(MessageOf([&] { ibge->BuscarPorCodigo(1000000); }), "Código da UF: 10 inválido");
  EXPECT_EQ(MessageOf([&] { ibge->ObterCidades("ZZ"); }), "UF: ZZ inválida");
  EXPECT_EQ(MessageOf([&] { ibge->SalvarCidades(std::string("  ")); }), "Nome do Arquivo não informado");
  WriteFile(Dir.File("existe.txt"), "x");
  // An existing file is not overwritten unless the caller asks for it with the second argument.
  EXPECT_EQ(MessageOf([&] { ibge->SalvarCidades(Dir.File("existe.txt")); }),
            "Arquivo " + Dir.File("existe.txt") + " já existente");
  TQuilIBGEUF uf;
  EXPECT_EQ(MessageOf([&] { uf.SetAsString("35|SP|São Paulo"); }), "Linha de UF inválida: 35|SP|São Paulo");
  TQuilIBGECidade cidade;
  EXPECT_EQ(MessageOf([&] { cidade.SetAsString("x"); }), "Linha de Cidade inválida: x");

  TQuilIBGE empty;
  empty.SetCacheArquivo(Dir.File("vazio.txt"));
  EXPECT_EQ(MessageOf([&] { empty.SalvarCache(); }), "Tabelas de UF não está na memória");
  // With one state in the list, the first check passes and the next one, for municipalities,
  // reports its own message.
  empty.ListaUFs().Add(new TQuilIBGEUF());
  EXPECT_EQ(MessageOf([&] { empty.SalvarCache(); }), "Tabelas de Cidades não está na memória");
  empty.SetCacheArquivo("");
  empty.SalvarCache();  // no file and no handler: nothing to do
}

TEST_F(QuilIBGETest, SaveTheMunicipalities) {
  auto ibge = Lookup();
  ibge->BuscarPorCodigo(1100015);  // Rondônia, the first state
  TStringStream stream;
  ibge->SalvarCidades(stream);
  const std::string expected = ExpectedCache();
  // Rondônia has the lowest code, so its part is the beginning of the full cache, and a comparison
  // of that length is enough.
  EXPECT_EQ(stream.DataString(), expected.substr(0, stream.DataString().size()));
  EXPECT_EQ(stream.DataString(), ReadFile(Cache()));
  const std::string file = Dir.File("cidades.txt");
  ibge->SalvarCidades(file);
  EXPECT_EQ(ReadFile(file), stream.DataString());
  ibge->BuscarPorCodigo(1200013);  // and Acre
  // true allows the existing file to be replaced. Its content must then be both states once, not
  // the second added after the first.
  ibge->SalvarCidades(file, true);
  EXPECT_EQ(ReadFile(file), ReadFile(Cache()));
  EXPECT_GT(ReadFile(file).size(), stream.DataString().size());
}

// JSON is read as UTF-8 whatever charset the answer names, or none; bytes
// that are not UTF-8 are no answer.
TEST_F(QuilIBGETest, AnswersAreReadAsUtf8WhateverTheirCharset) {
  for (const std::string prefix : {"/nocharset", "/latin1charset"}) {
    SCOPED_TRACE(prefix);
    auto ibge = Lookup();
    // The prefix makes the peer name no charset or a wrong one, while the bytes it sends remain
    // UTF-8.
    ibge->SetURLServico(Peer->Url(prefix));
    ibge->ObterUFs();
    ASSERT_EQ(ibge->ListaUFs().Count(), 27);
    EXPECT_EQ(ibge->ListaUFs()[ibge->ListaUFs().Find(35)]->Nome(), "São Paulo");
    EXPECT_EQ(ibge->BuscarPorNome("São Paulo", "SP", true), 1);
  }
  auto ibge = Lookup();
  // A cache of its own, so that what the rounds above saved cannot stand in for the answer under
  // test.
  ibge->SetCacheArquivo(Dir.File("latin1.txt"));
  ibge->SetURLServico(Peer->Url("/latin1"));
  EXPECT_EQ(MessageOf([&] { ibge->ObterUFs(); }), "Resposta do serviço do IBGE não está em UTF-8");
  // The answer is refused before anything is stored, so no damaged names are left in the list.
  EXPECT_EQ(ibge->ListaUFs().Count(), 0);
}

// An answer for a state that holds another state's municipality is no
// answer of it: refused, and neither the list nor the cache keeps any of
// it; the state loads from an answer of its own afterwards.
TEST_F(QuilIBGETest, AnAnswerHoldingAnotherStatesMunicipalityIsRefused) {
  auto ibge = Lookup();
  ibge->SetURLServico(Peer->Url("/otheruf"));
  // Code 1100015 leads to state 11, but the answer holds a municipality whose code starts with 12.
  const std::string erro = MessageOf([&] { ibge->BuscarPorCodigo(1100015); });
  EXPECT_TRUE(StartsStr("Resposta do serviço do IBGE com o município 12", erro)) << erro;
  EXPECT_TRUE(EndsStr("de outra UF que a 11", erro)) << erro;
  EXPECT_EQ(ibge->ListaCidades().Count(), 0);
  // There may be no cache file at all, so it is read only if it exists. A municipality's line
  // holds its state between bars, hence the text searched for.
  EXPECT_FALSE(std::filesystem::exists(Cache()) && ReadFile(Cache()).find("|12|") != std::string::npos);
  // The same component is used on purpose: the refused answer must not have marked state 11 as
  // loaded.
  ibge->SetURLServico(Peer->Url());
  EXPECT_EQ(ibge->BuscarPorCodigo(1100015), 1);
  for (const TQuilIBGECidade* cidade : ibge->ListaCidades()) EXPECT_EQ(cidade->CodUF(), 11);
}

TEST_F(QuilIBGETest, BrokenAnswersGiveClearErrors) {
  for (const std::string prefix : {"/broken", "/gzcut", "/object"}) {
    SCOPED_TRACE(prefix);
    auto ibge = Lookup();
    ibge->SetURLServico(Peer->Url(prefix));
    std::string message;
    try {
      ibge->ObterUFs();
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      message = E.Message();
    }
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(ibge->ListaUFs().Count(), 0);
  }
  auto ibge = Lookup();
  ibge->SetURLServico(Peer->Url("/nothing"));
  // Here it is the HTTP call that fails, so the caller gets the HTTP error type itself.
  EXPECT_THROW(ibge->ObterUFs(), EQuilHTTPError);
}

TEST(QuilIBGE, TheServiceMustSpeakTls12) {
  SelfSignedCert cert;
  // The peer is started with its TLS 1.3 switch while the component keeps its default of TLS 1.2,
  // so the handshake cannot succeed and the lookup must throw rather than report 0 matches.
  IbgePeer peer(cert, true);
  ASSERT_NE(peer.Port, 0);
  TempDir dir;
  TQuilIBGE ibge;
  ibge.SetURLServico(peer.Url());
  ibge.SetCacheArquivo(dir.File("cache.txt"));
  EXPECT_THROW(ibge.BuscarPorCodigo(3550308), EQuilHTTPError);
}

}  // namespace
}  // namespace quil
