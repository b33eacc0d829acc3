/*
 * Writes the part of an NF-e's INI file that belongs to its items. Gerar_Detalhamento walks the
 * items and hands the groups of each one to methods of their own. Such a method may first test a
 * field that tells whether the group is filled, then gives GravarSecao a section name and a lambda
 * that runs the matching Campos function. Single groups get one section per item, while
 * collections become series whose names also carry the entry's counter. The index passed down
 * starts at 0 and the names count from 1, so the methods that write add one themselves.
 */
#include "foundation/util/QuilUtilBase.h"
#include "nfe/writer/ini/NFeIniWriter.h"
#include "nfe/writer/ini/detail/CamposItens.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

namespace {

// The entries of an item's series under Prefixo, the item's counter and
// their own.
template <class TColecao, class FIncluir, class FCampos>
void GravarSerieItem(TIniGravacao& Ini, const TColecao& Colecao, std::string_view Prefixo, int Item, int Largura,
                     FIncluir&& Incluir, FCampos&& Campos) {
  // Incluir picks the entries, and the lambda names each section from the item's counter and the
  // entry's own. Largura goes both to the walk and to the name, so the two work with the same
  // counter width.
  GravarSerieCampos(
      Ini, Colecao, Largura, Incluir, [&](int n) { return SecaoEntrada(Prefixo, Item, n, Largura); }, Campos);
}

}  // namespace

// Writes the items in the collection's order, each with its groups in a fixed order. The counter
// comes from the item's position and ties its sections together: Items(1) is item 2 in every
// group. A group that an item lacks leaves a gap in the numbering and does not shift it, so if
// only the second item is a vehicle, its section is still numbered 2.
void TNFeIniWriter::Gerar_Detalhamento(TIni& AINIRec, const TDetCollection& Det) {
  // UltimoContador(3) bounds the walk to the counters that three digits can hold; items past it
  // are not written.
  for (int i = 0; i < Det.Count() && i < UltimoContador(3); ++i) {
    const TDetCollectionItem& det = *Det.Items(i);
    const TProd& prod = det.Prod;
    Gerar_Produto(AINIRec, det, i);
    Gerar_NVE(AINIRec, prod.NVE, i);
    Gerar_Rastro(AINIRec, prod.rastro, i);
    Gerar_DI(AINIRec, prod.DI, i);
    // detExport, origComb and CredPresumido are dereferenced without a test, so they must exist
    // even for an item that has no entries in them.
    Gerar_DetExportacao(AINIRec, *prod.detExport, i);
    // The one group tested in the loop itself. Its values have no object of their own, so
    // CamposImpostoDevol receives the whole item. A pDevol of zero or less writes no section.
    if (det.pDevol > Currency())
      GravarSecao(AINIRec, SecaoItem("impostoDevol", i + 1), [&](auto& v) { CamposImpostoDevol(v, det); });
    Gerar_Veiculo(AINIRec, prod.veicProd, i);
    Gerar_Medicamento(AINIRec, prod.med, i);
    Gerar_Arma(AINIRec, prod.arma, i);
    Gerar_Combustivel(AINIRec, prod.comb, i);
    Gerar_OrigemCombustivel(AINIRec, *prod.comb.origComb, i);
    Gerar_CIDE(AINIRec, prod.comb.CIDE, i);
    Gerar_Encerrante(AINIRec, prod.comb.encerrante, i);
    Gerar_ICMSCombustivel(AINIRec, prod.comb.ICMS, i);
    Gerar_ICMSInterCombustivel(AINIRec, prod.comb.ICMSInter, i);
    Gerar_ICMSConsCombustivel(AINIRec, prod.comb.ICMSCons, i);
    Gerar_CreditoPresumido(AINIRec, *prod.CredPresumido, i);
    Gerar_Imposto(AINIRec, det.Imposto, i);
    Gerar_ObsContribuinte(AINIRec, det.obsCont, i);
    Gerar_ObsFisco(AINIRec, det.obsFisco, i);
    Gerar_Det_DFeReferenciado(AINIRec, det.DFeReferenciado, i);
  }
}

void TNFeIniWriter::Gerar_Produto(TIni& AINIRec, const TDetCollectionItem& Det, int Idx) {
  GravarSecao(AINIRec, SecaoItem("Produto", Idx + 1), [&](auto& v) { CamposProduto(v, Det); });
}

// The entries the reader's probe would not find are left out.
void TNFeIniWriter::Gerar_NVE(TIni& AINIRec, const TNVECollection& NVE, int Idx) {
  // An entry has a single key, so the row is given in place, without a Campos function. NVE is
  // both the prefix of the section and the key inside it.
  GravarSerieItem(
      AINIRec, NVE, "NVE", Idx + 1, 3, [](const TNVECollectionItem& e) { return !e.NVE.empty(); },
      [](auto& v, const TNVECollectionItem& e) { v.Texto("NVE", e.NVE); });
}

void TNFeIniWriter::Gerar_Rastro(TIni& AINIRec, const TRastroCollection& Rastro, int Idx) {
  // nLote decides alone: an entry without it is skipped, whatever else it holds.
  GravarSerieItem(
      AINIRec, Rastro, "Rastro", Idx + 1, 3, [](const TRastroCollectionItem& e) { return !e.nLote.empty(); },
      [](auto& v, const TRastroCollectionItem& e) { CamposRastro(v, e); });
}

void TNFeIniWriter::Gerar_DI(TIni& AINIRec, const TDICollection& DI, int Idx) {
  // GravarSerie is used directly, not GravarSerieItem, because each DI has a second series below
  // it and the body needs the counter d for the names of both levels.
  GravarSerie(
      DI, 3, [](const TDICollectionItem& di) { return !di.nDi.empty(); },
      [&](const TDICollectionItem& di, int d) {
        const std::string secao = SecaoEntrada("DI", Idx + 1, d);
        GravarSecao(AINIRec, secao, [&](auto& v) { CamposDI(v, di); });
        // Every addition is taken, but only under a DI that was itself included, since this call
        // runs inside that DI's body.
        GravarSerie(di.adi, 3, kTodas, [&](const TAdiCollectionItem& adi, int n) {
          // An addition is named by three counters: for addition 2 of DI 1 of item 3 they are 3, 1
          // and 2, the last one appended with three digits. It starts again in each DI, so without
          // the other two the names would collide.
          GravarSecao(AINIRec, SecaoEntrada("LADI", Idx + 1, d) + IntToStrZero(n, 3),
                      [&](auto& v) { CamposAdicao(v, adi); });
        });
      });
}

// An export with its registration or exported key alone (the usual
// indirect export) is written too.
void TNFeIniWriter::Gerar_DetExportacao(TIni& AINIRec, const TdetExportCollection& detExport, int Idx) {
  // One filled key of the three is enough. An entry with nRE alone passes, and one with all three
  // empty is dropped.
  GravarSerieItem(
      AINIRec, detExport, "detExport", Idx + 1, 3,
      [](const TdetExportCollectionItem& e) { return !e.nDraw.empty() || !e.nRE.empty() || !e.chNFe.empty(); },
      [](auto& v, const TdetExportCollectionItem& e) { CamposDetExport(v, e); });
}

void TNFeIniWriter::Gerar_Veiculo(TIni& AINIRec, const TveicProd& veicProd, int Idx) {
  // chassi stands for the whole group: without it no section is written, even if other fields are
  // filled.
  if (veicProd.chassi.empty()) return;
  GravarSecao(AINIRec, SecaoItem("Veiculo", Idx + 1), [&](auto& v) { CamposVeiculo(v, veicProd); });
}

void TNFeIniWriter::Gerar_Medicamento(TIni& AINIRec, const TMedCollection& med, int Idx) {
  // The version comes from the note the writer holds, not from an argument, so FNFe must be in
  // place before the items are written. It is compared once for the whole series: 3.1 gives false,
  // 4 gives true.
  const bool layout400 = FNFe.infNFe.Versao >= 4;
  GravarSerieItem(AINIRec, med, "Medicamento", Idx + 1, 3, kTodas,
                  [&](auto& v, const TMedCollectionItem& e) { CamposMedicamento(v, e, layout400); });
}

void TNFeIniWriter::Gerar_Arma(TIni& AINIRec, const TArmaCollection& arma, int Idx) {
  GravarSerieItem(AINIRec, arma, "Arma", Idx + 1, 3, kTodas,
                  [](auto& v, const TArmaCollectionItem& e) { CamposArma(v, e); });
}

void TNFeIniWriter::Gerar_Combustivel(TIni& AINIRec, const TComb& comb, int Idx) {
  // cProdANP marks the item as a fuel. The test covers this section only; the other fuel groups
  // are called by the item loop on their own.
  if (comb.cProdANP <= 0) return;
  GravarSecao(AINIRec, SecaoItem("Combustivel", Idx + 1), [&](auto& v) { CamposCombustivel(v, comb); });
}

void TNFeIniWriter::Gerar_OrigemCombustivel(TIni& AINIRec, const TorigCombCollection& origComb, int Idx) {
  // The counter has two digits here, not three. The width is part of the section name, so changing
  // it renames the sections.
  GravarSerieItem(AINIRec, origComb, "origComb", Idx + 1, 2, kTodas,
                  [](auto& v, const TorigCombCollectionItem& e) { CamposOrigemCombustivel(v, e); });
}

void TNFeIniWriter::Gerar_CIDE(TIni& AINIRec, const TCIDE& CIDE, int Idx) {
  // CIDE, encerrante and ICMSComb reach GravarSecao for every item, fuel or not, while ICMSInter
  // and ICMSCons below first look at their base.
  GravarSecao(AINIRec, SecaoItem("CIDE", Idx + 1), [&](auto& v) { CamposCIDE(v, CIDE); });
}

void TNFeIniWriter::Gerar_Encerrante(TIni& AINIRec, const Tencerrante& encerrante, int Idx) {
  GravarSecao(AINIRec, SecaoItem("encerrante", Idx + 1), [&](auto& v) { CamposEncerrante(v, encerrante); });
}

void TNFeIniWriter::Gerar_ICMSCombustivel(TIni& AINIRec, const TICMSComb& ICMS, int Idx) {
  GravarSecao(AINIRec, SecaoItem("ICMSComb", Idx + 1), [&](auto& v) { CamposICMSComb(v, ICMS); });
}

void TNFeIniWriter::Gerar_ICMSInterCombustivel(TIni& AINIRec, const TICMSInter& ICMSInter, int Idx) {
  // Currency() is zero, so a negative base leaves the section out just as an empty one does.
  if (ICMSInter.vBCICMSSTDest <= Currency()) return;
  GravarSecao(AINIRec, SecaoItem("ICMSInter", Idx + 1), [&](auto& v) { CamposICMSInter(v, ICMSInter); });
}

void TNFeIniWriter::Gerar_ICMSConsCombustivel(TIni& AINIRec, const TICMSCons& ICMSCons, int Idx) {
  if (ICMSCons.vBCICMSSTCons <= Currency()) return;
  GravarSecao(AINIRec, SecaoItem("ICMSCons", Idx + 1), [&](auto& v) { CamposICMSCons(v, ICMSCons); });
}

void TNFeIniWriter::Gerar_CreditoPresumido(TIni& AINIRec, const TCredPresumidoCollection& CredPresumido, int Idx) {
  // The entry's counter has a single digit in these names.
  GravarSerieItem(AINIRec, CredPresumido, "gCred", Idx + 1, 1, kTodas,
                  [](auto& v, const TCredPresumidoCollectionItem& e) { CamposCreditoPresumido(v, e); });
}

// --- Taxes ---------------------------------------------------------------------------------------

void TNFeIniWriter::Gerar_Imposto(TIni& AINIRec, const TImposto& Imposto, int Idx) {
  Gerar_ImpostoICMS(AINIRec, Imposto.ICMS, Idx);
  Gerar_ImpostoICMSUFDest(AINIRec, Imposto.ICMSUFDest, Idx);
  Gerar_ImpostoIPI(AINIRec, Imposto.IPI, Idx);
  Gerar_ImpostoII(AINIRec, Imposto.II, Idx);
  Gerar_ImpostoPIS(AINIRec, Imposto.PIS, Idx);
  Gerar_ImpostoPISST(AINIRec, Imposto.PISST, Idx);
  Gerar_ImpostoCOFINS(AINIRec, Imposto.COFINS, Idx);
  Gerar_ImpostoCOFINSST(AINIRec, Imposto.COFINSST, Idx);
  Gerar_ImpostoISSQN(AINIRec, Imposto.ISSQN, Idx);
  // The one tax tested by its caller. Gerar_ISel writes without asking, so any other caller has to
  // make the same test.
  if (Imposto.ISel.vBCIS > 0) Gerar_ISel(AINIRec, Imposto.ISel, Idx);
  Gerar_IBSCBS(AINIRec, Imposto.IBSCBS, Idx);
}

void TNFeIniWriter::Gerar_ImpostoICMS(TIni& AINIRec, const TICMS& ICMS, int Idx) {
  GravarSecao(AINIRec, SecaoItem("ICMS", Idx + 1), [&](auto& v) { CamposICMS(v, ICMS); });
}

void TNFeIniWriter::Gerar_ImpostoICMSUFDest(TIni& AINIRec, const TICMSUFDest& ICMSUFDest, int Idx) {
  GravarSecao(AINIRec, SecaoItem("ICMSUFDEST", Idx + 1), [&](auto& v) { CamposICMSUFDest(v, ICMSUFDest); });
}

void TNFeIniWriter::Gerar_ImpostoIPI(TIni& AINIRec, const TIPI& IPI, int Idx) {
  // The group counts as filled by its cEnq, not by its amounts: an IPI with a zero value but a
  // cEnq is still written.
  if (IPI.cEnq.empty()) return;
  GravarSecao(AINIRec, SecaoItem("IPI", Idx + 1), [&](auto& v) { CamposIPI(v, IPI); });
}

void TNFeIniWriter::Gerar_ImpostoII(TIni& AINIRec, const TII& II, int Idx) {
  if (II.vBc <= Currency()) return;
  GravarSecao(AINIRec, SecaoItem("II", Idx + 1), [&](auto& v) { CamposII(v, II); });
}

void TNFeIniWriter::Gerar_ImpostoPIS(TIni& AINIRec, const TPIS& PIS, int Idx) {
  GravarSecao(AINIRec, SecaoItem("PIS", Idx + 1), [&](auto& v) { CamposPIS(v, PIS); });
}

namespace {

// A substitution group is written when any of its values is positive, by
// quantity as well as by rate.
template <class G>
bool TemValorPositivo(const G& Grupo, const Currency& Base, const Currency& Aliquota, const Currency& Valor) {
  // Base, rate and value come as arguments because the two groups spell them differently (vBc and
  // pPis, vBC and pCOFINS); qBCProd and vAliqProd have the same names in both. A charge by
  // quantity, say qBCProd 10 and vAliqProd 0.50 with base and rate at zero, passes too.
  const Currency zero;
  return Base > zero || Aliquota > zero || Grupo.qBCProd > zero || Grupo.vAliqProd > zero || Valor > zero;
}

}  // namespace

void TNFeIniWriter::Gerar_ImpostoPISST(TIni& AINIRec, const TPISST& PISST, int Idx) {
  if (!TemValorPositivo(PISST, PISST.vBc, PISST.pPis, PISST.vPIS)) return;
  GravarSecao(AINIRec, SecaoItem("PISST", Idx + 1), [&](auto& v) { CamposPISST(v, PISST); });
}

void TNFeIniWriter::Gerar_ImpostoCOFINS(TIni& AINIRec, const TCOFINS& COFINS, int Idx) {
  GravarSecao(AINIRec, SecaoItem("COFINS", Idx + 1), [&](auto& v) { CamposCOFINS(v, COFINS); });
}

void TNFeIniWriter::Gerar_ImpostoCOFINSST(TIni& AINIRec, const TCOFINSST& COFINSST, int Idx) {
  if (!TemValorPositivo(COFINSST, COFINSST.vBC, COFINSST.pCOFINS, COFINSST.vCOFINS)) return;
  GravarSecao(AINIRec, SecaoItem("COFINSST", Idx + 1), [&](auto& v) { CamposCOFINSST(v, COFINSST); });
}

// A service without base keeps its section, or it would come back as goods.
void TNFeIniWriter::Gerar_ImpostoISSQN(TIni& AINIRec, const TISSQN& ISSQN, int Idx) {
  // Both conditions must hold to skip: a zero base with cListServ filled is written, and so is a
  // base of 100 without cListServ.
  if (ISSQN.vBC <= Currency() && ISSQN.cListServ.empty()) return;
  GravarSecao(AINIRec, SecaoItem("ISSQN", Idx + 1), [&](auto& v) { CamposISSQN(v, ISSQN); });
}

void TNFeIniWriter::Gerar_ObsContribuinte(TIni& AINIRec, const TobsItem& obsCont, int Idx) {
  // The text decides whether there is an observation. Both kinds share CamposObsItem, so only the
  // section name tells them apart.
  if (obsCont.xTexto.empty()) return;
  GravarSecao(AINIRec, SecaoItem("obsContItem", Idx + 1), [&](auto& v) { CamposObsItem(v, obsCont); });
}

void TNFeIniWriter::Gerar_ObsFisco(TIni& AINIRec, const TobsItem& obsFisco, int Idx) {
  if (obsFisco.xTexto.empty()) return;
  GravarSecao(AINIRec, SecaoItem("obsFiscoItem", Idx + 1), [&](auto& v) { CamposObsItem(v, obsFisco); });
}

}  // namespace quil
