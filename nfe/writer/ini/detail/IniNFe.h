#pragma once
// What the INI reader and the INI writer of an NF-e share: the store each
// side works on, the names of numbered sections, the value forms, and the two
// walkers over a section's fields.
//
// A regular section is described once, as a function template that walks its
// fields in the reader's order with either walker: each call is one row of
// the section (its keys, the fallback keys after "|", the form by the call's
// name, the reader's default, the model field, the writer's key). TLeitorCampos
// fills the field from the first key present; TGravadorCampos writes the
// field under the writer's key. Rows that one side skips say so with Se,
// SoLeSe or SoGravaSe before the call.
//
// Reading rules: names of sections and keys ignore case; lines are trimmed,
// blank and ';' lines and lines before the first section are ignored; the
// first of repeated keys wins; the entries under a repeated section header
// are ignored; a line without '=' reads as an absent key.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ConversaoReforma.h"

namespace quil::ini {

// The probe value that ends a series, and the default of most probes.
inline constexpr std::string_view kFim = "FIM";
// The writer's key of a field that the writer leaves out.
inline constexpr std::string_view kNaoGrava = "-";
// The line-break substitute when none is configured.
inline constexpr std::string_view kQuebraLinhaPadrao = "|";

// The last counter a width holds (9, 99, 999): a series stops there on both
// sides, since the next number no longer fits and would name a section
// already used.
int UltimoContador(int Largura);
// Prefixo followed by N zero-padded to Largura digits.
std::string NomeSecao(std::string_view Prefixo, int N, int Largura);
// The section of item N (three digits), and of the item's entry E of the width.
std::string SecaoItem(std::string_view Prefixo, int N);
std::string SecaoEntrada(std::string_view Prefixo, int N, int E, int Largura = 3);

// A probe of a series or section: the value read is neither "FIM" nor empty.
inline bool Prossegue(std::string_view Valor) { return Valor != kFim && !Valor.empty(); }

// Reads the entries n = 1, 2, ... of a series while Ler(n) answers true, up
// to the width's last counter.
template <class F>
void LerSerie(int Largura, F&& Ler) {
  for (int n = 1; n <= UltimoContador(Largura); ++n)
    if (!Ler(n)) return;
}

// Writes, numbered from 1 without gaps, the entries of a collection that
// Incluir accepts, up to the width's last counter: Gravar(entry, counter).
template <class TColecao, class FIncluir, class FGravar>
void GravarSerie(const TColecao& Colecao, int Largura, FIncluir&& Incluir, FGravar&& Gravar) {
  int n = 0;
  for (const auto* item : Colecao) {
    if (!Incluir(*item)) continue;
    if (++n > UltimoContador(Largura)) return;
    Gravar(*item, n);
  }
}

// Every entry of a collection.
inline constexpr auto kTodas = [](const auto&) { return true; };

// --- The stores ---------------------------------------------------------------------------

// The INI text or file the reader reads, with an index by the names of its
// sections and keys (which ignore case), so that a document of many items or
// sections reads in linear time. The names are views of the text it keeps.
class TIniLeitura {
public:
  // Raises the exceptions of LerIniArquivoOuString for a text that is no INI
  // text and names no file.
  explicit TIniLeitura(std::string_view AIniString);
  TIniLeitura(const TIniLeitura&) = delete;
  TIniLeitura& operator=(const TIniLeitura&) = delete;

  // A section exists when it holds at least one key.
  bool Existe(std::string_view Secao) const;
  // The value of the key, or null when the section or the key is absent.
  const std::string* Procurar(std::string_view Secao, std::string_view Chave) const;
  // The value of the first of Chaves ("key|fallback|...") present, else Padrao.
  std::string Ler(std::string_view Secao, std::string_view Chaves, std::string_view Padrao) const;

private:
  // A section header (in group 0) or a key under the header at position
  // Grupo - 1, in the order of the text.
  struct TEntrada {
    uint32_t Grupo;
    bool TemChaves;  // a header's
    std::string_view Nome;
    std::string Valor;  // a key's
  };
  // An entry's place in the index.
  struct TIndice {
    uint32_t Hash;
    uint32_t Posicao;
  };
  static uint32_t Hash(uint32_t Grupo, std::string_view Nome);
  // The position of the first entry of that name in the group, or -1.
  int64_t Achar(uint32_t Grupo, std::string_view Nome) const;

  std::string FTexto;
  std::vector<TEntrada> FEntradas;
  // Every entry by its hash, those of equal hashes in the order of the text:
  // the first of repeated names is the one found. Headers that repeat an
  // earlier one are indexed too, but the keys under them are never reached,
  // since looking a section up finds the first header.
  std::vector<TIndice> FIndice;
};

// Nome when a section of that name exists, else Alternativa.
std::string SecaoOuAlternativa(const TIniLeitura& Ini, std::string Nome, std::string Alternativa);

// The INI text the writer builds: sections in the order first written, keys
// in the order first written, a key written again replaced in place.
class TIniGravacao {
public:
  // The text that replaces a line break inside a value: a raw one would end
  // the line, and what follows would read as keys or even sections.
  explicit TIniGravacao(std::string_view AQuebraLinha = kQuebraLinhaPadrao);

  void Gravar(std::string_view Secao, std::string_view Chave, std::string_view Valor);
  // Every line ended by CR LF, no blank lines.
  std::string Texto() const;

private:
  struct TSecao {
    std::string Nome;
    std::vector<std::pair<std::string, std::string>> Linhas;
    std::unordered_map<std::string, size_t> Indice;
  };
  std::vector<TSecao> FSecoes;
  std::unordered_map<std::string, size_t> FIndice;
  std::string FQuebraLinha;
};

// --- Value forms ----------------------------------------------------------------------------

// int: decimal or hexadecimal ("$1F", "0x1F"); anything else gives Padrao.
int LerInteiro(std::string_view Texto, int Padrao);
// int!: the same, but an empty or invalid text raises the runtime's
// integer conversion error.
int LerInteiroEstrito(std::string_view Texto);
// num: either separator, the last one the decimal point; anything else
// gives Padrao.
double LerNumero(std::string_view Texto, double Padrao);
// amt: a num stored with four decimals, half to even.
Currency LerValor(std::string_view Texto, Currency Padrao);
// date: "" and "0" are no date; the day-month-year order of the
// process-wide settings; anything that is no date raises the conversion
// error.
TDateTime LerData(std::string_view Texto);
// The same, day first whatever the settings: the form that the writer gives
// dhCont ("DD/MM/YYYY hh:nn:ss") on every machine.
TDateTime LerDataHoraBr(std::string_view Texto);

// The general floating-point text of the regional settings.
std::string GravarNumero(double Valor);
std::string GravarValor(Currency Valor);
// The regional short date; the short date and the long time.
std::string GravarData(TDateTime Valor);
std::string GravarDataHora(TDateTime Valor);

// --- Codes ------------------------------------------------------------------------------------
// One pair of overloads per code type: CodigoDeTexto converts the XML code
// (Ok false and the type's first value for a text that is no code; the types
// of the tax reform raise instead), CodigoParaTexto gives the code back.

#define QUIL_CODIGO_INI(Tipo, DeTexto, ParaTexto)                                                          \
  inline void CodigoDeTexto(std::string_view Texto, Tipo& Valor, bool& Ok) { Valor = DeTexto(Ok, Texto); } \
  inline std::string CodigoParaTexto(Tipo Valor) { return ParaTexto(Valor); }
#define QUIL_CODIGO_INI_EXATO(Tipo, DeTexto, ParaTexto)                      \
  inline void CodigoDeTexto(std::string_view Texto, Tipo& Valor, bool& Ok) { \
    Valor = DeTexto(Texto);                                                  \
    Ok = true;                                                               \
  }                                                                          \
  inline std::string CodigoParaTexto(Tipo Valor) { return ParaTexto(Valor); }

QUIL_CODIGO_INI(TqmtTipoAmbiente, StrToTpAmb, TpAmbToStr)
QUIL_CODIGO_INI(TqmtTipoEmissao, StrToTpEmis, TpEmisToStr)
QUIL_CODIGO_INI(TqmtTipoImpressao, StrToTpImp, TpImpToStr)
QUIL_CODIGO_INI(TqmtProcessoEmissao, StrToprocEmi, procEmiToStr)
QUIL_CODIGO_INI(TqmtTipoNFe, StrToTpNF, tpNFToStr)
QUIL_CODIGO_INI(TqmtindIEDest, StrToindIEDest, indIEDestToStr)
QUIL_CODIGO_INI(TtpIntegra, StrTotpIntegra, tpIntegraToStr)
QUIL_CODIGO_INI(TIndicadorEx, StrToTIndicadorEx, TIndicadorExToStr)
QUIL_CODIGO_INI(TqmtFinalidadeNFe, StrToFinNFe, FinNFeToStr)
QUIL_CODIGO_INI(TqmtDestinoOperacao, StrToDestinoOperacao, DestinoOperacaoToStr)
QUIL_CODIGO_INI(TqmtConsumidorFinal, StrToConsumidorFinal, ConsumidorFinalToStr)
QUIL_CODIGO_INI(TqmtPresencaComprador, StrToPresencaComprador, PresencaCompradorToStr)
QUIL_CODIGO_INI(TindIntermed, StrToIndIntermed, IndIntermedToStr)
QUIL_CODIGO_INI(TqmtIndicadorPagamento, StrToIndpag, IndpagToStr)
QUIL_CODIGO_INI(TqmtIndicadorTotal, StrToindTot, indTotToStr)
QUIL_CODIGO_INI(TqmtIndEscala, StrToIndEscala, IndEscalaToStr)
QUIL_CODIGO_INI(TqmtTipoViaTransp, StrToTipoViaTransp, TipoViaTranspToStr)
QUIL_CODIGO_INI(TqmtTipoIntermedio, StrToTipoIntermedio, TipoIntermedioToStr)
QUIL_CODIGO_INI(TqmtTipoOperacao, StrTotpOP, tpOPToStr)
QUIL_CODIGO_INI(TqmtCondicaoVeiculo, StrTocondVeic, condVeicToStr)
QUIL_CODIGO_INI(TqmtTipoArma, StrTotpArma, tpArmaToStr)
QUIL_CODIGO_INI(TqmtECFModRef, StrToECFModRef, ECFModRefToStr)
QUIL_CODIGO_INI(TqmtIndicadorProcesso, StrToindProc, indProcToStr)
QUIL_CODIGO_INI(TtpAto, StrTotpAto, tpAtoToStr)
QUIL_CODIGO_INI(TqmtModalidadeFrete, StrTomodFrete, modFreteToStr)
QUIL_CODIGO_INI(TqmtFormaPagamento, StrToFormaPagamento, FormaPagamentoToStr)
QUIL_CODIGO_INI(TqmtBandeiraCartao, StrToBandeiraCartao, BandeiraCartaoToStr)
QUIL_CODIGO_INI(TqmtOrigemMercadoria, StrToOrig, OrigToStr)
QUIL_CODIGO_INI(TqmtCSTIcms, StrToCSTICMS, CSTICMSToStr)
QUIL_CODIGO_INI(TqmtCSOSNIcms, StrToCSOSNIcms, CSOSNIcmsToStr)
QUIL_CODIGO_INI(TqmtCstPis, StrToCSTPIS, CSTPISToStr)
QUIL_CODIGO_INI(TqmtCstCofins, StrToCSTCOFINS, CSTCOFINSToStr)
QUIL_CODIGO_INI(TqmtCstIpi, StrToCSTIPI, CSTIPIToStr)
QUIL_CODIGO_INI(TqmtDeterminacaoBaseIcms, StrTomodBC, modBCToStr)
QUIL_CODIGO_INI(TqmtDeterminacaoBaseIcmsST, StrTomodBCST, modBCSTToStr)
QUIL_CODIGO_INI(TqmtMotivoDesoneracaoICMS, StrTomotDesICMS, motDesICMSToStr)
QUIL_CODIGO_INI(TqmtCRT, StrToCRT, CRTToStr)
QUIL_CODIGO_INI(TqmtRegTribISSQN, StrToRegTribISSQN, RegTribISSQNToStr)
QUIL_CODIGO_INI(TqmtindIncentivo, StrToindIncentivo, indIncentivoToStr)
QUIL_CODIGO_INI(TqmtISSQNcSitTrib, StrToISSQNcSitTrib, ISSQNcSitTribToStr)
QUIL_CODIGO_INI(TqmtindISS, StrToindISS, indISSToStr)
QUIL_CODIGO_INI(TIndSomaPISST, StrToindSomaPISST, indSomaPISSTToStr)
QUIL_CODIGO_INI(TIndSomaCOFINSST, StrToindSomaCOFINSST, indSomaCOFINSSTToStr)
QUIL_CODIGO_INI(TmotRedAdRem, StrTomotRedAdRem, motRedAdRemToStr)
QUIL_CODIGO_INI(TindImport, StrToindImport, indImportToStr)
QUIL_CODIGO_INI_EXATO(TtpGuia, StrToTtpGuia, TtpGuiaToStr)
QUIL_CODIGO_INI_EXATO(TtpNFDebito, StrTotpNFDebito, tpNFDebitoToStr)
QUIL_CODIGO_INI_EXATO(TtpNFCredito, StrTotpNFCredito, tpNFCreditoToStr)
QUIL_CODIGO_INI_EXATO(TtpEnteGov, StrTotpEnteGov, tpEnteGovToStr)
QUIL_CODIGO_INI_EXATO(TCSTIS, StrToCSTIS, CSTISToStr)
QUIL_CODIGO_INI_EXATO(TcClassTribIS, StrTocClassTribIS, cClassTribISToStr)
QUIL_CODIGO_INI_EXATO(TCSTIBSCBS, StrToCSTIBSCBS, CSTIBSCBSToStr)
QUIL_CODIGO_INI_EXATO(TcClassTrib, StrTocClassTrib, cClassTribToStr)
QUIL_CODIGO_INI_EXATO(TcCredPres, StrTocCredPres, cCredPresToStr)

#undef QUIL_CODIGO_INI
#undef QUIL_CODIGO_INI_EXATO

// --- The walkers ----------------------------------------------------------------------------

// The conditions of the next row, set by Se, SoLeSe and SoGravaSe and spent by it.
class TCondicaoLinha {
protected:
  // True when this side handles the row; resets the conditions.
  bool Aplicar(bool Gravando) {
    const bool aplica = FAmbos && (Gravando ? FGravacao : FLeitura);
    FAmbos = FLeitura = FGravacao = true;
    return aplica;
  }
  bool FAmbos = true;
  bool FLeitura = true;
  bool FGravacao = true;
};

// Fills the model's fields from one section.
class TLeitorCampos : public TCondicaoLinha {
public:
  static constexpr bool Gravando = false;

  TLeitorCampos(const TIniLeitura& Ini, std::string Secao) : FIni(Ini), FSecao(std::move(Secao)) {}
  const std::string& Secao() const { return FSecao; }

  // The next row on both sides only when Condicao holds.
  TLeitorCampos& Se(bool Condicao) {
    FAmbos = FAmbos && Condicao;
    return *this;
  }
  TLeitorCampos& SoLeSe(bool Condicao) {
    FLeitura = FLeitura && Condicao;
    return *this;
  }
  TLeitorCampos& SoGravaSe(bool) { return *this; }

  void Texto(std::string_view Chaves, std::string& Campo, std::string_view Padrao = "", std::string_view = "") {
    if (Aplicar(false)) Campo = FIni.Ler(FSecao, Chaves, Padrao);
  }
  // The field keeps its value when every key is absent or empty.
  void TextoSePreenchido(std::string_view Chaves, std::string& Campo, std::string_view = "") {
    if (!Aplicar(false)) return;
    std::string valor = FIni.Ler(FSecao, Chaves, "");
    if (!valor.empty()) Campo = std::move(valor);
  }
  void Inteiro(std::string_view Chaves, int& Campo, int Padrao = 0, std::string_view = "");
  void InteiroEstrito(std::string_view Chaves, int& Campo, std::string_view = "") {
    if (Aplicar(false)) Campo = LerInteiroEstrito(FIni.Ler(FSecao, Chaves, ""));
  }
  void Numero(std::string_view Chaves, double& Campo, double Padrao = 0, std::string_view = "");
  void Valor(std::string_view Chaves, Currency& Campo, Currency Padrao = Currency(), std::string_view = "");
  void Data(std::string_view Chaves, TDateTime& Campo, std::string_view = "") {
    if (Aplicar(false)) Campo = LerData(FIni.Ler(FSecao, Chaves, "0"));
  }
  void DataHora(std::string_view Chaves, TDateTime& Campo, std::string_view ChaveGravacao = "") {
    Data(Chaves, Campo, ChaveGravacao);
  }
  void DataHoraBr(std::string_view Chaves, TDateTime& Campo) {
    if (Aplicar(false)) Campo = LerDataHoraBr(FIni.Ler(FSecao, Chaves, "0"));
  }
  // False when the text read is no code of the type (or the row was skipped).
  template <class E>
  bool Codigo(std::string_view Chaves, E& Campo, std::string_view Padrao = "", std::string_view = "") {
    if (!Aplicar(false)) return false;
    bool ok = false;
    CodigoDeTexto(FIni.Ler(FSecao, Chaves, Padrao), Campo, ok);
    return ok;
  }

private:
  const TIniLeitura& FIni;
  std::string FSecao;
};

// Writes the model's fields into one section. With an order, the keys are
// written in that order when the walk ends (keys it does not name go last,
// in walking order).
class TGravadorCampos : public TCondicaoLinha {
public:
  static constexpr bool Gravando = true;

  TGravadorCampos(TIniGravacao& Ini, std::string Secao, std::span<const std::string_view> Ordem = {})
      : FIni(Ini), FSecao(std::move(Secao)), FOrdem(Ordem) {}
  // Writes what an order held back.
  void Concluir();
  const std::string& Secao() const { return FSecao; }

  TGravadorCampos& Se(bool Condicao) {
    FAmbos = FAmbos && Condicao;
    return *this;
  }
  TGravadorCampos& SoLeSe(bool) { return *this; }
  TGravadorCampos& SoGravaSe(bool Condicao) {
    FGravacao = FGravacao && Condicao;
    return *this;
  }

  void Texto(std::string_view Chaves, const std::string& Campo, std::string_view = "",
             std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, Campo);
  }
  void TextoSePreenchido(std::string_view Chaves, const std::string& Campo, std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, Campo);
  }
  void Inteiro(std::string_view Chaves, int Campo, int = 0, std::string_view ChaveGravacao = "");
  void InteiroEstrito(std::string_view Chaves, int Campo, std::string_view ChaveGravacao = "") {
    Inteiro(Chaves, Campo, 0, ChaveGravacao);
  }
  void Numero(std::string_view Chaves, double Campo, double = 0, std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, GravarNumero(Campo));
  }
  void Valor(std::string_view Chaves, Currency Campo, Currency = Currency(), std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, GravarValor(Campo));
  }
  // The short date.
  void Data(std::string_view Chaves, TDateTime Campo, std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, GravarData(Campo));
  }
  // The short date and the long time.
  void DataHora(std::string_view Chaves, TDateTime Campo, std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, GravarDataHora(Campo));
  }
  // "DD/MM/YYYY hh:nn:ss" whatever the settings.
  void DataHoraBr(std::string_view Chaves, TDateTime Campo);
  template <class E>
  bool Codigo(std::string_view Chaves, E Campo, std::string_view = "", std::string_view ChaveGravacao = "") {
    Gravar(Chaves, ChaveGravacao, CodigoParaTexto(Campo));
    return true;
  }

private:
  // Under ChaveGravacao, or the first of Chaves when it is empty; nothing
  // under kNaoGrava or when the row's conditions fail.
  void Gravar(std::string_view Chaves, std::string_view ChaveGravacao, std::string_view Valor);

  TIniGravacao& FIni;
  std::string FSecao;
  std::span<const std::string_view> FOrdem;
  std::vector<std::pair<std::string, std::string>> FRetidas;
};

// Walks Campos(walker) over one section: fills the model from it, or writes
// the model into it.
template <class FCampos>
void LerSecao(const TIniLeitura& Ini, const std::string& Secao, FCampos&& Campos) {
  TLeitorCampos v(Ini, Secao);
  Campos(v);
}

// The same when the section exists; true then.
template <class FCampos>
bool LerSeExiste(const TIniLeitura& Ini, const std::string& Secao, FCampos&& Campos) {
  if (!Ini.Existe(Secao)) return false;
  LerSecao(Ini, Secao, Campos);
  return true;
}

template <class FCampos>
void GravarSecao(TIniGravacao& Ini, const std::string& Secao, FCampos&& Campos) {
  TGravadorCampos v(Ini, Secao);
  Campos(v);
}

// The entries of a collection that Incluir accepts, numbered from 1 without
// gaps, each into the section Secao(n) by Campos(walker, entry).
template <class TColecao, class FIncluir, class FSecao, class FCampos>
void GravarSerieCampos(TIniGravacao& Ini, const TColecao& Colecao, int Largura, FIncluir&& Incluir, FSecao&& Secao,
                       FCampos&& Campos) {
  GravarSerie(Colecao, Largura, Incluir, [&](const auto& entrada, int n) {
    TGravadorCampos v(Ini, Secao(n));
    Campos(v, entrada);
  });
}

}  // namespace quil::ini
