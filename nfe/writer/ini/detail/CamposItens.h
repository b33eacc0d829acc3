/*
 * Each template here lists the rows of one item section once, and the walker passed as V decides
 * the direction: TLeitorCampos assigns every row it handles to the model, TGravadorCampos turns
 * the fields into keys. The caller picks the section and the group object; nothing here opens a
 * section or creates a group. G is deduced as const when the writer hands over a const entry, so
 * the rows must stay valid for both. A condition set by SoLeSe or SoGravaSe is spent by the next
 * row, so it is repeated on every row it governs. Row order matters where a default, a condition
 * or an early return depends on a field read before it.
 */
#pragma once
// The fields of the item sections (product, its groups and its taxes),
// walked by TLeitorCampos or TGravadorCampos (IniNFe.h); see
// CamposDocumento.h for how a row reads.
#include <string_view>

#include "nfe/model/NFe.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil::ini {

// [ProdutoNNN], in the writer's order; the reader reads infAdProd first,
// which changes nothing.
template <class V, class G>
void CamposProduto(V& v, G& det) {
  // A reference, so that the reader fills the model itself; a copy would lose every product field
  // read below.
  auto& prod = det.Prod;
  // The writer gives the item number, while the reader skips the row and leaves prod.nItem as it
  // was before the walk.
  v.SoLeSe(false).Inteiro("nItem", prod.nItem);
  // Either key is read, the first one present winning, but the writer uses the name before the
  // bar: a text with Codigo=123 fills cProd and is written back as cProd=123.
  v.Texto("cProd|Codigo", prod.cProd);
  // Unlike Texto, which stores an empty string for an absent key, this row leaves the field alone,
  // so a value set before the walk survives. The same holds for cEANTrib.
  v.TextoSePreenchido("cEAN|EAN", prod.cEAN);
  v.Texto("cBarra", prod.cBarra);
  v.Texto("xProd|Descricao", prod.xProd);
  v.Texto("NCM", prod.NCM);
  v.Texto("CEST", prod.CEST);
  // With no default given, an absent key is converted as an empty text. Where that is no code of
  // the type, the field takes the type's first value instead of keeping its old one.
  v.Codigo("indEscala", prod.indEscala);
  v.Texto("CNPJFab", prod.CNPJFab);
  v.Texto("cBenef", prod.cBenef);
  v.Texto("EXTIPI", prod.EXTIPI);
  v.Texto("CFOP", prod.CFOP);
  v.Texto("uCom|Unidade", prod.uCom);
  v.Valor("qCom|Quantidade", prod.qCom);
  // A double, where the amounts around it are Currency with four decimals: a unit price of
  // 0.123456 stays whole here but would become 0.1235 as a Valor. vUnTrib takes the same form, so
  // that its default passes unrounded.
  v.Numero("vUnCom|ValorUnitario", prod.vUnCom);
  v.Valor("vProd|ValorTotal", prod.vProd);
  v.TextoSePreenchido("cEANTrib", prod.cEANTrib);
  v.Texto("cBarraTrib", prod.cBarraTrib);
  // The taxable unit, quantity and price default to the commercial ones.
  v.Texto("uTrib", prod.uTrib, prod.uCom);
  // The default is the field that the qCom row has just filled, so the commercial rows must come
  // first: with qCom=10 and no qTrib, both become 10. Moved above them, this row would take
  // whatever the model held before. The writer ignores the default and writes qTrib as it stands.
  v.Valor("qTrib", prod.qTrib, prod.qCom);
  v.Numero("vUnTrib", prod.vUnTrib, prod.vUnCom);
  v.Valor("vFrete", prod.vFrete);
  v.Valor("vSeg", prod.vSeg);
  v.Valor("vDesc|ValorDesconto", prod.vDesc);
  v.Valor("vOutro", prod.vOutro);
  // The last argument makes the writer spell the key IndTot; the reader still finds it as indTot
  // because key lookup ignores case. An absent key reads as code 1.
  v.Codigo("indTot", prod.IndTot, "1", "IndTot");
  v.Texto("xPed", prod.xPed);
  v.Texto("nItemPed", prod.nItemPed);
  v.Texto("nFCI", prod.nFCI);
  v.Texto("nRECOPI", prod.nRECOPI);
  v.Texto("infAdProd", det.infAdProd);
  v.Valor("pDevol", det.pDevol);
  v.Valor("vIPIDevol", det.vIPIDevol);
  v.Valor("vTotTrib", det.Imposto.vTotTrib);
  v.Valor("vItem", det.vItem);
}

// Fills the same two fields as the last rows of CamposProduto. An absent key reads as zero, so
// walking this over a section without the keys would wipe what the product section gave;
// LerSeExiste avoids that for a section that does not exist.
template <class V, class G>
void CamposImpostoDevol(V& v, G& det) {
  v.Valor("pDevol", det.pDevol);
  v.Valor("vIPIDevol", det.vIPIDevol);
}

template <class V, class G>
void CamposCreditoPresumido(V& v, G& cred) {
  v.Texto("cCredPresumido", cred.cCredPresumido);
  // The rate and the value are doubles, so neither is rounded to four decimals on the way in.
  v.Numero("pCredPresumido", cred.pCredPresumido);
  v.Numero("vCredPresumido", cred.vCredPresumido);
}

template <class V, class G>
void CamposRastro(V& v, G& rastro) {
  v.Texto("nLote", rastro.nLote);
  v.Valor("qLote", rastro.qLote);
  // The writer adds the time to the date here, unlike the dates of CamposMedicamento. Reading is
  // the same for both forms: an absent key gives no date, and a text that is no date raises.
  v.DataHora("dFab", rastro.dFab);
  v.DataHora("dVal", rastro.dVal);
  v.Texto("cAgreg", rastro.cAgreg);
}

// In the writer's order: cExportador before the transport (the reader reads
// it last, which changes nothing). The route's AFRMM only by sea, and the
// acquirer only for an import on another's account or by order.
template <class V, class G>
void CamposDI(V& v, G& di) {
  v.Texto("NumeroDI|nDi", di.nDi, "", "nDi");
  v.Data("dDi|DataRegistroDI", di.dDi);
  v.Texto("xLocDesemb|LocalDesembaraco", di.xLocDesemb);
  v.Texto("UFDesemb|UFDesembaraco", di.UFDesemb);
  v.Data("dDesemb|DataDesembaraco", di.dDesemb);
  v.Texto("cExportador|CodigoExportador", di.cExportador);
  // CodigoParaTexto gives an empty text for a value without a code, and the key is then left out.
  // When reading, this looks at the value from before the walk, which does no harm because the
  // reader ignores SoGravaSe.
  const bool via = !CodigoParaTexto(di.tpViaTransp).empty();
  v.SoGravaSe(via).Codigo("tpViaTransp", di.tpViaTransp);
  v.SoGravaSe(via && di.tpViaTransp == TqmtTipoViaTransp::tvMaritima).Valor("vAFRMM", di.vAFRMM);
  const bool intermedio = !CodigoParaTexto(di.tpIntermedio).empty();
  v.SoGravaSe(intermedio).Codigo("tpIntermedio", di.tpIntermedio);
  // Needs intermedio as well, since a value without a code also differs from tiContaPropria and
  // would otherwise let the acquirer's rows through.
  const bool adquirente = intermedio && di.tpIntermedio != TqmtTipoIntermedio::tiContaPropria;
  v.SoGravaSe(adquirente).Texto("CNPJ", di.CNPJ);
  v.SoGravaSe(adquirente).Texto("UFTerceiro", di.UFTerceiro);
}

// After the probe nAdicao, which the reader converts strictly.
template <class V, class G>
void CamposAdicao(V& v, G& adi) {
  // An empty or non-numeric text raises here, before any other field of the entry has been filled.
  v.InteiroEstrito("nAdicao|NumeroAdicao", adi.nAdicao);
  // An addition without its own sequence number reads as sequence 1, not 0.
  v.Inteiro("nSeqAdi", adi.nSeqAdi, 1);
  v.Texto("cFabricante|CodigoFabricante", adi.cFabricante);
  v.Valor("vDescDI|DescontoADI", adi.vDescDI);
  v.Texto("nDraw", adi.nDraw);
}

template <class V, class G>
void CamposDetExport(V& v, G& exp) {
  v.Texto("nDraw", exp.nDraw);
  v.Texto("nRE", exp.nRE, "", "nRe");
  v.Texto("chNFe", exp.chNFe);
  v.Valor("qExport", exp.qExport);
}

template <class V, class G>
void CamposVeiculo(V& v, G& veic) {
  // The default is the text of a code and is converted like a value read, so an absent key gives
  // the type's value for 0.
  v.Codigo("tpOP", veic.tpOP, "0");
  v.Texto("Chassi", veic.chassi);
  v.Texto("cCor", veic.cCor);
  v.Texto("xCor", veic.xCor);
  v.Texto("pot", veic.pot);
  v.Texto("Cilin|CM3", veic.Cilin);
  v.Texto("pesoL", veic.pesoL);
  v.Texto("pesoB", veic.pesoB);
  v.Texto("nSerie", veic.nSerie);
  v.Texto("tpComb", veic.tpComb);
  v.Texto("nMotor", veic.nMotor);
  v.Texto("CMT|CMKG", veic.CMT);
  v.Texto("dist", veic.dist);
  v.Inteiro("anoMod", veic.anoMod);
  v.Inteiro("anoFab", veic.anoFab);
  v.Texto("tpPint", veic.tpPint);
  v.Inteiro("tpVeic", veic.tpVeic);
  v.Inteiro("espVeic", veic.espVeic);
  v.Texto("VIN", veic.VIN);
  v.Codigo("condVeic", veic.condVeic, "1");
  v.Texto("cMod", veic.cMod);
  v.Texto("cCorDENATRAN", veic.cCorDENATRAN);
  v.Inteiro("lota", veic.lota);
  v.Inteiro("tpRest", veic.tpRest);
}

// From layout 4.00 the product's registration and the reason of an
// exemption; below it the batch, which 4.00 moved to the tracking group.
template <class V, class G>
void CamposMedicamento(V& v, G& med, bool Layout400) {
  // The layout restricts the writer alone; the reader takes every row whatever Layout400 says.
  // With it true the keys written are cProdANVISA, xMotivoIsencao and vPMC; with it false they are
  // nLote, qLote, dFab, dVal and vPMC.
  v.SoGravaSe(Layout400).Texto("cProdANVISA", med.cProdANVISA);
  v.SoGravaSe(!Layout400).Texto("nLote", med.nLote);
  v.SoGravaSe(Layout400).Texto("xMotivoIsencao", med.xMotivoIsencao);
  v.SoGravaSe(!Layout400).Valor("qLote", med.qLote);
  v.SoGravaSe(!Layout400).Data("dFab", med.dFab);
  v.SoGravaSe(!Layout400).Data("dVal", med.dVal);
  v.Valor("vPMC", med.vPMC);
}

template <class V, class G>
void CamposArma(V& v, G& arma) {
  v.Codigo("tpArma", arma.tpArma, "0");
  v.Texto("nSerie", arma.nSerie);
  v.Texto("nCano", arma.nCano);
  v.Texto("descr", arma.descr);
}

template <class V, class G>
void CamposCombustivel(V& v, G& comb) {
  v.Inteiro("cProdANP", comb.cProdANP);
  v.Valor("pMixGN", comb.pMixGN);
  v.Texto("descANP", comb.descANP);
  v.Valor("pGLP", comb.pGLP);
  v.Valor("pGNn", comb.pGNn);
  v.Valor("pGNi", comb.pGNi);
  v.Valor("vPart", comb.vPart);
  v.Texto("CODIF", comb.CODIF);
  v.Valor("qTemp", comb.qTemp);
  v.Texto("UFCons", comb.UFcons);
  v.Valor("pBio", comb.pBio);
}

template <class V, class G>
void CamposOrigemCombustivel(V& v, G& orig) {
  v.Codigo("indImport", orig.indImport, "0");
  v.Inteiro("cUFOrig", orig.cUFOrig);
  v.Valor("pOrig", orig.pOrig);
}

template <class V, class G>
void CamposCIDE(V& v, G& cide) {
  v.Valor("qBCprod", cide.qBCProd);
  v.Valor("vAliqProd", cide.vAliqProd);
  v.Valor("vCIDE", cide.vCIDE);
}

template <class V, class G>
void CamposEncerrante(V& v, G& enc) {
  v.Inteiro("nBico", enc.nBico);
  v.Inteiro("nBomba", enc.nBomba);
  v.Inteiro("nTanque", enc.nTanque);
  v.Valor("vEncIni", enc.vEncIni);
  v.Valor("vEncFin", enc.vEncFin);
}

// vICMS is also a key of CamposICMS, so the two need different sections: a key written again in
// the same section replaces the earlier value.
template <class V, class G>
void CamposICMSComb(V& v, G& icms) {
  v.Valor("vBCICMS", icms.vBCICMS);
  v.Valor("vICMS", icms.vICMS);
  v.Valor("vBCICMSST", icms.vBCICMSST);
  v.Valor("vICMSST", icms.vICMSST);
}

template <class V, class G>
void CamposICMSInter(V& v, G& inter) {
  v.Valor("vBCICMSSTDest", inter.vBCICMSSTDest);
  v.Valor("vICMSSTDest", inter.vICMSSTDest);
}

// UFCons is a key of CamposCombustivel too, so this group must not share that section.
template <class V, class G>
void CamposICMSCons(V& v, G& cons) {
  v.Valor("vBCICMSSTCons", cons.vBCICMSSTCons);
  v.Valor("vICMSSTCons", cons.vICMSSTCons);
  v.Texto("UFCons", cons.UFcons);
}

// --- Taxes ---------------------------------------------------------------------------------------

template <class V, class G>
void CamposICMS(V& v, G& icms) {
  v.Codigo("orig|Origem", icms.orig, "0");
  // An absent CST reads as 00 and the result of Codigo is ignored, so the field does not show
  // whether the text gave a CST. The CSOSN row is walked as well in every case; nothing here
  // chooses between the two.
  v.Codigo("CST", icms.CST, "00");
  v.Codigo("CSOSN", icms.CSOSN);
  v.Codigo("modBC|Modalidade", icms.modBC, "0");
  v.Valor("pRedBC|PercentualReducao", icms.pRedBC);
  v.Texto("cBenefRBC", icms.cBenefRBC);
  v.Valor("vBC|ValorBase", icms.vBC);
  v.Valor("pICMS|Aliquota", icms.pICMS);
  v.Valor("vICMS|Valor", icms.vICMS);
  v.Valor("vBCFCP|ValorBaseFCP", icms.vBCFCP);
  v.Valor("pFCP|PercentualFCP", icms.pFCP);
  v.Valor("vFCP|ValorFCP", icms.vFCP);
  v.Codigo("modBCST|ModalidadeST", icms.modBCST, "0");
  v.Valor("pMVAST|PercentualMargemST", icms.pMVAST);
  v.Valor("pRedBCST|PercentualReducaoST", icms.pRedBCST);
  v.Valor("vBCST|ValorBaseST", icms.vBCST);
  v.Valor("pICMSST|AliquotaST", icms.pICMSST);
  v.Valor("vICMSST|ValorST", icms.vICMSST);
  v.Valor("vBCFCPST|ValorBaseFCPST", icms.vBCFCPST);
  v.Valor("pFCPST|PercentualFCPST", icms.pFCPST);
  v.Valor("vFCPST|ValorFCPST", icms.vFCPST);
  v.Texto("UFST", icms.UFST);
  v.Valor("pBCOp", icms.pBCOp);
  v.Valor("vBCSTRet", icms.vBCSTRet);
  v.Valor("pST", icms.pST);
  v.Valor("vICMSSTRet", icms.vICMSSTRet);
  v.Valor("vBCFCPSTRet|ValorBaseFCPSTRes", icms.vBCFCPSTRet);
  v.Valor("pFCPSTRet|PercentualFCPSTRet", icms.pFCPSTRet);
  v.Valor("vFCPSTRet|ValorFCPSTRet", icms.vFCPSTRet);
  v.Codigo("motDesICMS", icms.motDesICMS, "0");
  v.Valor("pCredSN", icms.pCredSN);
  v.Valor("vCredICMSSN", icms.vCredICMSSN);
  v.Valor("vBCSTDest", icms.vBCSTDest);
  v.Valor("vICMSSTDest", icms.vICMSSTDest);
  v.Valor("vICMSDeson", icms.vICMSDeson);
  v.Valor("vICMSOp", icms.vICMSOp);
  v.Valor("pDif", icms.pDif);
  v.Valor("vICMSDif", icms.vICMSDif);
  v.Valor("pRedBCEfet", icms.pRedBCEfet);
  v.Valor("vBCEfet", icms.vBCEfet);
  v.Valor("pICMSEfet", icms.pICMSEfet);
  v.Valor("vICMSEfet", icms.vICMSEfet);
  v.Valor("vICMSSubstituto", icms.vICMSSubstituto);
  v.Valor("vICMSSTDeson", icms.vICMSSTDeson);
  v.Codigo("motDesICMSST", icms.motDesICMSST, "0");
  v.Valor("pFCPDif", icms.pFCPDif);
  v.Valor("vFCPDif", icms.vFCPDif);
  v.Valor("vFCPEfet", icms.vFCPEfet);
  // Rates per unit go through Currency like the amounts, so digits past the fourth decimal are
  // rounded when read.
  v.Valor("adRemICMS", icms.adRemICMS);
  v.Valor("vICMSMono", icms.vICMSMono);
  v.Valor("adRemICMSReten", icms.adRemICMSReten);
  v.Valor("vICMSMonoReten", icms.vICMSMonoReten);
  v.Valor("vICMSMonoDif", icms.vICMSMonoDif);
  v.Valor("adRemICMSRet", icms.adRemICMSRet);
  v.Valor("vICMSMonoRet", icms.vICMSMonoRet);
  v.Valor("qBCMono", icms.qBCMono);
  v.Valor("qBCMonoReten", icms.qBCMonoReten);
  v.Valor("pRedAdRem", icms.pRedAdRem);
  v.Codigo("motRedAdRem", icms.motRedAdRem, "0");
  v.Valor("qBCMonoRet", icms.qBCMonoRet);
  v.Valor("vICMSMonoOp", icms.vICMSMonoOp);
  v.Codigo("indDeduzDeson", icms.indDeduzDeson);
}

// In the writer's order (amounts only).
template <class V, class G>
void CamposICMSUFDest(V& v, G& uf) {
  v.Valor("vBCUFDest", uf.vBCUFDest);
  v.Valor("vBCFCPUFDest", uf.vBCFCPUFDest);
  v.Valor("pICMSUFDest", uf.pICMSUFDest);
  v.Valor("pICMSInter", uf.pICMSInter);
  v.Valor("pICMSInterPart", uf.pICMSInterPart);
  v.Valor("vICMSUFDest", uf.vICMSUFDest);
  v.Valor("vICMSUFRemet", uf.vICMSUFRemet);
  v.Valor("pFCPUFDest", uf.pFCPUFDest);
  v.Valor("vFCPUFDest", uf.vFCPUFDest);
}

// In the writer's order (the reader reads cEnq after qSelo, which changes
// nothing). The reader reads the rest only for a known CST.
template <class V, class G>
void CamposIPI(V& v, G& ipi) {
  // On an unknown CST the reader stops with the other fields untouched, though CST itself has
  // already taken the type's first value. The writer's Codigo returns true, so writing goes on
  // through all the rows.
  if (!v.Codigo("CST", ipi.CST)) return;
  v.Texto("cEnq|CodigoEnquadramento", ipi.cEnq);
  v.Texto("clEnq|ClasseEnquadramento", ipi.clEnq);
  v.Texto("CNPJProd|CNPJProdutor", ipi.CNPJProd);
  v.Texto("cSelo|CodigoSeloIPI", ipi.cSelo);
  v.Inteiro("qSelo|QuantidadeSelos", ipi.qSelo);
  v.Valor("vBC|ValorBase", ipi.vBC);
  v.Valor("qUnid|Quantidade", ipi.qUnid);
  v.Valor("vUnid|ValorUnidade", ipi.vUnid);
  v.Valor("pIPI|Aliquota", ipi.pIPI);
  v.Valor("vIPI|Valor", ipi.vIPI);
}

template <class V, class G>
void CamposII(V& v, G& ii) {
  // Currency() repeats the usual default just to reach the last argument, the writer's key vBc.
  // The reader finds that spelling under vBC, since case is ignored.
  v.Valor("vBC|ValorBase", ii.vBc, Currency(), "vBc");
  v.Valor("vDespAdu|ValorDespAduaneiras", ii.vDespAdu);
  v.Valor("vII|ValorII", ii.vII);
  v.Valor("vIOF|ValorIOF", ii.vIOF);
}

// Which values of PIS or COFINS the writer gives for a CST: by rate (01,
// 02), by quantity (03), every one for other operations (49 to 99, the
// XML's "Outr" group), none when not taxed (04 to 09).
struct TFormaContribuicao {
  // Lets the writer give the base vBC and the percentage rate.
  bool Aliquota = false;
  // Lets the writer give the quantity qBCProd and the rate per unit vAliqProd.
  bool Quantidade = false;
};
inline TFormaContribuicao FormaContribuicao(std::string_view CST) {
  if (CST == "01" || CST == "02") return {true, false};
  if (CST == "03") return {false, true};
  // Must follow the tests for 01, 02 and 03, which also begin with 0. A code such as 06 ends here
  // with neither form, while 49 falls through to both.
  if (CST.size() == 2 && CST[0] == '0') return {};
  return {true, true};
}

// PIS and COFINS differ in the names of the rate and the value.
template <class V, class G>
void CamposContribuicao(V& v, G& grupo, auto& Aliquota, std::string_view ChavesAliquota, auto& Valor,
                        std::string_view ChavesValor) {
  // CST has to be read first, because the form below is derived from it. An unknown one ends the
  // reading with the amounts unchanged.
  if (!v.Codigo("CST", grupo.CST)) return;
  const TFormaContribuicao forma = FormaContribuicao(CodigoParaTexto(grupo.CST));
  // The form limits the writer, not the reader, which takes every key present. Besides CST, code
  // 01 writes vBC, the rate and the value; 03 writes qBCProd, vAliqProd and the value; 49 writes
  // all five; 06 writes none.
  v.SoGravaSe(forma.Aliquota).Valor("vBC|ValorBase", grupo.vBC);
  v.SoGravaSe(forma.Aliquota).Valor(ChavesAliquota, Aliquota);
  v.SoGravaSe(forma.Quantidade).Valor("qBCProd|Quantidade", grupo.qBCProd);
  v.SoGravaSe(forma.Quantidade).Valor("vAliqProd|ValorAliquota", grupo.vAliqProd);
  v.SoGravaSe(forma.Aliquota || forma.Quantidade).Valor(ChavesValor, Valor);
}

template <class V, class G>
void CamposPIS(V& v, G& pis) {
  // The rate and the value are passed by reference, so the reader fills the fields of pis itself.
  // COFINS goes the same way, and a change in CamposContribuicao affects both taxes.
  CamposContribuicao(v, pis, pis.pPIS, "pPIS|Aliquota", pis.vPIS, "vPIS|Valor");
}

template <class V, class G>
void CamposCOFINS(V& v, G& cofins) {
  CamposContribuicao(v, cofins, cofins.pCOFINS, "pCOFINS|Aliquota", cofins.vCOFINS, "vCOFINS|Valor");
}

template <class V, class G>
void CamposPISST(V& v, G& st) {
  // The spelling vBc is written here, whereas CamposCOFINSST writes vBC; reading accepts either in
  // both.
  v.Valor("vBC|ValorBase", st.vBc, Currency(), "vBc");
  v.Valor("pPis|AliquotaPerc", st.pPis);
  v.Valor("qBCProd|Quantidade", st.qBCProd);
  v.Valor("vAliqProd|AliquotaValor", st.vAliqProd);
  v.Valor("vPIS|ValorPISST", st.vPIS);
  v.Codigo("indSomaPISST", st.indSomaPISST);
}

template <class V, class G>
void CamposCOFINSST(V& v, G& st) {
  v.Valor("vBC|ValorBase", st.vBC);
  v.Valor("pCOFINS|AliquotaPerc", st.pCOFINS);
  v.Valor("qBCProd|Quantidade", st.qBCProd);
  v.Valor("vAliqProd|AliquotaValor", st.vAliqProd);
  v.Valor("vCOFINS|ValorCOFINSST", st.vCOFINS);
  v.Codigo("indSomaCOFINSST", st.indSomaCOFINSST);
}

template <class V, class G>
void CamposISSQN(V& v, G& issqn) {
  v.Valor("vBC|ValorBase", issqn.vBC);
  v.Valor("vAliq|Aliquota", issqn.vAliq);
  v.Valor("vISSQN|ValorISSQN", issqn.vISSQN);
  // Strict: when both keys are absent or the text is no number, reading raises, with the three
  // amounts above already assigned. cMun below is lenient and falls back to 0.
  v.InteiroEstrito("cMunFG|MunicipioFatoGerador", issqn.cMunFG);
  v.Texto("cListServ|CodigoServico", issqn.cListServ);
  v.Codigo("cSitTrib", issqn.cSitTrib);
  v.Valor("vDeducao|ValorDeducao", issqn.vDeducao);
  v.Valor("vOutro|ValorOutro", issqn.vOutro);
  v.Valor("vDescIncond|ValorDescontoIncondicional", issqn.vDescIncond);
  v.Valor("vDescCond|vDescontoCondicional", issqn.vDescCond);
  v.Valor("vISSRet|ValorISSRetido", issqn.vISSRet);
  v.Codigo("indISS", issqn.indISS);
  v.Texto("cServico", issqn.cServico);
  v.Inteiro("cMun", issqn.cMun);
  // An absent country code reads as 1058 instead of 0.
  v.Inteiro("cPais", issqn.cPais, 1058);
  v.Texto("nProcesso", issqn.nProcesso);
  v.Codigo("indIncentivo", issqn.indIncentivo);
}

// obsContItem and obsFiscoItem.
template <class V, class G>
void CamposObsItem(V& v, G& obs) {
  // Both kinds of note use these same two keys, so each entry needs a section of its own, or the
  // later one would replace the earlier.
  v.Texto("xCampo", obs.xCampo);
  v.Texto("xTexto", obs.xTexto);
}

}  // namespace quil::ini
