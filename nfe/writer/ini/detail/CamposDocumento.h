/*
 * Describes each section once for both directions, so a row added here reaches reading and writing
 * together. G is deduced from the argument, plain when the reader fills a group and const when the
 * writer passes one, so a walk can only hand fields to V and never assign them itself. Names split
 * by a bar are alternatives, and the first is the one written unless a writer's key is given. Rows
 * run in order, and a condition may depend on a row before it. The written keys of the
 * identification also stand in kOrdemIdentificacao, which must be kept in step.
 */
#pragma once
// The fields of the document's own sections and of the sections after the
// items, walked by TLeitorCampos or TGravadorCampos (IniNFe.h). Each call is
// a row: keys with fallbacks, form, reader's default, field, writer's key.
// Sections that are more than rows (series, probes, conditions on other
// groups) are handled by the reader and the writer themselves.
#include <array>
#include <string_view>

#include "nfe/model/NFe.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil::ini {

// --- Identification and parties ---------------------------------------------------------------

// The writer's order of [Identificacao]; the walk follows the reader's.
inline constexpr std::array<std::string_view, 28> kOrdemIdentificacao{
    "cUF",    "cNF",      "natOp",     "indPag",     "Modelo",      "Serie",     "nNF",
    "dhEmi",  "dhSaiEnt", "tpNF",      "idDest",     "cMunFG",      "tpAmb",     "tpImp",
    "tpemis", "finNFe",   "indFinal",  "indPres",    "indIntermed", "procEmi",   "verProc",
    "dhCont", "xJust",    "cMunFGIBS", "tpNFDebito", "tpNFCredito", "tpEnteGov", "pRedutor"};

// PadraotpAmb and PadraotpEmis: the reader's defaults of those codes.
template <class V, class G>
void CamposIdentificacao(V& v, G& ide, std::string_view PadraotpAmb = "", std::string_view PadraotpEmis = "") {
  // The reader takes the state from [Emitente].
  v.SoLeSe(false).Inteiro("cUF", ide.cUF);
  v.Inteiro("cNF|Codigo", ide.cNF);
  v.Texto("natOp|NaturezaOperacao", ide.natOp);
  v.Codigo("indPag|FormaPag", ide.indPag, "0");
  // A file that names no model is read as 65. The key is written as Modelo, which is also the
  // spelling in kOrdemIdentificacao.
  v.Inteiro("mod|Modelo", ide.modelo, 65, "Modelo");
  v.Inteiro("Serie", ide.serie, 1);
  v.Inteiro("nNF|Numero", ide.nNF);
  // A file with only Emissao still fills dEmi, and writing it back gives the key dhEmi.
  v.DataHora("dhEmi|dEmi|Emissao", ide.dEmi);
  v.DataHora("dhSaiEnt|dSaiEnt|Saida", ide.dSaiEnt);
  // Read but not written, which is why this key is absent from kOrdemIdentificacao; on writing,
  // dhSaiEnt above carries date and time together.
  v.Data("hSaiEnt", ide.hSaiEnt, kNaoGrava);
  v.Codigo("tpNF|Tipo", ide.tpNF, "1");
  v.Codigo("idDest", ide.idDest, "1");
  v.Codigo("tpImp", ide.tpImp, "1");
  // The default comes from the caller, so that a file silent about it can follow a setting outside
  // the note. The written key is tpemis, and kOrdemIdentificacao has to keep the same spelling.
  v.Codigo("tpEmis", ide.tpEmis, PadraotpEmis, "tpemis");
  v.Codigo("tpAmb", ide.tpAmb, PadraotpAmb);
  v.Codigo("finNFe|Finalidade", ide.finNFe, "0");
  v.Codigo("indFinal", ide.indFinal, "0");
  v.Codigo("indPres", ide.indPres, "0");
  v.Codigo("indIntermed", ide.indIntermed);
  v.Codigo("procEmi", ide.procEmi, "0");
  v.Texto("verProc", ide.verProc, "QuilNFe");
  v.DataHoraBr("dhCont", ide.dhCont);
  v.Texto("xJust", ide.xJust);
  v.Inteiro("cMunFG", ide.cMunFG);
  v.Inteiro("cMunFGIBS", ide.cMunFGIBS);
  v.Codigo("tpNFDebito", ide.tpNFDebito);
  v.Codigo("tpNFCredito", ide.tpNFCredito);
  // A government purchase: the entity only with a reduction (it has no
  // empty code).
  v.SoGravaSe(ide.gCompraGov.pRedutor > 0).Numero("pRedutor", ide.gCompraGov.pRedutor);
  // Must stay after pRedutor: the condition is computed when this line runs, so on reading it sees
  // the reduction just taken from the file. With 10 the entity is handled, with 0 it is passed
  // over.
  v.Se(ide.gCompraGov.pRedutor > 0).Codigo("tpEnteGov", ide.gCompraGov.tpEnteGov);
}

// The kinds of referenced document, after the key Tipo.
template <class V, class G>
void CamposRefNF(V& v, G& ref) {
  v.Inteiro("cUF", ref.cUF);
  v.Texto("AAMM", ref.AAMM);
  v.Texto("CNPJ", ref.CNPJ);
  // Here the model is a number, and the 0 is the reader's default. In the rural producer's note
  // below it is text, so the two walks cannot be merged as they stand.
  v.Inteiro("mod|Modelo", ref.modelo, 0, "Modelo");
  v.Inteiro("Serie", ref.serie);
  v.Inteiro("nNF", ref.nNF);
}

template <class V, class G>
void CamposRefNFP(V& v, G& ref) {
  v.Inteiro("cUF", ref.cUF);
  v.Texto("AAMM", ref.AAMM);
  // One field takes either kind of number. Without a writer's key it is written under the first
  // name, CNPJ, which the reader also tries first.
  v.Texto("CNPJ|CPF|CNPJCPF", ref.CNPJCPF);
  v.Texto("IE", ref.IE);
  // The empty default only fills its place in the argument list, so that the writer's key can
  // follow it.
  v.Texto("mod|Modelo", ref.modelo, "", "Modelo");
  v.Inteiro("Serie", ref.serie);
  v.Inteiro("nNF", ref.nNF);
}

// The model is written under modelo, so the reader takes that name too.
template <class V, class G>
void CamposRefECF(V& v, G& ref) {
  v.Codigo("mod|ModECF|modelo", ref.modelo, "", "modelo");
  v.Texto("nECF", ref.nECF);
  v.Texto("nCOO", ref.nCOO);
}

// The address of the issuer and of the recipient.
template <class V, class G>
void CamposEndereco(V& v, G& ender) {
  // Opens no section: the keys land among those of the party that calls it. A name used here must
  // therefore not be used by the issuer or the recipient for something else.
  v.Texto("xLgr|Logradouro", ender.xLgr);
  v.TextoSePreenchido("nro|Numero", ender.nro);
  v.TextoSePreenchido("xCpl|Complemento", ender.xCpl);
  v.Texto("xBairro|Bairro", ender.xBairro);
  v.Inteiro("cMun|CidadeCod", ender.cMun);
  v.Texto("xMun|Cidade", ender.xMun);
  v.Texto("UF", ender.UF);
  v.Inteiro("CEP", ender.CEP);
  // The two country defaults belong together: a file without country keys is read as 1058 and
  // BRASIL, and changing one alone would make code and name disagree.
  v.Inteiro("cPais|PaisCod", ender.cPais, 1058);
  v.Texto("xPais|Pais", ender.xPais, "BRASIL");
  v.Texto("Fone", ender.fone);
}

template <class V, class G>
void CamposEmitente(V& v, G& emit) {
  // Three names are accepted but the written one is CNPJCPF, since the field holds either number.
  v.Texto("CNPJ|CNPJCPF|CPF", emit.CNPJCPF, "", "CNPJCPF");
  v.Texto("xNome|Razao", emit.xNome);
  v.Texto("xFant|Fantasia", emit.xFant);
  v.Texto("IE", emit.IE);
  v.Texto("IEST", emit.IEST);
  v.Texto("IM", emit.IM);
  v.Texto("CNAE", emit.CNAE);
  v.Codigo("CRT", emit.CRT, "3");
  // The address goes through the same v, and so into the same section as the keys above.
  CamposEndereco(v, emit.EnderEmit);
}

template <class V, class G>
void CamposAvulsa(V& v, G& avulsa) {
  v.Texto("CNPJ", avulsa.CNPJ);
  v.Texto("xOrgao", avulsa.xOrgao);
  v.Texto("matr", avulsa.matr);
  v.Texto("xAgente", avulsa.xAgente);
  v.Texto("fone", avulsa.fone);
  v.Texto("UF", avulsa.UF);
  v.Texto("nDAR", avulsa.nDAR);
  // Both dates of this group are dates alone, without the time that the issue date of the
  // identification carries.
  v.Data("dEmi", avulsa.dEmi);
  v.Valor("vDAR", avulsa.vDAR);
  v.Texto("repEmi", avulsa.repEmi);
  v.Data("dPag", avulsa.dPag);
}

// In the writer's order: ISUF before IM (the reader reads IM first, which
// changes nothing).
template <class V, class G>
void CamposDestinatario(V& v, G& dest) {
  // The condition limits writing only. On reading, the field is still empty when the condition is
  // computed, so a condition for both directions would keep the key from being read.
  v.SoGravaSe(!dest.idEstrangeiro.empty()).Texto("idEstrangeiro", dest.idEstrangeiro);
  v.Texto("CNPJ|CNPJCPF|CPF", dest.CNPJCPF, "", "CNPJCPF");
  v.Texto("xNome|NomeRazao", dest.xNome);
  v.Codigo("indIEDest", dest.indIEDest, "1");
  v.Texto("IE", dest.IE);
  v.Texto("ISUF", dest.ISUF);
  v.Texto("IM", dest.IM);
  v.Texto("Email", dest.Email);
  CamposEndereco(v, dest.EnderDest);
}

// [Retirada] and [Entrega], after their probe xLgr.
template <class V, class G>
void CamposLocal(V& v, G& local) {
  v.Texto("CNPJ|CPF|CNPJCPF", local.CNPJCPF, "", "CNPJCPF");
  // kNaoGrava in the place of the writer's key makes a row that is read and never written. Seven
  // rows here are such: xNome, CEP, cPais, xPais, Fone, Email and IE. The other nine go both ways.
  v.Texto("xNome", local.xNome, "", kNaoGrava);
  v.Texto("xLgr", local.xLgr);
  v.Texto("nro", local.nro);
  v.Texto("xCpl", local.xCpl);
  v.Texto("xBairro", local.xBairro);
  v.Inteiro("cMun", local.cMun);
  v.Texto("xMun", local.xMun);
  v.Texto("UF", local.UF);
  v.Inteiro("CEP", local.CEP, 0, kNaoGrava);
  v.Inteiro("cPais|PaisCod", local.cPais, 1058, kNaoGrava);
  v.Texto("xPais|Pais", local.xPais, "BRASIL", kNaoGrava);
  v.Texto("Fone", local.fone, "", kNaoGrava);
  v.Texto("Email", local.Email, "", kNaoGrava);
  v.Texto("IE", local.IE, "", kNaoGrava);
}

// --- Totals -----------------------------------------------------------------------------------------

// In the writer's order (every key an amount, so the reader's order makes no
// difference).
template <class V, class G>
void CamposTotal(V& v, G& total) {
  // The auto& keeps a reference with the constness of total, so the reader fills the note itself
  // and not a copy.
  auto& t = total.ICMSTot;
  v.Valor("vBC|BaseICMS", t.vBC);
  v.Valor("vICMS|ValorICMS", t.vICMS);
  v.Valor("vICMSDeson", t.vICMSDeson);
  v.Valor("vFCP|ValorFCP", t.vFCP);
  v.Valor("vICMSUFDest", t.vICMSUFDest);
  v.Valor("vICMSUFRemet", t.vICMSUFRemet);
  v.Valor("vFCPUFDest", t.vFCPUFDest);
  v.Valor("vBCST|BaseICMSSubstituicao", t.vBCST);
  v.Valor("vST|ValorICMSSubstituicao", t.vST);
  v.Valor("vFCPST|ValorFCPST", t.vFCPST);
  v.Valor("vFCPSTRet|ValorFCPSTRet", t.vFCPSTRet);
  // The qBCMono quantities take the same form as the amounts around them.
  v.Valor("qBCMono", t.qBCMono);
  v.Valor("vICMSMono", t.vICMSMono);
  v.Valor("qBCMonoReten", t.qBCMonoReten);
  v.Valor("vICMSMonoReten", t.vICMSMonoReten);
  v.Valor("qBCMonoRet", t.qBCMonoRet);
  v.Valor("vICMSMonoRet", t.vICMSMonoRet);
  v.Valor("vProd|ValorProduto", t.vProd);
  v.Valor("vFrete|ValorFrete", t.vFrete);
  v.Valor("vSeg|ValorSeguro", t.vSeg);
  v.Valor("vDesc|ValorDesconto", t.vDesc);
  v.Valor("vII|ValorII", t.vII);
  v.Valor("vIPI|ValorIPI", t.vIPI);
  v.Valor("vIPIDevol|ValorIPIDevol", t.vIPIDevol);
  v.Valor("vPIS|ValorPIS", t.vPIS);
  v.Valor("vCOFINS|ValorCOFINS", t.vCOFINS);
  v.Valor("vOutro|ValorOutrasDespesas", t.vOutro);
  v.Valor("vNF|ValorNota", t.vNF);
  v.Valor("vTotTrib", t.vTotTrib);
  // The only row that is a field of total itself and not of ICMSTot, and the only one in the form
  // Numero.
  v.Numero("vNFTot", total.vNFTot);
}

template <class V, class G>
void CamposISSQNtot(V& v, G& t) {
  // The second names are matched as they are spelled, so changing a letter in one would stop files
  // that use it from being read.
  v.Valor("vServ|ValorServicos", t.vServ);
  v.Valor("vBC|ValorBaseISS", t.vBC);
  v.Valor("vISS|ValorISSQN", t.vISS);
  v.Valor("vPIS|ValorPISISS", t.vPIS);
  v.Valor("vCOFINS|ValorCONFINSISS", t.vCOFINS);
  // Goes through DataHora and not Data, unlike the plain dates of the billing groups.
  v.DataHora("dCompet", t.dCompet);
  v.Valor("vDeducao", t.vDeducao);
  v.Valor("vOutro", t.vOutro);
  v.Valor("vDescIncond", t.vDescIncond);
  v.Valor("vDescCond", t.vDescCond);
  v.Valor("vISSRet", t.vISSRet);
  v.Codigo("cRegTrib", t.cRegTrib, "0");
}

template <class V, class G>
void CamposRetTrib(V& v, G& t) {
  v.Valor("vRetPIS", t.vRetPIS);
  v.Valor("vRetCOFINS", t.vRetCOFINS);
  v.Valor("vRetCSLL", t.vRetCSLL);
  v.Valor("vBCIRRF", t.vBCIRRF);
  v.Valor("vIRRF", t.vIRRF);
  v.Valor("vBCRetPrev", t.vBCRetPrev);
  v.Valor("vRetPrev", t.vRetPrev);
}

// --- Transport, billing and payment ------------------------------------------------------------

template <class V, class G>
void CamposTransportador(V& v, G& transp) {
  // One flat section gathers the freight mode, the carrier, the withheld ICMS, the vehicle and the
  // wagon or ferry. The keys must therefore differ where the groups share a name: UF is the
  // carrier's state and UFPlaca the vehicle's.
  v.Codigo("modFrete|FretePorConta", transp.modFrete, "0");
  v.Texto("CNPJCPF", transp.Transporta.CNPJCPF);
  v.Texto("xNome|NomeRazao", transp.Transporta.xNome);
  v.Texto("IE", transp.Transporta.IE);
  v.Texto("xEnder|Endereco", transp.Transporta.xEnder);
  v.Texto("xMun|Cidade", transp.Transporta.xMun);
  v.Texto("UF", transp.Transporta.UF);
  v.Valor("vServ|ValorServico", transp.retTransp.vServ);
  v.Valor("vBCRet|ValorBase", transp.retTransp.vBCRet);
  v.Valor("pICMSRet|Aliquota", transp.retTransp.pICMSRet);
  v.Valor("vICMSRet|Valor", transp.retTransp.vICMSRet);
  v.Texto("CFOP", transp.retTransp.CFOP);
  v.Inteiro("cMunFG|CidadeCod", transp.retTransp.cMunFG);
  v.Texto("Placa", transp.veicTransp.placa);
  v.Texto("UFPlaca", transp.veicTransp.UF);
  v.Texto("RNTC", transp.veicTransp.RNTC);
  v.Texto("vagao", transp.vagao);
  v.Texto("balsa", transp.balsa);
}

// After the probe placa.
template <class V, class G>
void CamposReboque(V& v, G& reboque) {
  v.Texto("placa", reboque.placa);
  v.Texto("UF", reboque.UF);
  v.Texto("RNTC", reboque.RNTC);
}

// The six keys whose values make a volume.
inline constexpr std::string_view kSondasVolume[] = {"qVol|Quantidade", "esp|Especie",       "Marca",
                                                     "nVol|Numeracao",  "pesoL|PesoLiquido", "pesoB|PesoBruto"};

template <class V, class G>
void CamposVolume(V& v, G& vol) {
  // These six rows use the same names as kSondasVolume. A new row needs a probe there as well, or
  // a volume that has only that key would not be recognized.
  v.Inteiro("qVol|Quantidade", vol.qVol);
  v.Texto("esp|Especie", vol.esp);
  // Read as Marca, the spelling of the probe, and written as marca.
  v.Texto("Marca", vol.marca, "", "marca");
  v.Texto("nVol|Numeracao", vol.nVol);
  v.Valor("pesoL|PesoLiquido", vol.pesoL);
  v.Valor("pesoB|PesoBruto", vol.pesoB);
}

template <class V, class G>
void CamposFatura(V& v, G& fat) {
  v.Texto("nFat|Numero", fat.nFat);
  v.Valor("vOrig|ValorOriginal", fat.vOrig);
  v.Valor("vDesc|ValorDesconto", fat.vDesc);
  v.Valor("vLiq|ValorLiquido", fat.vLiq);
}

template <class V, class G>
void CamposDuplicata(V& v, G& dup) {
  v.Texto("nDup|Numero", dup.nDup);
  // A due date without time; the number and the amount are the other two keys of an instalment.
  v.Data("dVenc|DataVencimento", dup.dVenc);
  v.Valor("vDup|Valor", dup.vDup);
}

// After the probe tpag; vTroco belongs to the collection.
template <class V, class G>
void CamposPagamento(V& v, G& pag) {
  // Read as tpag and written as tPag. The empty default stands only to reach the fourth argument.
  v.Codigo("tpag", pag.tPag, "", "tPag");
  v.Texto("xPag", pag.xPag);
  v.Valor("vPag", pag.vPag);
  v.Data("dPag", pag.dPag);
  v.Texto("CNPJPag", pag.CNPJPag);
  v.Texto("UFPag", pag.UFPag);
  // The same key exists in the identification, where it defaults to 0; here no default is given.
  v.Codigo("indPag", pag.indPag);
  v.Codigo("tpIntegra", pag.tpIntegra);
  v.Texto("CNPJ", pag.CNPJ);
  v.Codigo("tBand", pag.tBand);
  v.Texto("cAut", pag.cAut);
  v.Texto("CNPJReceb", pag.CNPJReceb);
  v.Texto("idTermPag", pag.idTermPag);
}

// --- Information and the closing groups -------------------------------------------------------

template <class V, class G>
void CamposInfIntermed(V& v, G& intermed) {
  v.Texto("CNPJ", intermed.CNPJ);
  v.Texto("idCadIntTran", intermed.idCadIntTran);
}

template <class V, class G>
void CamposDadosAdicionais(V& v, G& adic) {
  v.Texto("infAdFisco|Fisco", adic.infAdFisco);
  v.Texto("infCpl|Complemento", adic.infCpl);
}

// obsCont and obsFisco of the document.
template <class V, class G>
void CamposObservacao(V& v, G& obs) {
  // Serves two series of sections, InfAdic and ObsFisco, so a change here affects both.
  v.Texto("xCampo|Campo", obs.xCampo);
  v.Texto("xTexto|Texto", obs.xTexto);
}

template <class V, class G>
void CamposProcRef(V& v, G& proc) {
  v.Texto("nProc", proc.nProc);
  v.Codigo("indProc", proc.indProc, "0");
  v.Codigo("tpAto", proc.tpAto);
}

template <class V, class G>
void CamposExporta(V& v, G& exporta) {
  v.Texto("UFembarq", exporta.UFembarq);
  v.Texto("xLocEmbarq", exporta.xLocEmbarq);
  v.Texto("UFSaidaPais", exporta.UFSaidaPais);
  v.Texto("xLocExporta", exporta.xLocExporta);
  v.Texto("xLocDespacho", exporta.xLocDespacho);
}

template <class V, class G>
void CamposCompra(V& v, G& compra) {
  v.Texto("xNEmp", compra.xNEmp);
  v.Texto("xPed", compra.xPed);
  v.Texto("xCont", compra.xCont);
}

template <class V, class G>
void CamposCana(V& v, G& cana) {
  v.Texto("safra", cana.safra);
  v.Texto("ref", cana.ref);
  // The three quantities use the form Numero and the amounts below use Valor; the two are not
  // interchangeable, since each sets how the number stands in the file.
  v.Numero("qTotMes", cana.qTotMes);
  v.Numero("qTotAnt", cana.qTotAnt);
  v.Numero("qTotGer", cana.qTotGer);
  v.Valor("vFor", cana.vFor);
  v.Valor("vTotDed", cana.vTotDed);
  v.Valor("vLiqFor", cana.vLiqFor);
}

template <class V, class G>
void CamposForDia(V& v, G& dia) {
  // The day goes through InteiroEstrito, not the Inteiro used for the other whole numbers in these
  // walks.
  v.InteiroEstrito("dia", dia.dia);
  v.Valor("qtde", dia.qtde);
}

template <class V, class G>
void CamposDeducao(V& v, G& deduc) {
  v.Texto("xDed", deduc.xDed);
  v.Valor("vDed", deduc.vDed);
}

template <class V, class G>
void CamposInfNFeSupl(V& v, G& supl) {
  v.Texto("qrCode", supl.qrCode);
  v.Texto("urlChave", supl.urlChave);
}

template <class V, class G>
void CamposInfRespTec(V& v, G& resp) {
  v.Texto("CNPJ", resp.CNPJ);
  v.Texto("xContato", resp.xContato);
  v.Texto("email", resp.email);
  v.Texto("fone", resp.fone);
}

template <class V, class G>
void CamposDefensivo(V& v, G& defensivo) {
  v.Texto("nReceituario", defensivo.nReceituario);
  v.Texto("CPFRespTec", defensivo.CPFRespTec);
}

template <class V, class G>
void CamposGuiaTransito(V& v, G& guia) {
  v.Texto("UFGuia", guia.UFGuia);
  // The writer leaves out the whole section when this code is tpgNenhum, so that value is not
  // written from here.
  v.Codigo("tpGuia", guia.tpGuia);
  v.Texto("serieGuia", guia.serieGuia);
  // A missing number is read as 0, not as an empty text.
  v.Texto("nGuia", guia.nGuia, "0");
}

// Written for a reader of the file; TNFeIniReader does not read it.
template <class V, class G>
void CamposProcNFe(V& v, G& proc) {
  // The rows keep the shape of the other walks although only the writer uses them, so no fallback
  // names or defaults are given.
  v.Codigo("tpAmb", proc.tpAmb);
  v.Texto("verAplic", proc.verAplic);
  v.Texto("chNFe", proc.chNFe);
  v.DataHora("dhRecbto", proc.dhRecbto);
  v.Texto("nProt", proc.nProt);
  v.Texto("digVal", proc.digVal);
  v.Inteiro("cStat", proc.cStat);
  v.Texto("xMotivo", proc.xMotivo);
}

}  // namespace quil::ini
