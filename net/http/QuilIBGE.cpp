#include "net/http/QuilIBGE.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <vector>

#include "foundation/json/Json.h"
#include "foundation/json/QuilJSON.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

namespace {

// The statistics indicators of the institute.
constexpr int IndicadorAreaMunicipio = 29167;
constexpr int IndicadorPopulacaoMunicipio = 29171;
constexpr int IndicadorAreaUF = 48980;
constexpr int IndicadorPopulacaoUF = 48985;

// Municipality codes of one statistics request, at most.
constexpr int CodigosPorRequisicao = 25;

// A state with all its municipalities comes first in the code range.
constexpr int CodigosPorUF = 100000;

constexpr int TotalUFs = 27;

// The lowest municipality code of a state; the service decides the state
// codes, so the product is kept in range.
int PrimeiroCodigo(int CodUF) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{CodUF} * CodigosPorUF, INT32_MIN, INT32_MAX));
}

int Sign(int64_t Value) { return Value < 0 ? -1 : Value > 0 ? 1 : 0; }

// Byte order, which is the order of the characters.
int CompareNames(std::string_view A, std::string_view B) { return Sign(A.compare(B)); }

// The fields of a cache line.
std::vector<std::string> Fields(std::string_view Line) {
  std::vector<std::string> fields;
  size_t from = 0;
  while (true) {
    const size_t bar = Line.find('|', from);
    fields.emplace_back(Line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) return fields;
    from = bar + 1;
  }
}

// --- The service's JSON, read without trusting its shape ---------------------------------

// The answer as an array of elements; an empty answer has none.
std::unique_ptr<TJsonArray> ParseArray(std::string_view AJSon) {
  std::unique_ptr<TJsonArray> array = TQuilJSONArray::CreateJsonArray(AJSon);
  return array ? std::move(array) : std::make_unique<TJsonArray>();
}

// The member Name of an object when it is an object; none otherwise.
const TJsonObject* Child(const TJsonObject* Object, std::string_view Name) {
  if (!Object) return nullptr;
  const TJsonDataValue* item = Object->FindItem(Name);
  return item && item->Typ() == jdtObject ? item->GetObjectValue() : nullptr;
}

const TJsonArray* ChildArray(const TJsonObject* Object, std::string_view Name) {
  if (!Object) return nullptr;
  const TJsonDataValue* item = Object->FindItem(Name);
  return item && item->Typ() == jdtArray ? item->GetArrayValue() : nullptr;
}

// Missing and null members read as "" and 0.
std::string Text(const TJsonObject* Object, std::string_view Name) {
  const TJsonDataValue* item = Object ? Object->FindItem(Name) : nullptr;
  return item && !item->IsNull() ? item->GetValue() : std::string();
}

int Integer(const TJsonObject* Object, std::string_view Name) {
  const TJsonDataValue* item = Object ? Object->FindItem(Name) : nullptr;
  return item && !item->IsNull() ? item->GetIntValue() : 0;
}

// The element at Index when it is an object.
const TJsonObject* Element(const TJsonArray& Array, int Index) {
  const TJsonDataValue* item = Array.Items(Index);
  return item->Typ() == jdtObject ? item->GetObjectValue() : nullptr;
}

// One figure of a statistics answer: the place and the value of the last
// period; a period without a number counts as no figure.
struct TResultado {
  int Indicador;
  int Localidade;
  double Valor;
};

std::vector<TResultado> Resultados(std::string_view AJSon) {
  std::vector<TResultado> result;
  const std::unique_ptr<TJsonArray> indicadores = ParseArray(AJSon);
  for (int i = 0; i < indicadores->Count(); ++i) {
    const TJsonObject* indicador = Element(*indicadores, i);
    const int id = Integer(indicador, "id");
    const TJsonArray* res = ChildArray(indicador, "res");
    for (int r = 0; res && r < res->Count(); ++r) {
      const TJsonObject* local = Element(*res, r);
      if (!local) continue;
      const TJsonObject* periodos = Child(local, "res");
      double valor = 0;
      if (periodos && periodos->Count() > 0) {
        const TJsonDataValue* ultimo = periodos->Items(periodos->Count() - 1);
        valor = ultimo->Typ() == jdtString ? StringToFloatDef(ultimo->GetValue(), 0) : ultimo->GetFloatValue();
      }
      result.push_back({id, Integer(local, "localidade"), valor});
    }
  }
  return result;
}

int Truncado(double Value) { return static_cast<int>(std::trunc(Value)); }

}  // namespace

// --- States ------------------------------------------------------------------------------

void TQuilIBGEUF::Clear() {
  fCidadesCarregadas = false;
  fArea = 0;
  fCodRegiao.clear();
  fCodUF = 0;
  fNome.clear();
  fPopulacao = 0;
  fRegiao.clear();
  fUF.clear();
}

std::string TQuilIBGEUF::AsString() const {
  return IntToStr(fCodUF) + "|" + fUF + "|" + fNome + "|" + fCodRegiao + "|" + fRegiao + "|" +
         FloatToString(fArea, '.') + "|" + IntToStr(fPopulacao);
}

void TQuilIBGEUF::SetAsString(std::string_view AValue) {
  const std::vector<std::string> f = Fields(AValue);
  if (f.size() != 7) throw EQuilIBGEException(Format("Linha de UF inválida: %s", {AValue}));
  const int codUF = StrToInt(f[0]);
  const double area = StringToFloat(f[5]);
  const int populacao = StrToInt(f[6]);
  fCodUF = codUF;
  fUF = f[1];
  fNome = f[2];
  fCodRegiao = f[3];
  fRegiao = f[4];
  fArea = area;
  fPopulacao = populacao;
}

int CompUFCodUFAsc(const TQuilIBGEUF* pUF1, const TQuilIBGEUF* pUF2) {
  return Sign(int64_t{pUF1->CodUF()} - pUF2->CodUF());
}

int CompUFNomeAsc(const TQuilIBGEUF* pUF1, const TQuilIBGEUF* pUF2) { return CompareNames(pUF1->Nome(), pUF2->Nome()); }

void TQuilIBGEUFs::SortCodUF() { SortBy(1, CompUFCodUFAsc); }

void TQuilIBGEUFs::SortNome() { SortBy(2, CompUFNomeAsc); }

int TQuilIBGEUFs::Find(int ACodUF) {
  TQuilIBGEUF key;
  key.SetCodUF(ACodUF);
  return FindBy(1, CompUFCodUFAsc, key, false);
}

int TQuilIBGEUFs::Find(std::string_view AUF) const {
  const std::string uf = UpperCase(AUF);
  for (int n = 0; n < Count(); ++n)
    if (Items(n)->UF() == uf) return n;
  return -1;
}

int TQuilIBGEUFs::UFToCodUF(std::string_view AUF) const {
  const int index = Find(AUF);
  return index < 0 ? -1 : Items(index)->CodUF();
}

void TQuilIBGEUFs::AddFromJSonStr(std::string_view AJSon) {
  const std::unique_ptr<TJsonArray> estados = ParseArray(AJSon);
  Clear();
  for (int n = 0; n < estados->Count(); ++n) {
    const TJsonObject* estado = Element(*estados, n);
    if (!estado) continue;
    auto uf = std::make_unique<TQuilIBGEUF>();
    uf->SetCodUF(Integer(estado, "id"));
    uf->SetUF(Text(estado, "sigla"));
    uf->SetNome(Text(estado, "nome"));
    const TJsonObject* regiao = Child(estado, "regiao");
    uf->SetCodRegiao(Text(regiao, "sigla"));
    uf->SetRegiao(Text(regiao, "nome"));
    Add(uf.release());
  }
}

void TQuilIBGEUFs::ParseJSonStat(std::string_view AJSon) {
  for (const TResultado& r : Resultados(AJSon)) {
    const int index = Find(r.Localidade);
    if (index < 0) continue;
    if (r.Indicador == IndicadorAreaUF)
      Items(index)->SetArea(r.Valor);
    else if (r.Indicador == IndicadorPopulacaoUF)
      Items(index)->SetPopulacao(Truncado(r.Valor));
  }
}

// --- Municipalities ----------------------------------------------------------------------

void TQuilIBGECidade::Assign(const TQuilIBGECidade& Source) {
  fCodMunicipio = Source.fCodMunicipio;
  fMunicipio = Source.fMunicipio;
  fCodUF = Source.fCodUF;
  fUF = Source.fUF;
  fArea = Source.fArea;
  fPopulacao = Source.fPopulacao;
}

std::string TQuilIBGECidade::AsString() const {
  return IntToStr(fCodMunicipio) + "|" + fMunicipio + "|" + IntToStr(fCodUF) + "|" + fUF + "|" +
         FloatToString(fArea, '.') + "|" + IntToStr(fPopulacao);
}

void TQuilIBGECidade::SetAsString(std::string_view AValue) {
  const std::vector<std::string> f = Fields(AValue);
  if (f.size() != 6) throw EQuilIBGEException(Format("Linha de Cidade inválida: %s", {AValue}));
  const int codMunicipio = StrToInt(f[0]);
  const int codUF = StrToInt(f[2]);
  const double area = StringToFloat(f[4]);
  const int populacao = StrToInt(f[5]);
  fCodMunicipio = codMunicipio;
  fMunicipio = f[1];
  fCodUF = codUF;
  fUF = f[3];
  fArea = area;
  fPopulacao = populacao;
}

int CompCidadeCodMunicipioAsc(const TQuilIBGECidade* pCidade1, const TQuilIBGECidade* pCidade2) {
  return Sign(int64_t{pCidade1->CodMunicipio()} - pCidade2->CodMunicipio());
}

int CompCidadeMunicipioAsc(const TQuilIBGECidade* pCidade1, const TQuilIBGECidade* pCidade2) {
  return CompareNames(pCidade1->MunicipioIdx(), pCidade2->MunicipioIdx());
}

void TQuilIBGECidades::SortByCodMunicipio() { SortBy(1, CompCidadeCodMunicipioAsc); }

void TQuilIBGECidades::SortByMunicipio() { SortBy(2, CompCidadeMunicipioAsc); }

int TQuilIBGECidades::Find(std::string_view AMunicipio, bool Exact) {
  TQuilIBGECidade key;
  key.SetMunicipioIdx(AMunicipio);
  return FindBy(2, CompCidadeMunicipioAsc, key, !Exact);
}

int TQuilIBGECidades::Find(int ACodMunicipio, bool Exact) {
  TQuilIBGECidade key;
  key.SetCodMunicipio(ACodMunicipio);
  return FindBy(1, CompCidadeCodMunicipioAsc, key, !Exact);
}

int TQuilIBGECidades::Copy(const TQuilIBGECidade& Obj) {
  auto cidade = std::make_unique<TQuilIBGECidade>();
  cidade->Assign(Obj);
  return Add(cidade.release());
}

void TQuilIBGECidades::AddFromJSonStr(std::string_view AJSon) {
  const std::unique_ptr<TJsonArray> municipios = ParseArray(AJSon);
  for (int n = 0; n < municipios->Count(); ++n) {
    const TJsonObject* municipio = Element(*municipios, n);
    if (!municipio) continue;
    auto cidade = std::make_unique<TQuilIBGECidade>();
    cidade->SetCodMunicipio(Integer(municipio, "id"));
    cidade->SetMunicipio(Text(municipio, "nome"));
    // Municipalities made after the old micro-regions were drawn have none:
    // their state is reached through the immediate region.
    const TJsonObject* uf = Child(Child(Child(municipio, "microrregiao"), "mesorregiao"), "UF");
    if (Integer(uf, "id") == 0) uf = Child(Child(Child(municipio, "regiao-imediata"), "regiao-intermediaria"), "UF");
    cidade->SetCodUF(Integer(uf, "id"));
    cidade->SetUF(Text(uf, "sigla"));
    cidade->SetMunicipioIdx(FIBGE->ChaveMunicipio(cidade->Municipio()));
    Add(cidade.release());
  }
}

void TQuilIBGECidades::ParseJSonStat(std::string_view AJSon) {
  for (const TResultado& r : Resultados(AJSon)) {
    // The answer names a place by its code without the check digit.
    const int index = Find(r.Localidade * 10, false);
    if (index < 0 || index >= Count() || Items(index)->CodMunicipio() / 10 != r.Localidade) continue;
    if (r.Indicador == IndicadorAreaMunicipio)
      Items(index)->SetArea(r.Valor);
    else if (r.Indicador == IndicadorPopulacaoMunicipio)
      Items(index)->SetPopulacao(Truncado(r.Valor));
  }
}

// --- The component -----------------------------------------------------------------------

TQuilIBGE::TQuilIBGE(TComponent* AOwner)
    : TQuilHTTP(AOwner),
      fListaCidades(std::make_unique<TQuilIBGECidades>(this)),
      fCidadesEncontradas(std::make_unique<TQuilIBGECidades>(this)),
      fListaUFs(std::make_unique<TQuilIBGEUFs>(this)) {
  HTTPSend().Sock().SSL().SSLType = LT_TLSv1_2;
}

TQuilIBGE::~TQuilIBGE() = default;

std::string TQuilIBGE::ChaveMunicipio(std::string_view AMunicipio) const {
  return fIgnorarCaixaEAcentos ? LowerCase(TiraAcentos(AMunicipio)) : std::string(AMunicipio);
}

void TQuilIBGE::SetIgnorarCaixaEAcentos(bool Value) {
  if (Value == fIgnorarCaixaEAcentos) return;
  fIgnorarCaixaEAcentos = Value;
  fCacheLido = false;
  // The keys in memory follow at once, so that searches work also when no
  // cache file is there to rebuild them from.
  for (TQuilIBGECidade* cidade : *fListaCidades) cidade->SetMunicipioIdx(ChaveMunicipio(cidade->Municipio()));
  if (fListaCidades->Count() > 0) fListaCidades->SortByCodMunicipio();
}

std::string TQuilIBGE::GetCacheArquivo() {
  if (!fCacheArquivo.empty() && fCacheArquivo.find('/') == std::string::npos)
    fCacheArquivo = ApplicationPath() + fCacheArquivo;
  return fCacheArquivo;
}

void TQuilIBGE::HTTPGetCompressed(std::string_view AURL) {
  const THttpContentsEncodingCompress saved = ContentsEncodingCompress();
  SetContentsEncodingCompress({ecGzip, ecDeflate});
  try {
    HTTPGet(AURL);
  } catch (...) {
    SetContentsEncodingCompress(saved);
    throw;
  }
  SetContentsEncodingCompress(saved);
}

std::string TQuilIBGE::UnZipHttpDoc() {
  // The body as it came stays in the stream when the answer said it was
  // compressed; otherwise it was handed over to the response as it came.
  std::string bytes = fHttpRespStream.Size() > 0 ? DecompressStream(fHttpRespStream, HTTPSend().MaxBodySize())
                                                 : DecompressBytes(HTTPResponse(), HTTPSend().MaxBodySize());
  // JSON is UTF-8 whatever charset the answer names, or none: bytes that
  // are not are no answer, and no guess at another code page is made.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (!IsValidUtf8(bytes)) throw EQuilIBGEException("Resposta do serviço do IBGE não está em UTF-8");
  return bytes;
}

int TQuilIBGE::BuscaEfetuada() {
  if (OnBuscaEfetuada) OnBuscaEfetuada(this);
  return fCidadesEncontradas->Count();
}

void TQuilIBGE::ObterUFs() {
  if (!fCacheLido) CarregarCache();
  if (fListaUFs->Count() >= TotalUFs) return;
  std::string presentes;
  for (const TQuilIBGEUF* uf : *fListaUFs) {
    if (!presentes.empty()) presentes += ',';
    presentes += uf->UF();
  }
  HTTPGetCompressed(fURLServico + "/api/v1/localidades/estados/");
  fListaUFs->AddFromJSonStr(UnZipHttpDoc());
  for (TQuilIBGEUF* uf : *fListaUFs)
    if (!uf->UF().empty() && presentes.find(uf->UF()) != std::string::npos) uf->SetCidadesCarregadas(true);
}

void TQuilIBGE::ObterCidades(int ACodUF) {
  ObterUFs();
  const int index = fListaUFs->Find(ACodUF);
  if (index < 0) throw EQuilIBGEException(Format("Código da UF: %d inválido", {ACodUF}));
  TQuilIBGEUF* uf = fListaUFs->Items(index);
  if (uf->CidadesCarregadas()) return;
  HTTPGet(fURLServico + "/api/v1/localidades/estados/" + Poem_Zeros(ACodUF, 2) + "/municipios");
  // The municipalities of the state asked, and of no other: an answer
  // holding another state's is no answer of this one, and neither the list
  // nor the cache takes any of it.
  TQuilIBGECidades novas(this);
  novas.AddFromJSonStr(UnZipHttpDoc());
  for (const TQuilIBGECidade* cidade : novas)
    if (cidade->CodUF() != ACodUF || cidade->CodMunicipio() / 100000 != ACodUF)
      throw EQuilIBGEException(Format("Resposta do serviço do IBGE com o município %d, de outra UF que a %d",
                                      {cidade->CodMunicipio(), ACodUF}));
  for (const TQuilIBGECidade* cidade : novas)
    fListaCidades->Items(fListaCidades->Copy(*cidade))->SetMunicipioIdx(cidade->MunicipioIdx());
  uf->SetCidadesCarregadas(true);
  GuardarCache();
}

void TQuilIBGE::ObterCidades(std::string_view AUF) {
  if (fListaUFs->Count() == 0) ObterUFs();
  const int codUF = fListaUFs->UFToCodUF(AUF);
  if (codUF <= 0) throw EQuilIBGEException(Format("UF: %s inválida", {AUF}));
  ObterCidades(codUF);
}

void TQuilIBGE::ObterCidades() {
  ObterUFs();
  bool todas = true;
  for (const TQuilIBGEUF* uf : *fListaUFs) todas = todas && uf->CidadesCarregadas();
  if (todas) return;
  fListaCidades->Clear();
  HTTPGet(fURLServico + "/api/v1/localidades/municipios");
  fListaCidades->AddFromJSonStr(UnZipHttpDoc());
  for (TQuilIBGEUF* uf : *fListaUFs) uf->SetCidadesCarregadas(true);
  GuardarCache();
}

int TQuilIBGE::UFToCodUF(std::string_view AUF) {
  if (fListaUFs->Count() == 0) ObterUFs();
  return fListaUFs->UFToCodUF(AUF);
}

int TQuilIBGE::BuscarPorCodigo(int ACodMun) {
  fCidadesEncontradas->Clear();
  if (ACodMun == 0) throw EQuilIBGEException("Código do Município deve ser informado");
  ObterCidades(StrToInt(LeftStr(IntToStr(ACodMun), 2)));
  const int index = fListaCidades->Find(ACodMun, true);
  if (index >= 0) fCidadesEncontradas->Copy(*fListaCidades->Items(index));
  return BuscaEfetuada();
}

int TQuilIBGE::BuscarPorcUF(int AcUF) {
  fCidadesEncontradas->Clear();
  ObterCidades(AcUF);
  for (int n = fListaCidades->Find(PrimeiroCodigo(AcUF), false);
       n >= 0 && n < fListaCidades->Count() && fListaCidades->Items(n)->CodUF() == AcUF; ++n)
    fCidadesEncontradas->Copy(*fListaCidades->Items(n));
  return BuscaEfetuada();
}

int TQuilIBGE::BuscarPorUF(std::string_view AUF) { return BuscarPorcUF(UFToCodUF(Trim(AUF))); }

int TQuilIBGE::BuscarPorNome(std::string_view ACidade, std::string_view AUF, bool Exata) {
  fCidadesEncontradas->Clear();
  if (Trim(ACidade).empty()) throw EQuilIBGEException("Nome do Município deve ser informado");
  int codUF = 0;
  if (!Trim(AUF).empty()) {
    codUF = UFToCodUF(Trim(AUF));
    if (codUF <= 0) throw EQuilIBGEException(Format("UF %s não encontrada", {AUF}));
    ObterCidades(codUF);
  } else {
    ObterCidades();
  }
  const std::string chave = ChaveMunicipio(ACidade);
  const int inicio = fListaCidades->Find(chave, Exata);
  for (int n = inicio; n >= 0 && n < fListaCidades->Count(); ++n) {
    const TQuilIBGECidade* cidade = fListaCidades->Items(n);
    const std::string& idx = cidade->MunicipioIdx();
    if (Exata ? idx != chave : !idx.starts_with(chave)) break;
    if (codUF != 0 && cidade->CodUF() != codUF) continue;
    fCidadesEncontradas->Copy(*cidade);
    if (Exata) break;
  }
  return BuscaEfetuada();
}

void TQuilIBGE::ObterEstatisticasCidades(std::string_view ListaMunicipios) {
  HTTPGetCompressed(fURLServico + "/api/v1/pesquisas/indicadores/" + IntToStr(IndicadorAreaMunicipio) + "|" +
                    IntToStr(IndicadorPopulacaoMunicipio) + "/resultados/" + std::string(ListaMunicipios));
  fListaCidades->ParseJSonStat(UnZipHttpDoc());
  GuardarCache();
}

void TQuilIBGE::ObterEstatisticasCidade(int ACodMunicipio) { ObterEstatisticasCidades(IntToStr(ACodMunicipio)); }

void TQuilIBGE::ObterEstatisticasCidadesUF(int ACodUF) {
  ObterCidades(ACodUF);
  // The batches write no cache file (a handler of OnGravarCache still
  // hears of each); the file is written once at the end.
  const std::string arquivo = fCacheArquivo;
  fCacheArquivo.clear();
  try {
    std::string lista;
    int codigos = 0;
    for (int n = fListaCidades->Find(PrimeiroCodigo(ACodUF), false);
         n >= 0 && n < fListaCidades->Count() && fListaCidades->Items(n)->CodUF() == ACodUF; ++n) {
      lista += IntToStr(fListaCidades->Items(n)->CodMunicipio()) + "|";
      if (++codigos == CodigosPorRequisicao) {
        ObterEstatisticasCidades(lista);
        lista.clear();
        codigos = 0;
      }
    }
    if (!lista.empty()) ObterEstatisticasCidades(lista);
  } catch (...) {
    fCacheArquivo = arquivo;
    throw;
  }
  fCacheArquivo = arquivo;
  GuardarCache();
}

void TQuilIBGE::ObterEstatisticasCidadesUF(std::string_view AUF) {
  const int codUF = UFToCodUF(AUF);
  if (codUF > 0) ObterEstatisticasCidadesUF(codUF);
}

void TQuilIBGE::ObterEstatisticasUF() {
  std::string lista;
  for (const TQuilIBGEUF* uf : *fListaUFs) lista += Poem_Zeros(uf->CodUF(), 2) + "|";
  HTTPGetCompressed(fURLServico + "/api/v1/pesquisas/indicadores/" + IntToStr(IndicadorAreaUF) + "|" +
                    IntToStr(IndicadorPopulacaoUF) + "/resultados/" + lista);
  fListaUFs->ParseJSonStat(UnZipHttpDoc());
}

// --- The cache ---------------------------------------------------------------------------

void TQuilIBGE::SalvarCidades(TStrings& AStringList) {
  AStringList.Clear();
  fListaCidades->SortByCodMunicipio();
  int ultimaUF = -1;
  for (const TQuilIBGECidade* cidade : *fListaCidades) {
    if (cidade->CodUF() != ultimaUF) {
      ultimaUF = cidade->CodUF();
      const int index = ultimaUF > 0 ? fListaUFs->Find(ultimaUF) : -1;
      if (index >= 0) AStringList.Add(fListaUFs->Items(index)->AsString());
    }
    AStringList.Add(cidade->AsString());
  }
}

void TQuilIBGE::SalvarCidades(TStream& AStream) {
  TStringList linhas;
  SalvarCidades(linhas);
  AStream.WriteBytes(Utf8ToCp1252(linhas.Text()));
}

void TQuilIBGE::SalvarCidades(const std::string& AFile, bool Overwrite) {
  const std::string arquivo = Trim(AFile);
  if (arquivo.empty()) throw EQuilIBGEException("Nome do Arquivo não informado");
  std::error_code error;
  const auto existente = [&] { return std::filesystem::exists(std::filesystem::symlink_status(arquivo, error)); };
  if (!Overwrite && existente()) throw EQuilIBGEException(Format("Arquivo %s já existente", {arquivo}));
  TStringList linhas;
  SalvarCidades(linhas);
  const std::string bytes = Utf8ToCp1252(linhas.Text());
  if (Overwrite) {
    WriteFileReplacing(arquivo, bytes);
    return;
  }
  // Never over a file, whatever came to the name since the look above.
  try {
    WriteNewFile(arquivo, bytes);
  } catch (const EFCreateError&) {
    if (existente()) throw EQuilIBGEException(Format("Arquivo %s já existente", {arquivo}));
    throw;
  }
}

void TQuilIBGE::GuardarCache() {
  try {
    SalvarCache();
  } catch (const EStreamError&) {
    // The answer is had; the next lookup asks the service again.
  }
}

void TQuilIBGE::SalvarCache() {
  const std::string arquivo = GetCacheArquivo();
  if (arquivo.empty() && !OnGravarCache) return;
  if (fListaUFs->Count() == 0) throw EQuilIBGEException("Tabelas de UF não está na memória");
  if (fListaCidades->Count() == 0) throw EQuilIBGEException("Tabelas de Cidades não está na memória");
  TStringList linhas;
  SalvarCidades(linhas);
  bool tratado = false;
  if (OnGravarCache) OnGravarCache(linhas, tratado);
  if (tratado || arquivo.empty()) return;
  // A file there that could not be read (a fifo, a device, a folder, a
  // link refused) is none of the cache's to replace.
  if (!fCacheIlegivel.empty())
    throw EFCreateError("Cannot create file " +
                        FileErrorText(arquivo, "It could not be read, and is left as it was: " + fCacheIlegivel));
  // The configuration's file: saved where a link at its name leads.
  TWriteOptions opcoes;
  opcoes.ThroughLink = true;
  WriteFileReplacing(arquivo, Utf8ToCp1252(linhas.Text()), opcoes);
}

void TQuilIBGE::CarregarCache() {
  fCacheLido = true;
  const std::string arquivo = GetCacheArquivo();
  if (arquivo.empty() && !OnLerCache) return;
  TStringList linhas;
  bool tratado = false;
  if (OnLerCache) OnLerCache(linhas, tratado);
  if (!tratado && !arquivo.empty()) {
    // The configuration's file, read where a link at its name leads, and
    // dated by the very file read. One that cannot be read (none yet, a
    // fifo, a folder) is passed over: the lookups ask the service.
    struct stat info {};
    std::string bytes;
    fCacheIlegivel.clear();
    try {
      bytes = ReadFileBytes(arquivo, info);
    } catch (const EFNotFound&) {
      return;
    } catch (const Exception& E) {
      fCacheIlegivel = E.Message();
      return;
    }
    // A stale cache is not loaded, and the next save replaces it, keeping
    // its mode, owner and access list.
    const TDateTime data = InstantToLocal(std::chrono::system_clock::from_time_t(info.st_mtime));
    if (fCacheDiasValidade > 0 && DaysBetween(Now(), data) > fCacheDiasValidade) return;
    linhas.SetText(Cp1252ToUtf8(bytes));
  }
  if (linhas.Count() == 0) return;
  fListaUFs->Clear();
  fListaCidades->Clear();
  for (const std::string& linha : linhas) {
    try {
      if (linha.find('|') == 2) {
        auto uf = std::make_unique<TQuilIBGEUF>();
        uf->SetAsString(linha);
        uf->SetCidadesCarregadas(true);
        fListaUFs->Add(uf.release());
      } else {
        auto cidade = std::make_unique<TQuilIBGECidade>();
        cidade->SetAsString(linha);
        cidade->SetMunicipioIdx(ChaveMunicipio(cidade->Municipio()));
        fListaCidades->Add(cidade.release());
      }
    } catch (const std::exception&) {
      // A line that does not parse is left out; the rest of the cache holds.
    }
  }
}

}  // namespace quil
