// The reader: the text rules, the frame's defaults, every section's probe,
// legacy names and fallback chains, the value forms and the failures, as
// tables of INI texts and the model fields they give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "tests/nfe/component/ReaderTestSupport.h"
#include "tests/nfe/writer/ini/IniTestSupport.h"

namespace quil::test {
namespace {

// The flattened model's texts (ReaderTestSupport.h's Pairs).
std::string Valor(const char* Decimal) {
  // Decimal is parsed with the en-US settings whatever the process-wide ones are, so the expected
  // text does not move with the pt-BR the cases are read under. The "/10000" is plain text put
  // after the raw integer, not a division: Valor("10.5") gives "105000/10000". Amounts are thus
  // compared as exact integers, to the fourth decimal place.
  return std::to_string(StrToCurr(Decimal, TFormatSettings::EnUS()).Raw()) + "/10000";
}
// Gives the enumerator's underlying number after a "#", so that it can't be mistaken for the text
// of a plain integer field. The number is the enumerator's own and not the code an INI text holds;
// the tables name enumerators, so no such number has to be kept up by hand. Inside, the parameter
// Valor hides the function of that name above.
template <class E>
std::string Codigo(E Valor) {
  return "#" + std::to_string(static_cast<int>(Valor));
}
// std::to_string writes a double with six decimals, so 12.5 gives "12.500000" and a difference
// past the sixth decimal does not show. Dates go through here too, as plain numbers, which is why
// the date cases wrap EncodeDate and EncodeDateTime in it.
std::string Real(double Valor) { return std::to_string(Valor); }

// One row of the tables below: an INI text and the fields to look at after reading it. Fields that
// a row does not list are not checked, so a row that wants something left unread has to name the
// field and its untouched value, as AvulsaSoComCNPJ does with an empty xOrgao.
struct TCaso {
  // Becomes the suffix of the test's name, so it may hold ASCII letters, digits and underscores
  // and must not repeat within one instantiation; googletest refuses the suite otherwise.
  std::string Nome;
  std::string Ini;
  // Path and expected text. A path has a dot before each member, an index from zero in brackets
  // and ".Count" for a list's length. The text must come from the helper that fits the field's
  // type: 3.5 is "3.500000" from Real for a double and "35000/10000" from Valor for a currency, so
  // the wrong helper fails even when the number is right. Strings and integers are written as they
  // stand.
  std::vector<std::pair<std::string, std::string>> Esperado;
};
// googletest finds this operator through the type's namespace and prints the case's name with a
// failure; without it the parameter would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& os, const TCaso& c) { return os << c.Nome; }

// A template because two kinds of rows use it, TCaso and TFalha; a row type needs no more than a
// member Nome that can be returned as a string.
template <class T>
std::string NomeDoCaso(const testing::TestParamInfo<T>& Caso) {
  return Caso.param.Nome;
}

// Every case is read into a fresh model with the reader's settings at 4.00,
// homologation and normal emission, under pt-BR.
class LeituraIni : public testing::TestWithParam<TCaso> {};

// Reads the row's text, flattens the whole model once and looks up the listed paths in the result.
// The rows share no model, so their order does not matter and one can be added or dropped alone.
TEST_P(LeituraIni, PreencheOsCampos) {
  const TCaso& caso = GetParam();
  TNFe nfe;
  LerIniEm(nfe, caso.Ini);
  const auto pares = Pairs(nfe);
  for (const auto& [caminho, valor] : caso.Esperado) {
    const auto it = pares.find(caminho);
    // A path that the flattened model lacks, through a typing error or an item that was never
    // added to its list, has to stop the test here: the next line dereferences the iterator.
    ASSERT_NE(it, pares.end()) << caminho;
    // EXPECT and not ASSERT, so one run reports the mismatches of the whole row, each with its
    // path.
    EXPECT_EQ(it->second, valor) << caminho;
  }
}

using enum TqmtTipoAmbiente;

// Of two names for a section, the first that holds something wins: [Identificacao] beats [ide]. A
// repeated section is dropped whole, even after an empty one, so [Emitente], [EMITENTE] with B and
// [emit] with C give C: the repeat is ignored, the first is empty, and the other name is tried.
// Keys work likewise: the first of two equal keys wins whatever its case, and between different
// names the preferred one wins wherever it stands, so mod=65 beats Modelo=55. A line without "="
// counts as an absent key. pRedutor opens the government purchase; tpEnteGov alone is not read.
INSTANTIATE_TEST_SUITE_P(
    TextoSecoesEChaves, LeituraIni,
    testing::Values(
        TCaso{"IdentificacaoOuIde", "[ide]\nnNF=7\n", {{".Ide.nNF", "7"}}},
        TCaso{"IdentificacaoPrimeiro", "[Identificacao]\nnNF=7\n[ide]\nnNF=8\n", {{".Ide.nNF", "7"}}},
        TCaso{"QualquerCaixa",
              "[IDENTIFICACAO]\nNNF=12\n[emitente]\nxnome=EMPRESA\n",
              {{".Ide.nNF", "12"}, {".Emit.xNome", "EMPRESA"}}},
        TCaso{"LinhasAparadasComentariosEAntesDaPrimeiraSecao",
              "nNF=1\n; comentario\n\n  [ Identificacao ]  \n   nNF  =  44  \n;nNF=45\n",
              {{".Ide.nNF", "44"}}},
        TCaso{"SecaoRepetidaIgnorada",
              "[Identificacao]\nnNF=7\n[Emitente]\nxNome=A\n[identificacao]\nnNF=8\nnatOp=VENDA\n",
              {{".Ide.nNF", "7"}, {".Ide.natOp", ""}}},
        TCaso{"SecaoRepetidaIgnoradaMesmoComAPrimeiraVazia",
              "[Emitente]\n[Identificacao]\nnNF=7\n[EMITENTE]\nxNome=B\n[emit]\nxNome=C\n",
              {{".Ide.nNF", "7"}, {".Emit.xNome", "C"}}},
        TCaso{"QuebrasCRLFCRouLF",
              "[Identificacao]\rnNF=5\r\rnatOp=VENDA\r\nSerie=3\n",
              {{".Ide.nNF", "5"}, {".Ide.natOp", "VENDA"}, {".Ide.serie", "3"}}},
        TCaso{"PrimeiraChaveRepetidaVence", "[Identificacao]\nnNF=7\nNNF=8\n", {{".Ide.nNF", "7"}}},
        TCaso{"LinhaSemIgualDaOPadrao", "[Identificacao]\nSerie\nnNF=3\n", {{".Ide.serie", "1"}, {".Ide.nNF", "3"}}},
        TCaso{"BarraEXSaoTexto", "[Emitente]\nxNome=Jo\\x41o\\x20\\xE7\n", {{".Emit.xNome", "Jo\\x41o\\x20\\xE7"}}},
        TCaso{"ModeloSemMod", "[Identificacao]\nModelo=55\n", {{".Ide.modelo", "55"}}},
        TCaso{"ModAntesDeModelo", "[Identificacao]\nmod=65\nModelo=55\n", {{".Ide.modelo", "65"}}},
        TCaso{"CadeiaDeChavesAntigas",
              "[Identificacao]\nCodigo=123\nNaturezaOperacao=VENDA\nNumero=9\nEmissao=15/03/2024\n"
              "Finalidade=4\nTipo=0\n",
              {{".Ide.cNF", "123"},
               {".Ide.natOp", "VENDA"},
               {".Ide.nNF", "9"},
               {".Ide.dEmi", Real(EncodeDate(2024, 3, 15))},
               {".Ide.finNFe", Codigo(TqmtFinalidadeNFe::fnDevolucao)},
               {".Ide.tpNF", Codigo(TqmtTipoNFe::tnEntrada)}}},
        TCaso{"ChavePreferidaVence",
              "[Identificacao]\ndhEmi=16/03/2024 08:30:00\ndEmi=15/03/2024\n",
              {{".Ide.dEmi", Real(EncodeDateTime(2024, 3, 16, 8, 30, 0, 0))}}},
        TCaso{"AmbienteEEmissaoDaConfiguracao",
              "[Identificacao]\nnNF=1\n",
              {{".Ide.tpAmb", Codigo(taHomologacao)}, {".Ide.tpEmis", Codigo(TqmtTipoEmissao::teNormal)}}},
        TCaso{"tpemisEmQualquerCaixa",
              "[Identificacao]\ntpemis=9\ntpAmb=1\n",
              {{".Ide.tpAmb", Codigo(taProducao)}, {".Ide.tpEmis", Codigo(TqmtTipoEmissao::teOffLine)}}},
        TCaso{"dhContComBarras",
              "[Identificacao]\ndhCont=15/03/2024 09:00:00\n",
              {{".Ide.dhCont", Real(EncodeDateTime(2024, 3, 15, 9, 0, 0, 0))}}},
        TCaso{"CompraGovernamentalSoComRedutor",
              "[Identificacao]\ntpEnteGov=3\n",
              {{".Ide.gCompraGov.tpEnteGov", Codigo(TtpEnteGov::tcgUniao)}, {".Ide.gCompraGov.pRedutor", Real(0)}}},
        TCaso{"CompraGovernamental",
              "[Identificacao]\npRedutor=12,5\ntpEnteGov=3\n",
              {{".Ide.gCompraGov.tpEnteGov", Codigo(TtpEnteGov::tcgDistritoFederal)},
               {".Ide.gCompraGov.pRedutor", Real(12.5)}}}),
    NomeDoCaso<TCaso>);

// With both separators present the last one is the decimal mark, so 1.234,56 and 1,234.56 are the
// same amount; a lone dot or comma is also decimal, so 1.234 is a little over one and not a
// thousand. Currency fields round to four places: 1,23456 becomes 1.2346 and 0,00004 becomes 0.
// Text that is no number counts as absent: cPais=x moves on to PaisCod, and cPais=Brasil with no
// other key gives 1058. Integers may be hexadecimal, $1f or 0x1F for 31, and 007 is a decimal 7. A
// time-zone offset after a date is dropped without shifting the time.
INSTANTIATE_TEST_SUITE_P(
    FormasDeValor, LeituraIni,
    testing::Values(
        TCaso{"VirgulaEPonto",
              "[Produto001]\ncProd=1\nvUnCom=3,5\nvUnTrib=3.5\nqCom=1.234,56\nqTrib=1,234.56\n",
              {{".Det[0].Prod.vUnCom", Real(3.5)},
               {".Det[0].Prod.vUnTrib", Real(3.5)},
               {".Det[0].Prod.qCom", Valor("1234.56")},
               {".Det[0].Prod.qTrib", Valor("1234.56")}}},
        TCaso{"PontoSozinhoEDecimal", "[Produto001]\ncProd=1\nqCom=1.234\n", {{".Det[0].Prod.qCom", Valor("1.234")}}},
        TCaso{"QuatroCasasArredondadas",
              "[Produto001]\ncProd=1\nqCom=0,00004\nvProd=1,23456\nvFrete=-1,23454\n",
              {{".Det[0].Prod.qCom", Valor("0")},
               {".Det[0].Prod.vProd", Valor("1.2346")},
               {".Det[0].Prod.vFrete", Valor("-1.2345")}}},
        TCaso{"LetrasDaoOPadrao",
              "[Produto001]\ncProd=1\nqCom=abc\nvUnCom=1,2x\n[Emitente]\ncPais=Brasil\n",
              {{".Det[0].Prod.qCom", Valor("0")}, {".Det[0].Prod.vUnCom", Real(0)}, {".Emit.EnderEmit.cPais", "1058"}}},
        TCaso{"InteiroInvalidoCaiNaChaveSeguinte",
              "[Emitente]\ncPais=x\nPaisCod=1600\n",
              {{".Emit.EnderEmit.cPais", "1600"}}},
        TCaso{"InteirosHexadecimaisEZerosAEsquerda",
              "[Identificacao]\ncNF=0x1F\nnNF=$1f\nSerie=007\ncMunFG=0X10\n",
              {{".Ide.cNF", "31"}, {".Ide.nNF", "31"}, {".Ide.serie", "7"}, {".Ide.cMunFG", "16"}}},
        TCaso{"CodigosIgnoramCaixaEValemOPrimeiroQuandoNaoSao",
              "[Produto001]\ncProd=1\nindEscala=s\n[ICMS001]\nCST=10part\norig=x\n",
              {{".Det[0].Prod.indEscala", Codigo(TqmtIndEscala::ieRelevante)},
               {".Det[0].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cstPart10)},
               {".Det[0].Imposto.ICMS.orig", Codigo(TqmtOrigemMercadoria::oeNacional)}}},
        TCaso{"DataZeroEVazia",
              "[Identificacao]\ndhEmi=0\ndhSaiEnt=\n",
              {{".Ide.dEmi", Real(0)}, {".Ide.dSaiEnt", Real(0)}}},
        TCaso{"DataComFusoEHifens",
              "[Identificacao]\ndhEmi=15-03-2024 10:20:30-03:00\n",
              {{".Ide.dEmi", Real(EncodeDateTime(2024, 3, 15, 10, 20, 30, 0))}}}),
    NomeDoCaso<TCaso>);

INSTANTIATE_TEST_SUITE_P(
    Documento, LeituraIni,
    testing::Values(
        TCaso{"NFrefTipoFIMComChave",
              "[NFref001]\nTipo=FIM\nrefNFe=351\n",
              {{".Ide.NFref.Count", "1"}, {".Ide.NFref[0].refNFe", "351"}}},
        TCaso{"NFrefSoCNPJEModelo1",
              "[NFref001]\nCNPJ=06157250000116\nModelo=1\nSerie=2\nnNF=345\ncUF=35\nAAMM=2402\n",
              {{".Ide.NFref[0].RefNF.CNPJ", "06157250000116"},
               {".Ide.NFref[0].RefNF.modelo", "1"},
               {".Ide.NFref[0].RefNF.serie", "2"},
               {".Ide.NFref[0].RefNF.nNF", "345"},
               {".Ide.NFref[0].RefNF.cUF", "35"},
               {".Ide.NFref[0].RefNF.AAMM", "2402"}}},
        TCaso{"NFrefProdutorComCPF",
              "[NFref001]\nIE=ISENTO\nCPF=90483926086\nModelo=04\n",
              {{".Ide.NFref[0].RefNFP.CNPJCPF", "90483926086"},
               {".Ide.NFref[0].RefNFP.IE", "ISENTO"},
               {".Ide.NFref[0].RefNFP.modelo", "04"}}},
        TCaso{"NFrefSatComoNFe", "[NFref001]\nTipo=sat\nrefNFe=359\n", {{".Ide.NFref[0].refNFe", "359"}}},
        TCaso{"NFrefCTeEECF",
              "[NFref001]\nrefCTe=357\n[NFref002]\nTipo=ECF\nmodelo=2D\nnECF=001\nnCOO=000123\n"
              "[NFref003]\nnECF=002\nModECF=2B\nmodelo=2D\n",
              {{".Ide.NFref.Count", "3"},
               {".Ide.NFref[0].refCTe", "357"},
               {".Ide.NFref[1].RefECF.modelo", Codigo(TqmtECFModRef::ECFModRef2D)},
               {".Ide.NFref[1].RefECF.nCOO", "000123"},
               {".Ide.NFref[2].RefECF.modelo", Codigo(TqmtECFModRef::ECFModRef2B)}}},
        TCaso{"NFrefTipoDesconhecidoFicaVazia",
              "[NFref001]\nTipo=XYZ\nrefNFe=1\n",
              {{".Ide.NFref.Count", "1"}, {".Ide.NFref[0].refNFe", ""}}},
        TCaso{"NFrefParaNaLacuna", "[NFref001]\nrefNFe=1\n[NFref003]\nrefNFe=3\n", {{".Ide.NFref.Count", "1"}}},
        TCaso{"EmitenteDefinecUFPelaUF",
              "[Emitente]\nUF=SP\nCidadeCod=3550308\n",
              {{".Ide.cUF", "35"}, {".Ide.cMunFG", "3550308"}, {".Emit.EnderEmit.cMun", "3550308"}}},
        TCaso{"EmitentecUFECMunFGProprios",
              "[Identificacao]\ncMunFG=4106902\n[Emitente]\nUF=SP\ncUF=41\ncMun=3550308\ncMunFG=1\n",
              {{".Ide.cUF", "41"}, {".Ide.cMunFG", "4106902"}}},
        TCaso{"EmitenteUFQueNaoEEstado", "[Emitente]\nUF=sp\n", {{".Ide.cUF", "0"}}},
        TCaso{"EmitenteChavesAntigas",
              "[emit]\nCPF=90483926086\nRazao=FULANO\nFantasia=LOJA\nLogradouro=RUA\nNumero=10\nComplemento=FUNDOS\n"
              "Bairro=CENTRO\nCidade=SAO PAULO\nPaisCod=1600\nPais=CHINA\n",
              {{".Emit.CNPJCPF", "90483926086"},
               {".Emit.xNome", "FULANO"},
               {".Emit.xFant", "LOJA"},
               {".Emit.EnderEmit.xLgr", "RUA"},
               {".Emit.EnderEmit.nro", "10"},
               {".Emit.EnderEmit.xCpl", "FUNDOS"},
               {".Emit.EnderEmit.xBairro", "CENTRO"},
               {".Emit.EnderEmit.xMun", "SAO PAULO"},
               {".Emit.EnderEmit.cPais", "1600"},
               {".Emit.EnderEmit.xPais", "CHINA"}}},
        TCaso{"AvulsaSoComCNPJ", "[Avulsa]\nxOrgao=SEFAZ\n", {{".Avulsa.xOrgao", ""}}},
        TCaso{"Avulsa",
              "[Avulsa]\nCNPJ=1\nxOrgao=SEFAZ\ndEmi=01/02/2024\nvDAR=10,5\n",
              {{".Avulsa.xOrgao", "SEFAZ"},
               {".Avulsa.dEmi", Real(EncodeDate(2024, 2, 1))},
               {".Avulsa.vDAR", Valor("10.5")}}},
        TCaso{"DestinatarioChavesAntigas",
              "[dest]\nCNPJCPF=10422724000187\nNomeRazao=CLIENTE\nindIEDest=9\nidEstrangeiro=X1\n",
              {{".Dest.CNPJCPF", "10422724000187"},
               {".Dest.xNome", "CLIENTE"},
               {".Dest.indIEDest", Codigo(TqmtindIEDest::inNaoContribuinte)},
               {".Dest.idEstrangeiro", "X1"},
               {".Dest.EnderDest.cPais", "1058"}}},
        TCaso{"RetiradaSemLogradouroNaoELida",
              "[Retirada]\nCNPJCPF=1\n[Entrega]\nxLgr=RUA\nCPF=2\nCNPJCPF=3\nxNome=RECEBEDOR\nCEP=80000000\n",
              {{".Retirada.CNPJCPF", ""},
               {".Entrega.CNPJCPF", "2"},
               {".Entrega.xNome", "RECEBEDOR"},
               {".Entrega.CEP", "80000000"},
               {".Entrega.cPais", "1058"},
               {".Entrega.xPais", "BRASIL"}}},
        TCaso{
            "autXMLDuasETresCasas",
            "[autXML1]\nCNPJ=1\n[autXML01]\nCNPJ=06.157.250/0001-16\n[autXML002]\nCPF=904.839.260-86\n"
            "[autXML02]\nCNPJ=2\n[autXML03]\nCNPJ=SEM\n[autXML04]\nCNPJ=4\n",
            {{".autXML.Count", "2"}, {".autXML[0].CNPJCPF", "06157250000116"}, {".autXML[1].CNPJCPF", "90483926086"}}}),
    NomeDoCaso<TCaso>);

// A product exists once its code key is present, even empty; FIM ends the series, so Produto003 is
// not reached. Child sections append counters to the item's: LADI001001002 would be item 1,
// declaration 1, addition 2. ICMS codes are refined from values: CST=10 with UFST=PR becomes
// cstPart10, and CST=60 with a positive vICMSSTDest becomes cstRep60, while zeros or an empty UFST
// leave the plain code. An unknown PIS or IPI code falls to the first code and the values stay
// unread. For ISSQN, ValorBase=0 keeps the section out despite vBC=100, yet vBC is the value taken
// when both are positive.
INSTANTIATE_TEST_SUITE_P(
    Itens, LeituraIni,
    testing::Values(
        TCaso{"CodigoVazioAindaEItem",
              "[Produto001]\ncProd=\nCodigo=\n[Produto002]\ncProd=FIM\n[Produto003]\ncProd=3\n",
              {{".Det.Count", "1"}, {".Det[0].Prod.nItem", "1"}}},
        TCaso{"ProdutoOuDet",
              "[Produto001]\ncProd=A\n[det001]\ncProd=X\n[det002]\nCodigo=B\n",
              {{".Det.Count", "2"},
               {".Det[0].Prod.cProd", "A"},
               {".Det[1].Prod.cProd", "B"},
               {".Det[1].Prod.nItem", "2"}}},
        TCaso{"TributavelPadraoComercial",
              "[Produto001]\ncProd=1\nUnidade=CX\nQuantidade=2\nValorUnitario=12,5\ncEANTrib=\n",
              {{".Det[0].Prod.uTrib", "CX"},
               {".Det[0].Prod.qTrib", Valor("2")},
               {".Det[0].Prod.vUnTrib", Real(12.5)},
               {".Det[0].Prod.cEAN", ""},
               {".Det[0].Prod.IndTot", Codigo(TqmtIndicadorTotal::itSomaTotalNFe)}}},
        TCaso{"ImpostoDevolSubstitui",
              "[Produto001]\ncProd=1\npDevol=5\n[impostoDevol001]\npDevol=10\nvIPIDevol=2\n",
              {{".Det[0].pDevol", Valor("10")}, {".Det[0].vIPIDevol", Valor("2")}}},
        TCaso{"SeriesDoProduto",
              "[Produto001]\ncProd=1\n[gCred0011]\ncCredPresumido=SP1\npCredPresumido=2,5\n[gCred0012]\n"
              "cCredPresumido=\n[NVE001001]\nNVE=AA0001\n[NVE001002]\nNVE=AA0002\n[rastro001001]\nnLote=L1\n"
              "dFab=02/01/2024\n[Rastro001002]\nnLote=L2\n",
              {{".Det[0].Prod.CredPresumido.Count", "1"},
               {".Det[0].Prod.CredPresumido[0].pCredPresumido", Real(2.5)},
               {".Det[0].Prod.NVE.Count", "2"},
               {".Det[0].Prod.rastro.Count", "2"},
               {".Det[0].Prod.rastro[0].dFab", Real(EncodeDate(2024, 1, 2))}}},
        TCaso{"DeclaracaoComAdicoesLADIeAdi",
              "[Produto001]\ncProd=1\n[DI001001]\nNumeroDI=DI1\nDataRegistroDI=01/02/2024\nCodigoExportador=E\n"
              "tpViaTransp=4\n[LADI001001001]\nNumeroAdicao=1\nCodigoFabricante=F\n[adi001001002]\nnAdicao=2\n"
              "[DI001002]\nnDi=DI2\n",
              {{".Det[0].Prod.DI.Count", "2"},
               {".Det[0].Prod.DI[0].nDi", "DI1"},
               {".Det[0].Prod.DI[0].cExportador", "E"},
               {".Det[0].Prod.DI[0].tpViaTransp", Codigo(TqmtTipoViaTransp::tvAerea)},
               {".Det[0].Prod.DI[0].adi.Count", "2"},
               {".Det[0].Prod.DI[0].adi[0].nSeqAdi", "1"},
               {".Det[0].Prod.DI[0].adi[0].cFabricante", "F"},
               {".Det[0].Prod.DI[0].adi[1].nAdicao", "2"},
               {".Det[0].Prod.DI[1].adi.Count", "0"}}},
        TCaso{"ExportacaoPorQualquerDasTres",
              "[Produto001]\ncProd=1\n[detExport001001]\nnRE=1\n[detExport001002]\nnRE=FIM\nchNFe=2\n"
              "[detExport001003]\nnDraw=3\n[detExport001004]\nnRE=\n",
              {{".Det[0].Prod.detExport.Count", "3"}, {".Det[0].Prod.detExport[1].chNFe", "2"}}},
        TCaso{"VeiculoChavesAntigas",
              "[Produto001]\ncProd=1\n[veicProd001]\nChassi=9BW\nCM3=1600\nCMKG=1,5\ncondVeic=2\n",
              {{".Det[0].Prod.veicProd.chassi", "9BW"},
               {".Det[0].Prod.veicProd.Cilin", "1600"},
               {".Det[0].Prod.veicProd.CMT", "1,5"},
               {".Det[0].Prod.veicProd.condVeic", Codigo(TqmtCondicaoVeiculo::cvInacabado)}}},
        TCaso{"MedicamentoSemRegistroNaoELido",
              "[Produto001]\ncProd=1\n[Medicamento001001]\nnLote=L\n[med001001]\ncProdANVISA=X\n",
              {{".Det[0].Prod.med.Count", "0"}}},
        TCaso{"MedicamentoEArma",
              "[Produto001]\ncProd=1\n[med001001]\ncProdANVISA=123\nvPMC=19,9\n[Arma001001]\nnSerie=S1\ntpArma=1\n",
              {{".Det[0].Prod.med.Count", "1"},
               {".Det[0].Prod.med[0].vPMC", Valor("19.9")},
               {".Det[0].Prod.arma[0].tpArma", Codigo(TqmtTipoArma::taUsoRestrito)}}},
        TCaso{"CombustivelSemCodigoNaoELido",
              "[Produto001]\ncProd=1\n[Combustivel001]\ndescANP=GLP\n[origComb00101]\ncUFOrig=35\n[CIDE001]\n"
              "vCIDE=1\n[encerrante001]\nnBico=1\n[ICMSComb001]\nvICMS=1\n[ICMSInter001]\nvBCICMSSTDest=1\n"
              "[ICMSCons001]\nvBCICMSSTCons=1\n",
              {{".Det[0].Prod.comb.descANP", ""},
               {".Det[0].Prod.comb.origComb.Count", "0"},
               {".Det[0].Prod.comb.CIDE.vCIDE", Valor("0")},
               {".Det[0].Prod.comb.encerrante.nBico", "0"},
               {".Det[0].Prod.comb.ICMSInter.vBCICMSSTDest", Valor("0")}}},
        TCaso{"Combustivel",
              "[Produto001]\ncProd=1\n[comb001]\ncProdANP=210203001\nUFCons=SP\n[origComb00101]\ncUFOrig=x\n"
              "[origComb00102]\ncUFOrig=41\n[CIDE001]\nqBCprod=10\n[ICMSCons001]\nvBCICMSSTCons=5\nUFCons=PR\n",
              {{".Det[0].Prod.comb.cProdANP", "210203001"},
               {".Det[0].Prod.comb.UFcons", "SP"},
               {".Det[0].Prod.comb.origComb.Count", "2"},
               {".Det[0].Prod.comb.origComb[0].cUFOrig", "0"},
               {".Det[0].Prod.comb.CIDE.qBCProd", Valor("10")},
               {".Det[0].Prod.comb.ICMSCons.UFcons", "PR"}}},
        TCaso{"ICMSSoComCSOSN",
              "[Produto001]\ncProd=1\n[ICMS001]\nCSOSN=102\nOrigem=1\n",
              {{".Det[0].Imposto.ICMS.CSOSN", Codigo(TqmtCSOSNIcms::csosn102)},
               {".Det[0].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cst00)},
               {".Det[0].Imposto.ICMS.orig", Codigo(TqmtOrigemMercadoria::oeEstrangeiraImportacaoDireta)}}},
        // The partition and the ST passed on are written with the plain
        // code; the values only they carry bring them back.
        TCaso{"ICMSPartilhaPelaUFST",
              "[Produto001]\ncProd=1\n[ICMS001]\nCST=10\nUFST=PR\npBCOp=50\n[Produto002]\ncProd=2\n[ICMS002]\n"
              "CST=90\nUFST=RJ\n[Produto003]\ncProd=3\n[ICMS003]\nCST=10\nUFST=\npBCOp=50\n",
              {{".Det[0].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cstPart10)},
               {".Det[1].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cstPart90)},
               {".Det[2].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cst10)}}},
        TCaso{"ICMSRepassePeloDestino",
              "[Produto001]\ncProd=1\n[ICMS001]\nCST=41\nvBCSTDest=80\n[Produto002]\ncProd=2\n[ICMS002]\n"
              "CST=60\nvICMSSTDest=9,6\n[Produto003]\ncProd=3\n[ICMS003]\nCST=60\nvBCSTDest=0\nvICMSSTDest=0\n"
              "[Produto004]\ncProd=4\n[ICMS004]\nCST=00\nvBCSTDest=80\nUFST=SP\n",
              {{".Det[0].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cstRep41)},
               {".Det[1].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cstRep60)},
               {".Det[2].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cst60)},
               {".Det[3].Imposto.ICMS.CST", Codigo(TqmtCSTIcms::cst00)}}},
        TCaso{"ICMSSemCSTNemCSOSN",
              "[Produto001]\ncProd=1\n[ICMS001]\nvBC=10\n",
              {{".Det[0].Imposto.ICMS.vBC", Valor("0")}}},
        TCaso{"PIS07LeOsValores",
              "[Produto001]\ncProd=1\n[PIS001]\nCST=07\nValorBase=10\nAliquota=1,65\n[COFINS001]\nCST=99\n"
              "Quantidade=2\nValorAliquota=0,5\nValor=1\n",
              {{".Det[0].Imposto.PIS.CST", Codigo(TqmtCstPis::pis07)},
               {".Det[0].Imposto.PIS.vBC", Valor("10")},
               {".Det[0].Imposto.PIS.pPIS", Valor("1.65")},
               {".Det[0].Imposto.COFINS.qBCProd", Valor("2")},
               {".Det[0].Imposto.COFINS.vCOFINS", Valor("1")}}},
        TCaso{"PISCodigoDesconhecidoSoOCST",
              "[Produto001]\ncProd=1\n[PIS001]\nCST=00\nvBC=10\n",
              {{".Det[0].Imposto.PIS.CST", Codigo(TqmtCstPis::pis01)}, {".Det[0].Imposto.PIS.vBC", Valor("0")}}},
        TCaso{"PISSTBaseVaziaSemQuantidade",
              "[Produto001]\ncProd=1\n[PISST001]\nValorBase=\nAliquotaPerc=1\n[COFINSST001]\nqBCProd=2\n"
              "vCOFINS=3\n",
              {{".Det[0].Imposto.PISST.vBc", Valor("0")},
               {".Det[0].Imposto.PISST.pPis", Valor("1")},
               {".Det[0].Imposto.COFINSST.qBCProd", Valor("2")},
               {".Det[0].Imposto.COFINSST.vCOFINS", Valor("3")}}},
        TCaso{"PISSTAusente",
              "[Produto001]\ncProd=1\n[PISST001]\nvPIS=3\n",
              {{".Det[0].Imposto.PISST.vPIS", Valor("0")}}},
        TCaso{"ISSQNValorBaseZeroEvBC",
              "[Produto001]\ncProd=1\n[ISSQN001]\nValorBase=0\nvBC=100\ncMunFG=1\n",
              {{".Det[0].Imposto.ISSQN.vBC", Valor("0")}, {".Det[0].Imposto.ISSQN.cMunFG", "0"}}},
        TCaso{"ISSQNLeVBCAntesDeValorBase",
              "[Produto001]\ncProd=1\n[ISSQN001]\nvBC=100\nValorBase=50\nMunicipioFatoGerador=3550308\n",
              {{".Det[0].Imposto.ISSQN.vBC", Valor("100")},
               {".Det[0].Imposto.ISSQN.cMunFG", "3550308"},
               {".Det[0].Imposto.ISSQN.cPais", "1058"}}},
        TCaso{"ISSQNServicoSemBase",
              "[Produto001]\ncProd=1\n[ISSQN001]\nvBC=0\nCodigoServico=14.01\ncMunFG=3550308\n",
              {{".Det[0].Imposto.ISSQN.cListServ", "14.01"}, {".Det[0].Imposto.ISSQN.cMunFG", "3550308"}}},
        TCaso{"IPICodigoDesconhecido",
              "[Produto001]\ncProd=1\n[IPI001]\nCST=77\ncEnq=999\n",
              {{".Det[0].Imposto.IPI.CST", Codigo(TqmtCstIpi::ipi00)}, {".Det[0].Imposto.IPI.cEnq", ""}}},
        TCaso{"IPIEII",
              "[Produto001]\ncProd=1\n[IPI001]\nCST=50\nCodigoEnquadramento=999\nQuantidadeSelos=3\n[II001]\n"
              "ValorBase=100\nValorIOF=1\n",
              {{".Det[0].Imposto.IPI.CST", Codigo(TqmtCstIpi::ipi50)},
               {".Det[0].Imposto.IPI.cEnq", "999"},
               {".Det[0].Imposto.IPI.qSelo", "3"},
               {".Det[0].Imposto.II.vBc", Valor("100")},
               {".Det[0].Imposto.II.vIOF", Valor("1")}}},
        TCaso{"ObservacoesDoItemSempreLidas",
              "[Produto001]\ncProd=1\n[obsContItem001]\nxCampo=C\nxTexto=T\n",
              {{".Det[0].obsCont.xCampo", "C"}, {".Det[0].obsCont.xTexto", "T"}, {".Det[0].obsFisco.xCampo", ""}}}),
    NomeDoCaso<TCaso>);

// The change given is a single field filled from numbered payments, and a later positive amount
// replaces an earlier one: 5 then 0 leaves 5, 5 then 3 leaves 3. A volume counts if one of its
// fields holds text, so a gross weight alone is enough, while [Volume003] with an empty esp ends
// the list at 2. Seals carry the volume's number before their own, and FIM ends them. A trailer
// needs its plate and a defensivo its nReceituario, so the second of each is not added. Old and
// new section names may alternate within one series, as InfAdic001 and obsCont002 do.
INSTANTIATE_TEST_SUITE_P(
    TotaisEInformacoes, LeituraIni,
    testing::Values(
        TCaso{"TotalChavesAntigas",
              "[Total]\nBaseICMS=100\nValorNota=118\nvNFTot=120,5\n",
              {{".Total.ICMSTot.vBC", Valor("100")},
               {".Total.ICMSTot.vNF", Valor("118")},
               {".Total.vNFTot", Real(120.5)}}},
        TCaso{"VolumeSoComPesoBruto",
              "[Volume001]\nPesoBruto=10,5\n[vol002]\nMarca=M\nQuantidade=x\n[Volume003]\nesp=\n",
              {{".Transp.Vol.Count", "2"},
               {".Transp.Vol[0].pesoB", Valor("10.5")},
               {".Transp.Vol[0].qVol", "0"},
               {".Transp.Vol[1].marca", "M"},
               {".Transp.Vol[1].qVol", "0"}}},
        TCaso{"LacresPorVolume",
              "[Volume001]\nqVol=1\n[Lacre001001]\nnLacre=A\n[Volume002]\nqVol=2\n[lacres002001]\nnLacre=B\n"
              "[Lacre002002]\nnLacre=C\n[Lacre002003]\nnLacre=FIM\n",
              {{".Transp.Vol[0].Lacres.Count", "1"},
               {".Transp.Vol[1].Lacres.Count", "2"},
               {".Transp.Vol[1].Lacres[1].nLacre", "C"}}},
        TCaso{"TransportadorEReboque",
              "[transp]\nFretePorConta=9\nNomeRazao=T\nCidadeCod=4106902\n[Reboque001]\nplaca=XYZ\n[Reboque002]\n"
              "UF=SC\n",
              {{".Transp.modFrete", Codigo(TqmtModalidadeFrete::mfSemFrete)},
               {".Transp.Transporta.xNome", "T"},
               {".Transp.retTransp.cMunFG", "4106902"},
               {".Transp.Reboque.Count", "1"}}},
        TCaso{"TrocoDoUltimoPositivo53",
              "[pag001]\ntpag=01\nvTroco=5\n[pag002]\ntpag=03\nvTroco=0\n",
              {{".pag.Count", "2"},
               {".pag.vTroco", Valor("5")},
               {".pag[1].tPag", Codigo(TqmtFormaPagamento::fpCartaoCredito)}}},
        TCaso{"TrocoDoUltimoPositivo",
              "[pag001]\ntpag=01\nvTroco=5\n[pag002]\ntpag=03\nvTroco=3\n",
              {{".pag.vTroco", Valor("3")}}},
        TCaso{"FaturaDuplicatasEObservacoes",
              "[fat]\nNumero=F1\nValorLiquido=10\n[dup001]\nNumero=001\nDataVencimento=15/04/2024\n[Duplicata002]\n"
              "nDup=002\n[InfAdic001]\nCampo=C1\nTexto=T1\n[obsCont002]\nxCampo=C2\n[obsFisco001]\nCampo=F\n"
              "[procRef001]\nnProc=P\nindProc=1\ntpAto=08\n",
              {{".Cobr.Fat.nFat", "F1"},
               {".Cobr.Fat.vLiq", Valor("10")},
               {".Cobr.Dup.Count", "2"},
               {".Cobr.Dup[0].dVenc", Real(EncodeDate(2024, 4, 15))},
               {".InfAdic.obsCont.Count", "2"},
               {".InfAdic.obsCont[0].xTexto", "T1"},
               {".InfAdic.obsFisco[0].xCampo", "F"},
               {".InfAdic.procRef[0].indProc", Codigo(TqmtIndicadorProcesso::ipJusticaFederal)},
               {".InfAdic.procRef[0].tpAto", Codigo(TtpAto::taTermoAcordo)}}},
        TCaso{"CompraSoComPedido", "[compra]\nxPed=P1\n", {{".compra.xPed", "P1"}}},
        TCaso{"ExportaSoComUFSaidaPais",
              "[exporta]\nUFSaidaPais=SP\nxLocExporta=PORTO\n",
              {{".exporta.UFSaidaPais", "SP"}, {".exporta.xLocExporta", "PORTO"}}},
        TCaso{"GuiaSemTipoEComNumeroPadrao",
              "[guiaTransito]\nUFGuia=SP\n",
              {{".agropecuario.guiaTransito.UFGuia", "SP"},
               {".agropecuario.guiaTransito.tpGuia", Codigo(TtpGuia::tpgNenhum)},
               {".agropecuario.guiaTransito.nGuia", "0"}}},
        TCaso{"CanaSuplementoResponsavelEDefensivos",
              "[cana]\nsafra=2024\nqTotMes=1,5\n[forDia001]\ndia=15\nqtde=2\n[deduc001]\nxDed=TAXA\n"
              "[infNFeSupl]\nqrCode=Q\n[infRespTec]\nxContato=R\n[defensivo01]\nnReceituario=R1\n"
              "[defensivo02]\nCPFRespTec=1\n",
              {{".cana.safra", "2024"},
               {".cana.qTotMes", Real(1.5)},
               {".cana.fordia[0].dia", "15"},
               {".cana.deduc[0].xDed", "TAXA"},
               {".infNFeSupl.qrCode", "Q"},
               {".infRespTec.xContato", "R"},
               {".agropecuario.defensivo.Count", "1"}}},
        TCaso{"ProcNFeNaoELido", "[procNFe]\nnProt=1\ncStat=100\n", {{".procNFe.nProt", ""}, {".procNFe.cStat", "0"}}}),
    NomeDoCaso<TCaso>);

// Absent codes get defaults, cst000 with ct000001, and cstisNenhum for the IS section. Any key
// makes a section exist, so x=1 is enough to open [IBSCBS001]. A nested section is read only
// through its parent: [gIBSCBS001] without [IBSCBS001] leaves vBC at 0, and [gIBS] without
// [IBSCBSTot] leaves vIBS at 0. The CST does not pick the groups: under 200 both the regular and
// the monophasic one are read, and both vCredPres and vCredPresCondSus are kept. These fields are
// doubles, hence Real and not Valor.
INSTANTIATE_TEST_SUITE_P(
    Reforma, LeituraIni,
    testing::Values(TCaso{"IBSCBSSemCodigos",
                          "[Produto001]\ncProd=1\n[IBSCBS001]\nx=1\n[IS001]\nvBCIS=2\n",
                          {{".Det[0].Imposto.IBSCBS.CST", Codigo(TCSTIBSCBS::cst000)},
                           {".Det[0].Imposto.IBSCBS.cClassTrib", Codigo(TcClassTrib::ct000001)},
                           {".Det[0].Imposto.ISel.CSTIS", Codigo(TCSTIS::cstisNenhum)},
                           {".Det[0].Imposto.ISel.vBCIS", Real(2)}}},
                    TCaso{"CST800",
                          "[Produto001]\ncProd=1\n[IBSCBS001]\nCST=800\n[gTransfCred001]\nvIBS=1,5\n",
                          {{".Det[0].Imposto.IBSCBS.CST", Codigo(TCSTIBSCBS::cst800)},
                           {".Det[0].Imposto.IBSCBS.gTransfCred.vIBS", Real(1.5)}}},
                    TCaso{"AninhadaSemAMaeNaoELida",
                          "[Produto001]\ncProd=1\n[gIBSCBS001]\nvBC=10\n",
                          {{".Det[0].Imposto.IBSCBS.gIBSCBS.vBC", Real(0)}}},
                    TCaso{"RegularEMonofasicaLidas",
                          "[Produto001]\ncProd=1\n[IBSCBS001]\nCST=200\n[gIBSCBS001]\nvBC=10\n[gIBSUF001]\npIBSUF=0,1\n"
                          "vDif=0,01\n[gCBS001]\npRedAliq=60\n[gIBSCBSMono001]\nadRemIBS=1,2345\n[gTribRegular001]\n"
                          "CSTReg=000\n[gIBSCredPres001]\nvCredPres=1\nvCredPresCondSus=2\n",
                          {{".Det[0].Imposto.IBSCBS.gIBSCBS.vBC", Real(10)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.pIBSUF", Real(0.1)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.gDif.vDif", Real(0.01)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq", Real(60)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBS.gTribRegular.cClassTribReg", Codigo(TcClassTrib::ct000001)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBS.gIBSCredPres.vCredPres", Real(1)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBS.gIBSCredPres.vCredPresCondSus", Real(2)},
                           {".Det[0].Imposto.IBSCBS.gIBSCBSMono.adRemIBS", Real(1.2345)}}},
                    TCaso{"DFeReferenciado",
                          "[Produto001]\ncProd=1\n[DFeReferenciado001]\nchaveAcesso=\nnItem=0\n",
                          {{".Det[0].DFeReferenciado.chaveAcesso", ""}, {".Det[0].DFeReferenciado.nItem", "0"}}},
                    TCaso{"TotaisDaReforma",
                          "[ISTot]\nvIS=2,5\n[IBSCBSTot]\nvBCIBSCBS=25\n[gIBS]\nvIBS=1\n[gIBSUFTot]\nvIBSUF=0,5\n"
                          "[gIBSMunTot]\nvIBSMun=0,25\n[gCBSTot]\nvCBS=3\n[gMono]\nvCBSMono=4\n",
                          {{".Total.ISTot.vIS", Real(2.5)},
                           {".Total.IBSCBSTot.vBCIBSCBS", Real(25)},
                           {".Total.IBSCBSTot.gIBS.vIBS", Real(1)},
                           {".Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF", Real(0.5)},
                           {".Total.IBSCBSTot.gIBS.gIBSMunTot.vIBSMun", Real(0.25)},
                           {".Total.IBSCBSTot.gCBS.vCBS", Real(3)},
                           {".Total.IBSCBSTot.gMono.vCBSMono", Real(4)}}},
                    TCaso{"TotaisAninhadosSemAMae", "[gIBS]\nvIBS=1\n", {{".Total.IBSCBSTot.gIBS.vIBS", Real(0)}}}),
    NomeDoCaso<TCaso>);

// --- Failures -----------------------------------------------------------------------------------

struct TFalha {
  std::string Nome;
  // Handed to LerIni as it is, so it may be a text or a file path; the first rows rely on the
  // reader telling the two apart.
  std::string Ini;
  // Compared whole, with the offending text at its end or in quotes, so a change of wording or of
  // a type's name in the reader shows up here.
  std::string Mensagem;
};
// Same purpose as the operator for TCaso: a failure names its row instead of dumping bytes.
std::ostream& operator<<(std::ostream& os, const TFalha& f) { return os << f.Nome; }

class FalhaIni : public testing::TestWithParam<TFalha> {};

// The reader is used directly, with the configuration it starts with, and the error is caught by
// MessageOf, which turns it into its message. A read that raises nothing gives "(no error)" and so
// fails against the expected text.
TEST_P(FalhaIni, ErroComOTextoOfensivo) {
  TNFe nfe;
  TNFeIniReader leitor(nfe);
  EXPECT_EQ(MessageOf([&] { leitor.LerIni(GetParam().Ini); }), GetParam().Mensagem);
}

// A text without "=" is taken for a file path, which is why a bare "[Identificacao]" is reported
// as a file not found. The codes listed here are strict, unlike the older ones that fall back to a
// default: CST=80 or CST=0 is refused for TCSTIBSCBS, which wants the three digits. An absent
// tpNFDebito is tolerated, but an absent tpEnteGov is not once pRedutor has opened its group, and
// the message then ends with nothing after the colon. Integers such as nAdicao, dia and the ISSQN
// municipality are converted strictly too, so an empty one raises.
INSTANTIATE_TEST_SUITE_P(
    Mensagens, FalhaIni,
    testing::Values(
        TFalha{"TextoVazio", "", "String INI informada não é válida."},
        TFalha{"SemIgualEArquivo", "[Identificacao]", "Arquivo: [Identificacao] não encontrado."},
        TFalha{"ArquivoInexistente", "/nao/existe.ini", "Arquivo: /nao/existe.ini não encontrado."},
        TFalha{"tpNFDebito", "[Identificacao]\ntpNFDebito=1\n", "Valor string inválido para TtpNFDebito: 1"},
        TFalha{"tpNFCredito", "[Identificacao]\ntpNFCredito=01x\n", "Valor string inválido para TtpNFCredito: 01x"},
        TFalha{"tpEnteGovAusente", "[Identificacao]\npRedutor=5\n", "Valor string inválido para TtpEnteGov: "},
        TFalha{"tpGuia", "[guiaTransito]\ntpGuia=9\n", "Valor string inválido para TtpGuia: 9"},
        TFalha{"CSTIBSCBSDuasCasas", "[Produto001]\ncProd=1\n[IBSCBS001]\nCST=80\n",
               "Valor string inválido para TCSTIBSCBS: 80"},
        TFalha{"CSTIBSCBSZero", "[Produto001]\ncProd=1\n[IBSCBS001]\nCST=0\n",
               "Valor string inválido para TCSTIBSCBS: 0"},
        TFalha{"cClassTrib", "[Produto001]\ncProd=1\n[IBSCBS001]\ncClassTrib=1\n",
               "Valor string inválido para TcClassTrib: 1"},
        TFalha{"CSTIS", "[Produto001]\ncProd=1\n[IS001]\nCSTIS=0\n", "Valor string inválido para TCSTIS: 0"},
        TFalha{"cClassTribIS", "[Produto001]\ncProd=1\n[IS001]\ncClassTribIS=x\n",
               "Valor string inválido para TcClassTribIS: x"},
        TFalha{"cCredPres",
               "[Produto001]\ncProd=1\n[IBSCBS001]\nx=1\n[gIBSCBS001]\nvBC=1\n[gCBSCredPres001]\ncCredPres=0\n",
               "Valor string inválido para TcCredPres: 0"},
        TFalha{"CSTRegMinusculo",
               "[Produto001]\ncProd=1\n[IBSCBS001]\nx=1\n[gIBSCBS001]\nvBC=1\n[gTribRegular001]\nCSTReg=00a\n",
               "Valor string inválido para TCSTIBSCBS: 00a"},
        TFalha{"nAdicao", "[Produto001]\ncProd=1\n[DI001001]\nnDi=1\n[LADI001001001]\nnAdicao=abc\n",
               "'abc' is not a valid integer value"},
        TFalha{"ISSQNSemMunicipio", "[Produto001]\ncProd=1\n[ISSQN001]\nvBC=10\n", "'' is not a valid integer value"},
        TFalha{"forDia", "[forDia001]\ndia=x\n", "'x' is not a valid integer value"}),
    NomeDoCaso<TFalha>);

// Dates follow the process-wide settings the writer writes with, but
// dhCont, written day first on every machine, is read day first.
TEST(LeituraIniDatas, OrdemDasConfiguracoesRegionais) {
  // Must be in place before the read, since the reader takes the date order from the process-wide
  // settings at that moment; it lasts until the end of the test.
  ScopedFormatSettings us(TFormatSettings::EnUS());
  TNFe nfe;
  LerIniEm(
      nfe,
      "[Identificacao]\ndhEmi=3/15/2024 10:20:30 PM\ndhCont=15/03/2024 09:05:07\n[Avulsa]\nCNPJ=1\ndEmi=4/5/2024\n");
  // Month 3, day 15: read day first, the 15 would be no month and the read would fail. The PM has
  // to be honoured as well, turning 10 into 22 hours.
  EXPECT_EQ(nfe.Ide.dEmi, EncodeDateTime(2024, 3, 15, 22, 20, 30, 0));
  // Under the same en-US settings this one is day first; taken in the regional order, 15 would be
  // the month.
  EXPECT_EQ(nfe.Ide.dhCont, EncodeDateTime(2024, 3, 15, 9, 5, 7, 0));
  // The pair that would go wrong silently: 4/5/2024 is a valid date in either order, so only the
  // value tells 5 April from 4 May.
  EXPECT_EQ(nfe.Avulsa.dEmi, EncodeDate(2024, 4, 5));
}

// A date that is no date raises the runtime's own conversion error.
TEST(FalhaIniData, ErroDeConversaoDaData) {
  // Three kinds of bad date: day and month out of range, a word, and a valid day with an
  // impossible hour. The last makes sure the time part is not quietly dropped.
  for (const std::string texto : {"32/13/2024", "ontem", "15/03/2024 25:00:00"}) {
    // Each prefix ends just after "=", so the bad text completes the line. The keys before it are
    // needed to get that far: a batch is reached only through its product, and an instalment only
    // with its number.
    for (const std::string secao : {"[Identificacao]\ndhEmi=", "[Produto001]\ncProd=1\n[Rastro001001]\nnLote=1\ndVal=",
                                    "[Duplicata001]\nnDup=1\ndVenc=", "[ISSQNtot]\ndCompet="}) {
      TNFe nfe;
      TNFeIniReader leitor(nfe);
      // The expected message is taken from the runtime's converter on the same text, so this test
      // holds whatever its wording is and checks that the reader passes the error on unchanged.
      const std::string esperada = MessageOf([&] { StringToDateTime(texto); });
      // Guards the comparison below: if the converter accepted the text, both sides could be "(no
      // error)" and the test would pass without having tested anything.
      ASSERT_NE(esperada, "(no error)") << texto;
      EXPECT_EQ(MessageOf([&] { leitor.LerIni(secao + texto + "\n"); }), esperada) << secao << texto;
    }
  }
}

// What was read before the failure stays; nothing after it is read.
TEST(FalhaIniData, OQueFoiLidoAntesFica) {
  // One model for the whole test, because what it holds after the error is the point; a caller
  // that catches the error is left with a partly filled document.
  TNFe nfe;
  TNFeIniReader leitor(nfe);
  // The failure is nAdicao=x, deep inside the first product. The valid sections before it and
  // after it show where the reading stopped. The wording of the error is checked in the table
  // above, so here it is enough that there was one.
  EXPECT_NE(MessageOf([&] {
              leitor.LerIni(
                  "[Identificacao]\nnNF=5\n[Produto001]\ncProd=A\n[DI001001]\nnDi=1\n[LADI001001001]\nnAdicao=x\n"
                  "[Produto002]\ncProd=B\n[Total]\nvNF=10\n");
            }),
            "(no error)");
  EXPECT_EQ(nfe.Ide.nNF, 5);
  // One item and not two: Produto002 comes after the failure. ASSERT, because the lines below
  // index the first item and its declaration.
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det.Items(0)->Prod.cProd, "A");
  // The addition whose number failed was already added.
  EXPECT_EQ(nfe.Det.Items(0)->Prod.DI.Items(0)->adi.Count(), 1);
  // The addition was put in the list before its number was converted, so it remains with the 0 it
  // was created with. Code that walks the list after a failed read will meet it.
  EXPECT_EQ(nfe.Det.Items(0)->Prod.DI.Items(0)->adi.Items(0)->nAdicao, 0);
  // A default Currency is zero, so vNF=10 from [Total] never reached the model.
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, Currency());
}

// --- The frame ------------------------------------------------------------------------------

// Only versao: every always-read section from its defaults, and nothing
// repeated added.
TEST(LeituraIniPadroes, SoAVersao) {
  // The settings are layout 3.10, environment 1 and emission 9, each unlike what LerIniEm uses by
  // default. What comes from the settings can so be told apart from the reader's fixed defaults.
  TNFe lido;
  LerIniEm(lido, "[infNFe]\nversao=4.00\n", {TqmtVersaoDF::ve310, 1, 9});

  // The expected model is filled by hand with each default and then compared whole. A field not
  // set here has to keep the value a new TNFe gives it.
  TNFe esperado;
  // The conversions need somewhere to report success; the flag is not looked at, as only the
  // returned codes matter, even for the empty text given to StrToIndIntermed.
  bool ok = false;
  // 4 from the text and not 3.1 from the settings: a version key that is present wins over the
  // configured layout.
  esperado.infNFe.Versao = 4;
  TIde& ide = esperado.Ide;
  ide.indPag = StrToIndpag(ok, "0");
  ide.modelo = 65;
  ide.serie = 1;
  ide.tpNF = StrToTpNF(ok, "1");
  ide.idDest = StrToDestinoOperacao(ok, "1");
  ide.tpImp = StrToTpImp(ok, "1");
  // The 9 and the 1 of the settings, since the text has neither tpEmis nor tpAmb.
  ide.tpEmis = TqmtTipoEmissao::teOffLine;
  ide.tpAmb = taProducao;
  ide.finNFe = TqmtFinalidadeNFe::fnNormal;
  ide.indFinal = StrToConsumidorFinal(ok, "0");
  ide.indPres = StrToPresencaComprador(ok, "0");
  // The default here is the empty text and not a digit; the expected value is whatever the
  // conversion returns for it.
  ide.indIntermed = StrToIndIntermed(ok, "");
  ide.procEmi = StrToprocEmi(ok, "0");
  ide.verProc = "QuilNFe";
  esperado.Emit.CRT = StrToCRT(ok, "3");
  // The country code and name are filled in even though there is no [Emitente] section at all; the
  // recipient's address below gets the same pair.
  esperado.Emit.EnderEmit.cPais = 1058;
  esperado.Emit.EnderEmit.xPais = "BRASIL";
  esperado.Dest.indIEDest = StrToindIEDest(ok, "1");
  esperado.Dest.EnderDest.cPais = 1058;
  esperado.Dest.EnderDest.xPais = "BRASIL";
  esperado.Total.ISSQNtot.cRegTrib = StrToRegTribISSQN(ok, "0");
  esperado.Transp.modFrete = StrTomodFrete(ok, "0");
  // Comparing the two flattened models also catches a field that gained a value it should not have
  // and a list that is no longer empty. A new default in the reader must therefore be added above.
  EXPECT_EQ(Pairs(lido), Pairs(esperado));
}

// The version's default is the configured layout's text; 0 when the key
// holds no number.
TEST(LeituraIniPadroes, VersaoPadraoDaConfiguracao) {
  // The vector's type is spelled out because a range-for cannot deduce one from nested braces.
  for (const auto& [versao, esperado] : std::vector<std::pair<TqmtVersaoDF, double>>{
           {TqmtVersaoDF::ve200, 2}, {TqmtVersaoDF::ve300, 3}, {TqmtVersaoDF::ve310, 3.1}, {TqmtVersaoDF::ve400, 4}}) {
    TNFe nfe;
    LerIniEm(nfe, "[Identificacao]\nnNF=1\n", {versao, 2, 1});
    // 3.1 has no exact binary form, so the comparison allows the few units in the last place that
    // different routes to the number may leave.
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, esperado);
  }
  TNFe nfe;
  LerIniEm(nfe, "[infNFe]\nversao=quatro\n");
  // The 4 of the settings is not used here: the default stands in for an absent key, and a key
  // that is present but holds no number gives 0. The integer fields behave differently, as
  // cPais=Brasil above falls back to 1058.
  EXPECT_EQ(nfe.infNFe.Versao, 0);
}

// The fields the text does not name keep what the model held; lists grow.
TEST(LeituraIniPadroes, NaoZeraOModeloEAcrescentaAsListas) {
  // Two values set beforehand, for two different reasons to survive: nro belongs to a section that
  // is in the text but does not mention it, and Retirada has no section in the text.
  TNFe nfe;
  nfe.Emit.EnderEmit.nro = "SEM NUMERO";
  nfe.Retirada.xNome = "ANTES";
  const std::string texto = "[Emitente]\nxLgr=RUA\n[Produto001]\ncProd=A\n[pag001]\ntpag=01\n";
  LerIniEm(nfe, texto);
  EXPECT_EQ(nfe.Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(nfe.Retirada.xNome, "ANTES");
  // The same text read again into the same model. Products and payments are appended and not
  // replaced, so the counts below are 2; whoever wants a clean result has to start from a new
  // TNFe.
  LerIniEm(nfe, texto);
  EXPECT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.pag.Count(), 2);
}

// A file is read like a text, and a text like a file: UTF-8 keeps every
// character, the code page's lacks too; the older programs' Windows-1252
// reads as it did; a backslash is a backslash.
TEST(LeituraIniPadroes, ArquivoETexto) {
  TempDir pasta;
  // The first two are UTF-8, the second with letters that Windows-1252 lacks. The third is not
  // valid UTF-8 and is read as Windows-1252, where 0x80 is the euro sign; its literal is split
  // after \xDA because a hexadecimal escape goes on over following hex digits and would swallow
  // the C and the A of CAR. The last has a doubled backslash in the source, so the reader gets a
  // real backslash followed by x41.
  const struct {
    std::string Texto, Nome;
  } casos[] = {
      {"[Emitente]\r\nxNome=AÇÚCAR & CIA\r\n", "AÇÚCAR & CIA"},
      {"[Emitente]\r\nxNome=Łódź Comércio\r\n", "Łódź Comércio"},
      {"[Emitente]\r\nxNome=A\xC7\xDA"
       "CAR \x80\r\n",
       "AÇÚCAR €"},
      {"[Emitente]\r\nxNome=Jo\\x41o\r\n", "Jo\\x41o"},
  };
  for (const auto& caso : casos) {
    // Goes through a real file so that the bytes are decoded by the reader, and under the same
    // name for each case.
    WriteFile(pasta.File("nfe.ini"), caso.Texto);
    // Two fresh models, so that a name left by the other route or by the previous case can't hide
    // a failed read.
    TNFe doArquivo, doTexto;
    // Same call as for the text: the path has no "=" in it, and that is what makes the reader open
    // a file.
    LerIniEm(doArquivo, pasta.File("nfe.ini"));
    LerIniEm(doTexto, caso.Texto);
    EXPECT_EQ(doArquivo.Emit.xNome, caso.Nome);
    EXPECT_EQ(doTexto.Emit.xNome, caso.Nome);
  }
}

// Series stop where their counter's width does: no section is read twice.
TEST(LeituraIniPadroes, SeriesParamNoUltimoContador) {
  // The credits need a product to belong to; the 001 in their section names is this item's number.
  std::string texto = "[Produto001]\ncProd=1\n";
  // Twelve sections for a counter that is one digit wide: gCred0011 to gCred0019 fit, while
  // gCred00110 to gCred00112 are present in the text and must be left alone.
  for (int i = 1; i <= 12; ++i)
    texto += "[gCred001" + std::to_string(i) + "]\ncCredPresumido=C" + std::to_string(i) + "\n";
  // One more than two digits can count, for both lists. The hundredth, [autXML100], is worth
  // having because three-digit names are accepted in that series, and it still must not be read.
  for (int i = 1; i <= 100; ++i) {
    // Pads to two digits, 9 to "09", and leaves 100 with three.
    const std::string n = i < 10 ? "0" + std::to_string(i) : std::to_string(i);
    // The numbers run from 1001 to 1100, so that each section has a tax number of its own and none
    // is empty, which could end the series early.
    texto += "[autXML" + n + "]\nCNPJ=" + std::to_string(1000 + i) + "\n[defensivo" + n + "]\nnReceituario=R\n";
  }
  TNFe nfe;
  LerIniEm(nfe, texto);
  // Nine of the twelve. A counter that ran on and was cut back to one digit would find the first
  // section again and push the count higher.
  EXPECT_EQ(nfe.Det.Items(0)->Prod.CredPresumido->Count(), 9);
  // 99 of the 100 written, and the same for the list below: the limit is the counter's width and
  // not the end of the sections.
  EXPECT_EQ(nfe.autXML->Count(), 99);
  EXPECT_EQ(nfe.agropecuario.defensivo->Count(), 99);
}

}  // namespace
}  // namespace quil::test
