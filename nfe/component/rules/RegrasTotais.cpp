// After the item walk: the document's totals against the sums of its items,
// then its payments against its total.
#include "foundation/util/QuilUtilMath.h"
#include "nfe/component/rules/detail/MensagensRegras.h"
#include "nfe/component/rules/detail/Validacao.h"

namespace quil::regras {

namespace {

using TF = TqmtFinalidadeNFe;

// Beyond the tolerance under a cent that the product and document totals
// allow.
bool DifereEmMaisDe0009(TSoma a, TSoma b) { return ComparaValor(a.ToDouble(), b.ToDouble(), 0.009) != 0; }

const TICMSTot& Tot(const TValidacao& v) { return v.NFe.Total.ICMSTot; }

// Adds up payments of every kind, those marked fpSemPagamento included, and skips null entries.
// Change is not taken off here; rule 869 does that itself.
TSoma SomaDosPagamentos(const TpagCollection& Pagamentos) {
  TSoma soma;
  for (const TpagCollectionItem* pag : Pagamentos)
    if (pag) soma += pag->vPag;
  return soma;
}

// Only when no item's fuel is consumed in another state.
constexpr TRegra<> RegrasDestino[] = {
    {772,
     [](const TValidacao& v) {
       // An interstate operation may not have a recipient in the issuer's own state. Two cases are
       // let through: a recipient with the issuer's own CNPJ, and a delivery whose UF is another
       // one, or is empty while the issuer's is filled in.
       const TNFe& n = v.NFe;
       const std::string& uf = n.Emit.EnderEmit.UF;
       return n.Ide.idDest == TqmtDestinoOperacao::doInterestadual && n.Dest.EnderDest.UF == uf &&
              n.Dest.CNPJCPF != n.Emit.CNPJCPF && n.Entrega.UF == uf;
     },
     R772},
};

constexpr TRegra<> RegrasTotais[] = {
    {531, [](const TValidacao& v) { return TSoma(Tot(v).vBC) != v.fsvBC; }, R531},
    {532, [](const TValidacao& v) { return TSoma(Tot(v).vICMS) != v.fsvICMS; }, R532},
    {795, [](const TValidacao& v) { return TSoma(Tot(v).vICMSDeson) != v.fsvICMSDeson; }, R795},
    {533, [](const TValidacao& v) { return TSoma(Tot(v).vBCST) != v.fsvBCST; }, R533},
    {534, [](const TValidacao& v) { return TSoma(Tot(v).vST) != v.fsvST; }, R534},
    {564, [](const TValidacao& v) { return DifereEmMaisDe0009(v.fsvProd, Tot(v).vProd); }, R564},
    {535, [](const TValidacao& v) { return TSoma(Tot(v).vFrete) != v.fsvFrete; }, R535},
    {536, [](const TValidacao& v) { return TSoma(Tot(v).vSeg) != v.fsvSeg; }, R536},
    {537, [](const TValidacao& v) { return TSoma(Tot(v).vDesc) != v.fsvDesc; }, R537},
    {601, [](const TValidacao& v) { return TSoma(Tot(v).vII) != v.fsvII; }, R601},
    {538, [](const TValidacao& v) { return TSoma(Tot(v).vIPI) != v.fsvIPI; }, R538},
    {602, [](const TValidacao& v) { return TSoma(Tot(v).vPIS) != v.fsvPIS; }, R602},
    {603, [](const TValidacao& v) { return TSoma(Tot(v).vCOFINS) != v.fsvCOFINS; }, R603},
    {604, [](const TValidacao& v) { return TSoma(Tot(v).vOutro) != v.fsvOutro; }, R604},
    {608, [](const TValidacao& v) { return TSoma(v.NFe.Total.ISSQNtot.vPIS) != v.fsvPISServico; }, R608},
    {609, [](const TValidacao& v) { return TSoma(v.NFe.Total.ISSQNtot.vCOFINS) != v.fsvCOFINSServico; }, R609},
    {861, [](const TValidacao& v) { return TSoma(Tot(v).vFCP) != v.fsvFCP; }, R861},
    {862, [](const TValidacao& v) { return v.NFe55() && TSoma(Tot(v).vFCPST) != v.fsvFCPST; }, R862},
    {859, [](const TValidacao& v) { return v.NFe55() && TSoma(Tot(v).vFCPSTRet) != v.fsvFCPSTRet; }, R859},
    {863, [](const TValidacao& v) { return v.NFe55() && TSoma(Tot(v).vIPIDevol) != v.fsvIPIDevol; }, R863},
    // A total that leaves the exempted ICMS in passes.
    {610,
     [](const TValidacao& v) {
       // With fsvNF at 90.00 and 10.00 of exempted ICMS, a vNF of 90.00 or 100.00 passes and 95.00
       // fails. One import item anywhere in the document switches the rule off.
       const TSoma vNF = Tot(v).vNF;
       return !v.NFImportacao && vNF != v.fsvNF && DifereEmMaisDe0009(v.fsvNF, vNF) &&
              DifereEmMaisDe0009(v.fsvNF + v.fsvICMSDeson, vNF);
     },
     R610},
    {685, [](const TValidacao& v) { return TSoma(Tot(v).vTotTrib) != v.fsvTotTrib; }, R685},
};

// NFC-e of the layouts before 4.00.
constexpr TRegra<> RegrasPagamentoNFCe3[] = {
    {767, [](const TValidacao& v) { return SomaDosPagamentos(v.NFe.pag) != TSoma(Tot(v).vNF); }, R767},
};

// Rule 865 reads fsvTotPag, so ValidarPagamentos must have summed the payments first.
constexpr TRegra<> RegrasPagamentoNFCe[] = {
    {899,
     [](const TValidacao& v) {
       // The first such payment settles it, so the document gets the rejection once, however many
       // there are.
       for (const TpagCollectionItem* pag : v.NFe.pag)
         if (pag && pag->tPag == TqmtFormaPagamento::fpSemPagamento) return true;
       return false;
     },
     R899},
    {865, [](const TValidacao& v) { return TSoma(Tot(v).vNF) > v.fsvTotPag; }, R865},
};

// The two rules cannot fail together, since one needs a vTroco of zero and the other a positive
// one. Both read fsvTotPag.
constexpr TRegra<> RegrasTroco[] = {
    {866, [](const TValidacao& v) { return v.NFe.pag.vTroco == 0 && v.fsvTotPag > TSoma(Tot(v).vNF); }, R866},
    {869,
     [](const TValidacao& v) {
       // For a total of 95.00 paid with 100.00, change of 5.00 passes; change of 3.00 leaves 97.00
       // and fails.
       return v.NFe.pag.vTroco > 0 && TSoma(Tot(v).vNF) != v.fsvTotPag - TSoma(v.NFe.pag.vTroco);
     },
     R869},
};

// Returned goods are not paid for: once for every payment that says otherwise.
constexpr TRegra<TpagCollectionItem> RegrasPagamentoDevolucao[] = {
    {871, [](const TValidacao&, const TpagCollectionItem& p) { return p.tPag != TqmtFormaPagamento::fpSemPagamento; },
     R871},
};

}  // namespace

void ValidarTotais(TValidacao& v) {
  // Taken from the document's own total, because Somar keeps services out of fsvProd in all but
  // adjustment documents.
  const TSoma servicos = v.NFe.Total.ISSQNtot.vServ;
  if (!v.UFCons) Aplicar(v, RegrasDestino, {});

  // A direct-billing vehicle sale leaves out the ICMS of substitution, the
  // poverty fund, the single-phase ICMS and the returned IPI.
  if (v.FaturamentoDireto)
    v.fsvNF = v.fsvProd + v.fsvFrete + v.fsvSeg + v.fsvOutro + v.fsvII + v.fsvIPI + servicos + v.fsvPISST +
              v.fsvCOFINSST - (v.fsvDesc + v.fsvICMSDeson);
  else
    v.fsvNF = v.fsvProd + v.fsvST + v.fsvFrete + v.fsvSeg + v.fsvOutro + v.fsvII + v.fsvIPI + servicos + v.fsvFCPST +
              v.fsvICMSMonoReten + v.fsvIPIDevol + v.fsvPISST + v.fsvCOFINSST - (v.fsvDesc + v.fsvICMSDeson);

  // Must follow the assignment of fsvNF, which rule 610 compares with vNF.
  Aplicar(v, RegrasTotais, {});
}

// Picks the rules by model, layout and purpose. What fits no branch gets no payment check: layouts
// before 4.00 other than NFC-e, and 4.00 documents that are neither normal, complementary nor a
// return.
void ValidarPagamentos(TValidacao& v) {
  const TF finalidade = v.NFe.Ide.finNFe;
  if (v.NFCe() && !v.Versao4()) {
    Aplicar(v, RegrasPagamentoNFCe3, {});
  } else if (v.Versao4() && UmDe(finalidade, TF::fnNormal, TF::fnComplementar)) {
    // Set before both tables below, whose rules read it in place of the payments themselves.
    v.fsvTotPag = SomaDosPagamentos(v.NFe.pag);
    if (v.NFCe()) Aplicar(v, RegrasPagamentoNFCe, {});
    Aplicar(v, RegrasTroco, {});
  } else if (v.Versao4() && finalidade == TF::fnDevolucao) {
    // The rule takes one payment at a time, so three wrong payments are reported three times.
    for (const TpagCollectionItem* pag : v.NFe.pag)
      if (pag) Aplicar(v, RegrasPagamentoDevolucao, {}, *pag);
  }
}

// A table added to this file has to be listed here as well as applied above, as nothing ties the
// two together.
std::vector<TTabelaDeRegras> TabelasTotais() {
  return {{"Destino", Codigos(RegrasDestino)},
          {"Totais", Codigos(RegrasTotais)},
          {"PagamentoNFCe3", Codigos(RegrasPagamentoNFCe3)},
          {"PagamentoNFCe", Codigos(RegrasPagamentoNFCe)},
          {"Troco", Codigos(RegrasTroco)},
          {"PagamentoDevolucao", Codigos(RegrasPagamentoDevolucao)}};
}

}  // namespace quil::regras
