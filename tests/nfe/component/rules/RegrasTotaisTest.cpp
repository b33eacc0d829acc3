// The totals against the sums of the items and the payments against the
// total, one row per way to fail them.
#include "tests/nfe/component/rules/RegrasTestSupport.h"

namespace quil::test {
namespace {

// Gives the totals by reference, so that a row can write to them through a member pointer.
TICMSTot& Tot(TNFe& n) { return n.Total.ICMSTot; }

// One row for a total of ICMSTot that no longer matches its sum.
TCaso Total(const char* Nome, int Codigo, Currency TICMSTot::*Campo, Currency Novo, const char* Linha) {
  // Campo picks the member to overwrite, so one lambda serves every ICMSTot amount. Both values
  // are captured by copy because the lambda is kept in the row and runs long after this call has
  // returned. The items stay as they are, and the only line expected is the changed total's own.
  return {Nome, "Totais", Codigo, TBase::NFe4, [Campo, Novo](auto& n, auto&) { Tot(n).*Campo = Novo; }, {Linha}};
}

// Rows for the totals, each expecting a single line. That also fixes how 610 is worked out: vFrete
// or vST set to 1 must not give it, so the document's total is checked against the sums of the
// items and not against the other totals.
std::vector<TCaso> Totais() {
  // The two service rows are written out in full because their amounts are in ISSQNtot, which a
  // pointer to a TICMSTot member cannot reach.
  return {
      {"R772_InterestadualParaAMesmaUF",
       "Destino",
       772,
       TBase::NFe4,
       [](auto& n, auto&) {
         // SP is the issuer's state, as the expected line says. The document is still marked as
         // interstate, and that contradiction is what 772 reports.
         n.Dest.EnderDest.UF = "SP";
         // Municipality codes begin with the state's two digits, 35 for SP, so the code has to
         // move with the state or the address would contradict itself.
         n.Dest.EnderDest.cMun = 3550308;
         // The delivery place moves as well, so that no other state is left in it and 772 remains
         // the only line.
         n.Entrega.UF = "SP";
         n.Entrega.cMun = 3550308;
       },
       {"772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente"}},
      Total("R531_BaseDoICMS", 531, &TICMSTot::vBC, Valor(164.01),
            "531-Rejeição: Total da BC ICMS difere do somatório dos itens"),
      Total("R532_ICMS", 532, &TICMSTot::vICMS, Valor(19.69),
            "532-Rejeição: Total do ICMS difere do somatório dos itens"),
      Total("R795_ICMSDesonerado", 795, &TICMSTot::vICMSDeson, Valor(1),
            "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens"),
      Total("R533_BaseDoICMSST", 533, &TICMSTot::vBCST, Valor(1),
            "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens"),
      Total("R534_ICMSST", 534, &TICMSTot::vST, Valor(1),
            "534-Rejeição: Total do ICMS-ST difere do somatório dos itens"),
      Total("R564_Produtos", 564, &TICMSTot::vProd, Valor(164.0091),
            "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens"),
      Total("R535_Frete", 535, &TICMSTot::vFrete, Valor(1),
            "535-Rejeição: Total do Frete difere do somatório dos itens"),
      Total("R536_Seguro", 536, &TICMSTot::vSeg, Valor(1),
            "536-Rejeição: Total do Seguro difere do somatório dos itens"),
      Total("R537_Desconto", 537, &TICMSTot::vDesc, Valor(1),
            "537-Rejeição: Total do Desconto difere do somatório dos itens"),
      Total("R601_II", 601, &TICMSTot::vII, Valor(1), "601-Rejeição: Total do II difere do somatório dos itens"),
      Total("R538_IPI", 538, &TICMSTot::vIPI, Valor(0.51), "538-Rejeição: Total do IPI difere do somatório dos itens"),
      Total("R602_PIS", 602, &TICMSTot::vPIS, Valor(0.18),
            "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"),
      Total("R603_COFINS", 603, &TICMSTot::vCOFINS, Valor(0.77),
            "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS"),
      Total("R604_Outros", 604, &TICMSTot::vOutro, Valor(1),
            "604-Rejeição: Total do vOutro difere do somatório dos itens"),
      {"R608_PISDeServicos",
       "Totais",
       608,
       TBase::NFe4,
       [](auto& n, auto&) { n.Total.ISSQNtot.vPIS = 1; },
       {"608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN"}},
      {"R609_COFINSDeServicos",
       "Totais",
       609,
       TBase::NFe4,
       [](auto& n, auto&) { n.Total.ISSQNtot.vCOFINS = 1; },
       {"609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN"}},
      Total("R861_FCP", 861, &TICMSTot::vFCP, Valor(1), "861-Rejeição: Total do FCP difere do somatório dos itens"),
      Total("R862_FCPST", 862, &TICMSTot::vFCPST, Valor(1),
            "862-Rejeição: Total do FCP ST difere do somatório dos itens"),
      Total("R859_FCPSTRetido", 859, &TICMSTot::vFCPSTRet, Valor(1),
            "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos "
            "itens"),
      Total("R863_IPIDevolvido", 863, &TICMSTot::vIPIDevol, Valor(1),
            "863-Rejeição: Total do IPI devolvido difere do somatório dos itens"),
      Total("R610_TotalDaNota", 610, &TICMSTot::vNF, Valor(164.51),
            "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."),
      Total("R685_TributosAproximados", 685, &TICMSTot::vTotTrib, Valor(2.01),
            "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"),
  };
}

// Rows for payments against the total, on both 4.00 bases. They change the first payment, the
// change given or the document around them, and never the total itself.
std::vector<TCaso> Pagamentos() {
  // The NFC-e's right change is 50.00 - 45.50 = 4.50, so a vTroco of 5 gives 869. Putting the
  // layout back to 3.1 leaves the amounts alone, but there the payments must equal the total, and
  // 50.00 against 45.50 gives 767.
  return {
      // The base NFC-e pays 50.00 for 45.50 and gives change, which the
      // older layout does not know.
      {"R767_NFCe310PagaMaisQueOTotal",
       "PagamentoNFCe3",
       767,
       TBase::NFCe4,
       [](auto& n, auto&) { n.infNFe.Versao = 3.1; },
       {"767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal"}},
      {"R899_SemPagamentoNaNFCe",
       "PagamentoNFCe",
       899,
       TBase::NFCe4,
       [](auto& n, auto&) { n.pag.Items(0)->tPag = TqmtFormaPagamento::fpSemPagamento; },
       {"899-Rejeição: Informado incorretamente o campo meio de pagamento"}},
      {"R865_PagamentosAbaixoDoTotal",
       "PagamentoNFCe",
       865,
       TBase::NFCe4,
       [](auto& n, auto&) {
         // 40 is 5.50 short of the 45.50 total.
         n.pag.Items(0)->vPag = 40;
         // The base's change belongs to a payment of 50.00. Kept beside a payment of 40 it would
         // be wrong too, and this row is about the shortfall alone.
         n.pag.vTroco = 0;
       },
       {"865-Rejeição: Total dos pagamentos menor que o total da nota"}},
      {"R866_PagamentoAcimaSemTroco",
       "Troco",
       866,
       TBase::NFe4,
       [](auto& n, auto&) { n.pag.Items(0)->vPag = 170; },
       {"866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"}},
      {"R869_TrocoErrado",
       "Troco",
       869,
       TBase::NFCe4,
       [](auto& n, auto&) { n.pag.vTroco = 5; },
       {"869-Rejeição: Valor do troco incorreto"}},
      {"R871_DevolucaoPaga",
       "PagamentoDevolucao",
       871,
       TBase::NFe4,
       [](auto& n, auto&) {
         // The payment stays as the base has it, which a return may not have. The purpose is not
         // among the fields of the access key, so the key still holds.
         n.Ide.finNFe = TqmtFinalidadeNFe::fnDevolucao;
         // A return points to the document it gives back. New adds the entry to the list and hands
         // it over to be filled in place.
         n.Ide.NFref.New()->refNFe = "35240312345678000195550010000011111123456780";
       },
       {"871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento"}},
  };
}

}  // namespace

// Keeps the order of the tables, totals first, for callers that want this file's rows as one list.
std::vector<TCaso> CasosTotais() { return Juntar({Totais(), Pagamentos()}); }

class RegrasTotaisTest : public TabelaDeRegrasTest {};

// Each row of this file expects one line, so a second rule tripped by the same change fails the
// test as surely as a missing rejection.
TEST_P(RegrasTotaisTest, GivesItsRejectionsInOrder) { Verificar(); }

// The prefix names the table function. The 772 row runs under it too, although its label is
// Destino.
INSTANTIATE_TEST_SUITE_P(Totais, RegrasTotaisTest, ::testing::ValuesIn(Totais()), NomeDoCaso);
INSTANTIATE_TEST_SUITE_P(Pagamentos, RegrasTotaisTest, ::testing::ValuesIn(Pagamentos()), NomeDoCaso);

}  // namespace quil::test
