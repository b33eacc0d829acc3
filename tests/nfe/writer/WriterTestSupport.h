/*
 * Builds invoice models in memory, runs them through TNFeXmlWriter and inspects the result. A test
 * fills an empty TNFe with one fixture function, passes it to Escrever, and hands the returned XML
 * to Tem, XPath, Filhos or ErrosDeEsquema. The fixtures are layered: PreencherBase lays down a
 * small consistent sale, the others call it first, directly or through another fixture, and then
 * override fields or append items. WriterEnvironment changes the shared TimeZoneConf settings for
 * the length of a test and puts them back afterwards. XPath and ErrosDeEsquema need an xmllint
 * that can be run; Filhos uses the program's own XML parser.
 */
#pragma once
// What the writer's tests share: a run of the writer over a model, the
// fixed clock, time zone and random draws every run sees, the fixture models
// (every group of the document at least once, per layout and model), and the
// oracles around xmllint.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/ReaderTestSupport.h"
#include "tests/nfe/component/Sorteios.h"
#include "xml/QuilXmlDocument.h"

namespace quil::test {

// Whether the written XML holds the piece.
inline bool Tem(const std::string& Xml, const std::string& Trecho) { return Xml.find(Trecho) != std::string::npos; }

// --- The conditions of every run ----------------------------------------------------

// A fixed instant (the checks of import and export numbers count years from
// it), the offset -03:00 for every state, and a known code generator.
class WriterEnvironment : public testing::Test {
protected:
  // The clock and the random source are replaced in the initializer list, before the body touches
  // the time zone. The instant is 10:53:20 UTC, which is 07:53:20 at the offset set below.
  WriterEnvironment()
      : FRelogio(std::chrono::system_clock::from_time_t(1710500000)),  // 2024-03-15
        FSorteio(Sorteios({4711})) {
    // Both settings must be read before the two setters below overwrite them, or the destructor
    // would have nothing of the earlier state to restore.
    FModoAnterior = TimeZoneConf().ModoDeteccao();
    FFusoAnterior = TimeZoneConf().TimeZoneStr();
    TimeZoneConf().SetModoDeteccao(tzManual);
    TimeZoneConf().SetTimeZoneStr("-03:00");
  }
  // Runs before the members are destroyed, so the zone is put back while the fixed clock and draws
  // still hold.
  ~WriterEnvironment() override {
    TimeZoneConf().SetModoDeteccao(FModoAnterior);
    // The earlier string is written back only if the earlier mode was manual, after the mode
    // itself, in the same order as in the constructor. With another earlier mode only the mode is
    // restored here.
    if (FModoAnterior == tzManual) TimeZoneConf().SetTimeZoneStr(FFusoAnterior);
  }

private:
  ScopedClock FRelogio;
  ScopedRandom FSorteio;
  TTimeZoneModoDeteccao FModoAnterior;
  std::string FFusoAnterior;
};

// --- Running the writer ---------------------------------------------------------------

struct TEscrita {
  // Held by value, so the text and the alerts stay usable after the writer that produced them is
  // gone.
  std::string Xml;
  std::vector<std::string> Alertas;
};

using TAjusteOpcoes = std::function<void(TNFeXmlWriter&)>;

// Placeholders of the signature block that the schema accepts.
inline void AssinaturaFicticia(TNFeXmlWriter& Writer) {
  // The signature matches TAjusteOpcoes, so this function can be given directly to Escrever as its
  // Ajuste argument.
  Writer.Opcoes().GerarTagAssinatura = TqmtTagAssinatura::taSempre;
}

// Does one complete run with a fresh writer, so options and alerts do not carry over from one call
// to the next. The model is handed over by non-const pointer and must outlive the call.
inline TEscrita Escrever(TNFe& NFe, const TAjusteOpcoes& Ajuste = {}) {
  TNFeXmlWriter writer(&NFe);
  // Options have to be set before GerarXml to have an effect on the output. The test for an empty
  // function is needed because calling an empty std::function throws std::bad_function_call.
  if (Ajuste) Ajuste(writer);
  writer.GerarXml();
  TEscrita escrita;
  escrita.Xml = writer.Document().Xml();
  // Copied after GerarXml, once the run has filled the list.
  for (int i = 0; i < writer.ListaDeAlertas().Count(); ++i) escrita.Alertas.push_back(writer.ListaDeAlertas()[i]);
  return escrita;
}

// The lines of ListaDeAlertas joined by line breaks, for messages.
inline std::string Juntar(const std::vector<std::string>& Linhas) {
  // Every line gets its own break, the last one too: "a" and "b" give "a\nb\n", and an empty list
  // gives "".
  std::string texto;
  for (const std::string& linha : Linhas) texto += linha + "\n";
  return texto;
}

// --- Oracles ----------------------------------------------------------------------------

// xmllint's verdict on the document against a schema: "" when valid, else
// its report.
inline std::string ErrosDeEsquema(const std::string& Xml, const std::string& Pacote, const std::string& Esquema) {
  // The directory belongs to this call and has to live until xmllint has finished reading doc.xml.
  TempDir pasta;
  WriteFile(pasta.File("doc.xml"), Xml);
  // xmllint writes its validation messages to standard error, hence the 2>&1; --noout keeps the
  // document itself out of the report, and --nonet stops it from fetching schemas over the
  // network.
  const RunResult r = RunShell("xmllint --noout --nonet --schema '" + SchemaFile(Pacote, Esquema) + "' '" +
                               pasta.File("doc.xml") + "' 2>&1");
  // The exit status decides, not the output, because xmllint also prints a line when the document
  // validates. A failure without output gets a fixed text, since returning "" would read as valid.
  return r.ExitStatus == 0 ? std::string() : r.Output.empty() ? std::string("xmllint falhou") : r.Output;
}

// What xmllint answers for an XPath expression over the document; "(nada)"
// when it finds nothing.
inline std::string XPath(const std::string& Xml, const std::string& Caminho) {
  // No namespace prefixes are bound for the expression, so elements in a default namespace have to
  // be addressed with local-name().
  TempDir pasta;
  WriteFile(pasta.File("doc.xml"), Xml);
  // The expression is an argument of its own, not part of a shell line as in ErrosDeEsquema, so
  // the quotes that XPath often needs require no extra escaping here.
  const RunResult r = Run({"xmllint", "--nonet", "--xpath", Caminho, pasta.File("doc.xml")});
  // Any failure ends here, including malformed XML or an invalid expression, so "(nada)" alone
  // does not prove that the document was readable. A string() expression without a match succeeds
  // and gives "" instead.
  if (r.ExitStatus != 0) return "(nada)";
  // Drops one trailing line break so that tests can compare exact values: "35\n" becomes "35".
  // Breaks inside the answer stay.
  return r.Output.ends_with('\n') ? r.Output.substr(0, r.Output.size() - 1) : r.Output;
}

// The local names of the children of the element that Caminho reaches from
// the root (each step the first child of that local name), joined by
// blanks; "(nada)" when the path leads nowhere.
inline std::string Filhos(const std::string& Xml, std::initializer_list<std::string_view> Caminho) {
  TQuilXmlDocument documento;
  documento.LoadFromXml(Xml);
  // The path starts below the root, so the root's own name must not be in Caminho; an empty path
  // lists the root's children.
  TQuilXmlNode* no = documento.Root();
  for (const std::string_view passo : Caminho) {
    // Checked before each step, so a name that is not found ends the walk instead of being
    // dereferenced. The test after the loop covers a miss on the last step.
    if (no == nullptr) break;
    no = no->Childrens().FindAnyNs(passo);
  }
  if (no == nullptr) return "(nada)";
  std::string nomes;
  // The blank goes in only from the second name on, so children a and b give "a b". An element
  // that exists but has no children gives "", which differs from "(nada)".
  for (TQuilXmlNode* filho : no->Childrens()) nomes += (nomes.empty() ? "" : " ") + filho->LocalName();
  return nomes;
}

// --- Fixture models ---------------------------------------------------------------------

inline constexpr std::string_view CNPJEmitente = "06157250000116";
inline constexpr std::string_view CNPJDestinatario = "10422724000187";
inline constexpr std::string_view CPFValido = "90483926086";

// A valid access key of another document of the issuer.
inline std::string ChaveReferenciada(int Modelo = 55) {
  // Series 1, number 77 and February 2024 keep this key apart from the document's own, which has
  // number 1234 and March 2024. NFe400Completa asks for model 57 to fill refCTe.
  return DFeUtil::GerarChaveAcesso(35, EncodeDate(2024, 2, 10), CNPJEmitente, 1, 77, 1, 12345678, Modelo);
}

// A document of the layout (in hundredths) and model with the groups every
// document has: identification, issuer, one item, totals and transport.
inline void PreencherBase(TNFe& NFe, int Versao, int Modelo) {
  // The divisor is a double on purpose: 310 / 100.0 gives 3.1, whereas integer division would give
  // 3.
  NFe.infNFe.Versao = Versao / 100.0;
  TIde& ide = NFe.Ide;
  ide.cUF = 35;
  // This code, series 1, number 1234 and dEmi are repeated by hand in the access keys of
  // NFeProc400, NFeProc310 and the QR code constants; change them together.
  ide.cNF = 12345670;
  ide.natOp = "VENDA DE MERCADORIA";
  ide.indPag = TqmtIndicadorPagamento::ipVista;
  ide.modelo = Modelo;
  ide.serie = 1;
  ide.nNF = 1234;
  ide.dEmi = EncodeDateTime(2024, 3, 15, 10, 20, 30, 0);
  ide.tpNF = TqmtTipoNFe::tnSaida;
  ide.idDest = TqmtDestinoOperacao::doInterna;
  ide.cMunFG = 3550308;
  // Model 65 needs its own print format; any other model gets the portrait one.
  ide.tpImp = Modelo == 65 ? TqmtTipoImpressao::tiNFCe : TqmtTipoImpressao::tiRetrato;
  ide.tpEmis = TqmtTipoEmissao::teNormal;
  ide.tpAmb = TqmtTipoAmbiente::taProducao;
  ide.finNFe = TqmtFinalidadeNFe::fnNormal;
  ide.indFinal = TqmtConsumidorFinal::cfConsumidorFinal;
  ide.indPres = TqmtPresencaComprador::pcPresencial;
  ide.indIntermed = TindIntermed::iiOperacaoSemIntermediador;
  ide.procEmi = TqmtProcessoEmissao::peAplicativoContribuinte;
  ide.verProc = "Quil 1.0";

  TEmit& emit = NFe.Emit;
  emit.CNPJCPF = CNPJEmitente;
  emit.xNome = "EMPRESA EMITENTE LTDA";
  emit.xFant = "EMITENTE";
  emit.EnderEmit.xLgr = "RUA DAS FLORES";
  emit.EnderEmit.nro = "100";
  emit.EnderEmit.xBairro = "CENTRO";
  emit.EnderEmit.cMun = 3550308;
  emit.EnderEmit.xMun = "SAO PAULO";
  emit.EnderEmit.UF = "SP";
  // The postal code is an integer, so 01001000 loses its leading zero here and must be padded to
  // eight digits when written. Typing the zero would make the literal octal.
  emit.EnderEmit.CEP = 1001000;
  emit.EnderEmit.cPais = 1058;
  emit.EnderEmit.xPais = "BRASIL";
  // Punctuated, unlike the other phone numbers in these fixtures, which are bare digits.
  emit.EnderEmit.fone = "(11) 3333-4444";
  emit.IE = "110042490114";
  emit.CRT = TqmtCRT::crtRegimeNormal;

  // Only model 55 gets a buyer. For model 65 Dest stays untouched, which is what NFCe400 relies on
  // for a sale without an identified buyer.
  if (Modelo == 55) {
    TDest& dest = NFe.Dest;
    dest.CNPJCPF = CNPJDestinatario;
    dest.xNome = "CLIENTE DESTINATARIO SA";
    dest.EnderDest.xLgr = "AV BRASIL";
    dest.EnderDest.nro = "2000";
    dest.EnderDest.xCpl = "SALA 3";
    dest.EnderDest.xBairro = "JARDIM";
    dest.EnderDest.cMun = 4106902;
    dest.EnderDest.xMun = "CURITIBA";
    dest.EnderDest.UF = "PR";
    dest.EnderDest.CEP = 80010000;
    dest.EnderDest.cPais = 1058;
    dest.EnderDest.xPais = "BRASIL";
    dest.EnderDest.fone = "4133334444";
    dest.indIEDest = TqmtindIEDest::inNaoContribuinte;
    dest.Email = "cliente@example.com";
  }

  // New appends to the collection and returns the item it keeps, so the item is filled through the
  // reference and nothing is freed here.
  TDetCollectionItem& item = *NFe.Det.New();
  TProd& prod = item.Prod;
  prod.nItem = 1;
  prod.cProd = "P001";
  prod.cEAN = "7891000315507";
  prod.xProd = "PRODUTO DE TESTE";
  prod.NCM = "21069090";
  prod.CFOP = "5102";
  prod.uCom = "UN";
  // The amounts agree with each other: 2 units at 12.5 make 25, which is also vProd and vNF in the
  // totals. The payments of the smaller fixtures are chosen to match it.
  prod.qCom = Currency(2);
  prod.vUnCom = 12.5;
  prod.vProd = Currency(25);
  prod.cEANTrib = "7891000315507";
  prod.uTrib = "UN";
  prod.qTrib = Currency(2);
  prod.vUnTrib = 12.5;

  TICMSTot& tot = NFe.Total.ICMSTot;
  tot.vProd = Currency(25);
  tot.vNF = Currency(25);
  NFe.Transp.modFrete = TqmtModalidadeFrete::mfSemFrete;
}

// Appends and never replaces, so calling it twice gives two payments in call order, as NFCe310
// does.
inline void AdicionarPagamento(TNFe& NFe, TqmtFormaPagamento Forma, Currency Valor) {
  TpagCollectionItem& pag = *NFe.pag.New();
  pag.tPag = Forma;
  pag.vPag = Valor;
}

// An NF-e of layout 4.00 with every group of the identification, items,
// totals, transport, billing, payment and closing groups.
inline void NFe400Completa(TNFe& NFe) {
  PreencherBase(NFe, 400, 55);
  TIde& ide = NFe.Ide;
  ide.dSaiEnt = EncodeDateTime(2024, 3, 16, 8, 0, 0, 0);
  // Contingency goes together with the start time and the reason set below. It also changes the
  // emission digit of the access key, see NFeProc400.
  ide.tpEmis = TqmtTipoEmissao::teContingencia;
  ide.dhCont = EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
  ide.xJust = "FALHA NA COMUNICACAO COM A SEFAZ";
  // Goes with infIntermed, filled further down; the base says there is no intermediary.
  ide.indIntermed = TindIntermed::iiOperacaoComIntermediador;
  ide.indPres = TqmtPresencaComprador::pcInternet;
  // Each kind of reference gets an NFref item of its own, five in all: NF-e, paper invoice, rural
  // producer invoice, CT-e and fiscal printer coupon.
  TNFrefCollectionItem& nfe = *ide.NFref.New();
  nfe.refNFe = ChaveReferenciada();
  TNFrefCollectionItem& nf = *ide.NFref.New();
  nf.RefNF.cUF = 35;
  nf.RefNF.AAMM = "2402";
  nf.RefNF.CNPJ = CNPJEmitente;
  nf.RefNF.modelo = 1;
  nf.RefNF.serie = 2;
  nf.RefNF.nNF = 345;
  TNFrefCollectionItem& nfp = *ide.NFref.New();
  nfp.RefNFP.cUF = 35;
  nfp.RefNFP.AAMM = "2401";
  nfp.RefNFP.CNPJCPF = CPFValido;
  nfp.RefNFP.IE = "ISENTO";
  nfp.RefNFP.modelo = "04";
  nfp.RefNFP.serie = 0;
  nfp.RefNFP.nNF = 88;
  ide.NFref.New()->refCTe = ChaveReferenciada(57);
  TNFrefCollectionItem& ecf = *ide.NFref.New();
  ecf.RefECF.modelo = TqmtECFModRef::ECFModRef2D;
  ecf.RefECF.nECF = "001";
  ecf.RefECF.nCOO = "000123";

  TEmit& emit = NFe.Emit;
  emit.EnderEmit.xCpl = "ANDAR 2";
  emit.IEST = "123456789012";
  emit.IM = "12345";
  emit.CNAE = "4711302";

  // The base marks the buyer as a non-contributor without a registration, so the number and the
  // indicator are changed together.
  NFe.Dest.IE = "9077361720";
  NFe.Dest.indIEDest = TqmtindIEDest::inContribuinte;
  NFe.Dest.ISUF = "123456789";
  NFe.Dest.IM = "998877";

  TRetirada& retirada = NFe.Retirada;
  retirada.CNPJCPF = CNPJEmitente;
  retirada.xNome = "DEPOSITO CENTRAL";
  retirada.xLgr = "RUA DO ARMAZEM";
  retirada.nro = "5";
  retirada.xBairro = "INDUSTRIAL";
  retirada.cMun = 3550308;
  retirada.xMun = "SAO PAULO";
  retirada.UF = "SP";
  retirada.CEP = 2002000;
  retirada.cPais = 1058;
  retirada.xPais = "BRASIL";
  retirada.fone = "1122223333";
  retirada.Email = "deposito@example.com";
  TEntrega& entrega = NFe.Entrega;
  entrega.CNPJCPF = CPFValido;
  entrega.xNome = "RECEBEDOR";
  entrega.xLgr = "RUA DA ENTREGA";
  entrega.nro = "12";
  entrega.xCpl = "FUNDOS";
  entrega.xBairro = "VILA";
  entrega.cMun = 4106902;
  entrega.xMun = "CURITIBA";
  entrega.UF = "PR";
  entrega.CEP = 80020000;
  entrega.cPais = 1058;
  entrega.xPais = "BRASIL";
  entrega.IE = "9077361720";
  // One entry holds a CNPJ and the other a CPF in the same CNPJCPF field, so both kinds of
  // identifier are present.
  NFe.autXML->New()->CNPJCPF = CNPJDestinatario;
  NFe.autXML->New()->CNPJCPF = CPFValido;

  TProd& prod = NFe.Det.Items(0)->Prod;
  prod.cBarra = "ABC123";
  prod.cBarraTrib = "ABC123";
  prod.NVE.New()->NVE = "AA0001";
  prod.CEST = "01.003.00";
  prod.indEscala = TqmtIndEscala::ieRelevante;
  prod.cBenef = "SP123456";
  prod.EXTIPI = "01";
  // FromRaw counts ten-thousandths, so 15000 is 1.5 and 2500 is 0.25. The 10050 below is 1.005,
  // exactly halfway between two cents, so the rounding to two decimals matters.
  prod.vFrete = Currency::FromRaw(15000);
  prod.vSeg = Currency::FromRaw(10050);
  prod.vDesc = Currency::FromRaw(2500);
  prod.vOutro = Currency::FromRaw(100);
  TDICollectionItem& di = *prod.DI.New();
  di.nDi = "240123456789";
  di.dDi = EncodeDate(2024, 2, 1);
  di.xLocDesemb = "PORTO DE SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = EncodeDate(2024, 2, 5);
  di.tpViaTransp = TqmtTipoViaTransp::tvMaritima;
  di.vAFRMM = Currency::FromRaw(123400);
  di.tpIntermedio = TqmtTipoIntermedio::tiContaOrdem;
  di.CNPJ = CNPJDestinatario;
  di.UFTerceiro = "PR";
  di.cExportador = "EXP-001";
  TAdiCollectionItem& adi = *di.adi.New();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FABRICANTE X";
  adi.vDescDI = Currency::FromRaw(5000);
  adi.nDraw = "240000013";
  TdetExportCollectionItem& exp = *prod.detExport->New();
  exp.nDraw = "240000013";
  exp.nRE = "240000000001";
  exp.chNFe = ChaveReferenciada();
  exp.qExport = Currency(2);
  prod.xPed = "PED-77";
  prod.nItemPed = "000001";
  prod.nFCI = "B01F70AF-10BF-4B1F-848C-65FF57F616FE";
  TRastroCollectionItem& lote = *prod.rastro.New();
  lote.nLote = "L2024";
  lote.qLote = Currency::FromRaw(25000);
  lote.dFab = EncodeDate(2024, 1, 2);
  lote.dVal = EncodeDate(2026, 1, 2);
  lote.cAgreg = "AGR1";
  prod.nRECOPI = "24000000000000000154";
  // Belongs to the item and not to its Prod, so the copy made for the second item does not carry
  // it.
  NFe.Det.Items(0)->infAdProd = "ITEM COM INFORMACAO";

  TDetCollectionItem& segundo = *NFe.Det.New();
  // Must follow the last change to prod, since the second item starts from what is filled by then.
  // The reference is used after Det.New(), so items have to keep their address when the collection
  // grows.
  segundo.Prod = prod;
  // The copy brings number 1 along, so it is renumbered. The barcodes are emptied next, which
  // gives one item with a code and one without.
  segundo.Prod.nItem = 2;
  segundo.Prod.cEAN = "";
  segundo.Prod.cEANTrib = "";
  segundo.Prod.IndTot = TqmtIndicadorTotal::itNaoSomaTotalNFe;

  TTotal& total = NFe.Total;
  total.ICMSTot.vProd = Currency(50);
  total.ICMSTot.vNF = Currency(50);
  total.ICMSTot.vTotTrib = Currency::FromRaw(31500);
  total.ISSQNtot.vServ = Currency(10);
  total.ISSQNtot.vBC = Currency(10);
  total.ISSQNtot.vISS = Currency::FromRaw(5000);
  total.ISSQNtot.dCompet = EncodeDate(2024, 3, 15);
  total.ISSQNtot.vISSRet = Currency::FromRaw(1000);
  total.ISSQNtot.cRegTrib = TqmtRegTribISSQN::RTISSMEEPP;
  total.retTrib.vRetPIS = Currency::FromRaw(6500);
  total.retTrib.vIRRF = Currency::FromRaw(15000);

  TTransp& transp = NFe.Transp;
  transp.modFrete = TqmtModalidadeFrete::mfContaEmitente;
  transp.Transporta.CNPJCPF = CNPJDestinatario;
  transp.Transporta.xNome = "TRANSPORTADORA RAPIDA";
  transp.Transporta.IE = "ISENTO";
  transp.Transporta.xEnder = "RODOVIA BR 116 KM 10";
  transp.Transporta.xMun = "CURITIBA";
  transp.Transporta.UF = "PR";
  transp.retTransp.vServ = Currency(100);
  transp.retTransp.vBCRet = Currency(100);
  // The withheld tax follows from the lines around it: 12 percent of 100 is 12.
  transp.retTransp.pICMSRet = Currency(12);
  transp.retTransp.vICMSRet = Currency(12);
  transp.retTransp.CFOP = "5353";
  transp.retTransp.cMunFG = 4106902;
  transp.veicTransp.placa = "ABC1D23";
  transp.veicTransp.UF = "PR";
  transp.veicTransp.RNTC = "12345678";
  TReboqueCollectionItem& reboque = *transp.Reboque.New();
  reboque.placa = "XYZ9876";
  reboque.UF = "SC";
  TVolCollectionItem& vol = *transp.Vol.New();
  vol.qVol = 3;
  vol.esp = "CAIXA";
  vol.marca = "MARCA";
  vol.nVol = "1/3";
  // In ten-thousandths again: 12.5 net and 13.05 gross.
  vol.pesoL = Currency::FromRaw(125000);
  vol.pesoB = Currency::FromRaw(130500);
  vol.Lacres.New()->nLacre = "LACRE-1";
  vol.Lacres.New()->nLacre = "LACRE-2";

  TCobr& cobr = NFe.Cobr;
  cobr.Fat.nFat = "FAT-1234";
  cobr.Fat.vOrig = Currency(50);
  cobr.Fat.vLiq = Currency(50);
  // The single instalment of 50 covers the whole net value of the bill above.
  TDupCollectionItem& dup = *cobr.Dup.New();
  dup.nDup = "001";
  dup.dVenc = EncodeDate(2024, 4, 15);
  dup.vDup = Currency(50);

  TpagCollectionItem& pag = *NFe.pag.New();
  pag.indPag = TqmtIndicadorPagamento::ipPrazo;
  pag.tPag = TqmtFormaPagamento::fpCartaoCredito;
  pag.vPag = Currency(50);
  pag.dPag = EncodeDate(2024, 3, 15);
  pag.CNPJPag = CNPJEmitente;
  pag.UFPag = "SP";
  pag.tpIntegra = TtpIntegra::tiPagIntegrado;
  pag.CNPJ = CNPJDestinatario;
  pag.tBand = TqmtBandeiraCartao::bcVisa;
  pag.cAut = "AUT123";
  pag.CNPJReceb = CNPJEmitente;
  pag.idTermPag = "TERM01";
  // The change is a field of the payment collection itself, not of one payment.
  NFe.pag.vTroco = Currency::FromRaw(5000);

  NFe.infIntermed.CNPJ = CNPJDestinatario;
  NFe.infIntermed.idCadIntTran = "loja-exemplo";
  TInfAdic& adic = NFe.InfAdic;
  adic.infAdFisco = "INFORMACAO AO FISCO";
  adic.infCpl = "INFORMACAO COMPLEMENTAR";
  TobsContCollectionItem& cont = *adic.obsCont.New();
  cont.xCampo = "PEDIDO";
  cont.xTexto = "PEDIDO 77";
  TobsFiscoCollectionItem& fisco = *adic.obsFisco.New();
  fisco.xCampo = "REGIME";
  fisco.xTexto = "ESPECIAL";
  TprocRefCollectionItem& proc = *adic.procRef.New();
  proc.nProc = "PROC-2024-1";
  proc.indProc = TqmtIndicadorProcesso::ipJusticaFederal;
  proc.tpAto = TtpAto::taTermoAcordo;
  NFe.exporta.UFSaidaPais = "SP";
  NFe.exporta.xLocExporta = "PORTO DE SANTOS";
  NFe.exporta.xLocDespacho = "AEROPORTO";
  NFe.compra.xNEmp = "EMPENHO-1";
  NFe.compra.xPed = "PED-77";
  NFe.compra.xCont = "CONTRATO-9";
  Tcana& cana = NFe.cana;
  cana.safra = "2023/2024";
  cana.ref = "03/2024";
  TForDiaCollectionItem& dia = *cana.fordia.New();
  dia.dia = 15;
  // Equals 1234.5678, the same quantity that qTotMes gives as a floating-point number.
  dia.qtde = Currency::FromRaw(12345678);
  cana.qTotMes = 1234.5678;
  cana.qTotAnt = 100;
  // Sum of the month and the earlier balance: 1234.5678 + 100. In the same way vLiqFor below is
  // 1000 less the deduction of 10.
  cana.qTotGer = 1334.5678;
  TDeducCollectionItem& deduc = *cana.deduc.New();
  deduc.xDed = "TAXA";
  deduc.vDed = Currency(10);
  cana.vFor = Currency(1000);
  cana.vTotDed = Currency(10);
  cana.vLiqFor = Currency(990);
  NFe.infRespTec.CNPJ = CNPJEmitente;
  NFe.infRespTec.xContato = "RESPONSAVEL TECNICO";
  NFe.infRespTec.email = "suporte@example.com";
  NFe.infRespTec.fone = "1133334444";
}

// The same document with the authorization protocol.
inline void NFeProc400(TNFe& NFe) {
  NFe400Completa(NFe);
  TProcNFe& proc = NFe.procNFe;
  proc.tpAmb = TqmtTipoAmbiente::taProducao;
  proc.verAplic = "SP_NFE_PL_009_V4";
  // Computed after NFe400Completa, because it reads dEmi from the filled model. The 2 before the
  // last number is the emission type and matches teContingencia; NFeProc310 passes 1, as its
  // document keeps teNormal.
  proc.chNFe = DFeUtil::GerarChaveAcesso(35, NFe.Ide.dEmi, CNPJEmitente, 1, 1234, 2, 12345670);
  proc.dhRecbto = EncodeDateTime(2024, 3, 15, 10, 21, 0, 0);
  proc.nProt = "135240000012345";
  proc.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  proc.cStat = 100;
  proc.xMotivo = "Autorizado o uso da NF-e";
}

// The first 43 digits of the key repeat the base values: 35, 2403, the issuer's CNPJ, model 65,
// series 001, number 000001234, emission type 1 and code 12345670. The fields after it start with
// QR version 2 and environment 2, the homologation that NFCe400 sets.
inline constexpr std::string_view QrCodeFicticio =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240306157250000116650010000012341123456708|2|2|1|"
    "0123456789abcdef0123456789abcdef01234567";

// An NFC-e of layout 4.00 in homologation, without identified buyer, with
// two payments, the change and the supplementary group.
inline void NFCe400(TNFe& NFe) {
  PreencherBase(NFe, 400, 65);
  NFe.Ide.tpAmb = TqmtTipoAmbiente::taHomologacao;
  NFe.Emit.CRT = TqmtCRT::crtSimplesNacional;
  // CSOSN is the tax code for issuers under Simples Nacional, so it is set along with the CRT
  // above.
  NFe.Det.Items(0)->Imposto.ICMS.CSOSN = TqmtCSOSNIcms::csosn102;
  TpagCollectionItem& dinheiro = *NFe.pag.New();
  dinheiro.tPag = TqmtFormaPagamento::fpDinheiro;
  // Cash of 20 and card of 10 make 30; less the change of 5, that leaves the 25 of vNF.
  dinheiro.vPag = Currency(20);
  TpagCollectionItem& cartao = *NFe.pag.New();
  cartao.tPag = TqmtFormaPagamento::fpCartaoDebito;
  cartao.vPag = Currency(10);
  cartao.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
  NFe.pag.vTroco = Currency(5);
  NFe.infNFeSupl.qrCode = QrCodeFicticio;
  NFe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  NFe.infRespTec.CNPJ = CNPJEmitente;
  NFe.infRespTec.xContato = "RESPONSAVEL TECNICO";
  NFe.infRespTec.email = "suporte@example.com";
  NFe.infRespTec.fone = "1133334444";
}

// An NF-e of layout 3.10 with referenced documents, export and the groups
// that layout 4.00 added set in the model (they must stay out).
inline void NFe310(TNFe& NFe) {
  PreencherBase(NFe, 310, 55);
  NFe.Ide.indPag = TqmtIndicadorPagamento::ipPrazo;
  NFe.Ide.NFref.New()->refNFe = ChaveReferenciada();
  NFe.Dest.IE = "9077361720";
  NFe.Dest.indIEDest = TqmtindIEDest::inContribuinte;
  // Digits only here, while NFe400Completa gives the same code with dots.
  NFe.Det.Items(0)->Prod.CEST = "0100300";
  NFe.Det.Items(0)->Prod.cEAN = "";
  NFe.Det.Items(0)->Prod.cEANTrib = "";
  NFe.Total.ICMSTot.vICMSDeson = Currency(1);
  NFe.exporta.UFSaidaPais = "SP";
  NFe.exporta.xLocExporta = "PORTO DE SANTOS";
  // Only the value is set, leaving the instalment without number and due date.
  NFe.Cobr.Dup.New()->vDup = Currency(25);
  AdicionarPagamento(NFe, TqmtFormaPagamento::fpDinheiro, Currency(25));
  NFe.infIntermed.CNPJ = CNPJDestinatario;
  NFe.infIntermed.idCadIntTran = "loja";
  NFe.infRespTec.CNPJ = CNPJEmitente;
}

// The QR code of layout 3.10 names its fields.
inline constexpr std::string_view QrCodeFicticio310 =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?chNFe=35240306157250000116650010000012341123456708"
    "&nVersao=100&tpAmb=1&dhEmi=323032342d30332d31355431303a32303a33302d30333a3030&vNF=25.00&vICMS=0.00"
    "&digVal=4141414141414141414141414141414141414141414141414141413d&cIdToken=000001"
    "&cHashQRCode=0123456789abcdef0123456789abcdef01234567";

// An NFC-e of layout 3.10: one pag element per payment.
inline void NFCe310(TNFe& NFe) {
  PreencherBase(NFe, 310, 65);
  // The two payments, 15 and 10, add up to the 25 of vNF, so no change is set.
  AdicionarPagamento(NFe, TqmtFormaPagamento::fpDinheiro, Currency(15));
  AdicionarPagamento(NFe, TqmtFormaPagamento::fpCheque, Currency(10));
  // This address contains ampersands, which cannot stand raw in XML text, so it has to be escaped
  // or put in CDATA; the 4.00 code separates its fields with bars and has none.
  NFe.infNFeSupl.qrCode = QrCodeFicticio310;
}

// Builds on NFe310 as NFeProc400 does on NFe400Completa, but leaves tpAmb of the protocol at the
// model's default.
inline void NFeProc310(TNFe& NFe) {
  NFe310(NFe);
  NFe.procNFe.verAplic = "SP_NFE_PL_008i2";
  NFe.procNFe.chNFe = DFeUtil::GerarChaveAcesso(35, NFe.Ide.dEmi, CNPJEmitente, 1, 1234, 1, 12345670);
  NFe.procNFe.dhRecbto = EncodeDateTime(2017, 1, 10, 10, 0, 0, 0);
  NFe.procNFe.nProt = "135170000000001";
  NFe.procNFe.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  NFe.procNFe.cStat = 100;
  NFe.procNFe.xMotivo = "Autorizado o uso da NF-e";
}

// Layout 4.00 with pesticide prescriptions, and the groups of the later
// package that this writer places (municipality of the tax event, the
// item's total, the document's total with the taxes outside).
inline void NFe400Defensivos(TNFe& NFe) {
  PreencherBase(NFe, 400, 55);
  AdicionarPagamento(NFe, TqmtFormaPagamento::fpDinheiro, Currency(25));
  NFe.Ide.cMunFGIBS = 3550308;
  NFe.Det.Items(0)->vItem = Currency(25);
  // Equal to vNF, as this fixture sets no tax that would be added outside it.
  NFe.Total.vNFTot = 25;
  TdefensivoCollectionItem& receita = *NFe.agropecuario.defensivo->New();
  receita.nReceituario = "REC-0001";
  receita.CPFRespTec = std::string(CPFValido);
}

// Fills the guiaTransito side of agropecuario and leaves defensivo empty, while NFe400Defensivos
// does the reverse, so each model carries just one of the two.
inline void NFe400GuiaTransito(TNFe& NFe) {
  PreencherBase(NFe, 400, 55);
  AdicionarPagamento(NFe, TqmtFormaPagamento::fpDinheiro, Currency(25));
  TguiaTransito& guia = NFe.agropecuario.guiaTransito;
  guia.tpGuia = TtpGuia::tpgGTA;
  guia.UFGuia = "SP";
  guia.serieGuia = "A1";
  guia.nGuia = "123456";
}

}  // namespace quil::test
