#pragma once
// The municipality lookup: Brazilian states and municipalities by their
// codes of the national statistics institute (2-digit state codes, 7-digit
// municipality codes whose last digit checks the others) or by name, with
// their area and population. The data comes from the institute's public
// localities and statistics service over HTTPS (TLS 1.2) and is kept in a
// cache file, so that after the first download the lookups run offline.
//
// The cache file is text of the process code page (Windows-1252), one record
// a line ended by CR LF, in municipality-code order, each state's line before
// its first municipality:
//   state:        CodUF|UF|Nome|CodRegiao|Regiao|Area|Populacao
//   municipality: CodMunicipio|Municipio|CodUF|UF|Area|Populacao
// Areas are written with '.' as the decimal point. The file is replaced
// whole when written.
//
// Thread rule: one thread at a time per component.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilBase.h"
#include "net/http/QuilHTTP.h"

namespace quil {

class TQuilIBGE;

// The lookup's own errors (wrong input, lists not loaded).
QUIL_DECLARE_EXCEPTION(EQuilIBGEException, EQuilException)

// The address of the institute's service; a component may be pointed at
// another.
inline constexpr std::string_view cIBGEURLServico = "https://servicodados.ibge.gov.br";

// One state.
class TQuilIBGEUF : public TObject {
public:
  TQuilIBGEUF() { Clear(); }
  void Clear();

  // The cache line; setting one raises for a wrong count of fields and for
  // numbers that are none.
  std::string AsString() const;
  void SetAsString(std::string_view AValue);

  int CodUF() const { return fCodUF; }
  void SetCodUF(int Value) { fCodUF = Value; }
  const std::string& UF() const { return fUF; }
  void SetUF(std::string_view Value) { fUF = Value; }
  const std::string& Nome() const { return fNome; }
  void SetNome(std::string_view Value) { fNome = Value; }
  const std::string& CodRegiao() const { return fCodRegiao; }
  void SetCodRegiao(std::string_view Value) { fCodRegiao = Value; }
  const std::string& Regiao() const { return fRegiao; }
  void SetRegiao(std::string_view Value) { fRegiao = Value; }
  double Area() const { return fArea; }
  void SetArea(double Value) { fArea = Value; }
  int Populacao() const { return fPopulacao; }
  void SetPopulacao(int Value) { fPopulacao = Value; }
  // Its municipalities are in the component's list.
  bool CidadesCarregadas() const { return fCidadesCarregadas; }
  void SetCidadesCarregadas(bool Value) { fCidadesCarregadas = Value; }

private:
  bool fCidadesCarregadas = false;
  double fArea = 0;
  std::string fCodRegiao;
  int fCodUF = 0;
  std::string fNome;
  int fPopulacao = 0;
  std::string fRegiao;
  std::string fUF;
};

// One municipality.
class TQuilIBGECidade : public TObject {
public:
  // Code, name, state code, abbreviation, area and population (not the key).
  void Assign(const TQuilIBGECidade& Source);

  // The cache line; setting one raises for a wrong count of fields and for
  // numbers that are none.
  std::string AsString() const;
  void SetAsString(std::string_view AValue);

  int CodMunicipio() const { return fCodMunicipio; }
  void SetCodMunicipio(int Value) { fCodMunicipio = Value; }
  const std::string& Municipio() const { return fMunicipio; }
  void SetMunicipio(std::string_view Value) { fMunicipio = Value; }
  // The search key: the name, or without accents and in lower case when the
  // component ignores them.
  const std::string& MunicipioIdx() const { return fMunicipioIdx; }
  void SetMunicipioIdx(std::string_view Value) { fMunicipioIdx = Value; }
  int CodUF() const { return fCodUF; }
  void SetCodUF(int Value) { fCodUF = Value; }
  const std::string& UF() const { return fUF; }
  void SetUF(std::string_view Value) { fUF = Value; }
  double Area() const { return fArea; }
  void SetArea(double Value) { fArea = Value; }
  int Populacao() const { return fPopulacao; }
  void SetPopulacao(int Value) { fPopulacao = Value; }

private:
  int fCodMunicipio = 0;
  std::string fMunicipio;
  int fCodUF = 0;
  std::string fMunicipioIdx;
  std::string fUF;
  double fArea = 0;
  int fPopulacao = 0;
};

// Ascending; names and keys compare byte by byte, letter case counting.
int CompUFCodUFAsc(const TQuilIBGEUF* pUF1, const TQuilIBGEUF* pUF2);
int CompUFNomeAsc(const TQuilIBGEUF* pUF1, const TQuilIBGEUF* pUF2);
int CompCidadeCodMunicipioAsc(const TQuilIBGECidade* pCidade1, const TQuilIBGECidade* pCidade2);
int CompCidadeMunicipioAsc(const TQuilIBGECidade* pCidade1, const TQuilIBGECidade* pCidade2);

// A list of the lookup: it owns its items and knows its component and the
// order it is in (0 unsorted, else the order of its last sort).
template <class T>
class TQuilIBGELista : public TQuilObjectList<T> {
public:
  explicit TQuilIBGELista(TQuilIBGE* AIBGE) : FIBGE(AIBGE) {}

  int Add(T* AObject) {
    FSortOrder = 0;
    return TQuilObjectList<T>::Add(AObject);
  }
  void SetItems(int Index, T* AObject) {
    FSortOrder = 0;
    TQuilObjectList<T>::SetItems(Index, AObject);
  }
  void Clear() override {
    FSortOrder = 0;
    TQuilObjectList<T>::Clear();
  }
  TQuilIBGE* IBGE() const { return FIBGE; }

protected:
  void SortBy(int Order, const TQuilComparer<T>& Comparer) {
    this->Sort(Comparer);
    FSortOrder = Order;
  }
  // Halving in that order, after sorting when the list is in another.
  int FindBy(int Order, const TQuilComparer<T>& Comparer, const T& Key, bool Nearest) {
    if (FSortOrder != Order) SortBy(Order, Comparer);
    return this->FindObject(&Key, Comparer, Nearest);
  }

  TQuilIBGE* FIBGE;
  int FSortOrder = 0;
};

// The states; sorted by code (1) or by name (2).
class TQuilIBGEUFs : public TQuilIBGELista<TQuilIBGEUF> {
public:
  using TQuilIBGELista::TQuilIBGELista;

  // By code (halving, after sorting by code); -1 when absent.
  int Find(int ACodUF);
  // By abbreviation (upper-cased), in list order; -1 when absent.
  int Find(std::string_view AUF) const;
  // The code of the abbreviation (any case), or -1.
  int UFToCodUF(std::string_view AUF) const;
  void SortCodUF();
  void SortNome();
  // Replaces the list by the states of the service's answer.
  void AddFromJSonStr(std::string_view AJSon);
  // Area and population of the known states from a statistics answer.
  void ParseJSonStat(std::string_view AJSon);
};

// The municipalities; sorted by code (1) or by key (2).
class TQuilIBGECidades : public TQuilIBGELista<TQuilIBGECidade> {
public:
  using TQuilIBGELista::TQuilIBGELista;

  // By key (after sorting by key): the first equal one when Exact, else
  // the first at or after it (Count when none is); -1 when Exact finds none.
  int Find(std::string_view AMunicipio, bool Exact = false);
  // By code (after sorting by code), the same way.
  int Find(int ACodMunicipio, bool Exact = false);
  void SortByCodMunicipio();
  void SortByMunicipio();
  // Appends a copy of Obj; the result is its index.
  int Copy(const TQuilIBGECidade& Obj);
  // Appends the municipalities of the service's answer.
  void AddFromJSonStr(std::string_view AJSon);
  // Area and population of the known municipalities from a statistics answer.
  void ParseJSonStat(std::string_view AJSon);
};

using TQuilIBGELerGravarCache = std::function<void(TStrings& ConteudoCache, bool& Tratado)>;
using TQuilIBGEBuscaEfetuada = std::function<void(TObject* Sender)>;

class TQuilIBGE : public TQuilHTTP {
public:
  explicit TQuilIBGE(TComponent* AOwner = nullptr);
  ~TQuilIBGE() override;

  // --- Searches: each empties Cidades, fills it with copies, reports
  // OnBuscaEfetuada and answers how many it found. ---
  // The municipality of that code (its state's municipalities are loaded).
  int BuscarPorCodigo(int ACodMun);
  // Exactly named (the first one), or named starting with ACidade; of state
  // AUF, or of every state when AUF is blank.
  int BuscarPorNome(std::string_view ACidade, std::string_view AUF = "", bool Exata = false);
  // Every municipality of the state.
  int BuscarPorcUF(int AcUF);
  int BuscarPorUF(std::string_view AUF);

  // --- Loading: from the cache, then what is missing from the service ---
  void ObterUFs();
  // Every municipality of every state at once.
  void ObterCidades();
  void ObterCidades(int ACodUF);
  void ObterCidades(std::string_view AUF);
  void ObterCidades(const char* AUF) { ObterCidades(std::string_view(AUF)); }
  // Area and population of municipalities (codes joined by "|").
  void ObterEstatisticasCidade(int ACodMunicipio);
  void ObterEstatisticasCidades(std::string_view ListaMunicipios);
  // Of every municipality of the state, 25 to a request.
  void ObterEstatisticasCidadesUF(int ACodUF);
  void ObterEstatisticasCidadesUF(std::string_view AUF);
  void ObterEstatisticasCidadesUF(const char* AUF) { ObterEstatisticasCidadesUF(std::string_view(AUF)); }
  // Area and population of the states in the list.
  void ObterEstatisticasUF();
  // The code of the abbreviation (any case), or -1; states are loaded when
  // none are.
  int UFToCodUF(std::string_view AUF);

  // --- The cache form ---
  // The lines of every municipality in code order, each state's line first.
  void SalvarCidades(TStrings& AStringList);
  // The lines as bytes of the process code page.
  void SalvarCidades(TStream& AStream);
  void SalvarCidades(const std::string& AFile, bool Overwrite = false);
  // The configuration's file, saved and read where a link at its name
  // leads; one that cannot be read is passed over (the lookups ask the
  // service), and never replaced: SalvarCache raises EFCreateError for it
  // until a reading finds it readable or gone. One past its days is not
  // loaded, and the next save replaces it, its mode kept. SalvarCache
  // raises what the save meets; a lookup's own save passes over a cache
  // that cannot be written, its answer being had.
  void SalvarCache();
  void CarregarCache();
  // The cache file; a bare name is completed with the program's folder.
  std::string GetCacheArquivo();

  std::string CacheArquivo() { return GetCacheArquivo(); }
  void SetCacheArquivo(std::string_view Value) {
    fCacheArquivo = Value;
    fCacheIlegivel.clear();
  }
  // Days a cache file is good for; 0 for ever.
  int CacheDiasValidade() const { return fCacheDiasValidade; }
  void SetCacheDiasValidade(int Value) { fCacheDiasValidade = Value; }
  bool IgnorarCaixaEAcentos() const { return fIgnorarCaixaEAcentos; }
  void SetIgnorarCaixaEAcentos(bool Value);
  // The search key of a name under the current setting.
  std::string ChaveMunicipio(std::string_view AMunicipio) const;
  // Scheme, host and port of the service ("https://host:port").
  const std::string& URLServico() const { return fURLServico; }
  void SetURLServico(std::string_view Value) { fURLServico = Value; }
  TQuilIBGECidades& ListaCidades() { return *fListaCidades; }
  TQuilIBGECidades& Cidades() { return *fCidadesEncontradas; }
  TQuilIBGEUFs& ListaUFs() { return *fListaUFs; }

  TQuilIBGEBuscaEfetuada OnBuscaEfetuada;
  TQuilIBGELerGravarCache OnGravarCache;
  TQuilIBGELerGravarCache OnLerCache;

protected:
  // A GET that accepts a compressed answer.
  void HTTPGetCompressed(std::string_view AURL);
  // The answer's body as text: unpacked when it came compressed, read as
  // UTF-8 when the answer says so, else in the process code page.
  std::string UnZipHttpDoc();

private:
  // Reports the search and answers its count.
  int BuscaEfetuada();
  // SalvarCache after a lookup: a cache that cannot be written fails no
  // lookup.
  void GuardarCache();

  std::string fCacheArquivo = "QuilIBGE.txt";
  int fCacheDiasValidade = 0;
  bool fCacheLido = false;
  // Why the cache file could not be read, when it was there: none to save.
  std::string fCacheIlegivel;
  bool fIgnorarCaixaEAcentos = false;
  std::unique_ptr<TQuilIBGECidades> fListaCidades;
  std::unique_ptr<TQuilIBGECidades> fCidadesEncontradas;
  std::unique_ptr<TQuilIBGEUFs> fListaUFs;
  std::string fURLServico{cIBGEURLServico};
};

}  // namespace quil
