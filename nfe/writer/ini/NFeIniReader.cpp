/*
 * Imports an INI text into the model: LerIni parses it once into a TIniLeitura and hands that
 * read-only lookup to one method per group, each filling its part of the TNFe. The readers below
 * share a shape: choose the section, test a key where the group is optional, then lay a
 * TLeitorCampos over the section and let a Campos function fill the fields. The issuer's reader
 * also writes into the identification, so those two must keep their order.
 */
#include "nfe/writer/ini/NFeIniReader.h"

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/writer/ini/detail/CamposDocumento.h"

namespace quil {

using namespace ini;

bool TNFeIniReader::LerIni(std::string_view AIniString) {
  // Built before the model is touched, so a text refused here leaves the model as it was.
  const TIniLeitura ini(AIniString);
  TNFe& nfe = FNFe;
  // The configured version stands in only when the versao key is absent. A versao that is given
  // but is no number becomes 0, the default passed to LerNumero.
  nfe.infNFe.Versao = LerNumero(ini.Ler("infNFe", "versao", VersaoDFToStr(FVersaoDF)), 0);

  Ler_Identificacao(ini, nfe.Ide);
  Ler_NFReferencia(ini, nfe.Ide.NFref);
  // After the identification: the issuer's state and municipality stand for
  // those the identification does not give.
  Ler_Emitente(ini, nfe.Emit, nfe.Ide);
  Ler_Avulsa(ini, nfe.Avulsa);
  Ler_Destinatario(ini, nfe.Dest);
  Ler_Retirada(ini, nfe.Retirada);
  Ler_Entrega(ini, nfe.Entrega);
  Ler_AutorizadosXML(ini, *nfe.autXML);
  Ler_Produto(ini, nfe.Det);
  Ler_Total(ini, nfe.Total);
  Ler_TotalISSQNTot(ini, nfe.Total.ISSQNtot);
  Ler_TotalRetTributavel(ini, nfe.Total.retTrib);
  Ler_Transportador(ini, nfe.Transp);
  Ler_Fatura(ini, nfe.Cobr.Fat);
  Ler_Duplicata(ini, nfe.Cobr.Dup);
  Ler_Pagamento(ini, nfe.pag);
  Ler_InfIntermed(ini, nfe.infIntermed);
  Ler_DadosAdicionais(ini, nfe.InfAdic);
  Ler_ObsContribuinte(ini, nfe.InfAdic.obsCont);
  Ler_ObsFisco(ini, nfe.InfAdic.obsFisco);
  Ler_ProcessoReferenciado(ini, nfe.InfAdic.procRef);
  Ler_Exportacao(ini, nfe.exporta);
  Ler_Compra(ini, nfe.compra);
  Ler_Cana(ini, nfe.cana);
  Ler_CanaForDia(ini, nfe.cana.fordia);
  Ler_CanaDeducao(ini, nfe.cana.deduc);
  Ler_InfNFeSupl(ini, nfe.infNFeSupl);
  Ler_InfRespTec(ini, nfe.infRespTec);
  Ler_Defensivo(ini, *nfe.agropecuario.defensivo);
  Ler_GuiaTransito(ini, nfe.agropecuario.guiaTransito);
  return true;
}

// --- The document ---------------------------------------------------------------------------

void TNFeIniReader::Ler_Identificacao(const TIni& AINIRec, TIde& Ide) {
  // A section counts as existing once it has a key, so a bare [Identificacao] header falls back to
  // [ide]. The two are not merged: when the first has a key, keys found only in [ide] are ignored.
  TLeitorCampos v(AINIRec, SecaoOuAlternativa(AINIRec, "Identificacao", "ide"));
  CamposIdentificacao(v, Ide, IntToStr(FAmbiente), IntToStr(FtpEmis));
}

void TNFeIniReader::Ler_NFReferencia(const TIni& AINIRec, TNFrefCollection& NFref) {
  LerSerie(3, [&](int n) {
    const std::string secao = NomeSecao("NFref", n, 3);
    std::string tipo = AnsiUpperCase(AINIRec.Ler(secao, "Tipo", kFim));
    if (!Prossegue(tipo)) {
      // The kind is that of the first key given.
      static constexpr std::pair<std::string_view, std::string_view> kTipos[] = {
          {"refNFe", "NFE"}, {"refNFeSig", "NFE"}, {"refCTe", "CTE"}, {"nECF", "ECF"}, {"IE", "NFP"}, {"CNPJ", "NF"}};
      // Drops the refused text, such as the FIM of an absent Tipo, so that an empty tipo after the
      // loop means that no key was found.
      tipo.clear();
      // The order of the table decides when several keys are filled: a section with both IE and
      // CNPJ is NFP, and would be NF if CNPJ were tried first.
      for (const auto& [chave, nome] : kTipos) {
        if (!AINIRec.Ler(secao, chave, "").empty()) {
          tipo = nome;
          break;
        }
      }
      if (tipo.empty()) return false;
    }
    // Added only once a kind is known, so the end of the series leaves no blank item. A Tipo that
    // matches no branch below still adds an item, with no reference filled, and the series goes
    // on.
    TNFrefCollectionItem& ref = *NFref.New();
    TLeitorCampos v(AINIRec, secao);
    if (tipo == "NFE" || tipo == "SAT") {
      v.Texto("refNFe", ref.refNFe);
      v.Texto("refNFeSig", ref.refNFeSig);
    } else if (tipo == "NF") {
      CamposRefNF(v, ref.RefNF);
    } else if (tipo == "NFP") {
      CamposRefNFP(v, ref.RefNFP);
    } else if (tipo == "CTE") {
      v.Texto("refCTe", ref.refCTe);
    } else if (tipo == "ECF") {
      CamposRefECF(v, ref.RefECF);
    }
    return true;
  });
}

void TNFeIniReader::Ler_Emitente(const TIni& AINIRec, TEmit& Emit, TIde& Ide) {
  TLeitorCampos v(AINIRec, SecaoOuAlternativa(AINIRec, "Emitente", "emit"));
  CamposEmitente(v, Emit);
  // Without a cUF key in the issuer's section the code is derived from the UF of the address, so
  // CamposEmitente has to run first.
  v.Inteiro("cUF", Ide.cUF, UFparaCodigoUF(Emit.EnderEmit.UF));
  // Tried only while the municipality is still 0: cMunFG, then CidadeCod, then the cMun of the
  // address.
  v.Se(Ide.cMunFG == 0).Inteiro("cMunFG|CidadeCod", Ide.cMunFG, Emit.EnderEmit.cMun);
}

void TNFeIniReader::Ler_Avulsa(const TIni& AINIRec, TAvulsa& Avulsa) {
  // An absent and an empty CNPJ both skip the group, whatever other keys the section has, and
  // Avulsa keeps what it held.
  if (AINIRec.Ler("Avulsa", "CNPJ", "").empty()) return;
  TLeitorCampos v(AINIRec, "Avulsa");
  CamposAvulsa(v, Avulsa);
}

void TNFeIniReader::Ler_Destinatario(const TIni& AINIRec, TDest& Dest) {
  // No key is tested here, so the fields are walked even when neither section exists.
  TLeitorCampos v(AINIRec, SecaoOuAlternativa(AINIRec, "Destinatario", "dest"));
  CamposDestinatario(v, Dest);
}

void TNFeIniReader::Ler_Retirada(const TIni& AINIRec, TRetirada& Retirada) {
  // A section with other address keys but no xLgr is skipped whole.
  if (AINIRec.Ler("Retirada", "xLgr", "").empty()) return;
  TLeitorCampos v(AINIRec, "Retirada");
  CamposLocal(v, Retirada);
}

void TNFeIniReader::Ler_Entrega(const TIni& AINIRec, TEntrega& Entrega) {
  if (AINIRec.Ler("Entrega", "xLgr", "").empty()) return;
  TLeitorCampos v(AINIRec, "Entrega");
  CamposLocal(v, Entrega);
}

void TNFeIniReader::Ler_AutorizadosXML(const TIni& AINIRec, TautXMLCollection& autXML) {
  // Written with two digits; three are read first.
  LerSerie(2, [&](int n) {
    // FIM has no digits, so OnlyNumber turns an absent key into the empty text tested below. For n
    // = 1 the sections tried are autXML001 and then autXML01, and the model receives digits only.
    std::string cnpj = OnlyNumber(AINIRec.Ler(NomeSecao("autXML", n, 3), "CNPJ|CPF|CNPJCPF", kFim));
    if (cnpj.empty()) cnpj = OnlyNumber(AINIRec.Ler(NomeSecao("autXML", n, 2), "CNPJ|CPF|CNPJCPF", kFim));
    if (cnpj.empty()) return false;
    autXML.New()->CNPJCPF = cnpj;
    return true;
  });
}

}  // namespace quil
