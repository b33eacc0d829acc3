// The rules on the document as a whole, one row per way to fail them: every
// document, NFC-e, NF-e, NF-e 4.00, billing and the parties authorised to
// fetch the XML.
#include "tests/nfe/component/rules/RegrasTestSupport.h"

namespace quil::test {
namespace {

using TE = TqmtTipoEmissao;
using TP = TqmtPresencaComprador;
using TF = TqmtFinalidadeNFe;
using TD = TqmtDestinoOperacao;

// A date-time 30 days before Agora, then one second earlier.
TDateTime TrintaDiasAntes() { return IncDay(Agora(), -30); }
// Steps one second past the thirty-day edge, so a rule that still accepts a date exactly thirty
// days old refuses this one. With Agora() at 15 March 2024 10:00:00, the edge is 14 February
// 10:00:00 and the result is 14 February 09:59:59. The rows for rules 228, 505 and 569 share it.
TDateTime MaisDeTrintaDiasAntes() { return IncSecond(TrintaDiasAntes(), -1); }

// Contingency with its reason, the key made again.
void EmContingencia(TNFe& n, TE tpEmis) {
  // The emission type is one of the fields that make up the access key, so it has to be in place
  // before the key is made again below.
  n.Ide.tpEmis = tpEmis;
  // A contingency without a reason is a failure of its own, rule 557. Filling the reason here
  // keeps that message out of the rows that test something else about contingency. The entry date
  // dhCont is left alone, and rows that need a special one set it after calling this.
  n.Ide.xJust = "Falha de comunicacao com a SEFAZ autorizadora";
  // Must come after tpEmis is set. With the old key still in place the document would also fail
  // rule 502, which compares the Id with the fields it is built from.
  Rechavear(n);
}

// A complementary document with one reference.
TNFrefCollectionItem& Complementar(TNFe& n) {
  // The purpose alone already breaks a rule: a complementary document without a reference is
  // refused with 254. That row therefore sets finNFe by hand instead of calling this.
  n.Ide.finNFe = TF::fnComplementar;
  // The new entry is blank and stays in the document's list; the caller gets a reference to it and
  // fills in just the fields its rule looks at. The result may be ignored when the number of
  // entries is what matters.
  return *n.Ide.NFref.New();
}

// Home delivery with the recipient's street and the carrier given.
void EntregaDomicilio(TNFe& n) {
  // Home delivery brings two demands of its own, a street (rule 787) and a carrier (rule 786).
  // Both are met below, so a caller can break one of them, or something else, and see that message
  // without the other. Callers must make their change after this call, since it overwrites these
  // fields.
  n.Ide.indPres = TP::pcEntregaDomicilio;
  n.Entrega.xLgr = "Rua da Entrega";
  // The number has right check digits, 81. The row for rule 542 uses the same number ending in 82
  // to get it refused.
  n.Transp.Transporta.CNPJCPF = "55666777000181";
  n.Transp.Transporta.xNome = "Entregas Rapidas";
}

// Each row gives the test name, a group label, the rule's code, the base document to start from,
// the change that breaks it and the complete messages expected, in order. The change receives the
// document and the component, and touches as little as it can. Where one change breaks several
// rules, all their messages are listed, and the rule under test need not come first: R207 expects
// 502 before 207.
std::vector<TCaso> Gerais() {
  using B = TBase;
  // Values are picked to break one check at a time. Municipality 3550308 is valid: its first six
  // digits, weighted 1 and 2 in turn with the digits of each product added up, give 12, so the
  // check digit is 8. 3550309 thus fails on the digit but keeps the state prefix 35, while 3304557
  // has a right digit and the prefix 33 of another state. CNPJ and CPF rows work alike:
  // 12345678909 is valid, 12345678900 is not.
  return {
      {"R701_VersaoAbaixoDe310",
       "Gerais",
       701,
       B::NFe3,
       [](auto& n, auto&) { n.infNFe.Versao = 3.0; },
       {"701-Rejeição: Versão inválida"}},
      {"R502_SerieForaDaChave",
       "Gerais",
       502,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.serie = 2; },
       {"502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes"}},
      {"R897_CodigoNumericoProibido",
       "Gerais",
       897,
       B::NFe4,
       [](auto& n, auto&) {
         // An obvious sequence is refused as the random code of the key, even though it fits the
         // eight digits of the field.
         n.Ide.cNF = 12345678;
         // The code is part of the key. Without this the Id would still hold the former code and
         // 502 would join the expected 897.
         Rechavear(n);
       },
       {"897-Rejeição: Código numérico em formato inválido "}},
      {"R897_CodigoIgualAoNumero",
       "Gerais",
       897,
       B::NFe4,
       [](auto& n, auto&) {
         // This is refused for matching the document's own number, not for its shape. The value is
         // tied to the base document: if the number there changes, this one has to follow.
         n.Ide.cNF = 1234;
         Rechavear(n);
       },
       {"897-Rejeição: Código numérico em formato inválido "}},
      {"R226_UFAutorizadoraDiferente",
       "Gerais",
       226,
       B::NFe4,
       [](auto&, auto& c) { c.WebServices()->SetUF("RJ"); },
       {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"}},
      {"R703_EmissaoNoFuturo",
       "Gerais",
       703,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.dEmi = IncSecond(Agora(), 1); },
       {"703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"}},
      {"R228_EmissaoAntiga",
       "Gerais",
       228,
       B::NFe4,
       [](auto& n, auto&) {
         // The key holds the year and month of issue as four digits. Going back thirty days can
         // change them, as from 2403 in mid-March to 2402 in mid-February, so the key is made
         // again. The row for rule 703 moves the date to just one second after Agora() and leaves
         // the key as it is, which holds while both dates fall in the same month.
         n.Ide.dEmi = MaisDeTrintaDiasAntes();
         Rechavear(n);
       },
       {"228-Rejeição: Data de Emissão muito atrasada"}},
      {"R253_DigitoDaChave",
       "Gerais",
       253,
       B::NFe4,
       [](auto& n, auto&) { n.infNFe.ID.back() = n.infNFe.ID.back() == '0' ? '1' : '0'; },
       {"253-Rejeição: Digito Verificador da chave de acesso composta inválida"}},
      {"R270_MunicipioDoFatoGerador",
       "Gerais",
       270,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.cMunFG = 3550309; },
       {"270-Rejeição: Código Município do Fato Gerador: dígito inválido"}},
      {"R271_FatoGeradorEmOutraUF",
       "Gerais",
       271,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.cMunFG = 3304557; },
       {"271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente"}},
      {"R570_SCANForaDeContingencia",
       "Gerais",
       570,
       B::NFe4,
       [](auto& n, auto&) {
         // Only the document says SCAN; the component stays in its normal mode, and that mismatch
         // is what 570 reports. The row for rule 571 is the mirror image, with the component
         // switched and the document left normal.
         n.Ide.tpEmis = TE::teSCAN;
         Rechavear(n);
       },
       {"570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"}},
      {"R570_SVCRSForaDeContingencia",
       "Gerais",
       570,
       B::NFe4,
       [](auto& n, auto&) {
         // The same mismatch through another emission type, as the rule covers types 3, 6 and 7.
         n.Ide.tpEmis = TE::teSVCRS;
         Rechavear(n);
       },
       {"570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"}},
      {"R571_NormalEmContingenciaSCAN",
       "Gerais",
       571,
       B::NFe4,
       [](auto&, auto& c) { c.Geral()->SetFormaEmissao(TE::teSCAN); },
       {"571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"}},
      {"R713_NormalEmContingenciaSVC",
       "Gerais",
       713,
       B::NFe4,
       [](auto&, auto& c) { c.Geral()->SetFormaEmissao(TE::teSVCAN); },
       {"713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada"}},
      {"R252_AmbienteDiferente",
       "Gerais",
       252,
       B::NFe4,
       [](auto&, auto& c) { c.WebServices()->SetAmbiente(TqmtTipoAmbiente::taProducao); },
       {"252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
        "ambiente do Web Service)"}},
      {"R370_AvulsaEmContingencia",
       "Gerais",
       370,
       B::NFe4,
       [](auto& n, auto&) {
         // Who issued the document is not part of the key, so this line could stand on either side
         // of the next one. The contingency is what makes it fail.
         n.Ide.procEmi = TqmtProcessoEmissao::peAvulsaFisco;
         // The helper gives the reason along with the type, which keeps 557 out and leaves 370
         // alone in the list.
         EmContingencia(n, TE::teContingencia);
       },
       {"370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido"}},
      {"R556_JustificativaSemContingencia",
       "Gerais",
       556,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.xJust = "Entrada em contingencia"; },
       {"556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal"}},
      {"R556_DataDeContingenciaSemContingencia",
       "Gerais",
       556,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.dhCont = n.Ide.dEmi; },
       {"556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal"}},
      {"R557_FSDASemJustificativa",
       "Gerais",
       557,
       B::NFe4,
       [](auto& n, auto&) {
         // Set by hand rather than through EmContingencia, because that helper fills in the reason
         // whose absence is being tested.
         n.Ide.tpEmis = TE::teFSDA;
         Rechavear(n);
       },
       {"557-A Justificativa de entrada em contingência deve ser informada"}},
      {"R558_ContingenciaNoFuturo",
       "Gerais",
       558,
       B::NFe4,
       [](auto& n, auto&) {
         // Gives a complete contingency first, so that the entry date is the one thing wrong with
         // it.
         EmContingencia(n, TE::teContingencia);
         // One second after Agora() is the nearest future date at this resolution, so the row pins
         // the edge of the rule and not just some far-off date.
         n.Ide.dhCont = IncSecond(Agora(), 1);
       },
       {"558-Rejeição: Data de entrada em contingência posterior a data de recebimento"}},
      {"R569_ContingenciaAntiga",
       "Gerais",
       569,
       B::NFe4,
       [](auto& n, auto&) {
         EmContingencia(n, TE::teContingencia);
         // Moves the contingency entry and not the issue date, so rule 228 stays quiet. The entry
         // date is not in the key, which needs no second remake.
         n.Ide.dhCont = MaisDeTrintaDiasAntes();
       },
       {"569-Rejeição: Data de entrada em contingência muito atrasada"}},
      // The issuer's number is part of the key, which no longer holds.
      {"R207_CNPJDoEmitente",
       "Gerais",
       207,
       B::NFe4,
       [](auto& n, auto&) { n.Emit.CNPJCPF = "12345678000196"; },
       {"502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes",
        "207-Rejeição: CNPJ do emitente inválido"}},
      {"R272_MunicipioDoEmitente",
       "Gerais",
       272,
       B::NFe4,
       [](auto& n, auto&) { n.Emit.EnderEmit.cMun = 3550309; },
       {"272-Rejeição: Código Município do Emitente: dígito inválido"}},
      // A municipality of another state also differs from the authoriser.
      {"R273_EmitenteEmOutraUF",
       "Gerais",
       273,
       B::NFe4,
       [](auto& n, auto&) { n.Emit.EnderEmit.cMun = 3304557; },
       {"226-Rejeição: Código da UF do Emitente diverge da UF autorizadora",
        "273-Rejeição: Código Município do Emitente: difere da UF do emitente"}},
      {"R229_SemIE",
       "Gerais",
       229,
       B::NFe4,
       [](auto& n, auto&) { n.Emit.IE = ""; },
       {"229-Rejeição: IE do emitente não informada", "209-Rejeição: IE do emitente inválida "}},
      {"R209_IEDoEmitente",
       "Gerais",
       209,
       B::NFe4,
       [](auto& n, auto&) { n.Emit.IE = "111222330344"; },
       {"209-Rejeição: IE do emitente inválida "}},
      {"R208_CNPJDoDestinatario",
       "Gerais",
       208,
       B::NFe4,
       [](auto& n, auto&) { n.Dest.CNPJCPF = "11222333000182"; },
       {"208-Rejeição: CNPJ do destinatário inválido"}},
      {"R513_RetiradaNoExterior",
       "Gerais",
       513,
       B::NFe4,
       [](auto& n, auto&) {
         // The state has to change together with the municipality. Changing the state alone is a
         // row further down, R277_RetiradaNoExteriorComMunicipio, and gives 513 and 277 together.
         n.Retirada.UF = "EX";
         // Begins with 99, the prefix that goes with "EX", so 277 finds the state in agreement;
         // but it is not 9999999, the one code 513 accepts. That leaves 513 on its own.
         n.Retirada.cMun = 9900000;
       },
       {"513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\""}},
      {"R276_MunicipioDaRetirada",
       "Gerais",
       276,
       B::NFe4,
       [](auto& n, auto&) { n.Retirada.cMun = 3509503; },
       {"276-Rejeição: Código Município do Local de Retirada: dígito inválido"}},
      {"R277_RetiradaEmOutraUF",
       "Gerais",
       277,
       B::NFe4,
       [](auto& n, auto&) { n.Retirada.cMun = 3304557; },
       {"277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"}},
      {"R277_RetiradaNoExteriorComMunicipio",
       "Gerais",
       277,
       B::NFe4,
       [](auto& n, auto&) { n.Retirada.UF = "EX"; },
       {"513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"",
        "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"}},
      {"R515_EntregaNoExterior",
       "Gerais",
       515,
       B::NFe4,
       [](auto& n, auto&) {
         // The delivery place follows the same pattern as the pickup place: prefix 99 agrees with
         // "EX" and satisfies 279, while the rest of the code still breaks 515.
         n.Entrega.UF = "EX";
         n.Entrega.cMun = 9900000;
       },
       {"515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\""}},
      {"R278_MunicipioDaEntrega",
       "Gerais",
       278,
       B::NFe4,
       [](auto& n, auto&) { n.Entrega.cMun = 3304558; },
       {"278-Rejeição: Código Município do Local de Entrega: dígito inválido"}},
      {"R279_EntregaEmOutraUF",
       "Gerais",
       279,
       B::NFe4,
       [](auto& n, auto&) { n.Entrega.cMun = 3550308; },
       {"279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega"}},
      {"R542_CNPJDoTransportador",
       "Gerais",
       542,
       B::NFe4,
       [](auto& n, auto&) { n.Transp.Transporta.CNPJCPF = "55666777000182"; },
       {"542-Rejeição: CNPJ do Transportador inválido"}},
      {"R543_CPFDoTransportador",
       "Gerais",
       543,
       B::NFe4,
       [](auto& n, auto&) { n.Transp.Transporta.CNPJCPF = "12345678900"; },
       {"543-Rejeição: CPF do Transportador inválido"}},
      {"R559_TransportadorSemUF",
       "Gerais",
       559,
       B::NFe4,
       [](auto& n, auto&) { n.Transp.Transporta.UF = " "; },
       {"559-Rejeição: UF do Transportador não informada", "544-Rejeição: IE do Transportador inválida"}},
      {"R544_IEDoTransportador",
       "Gerais",
       544,
       B::NFe4,
       [](auto& n, auto&) { n.Transp.Transporta.IE = "333444550564"; },
       {"544-Rejeição: IE do Transportador inválida"}},
  };
}

// Every row starts from the NFC-e 4.00 base. Most put in a single thing this model must not carry;
// a few take away something it needs, such as the payments or the carrier of a home delivery.
std::vector<TCaso> NFCe() {
  using B = TBase;
  // For the lists, a blank entry made with New() is enough to be refused: the reference, trailer,
  // instalment and sugar cane rows fill in nothing, so presence counts and not content. Groups
  // made of plain fields are caught by any one of the fields tried here, which is why rule 755 has
  // a row for the municipality and another for the value withheld.
  return {
      {"R704_EmissaoAtrasada",
       "NFCe",
       704,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.dEmi = IncMinute(Inicio(), -6); },
       {"704-Rejeição: NFC-e com Data-Hora de emissão atrasada"}},
      {"R705_ComDataDeSaida",
       "NFCe",
       705,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.dSaiEnt = n.Ide.dEmi; },
       {"705-Rejeição: NFC-e com data de entrada/saída"}},
      {"R706_Entrada",
       "NFCe",
       706,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.tpNF = TqmtTipoNFe::tnEntrada; },
       {"706-Rejeição: NFC-e para operação de entrada"}},
      {"R707_Interestadual",
       "NFCe",
       707,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.idDest = TD::doInterestadual; },
       {"707-NFC-e para operação interestadual ou com o exterior"}},
      {"R709_DANFERetrato",
       "NFCe",
       709,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.tpImp = TqmtTipoImpressao::tiRetrato; },
       {"709-Rejeição: NFC-e com formato de DANFE inválido"}},
      {"R782_SCAN",
       "NFCe",
       782,
       B::NFCe4,
       [](auto& n, auto& c) {
         // Component and document are both put in SCAN. With just one of them changed, 570 or 571
         // would appear as well, as the rows in Gerais show; in agreement they leave 782 alone.
         c.Geral()->SetFormaEmissao(TE::teSCAN);
         n.Ide.tpEmis = TE::teSCAN;
         // The emission type changed, so the key is made again to keep 502 away.
         Rechavear(n);
       },
       {"782-Rejeição: NFC-e não é autorizada pelo SCAN"}},
      {"R783_SVC",
       "NFCe",
       783,
       B::NFCe4,
       [](auto& n, auto&) {
         // Here the component is not switched, unlike in the SCAN row above, so the general rule
         // 570 reports the mismatch before 783 refuses the model.
         n.Ide.tpEmis = TE::teSVCAN;
         Rechavear(n);
       },
       {"570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC",
        "783-Rejeição: NFC-e não é autorizada pela SVC"}},
      {"R715_Ajuste",
       "NFCe",
       715,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.finNFe = TF::fnAjuste; },
       {"715-Rejeição: Rejeição: NFC-e com finalidade inválida"}},
      {"R716_NaoConsumidorFinal",
       "NFCe",
       716,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.indFinal = TqmtConsumidorFinal::cfNao; },
       {"716-Rejeição: NFC-e em operação não destinada a consumidor final"}},
      {"R717_Internet",
       "NFCe",
       717,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.indPres = TP::pcInternet; },
       {"717-Rejeição: NFC-e em operação não presencial"}},
      // Only the placeholder state refuses home delivery; it is no state of
      // the issuer's municipality or registration either.
      {"R785_EntregaEmUFQueRecusa",
       "NFCe",
       785,
       B::NFCe4,
       [](auto& n, auto&) {
         // A complete home delivery, so neither the missing street (787) nor the missing carrier
         // (786) adds to the list.
         EntregaDomicilio(n);
         // Only the state's abbreviation changes. The municipality codes keep their prefix, so 271
         // and 273 see a difference, and the registration is checked against a state it does not
         // belong to, giving 209. Rule 226 stays quiet because it follows the municipality code,
         // as the row for 273 shows. The key does not hold this abbreviation and needs no remake.
         n.Emit.EnderEmit.UF = "XX";
       },
       {"271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente",
        "273-Rejeição: Código Município do Emitente: difere da UF do emitente",
        "209-Rejeição: IE do emitente inválida ", "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF"}},
      {"R708_ComReferencia",
       "NFCe",
       708,
       B::NFCe4,
       [](auto& n, auto&) { n.Ide.NFref.New(); },
       {"708-Rejeição: NFC-e não pode referenciar documento fiscal"}},
      {"R718_ComIEST",
       "NFCe",
       718,
       B::NFCe4,
       [](auto& n, auto&) { n.Emit.IEST = "123456789"; },
       {"718-Rejeição: NFC-e não deve informar IE de Substituto Tributário"}},
      {"R787_EntregaSemEndereco",
       "NFCe",
       787,
       B::NFCe4,
       [](auto& n, auto&) {
         // Must run first, because it writes the street that the next line blanks.
         EntregaDomicilio(n);
         // A single space rather than an empty text, which shows that the rule treats blanks as
         // nothing given.
         n.Entrega.xLgr = " ";
       },
       {"787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário"}},
      {"R789_DestinatarioContribuinte",
       "NFCe",
       789,
       B::NFCe4,
       [](auto& n, auto&) { n.Dest.indIEDest = TqmtindIEDest::inContribuinte; },
       {"789-Rejeição: NFC-e para destinatário contribuinte de ICMS"}},
      // A sale to an unnamed consumer whose indicator nobody set.
      {"R789_SemDestinatario",
       "NFCe",
       789,
       B::NFCe4,
       [](auto& n, auto&) { n.Dest = TDest(); },
       {"789-Rejeição: NFC-e para destinatário contribuinte de ICMS"}},
      {"R789_DestinatarioIsento",
       "NFCe",
       789,
       B::NFCe4,
       [](auto& n, auto&) { n.Dest.indIEDest = TqmtindIEDest::inIsento; },
       {"789-Rejeição: NFC-e para destinatário contribuinte de ICMS"}},
      {"R729_IEDoDestinatario",
       "NFCe",
       729,
       B::NFCe4,
       [](auto& n, auto&) { n.Dest.IE = "111222330343"; },
       {"729-Rejeição: NFC-e com informação da IE do destinatário"}},
      {"R730_Suframa",
       "NFCe",
       730,
       B::NFCe4,
       [](auto& n, auto&) { n.Dest.ISUF = "123456789"; },
       {"730-Rejeição: NFC-e com Inscrição Suframa"}},
      {"R753_ComFrete",
       "NFCe",
       753,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.modFrete = TqmtModalidadeFrete::mfContaEmitente; },
       {"753-Rejeição: NFC-e com Frete"}},
      {"R754_ComTransportador",
       "NFCe",
       754,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.Transporta.xMun = "Jundiai"; },
       {"754-Rejeição: NFC-e com dados do Transportador"}},
      {"R786_EntregaSemTransportador",
       "NFCe",
       786,
       B::NFCe4,
       [](auto& n, auto&) {
         EntregaDomicilio(n);
         // The carrier's CNPJ from the helper stays in place, so the row shows that a missing name
         // alone is enough for the refusal.
         n.Transp.Transporta.xNome = "";
       },
       {"786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador"}},
      {"R755_RetencaoNoTransporte",
       "NFCe",
       755,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.retTransp.cMunFG = 3550308; },
       {"755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"}},
      {"R755_ValorRetido",
       "NFCe",
       755,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.retTransp.vICMSRet = 1; },
       {"755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"}},
      {"R756_Veiculo",
       "NFCe",
       756,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.veicTransp.RNTC = "12345678"; },
       {"756-Rejeição: NFC-e com dados do veículo de Transporte"}},
      {"R757_Reboque",
       "NFCe",
       757,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.Reboque.New(); },
       {"757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte"}},
      {"R758_Vagao",
       "NFCe",
       758,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.vagao = "V-1"; },
       {"758-Rejeição: NFC-e com dados do Vagão de Transporte"}},
      {"R759_Balsa",
       "NFCe",
       759,
       B::NFCe4,
       [](auto& n, auto&) { n.Transp.balsa = "B-1"; },
       {"759-Rejeição: NFC-e com dados da Balsa de Transporte"}},
      {"R760_Fatura",
       "NFCe",
       760,
       B::NFCe4,
       [](auto& n, auto&) { n.Cobr.Fat.nFat = "1"; },
       {"760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"}},
      {"R760_Duplicata",
       "NFCe",
       760,
       B::NFCe4,
       [](auto& n, auto&) { n.Cobr.Dup.New(); },
       {"760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"}},
      // Without payments the total is not paid either.
      {"R769_SemPagamentos",
       "NFCe",
       769,
       B::NFCe4,
       [](auto& n, auto&) {
         // Removes the payments the base document carries. Their sum falls to nothing, below the
         // document's total, and so 865 follows 769.
         n.pag.Clear();
         // The change handed back is a field of the group and not one of its entries. It is zeroed
         // too, so that no change is left over from payments that no longer exist.
         n.pag.vTroco = 0;
       },
       {"769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento",
        "865-Rejeição: Total dos pagamentos menor que o total da nota"}},
      {"R762_Compra",
       "NFCe",
       762,
       B::NFCe4,
       [](auto& n, auto&) { n.compra.xCont = " CONT-1 "; },
       {"762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)"}},
      {"R763_Cana",
       "NFCe",
       763,
       B::NFCe4,
       [](auto& n, auto&) { n.cana.deduc.New(); },
       {"763-Rejeição: NFC-e com dados de aquisição de Cana"}},
  };
}

// Rows for model NF-e. They start from the 4.00 base, apart from R768, which needs the older
// layout because payments are refused there, while in 4.00 it is their absence that is refused.
std::vector<TCaso> NFe() {
  using B = TBase;
  // The base is an interstate sale to a recipient in another state, and many rows lean on that:
  // R721 and R771 break an interstate rule without setting the destination. The date rows sit one
  // second past their limits. R504 leaves thirty days and one second after Agora(); R505 goes as
  // far back, which is also before the issue date, hence its second message, 506.
  return {
      {"R504_SaidaMuitoAdiante",
       "NFe",
       504,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.dSaiEnt = IncSecond(IncDay(Agora(), 30), 1); },
       {"504-Rejeição: Data de Entrada/Saída posterior ao permitido"}},
      {"R505_SaidaMuitoAntiga",
       "NFe",
       505,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.dSaiEnt = MaisDeTrintaDiasAntes(); },
       {"505-Rejeição: Data de Entrada/Saída anterior ao permitido",
        "506-Rejeição: Data de Saída menor que a Data de Emissão"}},
      {"R506_SaidaAntesDaEmissao",
       "NFe",
       506,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.dSaiEnt = IncSecond(n.Ide.dEmi, -1); },
       {"506-Rejeição: Data de Saída menor que a Data de Emissão"}},
      {"R710_DANFEDeNFCe",
       "NFe",
       710,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.tpImp = TqmtTipoImpressao::tiMsgEletronica; },
       {"710-Rejeição: NF-e com formato de DANFE inválido"}},
      {"R711_OffLine",
       "NFe",
       711,
       B::NFe4,
       [](auto& n, auto&) { EmContingencia(n, TE::teOffLine); },
       {"711-Rejeição: NF-e com contingência off-line"}},
      {"R254_ComplementarSemReferencia",
       "NFe",
       254,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.finNFe = TF::fnComplementar; },
       {"254-Rejeição: NF-e complementar não possui NF referenciada"}},
      {"R255_ComplementarComDuasReferencias",
       "NFe",
       255,
       B::NFe4,
       [](auto& n, auto&) {
         // Adds the first reference, which settles 254. The returned entry is not needed, as it
         // can stay blank.
         Complementar(n);
         // The second entry is the one too many; 255 counts entries and does not look inside them.
         n.Ide.NFref.New();
       },
       {"255-Rejeição: NF-e complementar possui mais de uma NF referenciada"}},
      {"R269_ReferenciaDeOutroCNPJ",
       "NFe",
       269,
       B::NFe4,
       [](auto& n, auto&) { Complementar(n).RefNF.CNPJ = "11222333000181"; },
       {"269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"}},
      {"R269_ReferenciaDeProdutorDeOutroCPF",
       "NFe",
       269,
       B::NFe4,
       [](auto& n, auto&) { Complementar(n).RefNFP.CNPJCPF = "12345678909"; },
       {"269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"}},
      {"R678_ReferenciaDeOutraUF",
       "NFe",
       678,
       B::NFe4,
       [](auto& n, auto&) {
         // Kept by reference because two fields of the same entry are filled; calling the helper
         // again would add a second entry and bring in 255.
         TNFrefCollectionItem& ref = Complementar(n);
         // Gives the entry a number, so that it stands for an actual invoice. The CNPJ is left
         // blank, and 269 does not object to that.
         ref.RefNF.nNF = 10;
         // State code 33 against the issuer's 35.
         ref.RefNF.cUF = 33;
       },
       {"678-Rejeição: NF referenciada com UF diferente da NF-e complementar"}},
      {"R678_ReferenciaDeProdutorDeOutraUF",
       "NFe",
       678,
       B::NFe4,
       [](auto& n, auto&) {
         TNFrefCollectionItem& ref = Complementar(n);
         // The producer's invoice is a separate part of the entry with its own number and state.
         // This row repeats the one above through RefNFP, so that both branches of the rule are
         // covered.
         ref.RefNFP.nNF = 10;
         ref.RefNFP.cUF = 31;
       },
       {"678-Rejeição: NF referenciada com UF diferente da NF-e complementar"}},
      // Returned goods are not paid for either.
      {"R321_DevolucaoSemReferencia",
       "NFe",
       321,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.finNFe = TF::fnDevolucao; },
       {"321-Rejeição: NF-e devolução não possui NF referenciada",
        "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento"}},
      {"R794_EntregaDomicilio",
       "NFe",
       794,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.indPres = TP::pcEntregaDomicilio; },
       {"794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio"}},
      {"R237_CPFDoDestinatario",
       "NFe",
       237,
       B::NFe4,
       [](auto& n, auto&) { n.Dest.CNPJCPF = "123.456.789-00"; },
       {"237-Rejeição: CPF do destinatário inválido"}},
      {"R721_InterestadualSemDocumento",
       "NFe",
       721,
       B::NFe4,
       [](auto& n, auto&) { n.Dest.CNPJCPF = ""; },
       {"721-Rejeição: Operação interestadual deve informar CNPJ ou CPF"}},
      {"R723_EstrangeiroNaoConsumidorFinal",
       "NFe",
       723,
       B::NFe4,
       [](auto& n, auto&) {
         // The rule concerns operations within the state, and the base is interstate. The
         // recipient still lives in another state, but 773 does not fire, since that one also
         // needs the sale not to be in person, as its own row sets.
         n.Ide.idDest = TD::doInterna;
         // A foreign identification is accepted for a final consumer. The base sale is not to one,
         // so nothing else needs changing.
         n.Dest.idEstrangeiro = "X-123";
       },
       {"723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final"}},
      {"R724_SemNomeDoDestinatario",
       "NFe",
       724,
       B::NFe4,
       [](auto& n, auto&) { n.Dest.xNome = " "; },
       {"724-Rejeição: NF-e sem o nome do destinatário"}},
      {"R726_SemEnderecoDoDestinatario",
       "NFe",
       726,
       B::NFe4,
       [](auto& n, auto&) { n.Dest.EnderDest.xLgr = ""; },
       {"726-Rejeição: NF-e sem a informação de endereço do destinatário"}},
      {"R509_ExteriorComMunicipio",
       "NFe",
       509,
       B::NFe4,
       [](auto& n, auto&) {
         // Destination and state are moved abroad together, so 727, which asks for "EX" in an
         // operation abroad, is content.
         n.Ide.idDest = TD::doExterior;
         // The domestic municipality code stays, and 509 wants 9999999. The check hangs on the
         // state being "EX": the next row goes abroad without changing it and gets 727 alone.
         n.Dest.EnderDest.UF = "EX";
       },
       {"509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior"}},
      {"R727_ExteriorComUF",
       "NFe",
       727,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.idDest = TD::doExterior; },
       {"727-Rejeição: Operação com Exterior e UF diferente de EX"}},
      {"R771_InterestadualParaEX",
       "NFe",
       771,
       B::NFe4,
       [](auto& n, auto&) {
         // The operation stays interstate as in the base, which contradicts a recipient abroad.
         n.Dest.EnderDest.UF = "EX";
         // The code that belongs with "EX", so that the municipality is not a second fault.
         n.Dest.EnderDest.cMun = 9999999;
       },
       {"771-Rejeição: Operação Interestadual e UF de destino com EX"}},
      {"R773_InternaParaOutraUFNaoPresencial",
       "NFe",
       773,
       B::NFe4,
       [](auto& n, auto&) {
         // An internal operation for a recipient in another state is tolerated when the buyer is
         // present, so this line alone would not bring out 773.
         n.Ide.idDest = TD::doInterna;
         // Takes the buyer's presence away, the other half of the condition.
         n.Ide.indPres = TP::pcNao;
       },
       {"773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial"}},
      {"R790_ExteriorContribuinte",
       "NFe",
       790,
       B::NFe4,
       [](auto& n, auto&) {
         // This and the next two lines make a consistent sale abroad: destination, state and
         // municipality agree, which satisfies 727 and 509. The recipient's indicator is then the
         // one thing left to refuse.
         n.Ide.idDest = TD::doExterior;
         n.Dest.EnderDest.UF = "EX";
         n.Dest.EnderDest.cMun = 9999999;
         // Exempt counts as a contributor for this rule, just as it does for 789 on the NFC-e.
         n.Dest.indIEDest = TqmtindIEDest::inIsento;
       },
       {"790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS"}},
      {"R768_PagamentosNaVersao310",
       "NFe",
       768,
       B::NFe3,
       [](auto& n, auto&) { n.pag.New()->vPag = 50; },
       {"768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"}},
      {"R769_SemPagamentos",
       "NFe",
       769,
       B::NFe4,
       [](auto& n, auto&) { n.pag.Clear(); },
       {"769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento"}},
  };
}

// Rows for the 4.00 layout. The two for rule 868 rely on the base being interstate and give first
// a vehicle without trailers, then trailers without a vehicle, so either group is shown to be
// enough by itself.
std::vector<TCaso> NFe4() {
  using B = TBase;
  return {
      {"R864_ForaDoEstabelecimentoSemReferencia",
       "NFe4",
       864,
       B::NFe4,
       [](auto& n, auto&) { n.Ide.indPres = TP::pcPresencialForaEstabelecimento; },
       {"864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF "
        "referenciada"}},
      {"R868_InterestadualComVeiculo",
       "NFe4",
       868,
       B::NFe4,
       [](auto& n, auto&) { n.Transp.veicTransp.placa = "ABC1D23"; },
       {"868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"}},
      {"R868_InterestadualComReboques",
       "NFe4",
       868,
       B::NFe4,
       [](auto& n, auto&) {
         // Blank trailers suffice, since their presence is what the rule refuses.
         n.Transp.Reboque.New();
         n.Transp.Reboque.New();
       },
       {"868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"}},
  };
}

// Billing and authorised parties share this table, told apart by the group label in the second
// field. One row uses the NFC-e base: it adds a blank entry to autXML, and a party with no
// document at all is reported as a bad CPF (325), not as a bad CNPJ (323).
std::vector<TCaso> Cobranca() {
  using B = TBase;
  // Items counts from 0, so Items(1) is the second entry; the base must keep two instalments and
  // two authorised parties, a CNPJ first and a CPF second. The fixed dates are tied to the base as
  // well: 14 March 2024 lies before the issue date, and 10 April 2024 lies after it but before the
  // first instalment, so 867 comes alone. A date of 0 means none given, and fails both date rules.
  return {
      {"R895_DescontoMaiorQueOriginal",
       "Fatura",
       895,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Fat.vDesc = 200; },
       {"895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura",
        "902-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto"}},
      {"R902_LiquidoErrado",
       "Fatura",
       902,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Fat.vLiq = 160; },
       {"902-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto"}},
      {"R857_ParcelaSemNumero",
       "Parcela",
       857,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Dup.Items(1)->nDup = ""; },
       {"857-Rejeição: Número da parcela inválido ou não informado"}},
      // The first instalment's predecessor is the issue date itself.
      {"R894_VencimentoAntesDaEmissao",
       "Parcela",
       894,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Dup.Items(0)->dVenc = EncodeDate(2024, 3, 14); },
       {"894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão",
        "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
        "anterior"}},
      {"R894_ParcelaSemVencimento",
       "Parcela",
       894,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Dup.Items(1)->dVenc = 0; },
       {"894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão",
        "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
        "anterior"}},
      {"R867_VencimentoAntesDoAnterior",
       "Parcela",
       867,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Dup.Items(1)->dVenc = EncodeDate(2024, 4, 10); },
       {"867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
        "anterior"}},
      {"R851_ParcelasAbaixoDoLiquido",
       "SomaParcelas",
       851,
       B::NFe4,
       [](auto& n, auto&) { n.Cobr.Dup.Items(1)->vDup = 80; },
       {"851-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura"}},
      {"R325_CPFAutorizado",
       "AutXML",
       325,
       B::NFe4,
       [](auto& n, auto&) { n.autXML->Items(1)->CNPJCPF = "12345678900"; },
       {"325-Rejeição: CPF autorizado para download inválido"}},
      {"R325_AutorizadoSemDocumento",
       "AutXML",
       325,
       B::NFCe4,
       [](auto& n, auto&) { n.autXML->New(); },
       {"325-Rejeição: CPF autorizado para download inválido"}},
      {"R323_CNPJAutorizado",
       "AutXML",
       323,
       B::NFe4,
       [](auto& n, auto&) { n.autXML->Items(0)->CNPJCPF = "33444555000182"; },
       {"323-Rejeição: CNPJ autorizado para download inválido"}},
  };
}

}  // namespace

// Joins the tables for callers in other sources, and so stands outside the unnamed namespace. The
// suites below call the table functions directly and do not go through here: a new table has to be
// added in both places.
std::vector<TCaso> CasosDocumento() { return Juntar({Gerais(), NFCe(), NFe(), NFe4(), Cobranca()}); }

// Adds nothing to its base. A class of its own gives these rows their own suite, so the
// instantiations below apply to this test and not to others built on the same base.
class RegrasDocumentoTest : public TabelaDeRegrasTest {};

// The body runs once for each row of each instantiation. The work is in the base class, which
// makes the change on the row's document and compares the messages.
TEST_P(RegrasDocumentoTest, GivesItsRejectionsInOrder) { Verificar(); }

// The first argument is a prefix for the test names and not a call, so it can share the function's
// name. NomeDoCaso supplies the end of each name. GoogleTest wants those ends unique within one
// instantiation and made of letters, digits and underscores, which binds the row names in the
// tables.
INSTANTIATE_TEST_SUITE_P(Gerais, RegrasDocumentoTest, ::testing::ValuesIn(Gerais()), NomeDoCaso);
INSTANTIATE_TEST_SUITE_P(NFCe, RegrasDocumentoTest, ::testing::ValuesIn(NFCe()), NomeDoCaso);
// R769_SemPagamentos exists in this table and in the NFC-e one. The separate prefixes keep the two
// tests apart; in a single instantiation the names would clash.
INSTANTIATE_TEST_SUITE_P(NFe, RegrasDocumentoTest, ::testing::ValuesIn(NFe()), NomeDoCaso);
INSTANTIATE_TEST_SUITE_P(NFe4, RegrasDocumentoTest, ::testing::ValuesIn(NFe4()), NomeDoCaso);
INSTANTIATE_TEST_SUITE_P(Cobranca, RegrasDocumentoTest, ::testing::ValuesIn(Cobranca()), NomeDoCaso);

}  // namespace quil::test
