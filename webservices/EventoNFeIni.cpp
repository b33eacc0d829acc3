// The event INI form: [CCE] or [EVENTO] with the batch number, one section
// EVENTOnnn per event, [DEST] for the recipient of an EPEC, and the numbered
// sections of requested items, authorised parties and payments, which every
// event reads from 1.
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "webservices/EventoNFe.h"

namespace quil {

namespace {

using enum TqmtTpEvento;

// The probe value that ends a series of sections.
constexpr std::string_view kFim = "FIM";

// Sections are numbered with three digits (two for autXML): a series stops
// at the last number its width holds.
constexpr int kMaximoTresDigitos = 999;
constexpr int kMaximoDoisDigitos = 99;

// The fields of one section, read by the form's conversions.
class TSecaoIni {
public:
  TSecaoIni(const TCustomIniFile& AIni, std::string ASecao) : FIni(AIni), FSecao(std::move(ASecao)) {}

  std::string Texto(std::string_view Chave, std::string_view Padrao = "") const {
    return FIni.ReadString(FSecao, Chave, Padrao);
  }
  int Inteiro(std::string_view Chave, int Padrao) const { return FIni.ReadInteger(FSecao, Chave, Padrao); }
  double Numero(std::string_view Chave) const { return StringToFloatDef(Texto(Chave), 0); }
  Currency Valor(std::string_view Chave) const { return Currency::FromDouble(Numero(Chave)); }
  // "" and "0" are no date; anything else that is no date raises.
  TDateTime DataHora(std::string_view Chave) const { return StringToDateTime(Texto(Chave)); }
  // A text that is no code gives the type's first value.
  template <class E>
  E Codigo(std::string_view Chave, std::string_view Padrao, E (*Conversao)(bool&, std::string_view)) const {
    bool ok = false;
    return Conversao(ok, Texto(Chave, Padrao));
  }

private:
  const TCustomIniFile& FIni;
  std::string FSecao;
};

// A series probe holds a number: neither the end marker nor a text without digits.
bool Prossegue(std::string_view Valor) { return Valor != kFim && !OnlyNumber(Valor).empty(); }

void LerItensPedido(const TCustomIniFile& Ini, TitemPedidoCollection& itemPedido) {
  for (int n = 1; n <= kMaximoTresDigitos; ++n) {
    const TSecaoIni secao(Ini, "itemPedido" + IntToStrZero(n, 3));
    const std::string quantidade = secao.Texto("qtdeItem", kFim);
    if (!Prossegue(quantidade)) return;
    TitemPedidoCollectionItem& item = *itemPedido.New();
    item.numItem = secao.Inteiro("numItem", 0);
    item.qtdeItem = Currency::FromDouble(StringToFloatDef(quantidade, 0));
  }
}

void LerAutorizados(const TCustomIniFile& Ini, evento::TautXMLCollection& autXML) {
  for (int n = 1; n <= kMaximoDoisDigitos; ++n) {
    const std::string digitos = OnlyNumber(TSecaoIni(Ini, "autXML" + IntToStrZero(n, 2)).Texto("CNPJCPF", kFim));
    if (digitos.empty()) return;
    autXML.New()->CNPJCPF = digitos;
  }
}

void LerPagamentos(const TCustomIniFile& Ini, TdetPagCollection& detPag) {
  for (int n = 1; n <= kMaximoTresDigitos; ++n) {
    const TSecaoIni secao(Ini, "detPag" + IntToStrZero(n, 3));
    const std::string valor = secao.Texto("vPag", kFim);
    if (!Prossegue(valor)) return;
    TdetPagCollectionItem& pag = *detPag.New();
    pag.vPag = Currency::FromDouble(StringToFloatDef(valor, 0));
    pag.indPag = secao.Codigo("indPag", "", StrToIndpag);
    pag.tPag = secao.Codigo("tPag", "01", StrToFormaPagamento);
    pag.xPag = secao.Texto("xPag");
    pag.dPag = secao.DataHora("dPag");
    pag.CNPJPag = secao.Texto("CNPJPag");
    pag.UFPag = secao.Texto("UFPag");
    pag.CNPJIF = secao.Texto("CNPJIF");
    pag.tBand = secao.Codigo("tBand", "", StrToBandeiraCartao);
    pag.cAut = secao.Texto("cAut");
    pag.CNPJReceb = secao.Texto("CNPJReceb");
    pag.UFReceb = secao.Texto("UFReceb");
  }
}

// One event from its section: the common keys, the EPEC's or every other
// type's, then the keys of its own type.
void LerEvento(const TCustomIniFile& Ini, const TSecaoIni& Secao, bool CCe, TInfEvento& InfEvento) {
  InfEvento.SetcOrgao(Secao.Inteiro("cOrgao", 0));
  InfEvento.SetCNPJ(Secao.Texto("CNPJ"));
  InfEvento.SetdhEvento(Secao.DataHora("dhEvento"));
  InfEvento.SettpEvento(CCe ? teCCe : Secao.Codigo("tpEvento", "", StrToTpEventoNFe));
  InfEvento.SetnSeqEvento(Secao.Inteiro("nSeqEvento", 1));
  InfEvento.SetversaoEvento(Secao.Texto("versaoEvento", "1.00"));
  TDetEvento& det = InfEvento.detEvento();
  det.SetcOrgaoAutor(Secao.Inteiro("cOrgaoAutor", 0));
  det.SetverAplic(Secao.Texto("verAplic", "1.0"));

  const TqmtTpEvento tipo = InfEvento.tpEvento();
  if (tipo == teEPECNFe) {
    det.SettpAutor(Secao.Codigo("tpAutor", "1", StrToTipoAutor));
    det.SetdhEmi(Secao.DataHora("dhEmi"));
    det.SettpNF(Secao.Codigo("tpNF", "1", StrToTpNF));
    det.SetIE(Secao.Texto("IE"));
    const TSecaoIni dest(Ini, "DEST");
    det.dest().UF = dest.Texto("DestUF");
    det.dest().CNPJCPF = dest.Texto("DestCNPJCPF");
    det.dest().IE = dest.Texto("DestIE");
    det.SetvNF(Secao.Valor("vNF"));
    det.SetvICMS(Secao.Valor("vICMS"));
    det.SetvST(Secao.Valor("vST"));
  } else {
    det.SetxCorrecao(Secao.Texto("xCorrecao"));
    det.SetxCondUso(Secao.Texto("xCondUso"));
    det.SetnProt(Secao.Texto("nProt"));
    det.SetxJust(Secao.Texto("xJust"));
    det.SetchNFeRef(Secao.Texto("chNFeRef"));
    det.SetnProtEvento(Secao.Texto("nProtEvento"));
  }

  switch (tipo) {
    case tePedProrrog1:
    case tePedProrrog2:
      LerItensPedido(Ini, det.itemPedido());
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      det.SetidPedidoCancelado(Secao.Texto("idPedidoCancelado"));
      break;
    case teComprEntregaNFe:
      det.SettpAutor(Secao.Codigo("tpAutor", "1", StrToTipoAutor));
      det.SetdhEntrega(Secao.DataHora("dhEntrega"));
      det.SetnDoc(Secao.Texto("nDoc"));
      det.SetxNome(Secao.Texto("xNome"));
      det.SetlatGPS(Secao.Numero("latGPS"));
      det.SetlongGPS(Secao.Numero("longGPS"));
      det.SethashComprovante(Secao.Texto("hashComprovante"));
      det.SetdhHashComprovante(Secao.DataHora("dhHashComprovante"));
      break;
    case teCancComprEntregaNFe:
      det.SettpAutor(Secao.Codigo("tpAutor", "1", StrToTipoAutor));
      det.SetnProtEvento(Secao.Texto("nProtEvento"));
      break;
    case teAtorInteressadoNFe:
      det.SettpAutor(Secao.Codigo("tpAutor", "1", StrToTipoAutor));
      det.SettpAutorizacao(Secao.Codigo("tpAutorizacao", "", StrToAutorizacao));
      LerAutorizados(Ini, det.autXML());
      break;
    case teInsucessoEntregaNFe:
      // Delivery failures and their cancellations name authority 92 unless
      // the section says otherwise.
      det.SetcOrgaoAutor(Secao.Inteiro("cOrgaoAutor", 92));
      det.SetdhTentativaEntrega(Secao.DataHora("dhTentativaEntrega"));
      det.SetnTentativa(Secao.Inteiro("nTentativa", 1));
      det.SettpMotivo(Secao.Codigo("tpMotivo", "1", StrTotpMotivo));
      det.SetxJustMotivo(Secao.Texto("xJustMotivo"));
      det.SetlatGPS(Secao.Numero("latGPS"));
      det.SetlongGPS(Secao.Numero("longGPS"));
      det.SethashTentativaEntrega(Secao.Texto("hashTentativaEntrega"));
      det.SetdhHashTentativaEntrega(Secao.DataHora("dhHashTentativaEntrega"));
      det.SetUF(Secao.Texto("UF"));
      break;
    case teCancInsucessoEntregaNFe:
      det.SetcOrgaoAutor(Secao.Inteiro("cOrgaoAutor", 92));
      det.SetnProtEvento(Secao.Texto("nProtEvento"));
      break;
    case teConcFinanceira:
      LerPagamentos(Ini, det.detPag());
      break;
    case teCancConcFinanceira:
      det.SetnProtEvento(Secao.Texto("nProtEvento"));
      break;
    default:
      break;
  }
}

}  // namespace

bool TEventoNFe::LerFromIni(std::string_view AIniString, bool CCe) {
  FEvento.Clear();
  TMemIniFile ini("");
  LerIniArquivoOuString(AIniString, ini);

  const std::string loteCCe = ini.ReadString("CCE", "idLote", "0");
  FidLote = StrToInt64Def(ini.ReadString("EVENTO", "idLote", loteCCe), 0);

  for (int n = 1; n <= kMaximoTresDigitos; ++n) {
    const TSecaoIni secao(ini, "EVENTO" + IntToStrZero(n, 3));
    const std::string chave = secao.Texto("chNFe", kFim);
    if (chave == kFim || chave.empty()) break;
    TInfEvento& infEvento = FEvento.New().InfEvento();
    infEvento.SetchNFe(chave);
    LerEvento(ini, secao, CCe, infEvento);
  }
  return true;
}

}  // namespace quil
