/*
 * Renders a whole document as INI text. GravarIni checks the access key, creates an output object
 * local to the call, lets the Gerar_ methods add their sections to it one after another, and
 * returns the collected text. The model is only read, and each call starts from an empty output,
 * so repeated calls do not build on each other. The methods below cover the identification, the
 * referenced documents, the parties and the authorised readers; the field names and values mostly
 * come from shared Campos functions, which are handed a recording object v.
 */
#include "nfe/writer/ini/NFeIniWriter.h"

#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/ini/detail/CamposDocumento.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

std::string TNFeIniWriter::GravarIni() {
  const TNFe& nfe = FNFe;
  if (!DFeUtil::ValidarChave(nfe.infNFe.ID))
    throw EQuilNFeException("NFe Inconsistente para gerar INI. Chave Inválida.");

  // The line break substitute is taken over here, so SetQuebraLinha has to be called before
  // GravarIni to affect its text.
  TIniGravacao ini(FQuebraLinha);
  ini.Gravar("infNFe", "ID", nfe.infNFe.ID);
  ini.Gravar("infNFe", "Versao", GravarNumero(nfe.infNFe.Versao));
  // A group and the collections inside it are written by separate calls, as with Transp, Reboque
  // and Vol. A collection added to the model therefore needs its own call in this list, or it
  // would be missing from the text without any error.
  Gerar_Identificacao(ini, nfe.Ide);
  Gerar_NFReferenciada(ini, nfe.Ide.NFref);
  Gerar_Emitente(ini, nfe.Emit);
  Gerar_Avulsa(ini, nfe.Avulsa);
  Gerar_Destinatario(ini, nfe.Dest);
  Gerar_Retirada(ini, nfe.Retirada);
  Gerar_Entrega(ini, nfe.Entrega);
  Gerar_Detalhamento(ini, nfe.Det);
  Gerar_Total(ini, nfe.Total);
  Gerar_ISSQNtot(ini, nfe.Total.ISSQNtot);
  Gerar_RetTributo(ini, nfe.Total.retTrib);
  Gerar_AutorizadosXml(ini, *nfe.autXML);
  Gerar_Transportador(ini, nfe.Transp);
  Gerar_Reboque(ini, nfe.Transp.Reboque);
  Gerar_Volume(ini, nfe.Transp.Vol);
  Gerar_Fatura(ini, nfe.Cobr.Fat);
  Gerar_Duplicata(ini, nfe.Cobr.Dup);
  Gerar_Pagamento(ini, nfe.pag);
  Gerar_InfIntermediario(ini, nfe.infIntermed);
  Gerar_DadosAdicionais(ini, nfe.InfAdic);
  Gerar_InfAdicionaisContribuinte(ini, nfe.InfAdic.obsCont);
  Gerar_InfAdicionaisFisco(ini, nfe.InfAdic.obsFisco);
  Gerar_ProcRef(ini, nfe.InfAdic.procRef);
  Gerar_Exporta(ini, nfe.exporta);
  Gerar_Compra(ini, nfe.compra);
  Gerar_Cana(ini, nfe.cana);
  Gerar_ForDia(ini, nfe.cana.fordia);
  Gerar_Deducao(ini, nfe.cana.deduc);
  Gerar_infNFeSupl(ini, nfe.infNFeSupl);
  Gerar_infRespTec(ini, nfe.infRespTec);
  Gerar_Defensivo(ini, *nfe.agropecuario.defensivo);
  Gerar_GuiaTransito(ini, nfe.agropecuario.guiaTransito);
  Gerar_ProcNFe(ini, nfe.procNFe);
  return ini.Texto();
}

// --- The document ---------------------------------------------------------------------------

void TNFeIniWriter::Gerar_Identificacao(TIni& AINIRec, const TIde& Ide) {
  // Unlike the sections written through GravarSecao, this one is given an explicit key order,
  // kOrdemIdentificacao. Concluir has to follow the field list, once all values have been handed
  // over.
  TGravadorCampos v(AINIRec, "Identificacao", kOrdemIdentificacao);
  CamposIdentificacao(v, Ide);
  v.Concluir();
}

void TNFeIniWriter::Gerar_NFReferenciada(TIni& AINIRec, const TNFrefCollection& NFref) {
  // The first kind given decides; a reference of no kind is left out
  // rather than leaving a gap that would end the series for the reader.
  enum class TTipo { Nenhum, NFe, NFeSig, NF, NFP, CTe, ECF };
  // The order of the tests is the order of precedence: a reference with both refNFe and RefNF.CNPJ
  // filled is written as NFe and its RefNF data is left out. Trim makes a field of blanks count as
  // empty.
  const auto tipo = [](const TNFrefCollectionItem& ref) {
    if (!Trim(ref.refNFe).empty()) return TTipo::NFe;
    if (!Trim(ref.refNFeSig).empty()) return TTipo::NFeSig;
    if (!Trim(ref.RefNF.CNPJ).empty()) return TTipo::NF;
    if (!Trim(ref.RefNFP.CNPJCPF).empty()) return TTipo::NFP;
    if (!Trim(ref.refCTe).empty()) return TTipo::CTe;
    if (!Trim(ref.RefECF.nCOO).empty()) return TTipo::ECF;
    return TTipo::Nenhum;
  };
  // The filter and the switch both ask tipo, so they cannot disagree on an entry. For the kinds
  // NFe, none and CTe, the CTe is written with n = 2, not 3.
  GravarSerie(
      NFref, 3, [&](const TNFrefCollectionItem& ref) { return tipo(ref) != TTipo::Nenhum; },
      [&](const TNFrefCollectionItem& ref, int n) {
        TGravadorCampos v(AINIRec, NomeSecao("NFRef", n, 3));
        switch (tipo(ref)) {
          case TTipo::NFe:
            v.Texto("Tipo", "NFe");
            v.Texto("refNFe", ref.refNFe);
            break;
          case TTipo::NFeSig:
            // Both access key forms share the Tipo NFe; only the key, refNFe or refNFeSig, tells
            // them apart when reading.
            v.Texto("Tipo", "NFe");
            v.Texto("refNFeSig", ref.refNFeSig);
            break;
          case TTipo::NF:
            v.Texto("Tipo", "NF");
            CamposRefNF(v, ref.RefNF);
            break;
          case TTipo::NFP:
            v.Texto("Tipo", "NFP");
            CamposRefNFP(v, ref.RefNFP);
            break;
          case TTipo::CTe:
            v.Texto("Tipo", "CTe");
            v.Texto("refCTe", ref.refCTe);
            break;
          case TTipo::ECF:
            v.Texto("Tipo", "ECF");
            CamposRefECF(v, ref.RefECF);
            break;
          // Never reached, since the filter has dropped these entries; the case is listed so that
          // the switch names every kind.
          case TTipo::Nenhum:
            break;
        }
      });
}

void TNFeIniWriter::Gerar_Emitente(TIni& AINIRec, const TEmit& Emit) {
  // The issuer has no guard, and neither has the recipient below, whereas the optional parties are
  // skipped when their identifying number is empty.
  GravarSecao(AINIRec, "Emitente", [&](auto& v) { CamposEmitente(v, Emit); });
}

void TNFeIniWriter::Gerar_Avulsa(TIni& AINIRec, const TAvulsa& Avulsa) {
  // The CNPJ alone decides: other Avulsa fields filled without it are not written.
  if (Avulsa.CNPJ.empty()) return;
  GravarSecao(AINIRec, "Avulsa", [&](auto& v) { CamposAvulsa(v, Avulsa); });
}

void TNFeIniWriter::Gerar_Destinatario(TIni& AINIRec, const TDest& Dest) {
  GravarSecao(AINIRec, "Destinatario", [&](auto& v) { CamposDestinatario(v, Dest); });
}

void TNFeIniWriter::Gerar_Retirada(TIni& AINIRec, const TRetirada& Retirada) {
  if (Retirada.CNPJCPF.empty()) return;
  GravarSecao(AINIRec, "Retirada", [&](auto& v) { CamposLocal(v, Retirada); });
}

void TNFeIniWriter::Gerar_Entrega(TIni& AINIRec, const TEntrega& Entrega) {
  // Pickup and delivery share the field list CamposLocal, so the section name is all that
  // distinguishes them in the text.
  if (Entrega.CNPJCPF.empty()) return;
  GravarSecao(AINIRec, "Entrega", [&](auto& v) { CamposLocal(v, Entrega); });
}

void TNFeIniWriter::Gerar_AutorizadosXml(TIni& AINIRec, const TautXMLCollection& autXML) {
  // kTodas applies no filter, so n follows the collection without skipping. The single key is
  // written directly rather than through a field list, under a counter of width 2.
  GravarSerie(autXML, 2, kTodas, [&](const TautXMLCollectionItem& aut, int n) {
    AINIRec.Gravar(NomeSecao("autXML", n, 2), "CNPJCPF", aut.CNPJCPF);
  });
}

}  // namespace quil
