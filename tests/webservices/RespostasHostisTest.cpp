// Answers shaped against the client, from the stand-in tax authority (its
// handlers replaced by the test's) and from a scripted TLS peer: names
// that would reach out of the folders configured, a distribution whose
// documents cannot all be read, an answer of 200 MB and one past a small
// bound, answers that cannot be read (an entity, a DTD, a broken envelope,
// another root, no cStat, cut short), answers of megabytes quoted in a
// message, a receipt that cannot be read while the log handler takes the
// error, answers in ISO-8859-1, saved answers of one name, the receipt's
// date where the layout puts it, and the key in the synchronous lot's log.
// Each ends with a clear error or a clear note, nothing is written outside
// the folders, and what came is saved as it came.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/component/NotasFiscais.h"
#include "server/sefaz/SefazSoap.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestClock.h"
#include "tests/webservices/EmissorNFe.h"
#include "webservices/NFeEventoDistribuicao.h"
#include "webservices/NFeWebServices.h"

namespace quil {
namespace {

using namespace test;

namespace fs = std::filesystem;

const std::string kNFe = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
const std::string kChaveHostil = "43240506157250000116550010000000011000000018";
const std::string kDataHora = "2024-05-02T10:11:12-03:00";

// The stand-in answers Operacao with Corpo (and the HTTP status Codigo),
// whatever comes, from now on.
void ResponderCom(StandIn& Sefaz, std::string_view Operacao, const std::string& Corpo, int Codigo = 200) {
  const auto responder = [Corpo, Codigo](const TSefazPedido&) { return TSefazResposta{Codigo, 0, Corpo}; };
  Sefaz.Server.Registrar(
      Operacao, {responder, [responder](const TSefazPedido& P, int, std::string_view) { return responder(P); }});
}

// The answer envelope of Operacao around Retorno.
std::string Envelope(std::string_view Operacao, const std::string& Retorno) {
  return EnvelopeResposta(*SefazOperacao(Operacao), "", "", Retorno);
}

// Every file under a folder.
std::vector<std::string> Arquivos(const fs::path& Pasta) {
  std::vector<std::string> arquivos;
  std::error_code erro;
  for (const auto& entrada : fs::recursive_directory_iterator(Pasta, erro))
    if (entrada.is_regular_file()) arquivos.push_back(entrada.path().string());
  std::sort(arquivos.begin(), arquivos.end());
  return arquivos;
}

class RespostasHostisTest : public ::testing::Test {
protected:
  // Requests and answers saved, in both forms.
  void SalvarTudo(Emissor& E) {
    TConfiguracoesNFe& conf = *E.NFe.Configuracoes();
    conf.Geral()->SetSalvar(true);
    conf.WebServices()->SetSalvar(true);
  }
  std::string UltimaResposta() const { return Sefaz.Server.Requisicoes().back().Resposta; }
  // An issuer in RS that saves everything, with one document numbered nNF.
  std::unique_ptr<Emissor> LoteDeUma(int nNF) {
    auto e = std::make_unique<Emissor>(Sefaz, TqmtModeloDF::moNFe, "RS");
    SalvarTudo(*e);
    e->Nota("nfe_layout4.xml", nNF);
    return e;
  }

  // The lot Lote of E's documents sent and its receipt queried until its
  // protocols come; the receipt.
  std::string AutorizarLote(Emissor& E, const std::string& Lote) {
    TNFeRecepcao lote(&E.NFe, &E.NFe.NotasFiscais());
    lote.SetLote(Lote);
    EXPECT_TRUE(lote.Executar()) << lote.Msg();
    TNFeRetRecepcao retorno(&E.NFe, &E.NFe.NotasFiscais());
    retorno.SetRecibo(lote.Recibo());
    EXPECT_TRUE(retorno.Executar()) << retorno.Msg();
    return lote.Recibo();
  }

  StandIn Sefaz;
};

// --- Names from the answer --------------------------------------------------------------------

// A docZip of the document Xml, as the distribution sends it.
std::string DocZip(const std::string& NSU, const std::string& Esquema, const std::string& Xml) {
  return "<docZip NSU=\"" + NSU + "\" schema=\"" + Esquema + "\">" + EncodeBase64(GZipCompress(Xml)) + "</docZip>";
}

std::string ResNFe(const std::string& Chave) {
  return "<resNFe versao=\"1.01\" " + kNFe + "><chNFe>" + Chave +
         "</chNFe><CNPJ>06157250000116</CNPJ><xNome>EMPRESA TESTE</xNome><IE>1234567</IE><dhEmi>" + kDataHora +
         "</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF><digVal>YWJj</digVal><dhRecbto>" + kDataHora +
         "</dhRecbto><nProt>143240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

std::string NFeProc(const std::string& Id) {
  return "<nfeProc versao=\"4.00\" " + kNFe + "><NFe><infNFe Id=\"" + Id + "\" versao=\"4.00\"><ide><dhEmi>" +
         kDataHora +
         "</dhEmi><tpNF>1</tpNF></ide><emit><CNPJ>06157250000116</CNPJ><xNome>EMPRESA TESTE</xNome><IE>1234567</IE>"
         "</emit><total><ICMSTot><vNF>10.00</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt>"
         "<chNFe>" +
         Id.substr(3) + "</chNFe><digVal>YWJj</digVal><dhRecbto>" + kDataHora +
         "</dhRecbto><nProt>143240000000001</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

std::string ResEvento(const std::string& Chave, int Sequencia) {
  return "<resEvento versao=\"1.01\" " + kNFe + "><cOrgao>43</cOrgao><CNPJ>06157250000116</CNPJ><chNFe>" + Chave +
         "</chNFe><dhEvento>" + kDataHora + "</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>" +
         std::to_string(Sequencia) + "</nSeqEvento><xEvento>Carta de Correcao</xEvento><dhRecbto>" + kDataHora +
         "</dhRecbto><nProt>143240000000002</nProt></resEvento>";
}

std::string ProcEvento(const std::string& Id) {
  return "<procEventoNFe versao=\"1.00\" " + kNFe + "><evento versao=\"1.00\"><infEvento Id=\"" + Id +
         "\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + kChaveHostil +
         "</chNFe><dhEvento>" + kDataHora +
         "</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento "
         "versao=\"1.00\"><descEvento>Carta de Correcao</descEvento></detEvento></infEvento></evento><retEvento "
         "versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat><chNFe>" +
         kChaveHostil +
         "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></retEvento></procEventoNFe>";
}

// The stand-in's distribution answers 138 with the docZip items of Lote
// and these last NSUs (and, when given, this reason).
void DistribuirCom(StandIn& Sefaz, const std::string& UltNSU, const std::string& MaxNSU, const std::string& Lote,
                   const std::string& Motivo = "Documento localizado") {
  ResponderCom(Sefaz, "NFeDistribuicaoDFe",
               Envelope("NFeDistribuicaoDFe",
                        "<retDistDFeInt versao=\"1.01\" " + kNFe +
                            "><tpAmb>2</tpAmb><verAplic>AN</verAplic><cStat>138</cStat><xMotivo>" + Motivo +
                            "</xMotivo><dhResp>" + kDataHora + "</dhResp><ultNSU>" + UltNSU + "</ultNSU><maxNSU>" +
                            MaxNSU + "</maxNSU><loteDistDFeInt>" + Lote + "</loteDistDFeInt></retDistDFeInt>"));
}

// An issuer in RS that saves every document the distribution brings,
// events too, under download/ of its folder, and its distribution from
// UltNSU on.
struct QuemBaixa {
  QuemBaixa(StandIn& Sefaz, std::string_view UltNSU) : E(Sefaz, TqmtModeloDF::moNFe, "RS"), Distribuicao(&E.NFe) {
    TArquivosConfNFe& arquivos = *E.NFe.Configuracoes()->Arquivos();
    arquivos.SetSalvar(true);
    arquivos.SetSalvarEvento(true);
    arquivos.DownloadDFe().SetPathDownload(E.Pasta.File("download"));
    Distribuicao.SetcUFAutor(43);
    Distribuicao.SetCNPJCPF(kCNPJCertificado);
    Distribuicao.SetultNSU(UltNSU);
  }
  Emissor E;
  TDistribuicaoDFe Distribuicao;
};

// A distribution whose items name places outside the download folder (by a
// relative path, by an absolute one, in every kind of item): those items are
// not written and the call's message names each, the valid item is written
// in its folder, and nothing else appears anywhere.
TEST_F(RespostasHostisTest, NamesFromTheAnswerNeverLeaveTheFolders) {
  QuemBaixa baixa(Sefaz, "0");
  Emissor& e = baixa.E;
  TDistribuicaoDFe& distribuicao = baixa.Distribuicao;
  const TempDir fora;
  const std::string unico = fora.Path().filename().string();
  const std::string relativa = "../../" + unico + "-rel";
  const std::string absoluta = fora.File("abs");
  const std::string chaveRuim = (absoluta + std::string(44, '1')).substr(0, 44);
  const std::vector<std::string> itens = {
      DocZip("000000000000001", "resNFe_v1.01.xsd", ResNFe(kChaveHostil)),
      DocZip("000000000000002", "resNFe_v1.01.xsd", ResNFe(relativa)),
      DocZip("000000000000003", "resNFe_v1.01.xsd", ResNFe(absoluta)),
      DocZip("000000000000004", "procNFe_v4.00.xsd", NFeProc("NFe" + chaveRuim)),
      DocZip("000000000000005", "resEvento_v1.01.xsd", ResEvento(absoluta, 1)),
      DocZip("000000000000006", "resEvento_v1.01.xsd", ResEvento(kChaveHostil, 150)),
      DocZip("000000000000007", "procEventoNFe_v1.00.xsd", ProcEvento("ID110110" + absoluta)),
  };
  std::string lote;
  for (const std::string& item : itens) lote += item;
  DistribuirCom(Sefaz, "000000000000007", "000000000000007", lote);
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  ASSERT_EQ(distribuicao.retDistDFeInt().docZip().Count(), 7);

  ASSERT_EQ(distribuicao.ListaArqs().Count(), 1) << distribuicao.ListaArqs().Text();
  const std::string valido = distribuicao.ListaArqs()[0];
  EXPECT_TRUE(EndsStr("/" + kChaveHostil + "-resNFe.xml", valido)) << valido;
  EXPECT_EQ(Arquivos(e.Pasta.File("download")), std::vector<std::string>{fs::path(valido).lexically_normal()});
  EXPECT_EQ(Arquivos(fora.Path()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(fs::current_path() / (relativa + "-resNFe.xml")));

  const std::string msg = distribuicao.Msg();
  EXPECT_TRUE(StartsStr("Documento localizado\r\n", msg)) << msg;
  for (const std::string& nota :
       {"Documento do NSU 000000000000002 não gravado: chave de acesso \"" + relativa + "\" inválida",
        "Documento do NSU 000000000000003 não gravado: chave de acesso \"" + absoluta.substr(0, 60) + "\" inválida",
        "Documento do NSU 000000000000004 não gravado: chave de acesso \"" + chaveRuim + "\" inválida",
        "Documento do NSU 000000000000005 não gravado: chave de acesso \"" + absoluta.substr(0, 60) + "\" inválida",
        std::string("Documento do NSU 000000000000006 não lido: documento inválido: sequência do evento 150 inválida"),
        "Documento do NSU 000000000000007 não gravado: Id do evento \"" + ("ID110110" + absoluta).substr(0, 60) +
            "\" inválido"})
    EXPECT_TRUE(ContainsStr(msg, "\r\n" + nota)) << nota << "\n" << msg;
  // An item not written names no file, nor its folder as one.
  for (int i = 1; i < 7; ++i) EXPECT_EQ(distribuicao.retDistDFeInt().docZip().Items(i).NomeArq, "") << i;
}

// A protocol query whose events carry an Id that names another place: the
// event is not written, the call says so, the other event is written.
TEST_F(RespostasHostisTest, AnEventIdFromTheAnswerNeverLeavesTheFolder) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  arquivos.SetSalvar(true);
  arquivos.SetSalvarEvento(true);
  arquivos.SetPathEvento(e.Pasta.File("eventos"));
  const TempDir fora;
  const std::string idRuim = "ID110110" + fora.File("x") + std::string(60, '1');
  const std::string idBom = "ID110110" + kChaveHostil + "01";
  ResponderCom(Sefaz, "NFeConsultaProtocolo4",
               Envelope("NFeConsultaProtocolo4",
                        "<retConsSitNFe versao=\"4.00\" " + kNFe +
                            "><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>100</cStat><xMotivo>Autorizado o uso da "
                            "NF-e</xMotivo><cUF>43</cUF><dhRecbto>" +
                            kDataHora + "</dhRecbto><chNFe>" + kChaveHostil +
                            "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2" +
                            "</tpAmb><verAplic>RS</verAplic><chNFe>" + kChaveHostil + "</chNFe><dhRecbto>" + kDataHora +
                            "</dhRecbto><nProt>143240000000001</nProt><digVal>YWJj</digVal><cStat>100</cStat><xMotivo>"
                            "Autorizado o uso da NF-e</xMotivo></infProt></protNFe>" +
                            ProcEvento(idRuim) + ProcEvento(idBom) + "</retConsSitNFe>"));

  TNFeConsulta consulta(&e.NFe, &e.NFe.NotasFiscais());
  consulta.SetNFeChave(kChaveHostil);
  consulta.SetExtrairEventos(true);
  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();
  EXPECT_TRUE(ContainsStr(consulta.Msg(), "\r\nEvento não gravado: Id inválido \"" + idRuim.substr(0, 60) + "\""))
      << consulta.Msg();
  EXPECT_EQ(Arquivos(fora.Path()), std::vector<std::string>{});
  const std::vector<std::string> escritos = Arquivos(e.Pasta.File("eventos"));
  ASSERT_EQ(escritos.size(), 1u);
  EXPECT_TRUE(EndsStr("/" + OnlyNumber(idBom) + "-procEventoNFe.xml", escritos[0])) << escritos[0];
}

// A receipt that names another place names no file: the lot's answer and
// the receipt query save under the lot and under the date and time.
TEST_F(RespostasHostisTest, AReceiptFromTheAnswerNamesNoFile) {
  const std::unique_ptr<Emissor> emissor = LoteDeUma(901);
  Emissor& e = *emissor;
  const TempDir fora;
  const std::string recibo = fora.File("recibo");
  ResponderCom(Sefaz, "NFeAutorizacao4",
               Envelope("NFeAutorizacao4", "<retEnviNFe versao=\"4.00\" " + kNFe +
                                               "><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>103</cStat><xMotivo>"
                                               "Lote recebido com sucesso</xMotivo><cUF>43</cUF><dhRecbto>" +
                                               kDataHora + "</dhRecbto><infRec><nRec>" + recibo +
                                               "</nRec><tMed>1</tMed></infRec></retEnviNFe>"));
  TestClock relogio(std::chrono::system_clock::now());
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("77");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  EXPECT_EQ(lote.Recibo(), recibo);
  // The stand-in refuses such a receipt, one way or another.
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  bool consultado = true;
  const std::string falha = MessageOf([&] { consultado = retorno.Executar(); });
  EXPECT_FALSE(consultado) << falha;
  EXPECT_EQ(Arquivos(fora.Path()), std::vector<std::string>{});
  for (const std::string& arquivo : Arquivos(e.Pasta.File("salvar"))) {
    const std::string nome = fs::path(arquivo).filename().string();
    EXPECT_TRUE(StartsStr("77-", nome) || (nome.size() > 15 && SoDigitos(nome.substr(0, 14), 14))) << nome;
  }
}

// Whatever gives a prefix (here the caller's lot), one that names another
// place writes nothing, and the log says so.
TEST_F(RespostasHostisTest, APrefixThatNamesAnotherPlaceWritesNothing) {
  const std::unique_ptr<Emissor> emissor = LoteDeUma(904);
  Emissor& e = *emissor;
  const TempDir fora;
  const std::string lote = fora.File("lote");
  TNFeRecepcao recepcao(&e.NFe, &e.NFe.NotasFiscais());
  recepcao.SetLote(lote);
  MessageOf([&] { recepcao.Executar(); });
  EXPECT_EQ(Arquivos(fora.Path()), std::vector<std::string>{});
  EXPECT_EQ(Arquivos(e.Pasta.File("salvar")), std::vector<std::string>{});
  EXPECT_TRUE(std::any_of(e.Log.begin(), e.Log.end(), [&](const std::string& L) {
    return L == "ERRO: Arquivo não gravado, prefixo inválido: " + lote;
  }));
}

// A distribution whose documents cannot all be read (not Base64, not gzip,
// a gzip CRC-32 that does not match, a sequence past two digits): each of
// those is named in the call's message by its NSU and why, names no file,
// and every other document is saved; the answer's last NSUs are read, so
// the next call moves on.
TEST_F(RespostasHostisTest, ADistributionWithBadDocumentsSavesTheOthersAndMovesOn) {
  QuemBaixa baixa(Sefaz, "10");
  TDistribuicaoDFe& distribuicao = baixa.Distribuicao;
  const std::string naoGzip = EncodeBase64(std::string(64, 'x'));
  std::string crcErrado = GZipCompress(ResNFe(kChaveHostil));
  crcErrado[crcErrado.size() - 8] ^= 1;
  const std::string lote = DocZip("000000000000011", "resNFe_v1.01.xsd", ResNFe(kChaveHostil)) +
                           "<docZip NSU=\"000000000000012\" schema=\"resNFe_v1.01.xsd\">@@@@</docZip>" +
                           "<docZip NSU=\"000000000000013\" schema=\"resNFe_v1.01.xsd\">" + naoGzip + "</docZip>" +
                           DocZip("000000000000014", "resEvento_v1.01.xsd", ResEvento(kChaveHostil, 150)) +
                           DocZip("000000000000015", "procNFe_v4.00.xsd", NFeProc("NFe" + kChaveHostil)) +
                           "<docZip NSU=\"000000000000016\" schema=\"resNFe_v1.01.xsd\">" + EncodeBase64(crcErrado) +
                           "</docZip>";
  DistribuirCom(Sefaz, "000000000000015", "000000000000020", lote);
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  const TRetDistDFeInt& ret = distribuicao.retDistDFeInt();
  EXPECT_EQ(ret.ultNSU, "000000000000015");
  EXPECT_EQ(ret.maxNSU, "000000000000020");
  EXPECT_EQ(distribuicao.Msg(),
            "Documento localizado"
            "\r\nDocumento do NSU 000000000000012 não lido: conteúdo não está em Base64"
            "\r\nDocumento do NSU 000000000000013 não lido: conteúdo não está compactado em gzip"
            "\r\nDocumento do NSU 000000000000014 não lido: documento inválido: sequência do evento 150 inválida"
            "\r\nDocumento do NSU 000000000000016 não lido: conteúdo compactado danificado: CRC-32 ou tamanho não "
            "confere");
  EXPECT_EQ(ret.docZip().Items(3).Erro, "documento inválido: sequência do evento 150 inválida");
  EXPECT_EQ(ret.docZip().Items(3).XML, "");
  const std::vector<std::string> gravados = Arquivos(baixa.E.Pasta.File("download"));
  ASSERT_EQ(gravados.size(), 2u);
  EXPECT_TRUE(EndsStr("/" + kChaveHostil + "-nfe.xml", gravados[0])) << gravados[0];
  EXPECT_TRUE(EndsStr("/" + kChaveHostil + "-resNFe.xml", gravados[1])) << gravados[1];
  for (const int i : {1, 2, 3}) EXPECT_EQ(ret.docZip().Items(i).NomeArq, "") << i;
}

// Two documents of one name in one answer (two summaries of one key, two
// processed events of one Id) each keep a file of their own, which its item
// and the list of files name; a later answer that brings them again, byte
// for byte, adds no copy: each item names the file it was saved in.
TEST_F(RespostasHostisTest, DocumentsOfOneNameKeepAFileEach) {
  QuemBaixa baixa(Sefaz, "0");
  TDistribuicaoDFe& distribuicao = baixa.Distribuicao;
  const std::string id = "ID110110" + kChaveHostil + "01";
  const std::string lote =
      DocZip("000000000000001", "resNFe_v1.01.xsd", ResNFe(kChaveHostil)) +
      DocZip("000000000000002", "resNFe_v1.01.xsd", StringReplace(ResNFe(kChaveHostil), "EMPRESA TESTE", "OUTRA", {})) +
      DocZip("000000000000003", "procEventoNFe_v1.00.xsd", ProcEvento(id)) +
      DocZip("000000000000004", "procEventoNFe_v1.00.xsd",
             StringReplace(ProcEvento(id), "Carta de Correcao", "Outra correcao", {}));
  DistribuirCom(Sefaz, "000000000000004", "000000000000004", lote);
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  const TdocZipCollection& itens = distribuicao.retDistDFeInt().docZip();
  ASSERT_EQ(itens.Count(), 4);
  const std::string digitos = OnlyNumber(id);
  const struct {
    std::string nome;
    std::string marca;
  } esperados[] = {
      {kChaveHostil + "-resNFe.xml", "EMPRESA TESTE"},
      {kChaveHostil + "-2-resNFe.xml", "OUTRA"},
      {digitos + "-procEventoNFe.xml", "Carta de Correcao"},
      {digitos + "-2-procEventoNFe.xml", "Outra correcao"},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string& arquivo = itens.Items(i).NomeArq;
    EXPECT_TRUE(EndsStr("/" + esperados[i].nome, arquivo)) << arquivo;
    EXPECT_TRUE(ContainsStr(ReadFile(arquivo), esperados[i].marca)) << arquivo;
    EXPECT_EQ(distribuicao.ListaArqs()[i], arquivo);
  }
  EXPECT_EQ(Arquivos(baixa.E.Pasta.File("download")).size(), 4u);
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  const TdocZipCollection& denovo = distribuicao.retDistDFeInt().docZip();
  ASSERT_EQ(denovo.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(EndsStr("/" + esperados[i].nome, denovo.Items(i).NomeArq)) << i;
  EXPECT_EQ(Arquivos(baixa.E.Pasta.File("download")).size(), 4u);
}

// An event's sequence that is no number of one or two digits is no event:
// -5, "1a" and 4294967301 (which a reader of numbers takes as 5, 1 and 0)
// are read as none, their documents refused by their NSU in memory and in
// the call's message, and no 05, 01 or 00 is written; the sequence 2 is.
TEST_F(RespostasHostisTest, AnEventSequenceThatIsNoNumberIsRefused) {
  QuemBaixa baixa(Sefaz, "0");
  TDistribuicaoDFe& distribuicao = baixa.Distribuicao;
  const auto comSequencia = [](const std::string& ASequencia) {
    return StringReplace(ResEvento(kChaveHostil, 1), "<nSeqEvento>1<", "<nSeqEvento>" + ASequencia + "<", {});
  };
  const std::string lote = DocZip("000000000000031", "resEvento_v1.01.xsd", comSequencia("-5")) +
                           DocZip("000000000000032", "resEvento_v1.01.xsd", comSequencia("1a")) +
                           DocZip("000000000000033", "resEvento_v1.01.xsd", comSequencia("4294967301")) +
                           DocZip("000000000000034", "resEvento_v1.01.xsd", comSequencia("2"));
  DistribuirCom(Sefaz, "000000000000034", "000000000000034", lote);
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  EXPECT_EQ(distribuicao.Msg(),
            "Documento localizado"
            "\r\nDocumento do NSU 000000000000031 não lido: documento inválido: sequência do evento -5 inválida"
            "\r\nDocumento do NSU 000000000000032 não lido: documento inválido: sequência do evento 1a inválida"
            "\r\nDocumento do NSU 000000000000033 não lido: documento inválido: sequência do evento 4294967301 "
            "inválida");
  const std::vector<std::string> gravados = Arquivos(baixa.E.Pasta.File("download"));
  ASSERT_EQ(gravados.size(), 1u);
  EXPECT_TRUE(EndsStr("/110110" + kChaveHostil + "02-resEventoNFe.xml", gravados[0])) << gravados[0];
  for (const int i : {0, 1, 2}) {
    const TdocZipCollectionItem& item = distribuicao.retDistDFeInt().docZip().Items(i);
    EXPECT_EQ(item.NomeArq, "") << i;
    EXPECT_TRUE(StartsStr("documento inválido: sequência do evento ", item.Erro)) << item.Erro;
    EXPECT_EQ(item.resEvento.nSeqEvento, 0) << i;
  }
  EXPECT_EQ(distribuicao.retDistDFeInt().docZip().Items(3).resEvento.nSeqEvento, 2);
}

// Whatever the answer quotes, the distribution's message is text and short:
// a reason of 8,000 bytes, a thousand documents not saved (25 for their
// keys, the others not Base64) and three past the thousand read, their NSUs
// and keys of two-byte characters cut where a character would be split,
// make a message of valid UTF-8 within about 5 KiB that names the first
// documents and counts the others.
TEST_F(RespostasHostisTest, TheDistributionsMessageIsShortText) {
  QuemBaixa baixa(Sefaz, "0");
  TDistribuicaoDFe& distribuicao = baixa.Distribuicao;
  std::string acentos;
  for (int i = 0; i < 40; ++i) acentos += "é";
  std::string lote;
  for (int i = 0; i < 25; ++i)
    lote += DocZip("1" + acentos + std::to_string(i), "resNFe_v1.01.xsd", ResNFe("a" + acentos + std::to_string(i)));
  for (int i = 25; i < 1003; ++i)
    lote += "<docZip NSU=\"" + (i < 1000 ? std::to_string(i) : "9" + acentos) +
            "\" schema=\"resNFe_v1.01.xsd\">@@@@</docZip>";
  std::string motivo;
  for (int i = 0; i < 4000; ++i) motivo += "é";
  DistribuirCom(Sefaz, "000000000000025", "000000000000025", lote, motivo);
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg().substr(0, 300);
  EXPECT_EQ(distribuicao.retDistDFeInt().xMotivo, motivo);
  const std::string mensagem = distribuicao.Msg();
  EXPECT_TRUE(IsValidUtf8(mensagem));
  EXPECT_LE(mensagem.size(), 5u * 1024);
  EXPECT_TRUE(StartsStr(motivo.substr(0, 1024) + "\r\nDocumento do NSU 1" + acentos.substr(0, 18) +
                            " não gravado: "
                            "chave de acesso \"a" +
                            acentos.substr(0, 58) + "\" inválida\r\n",
                        mensagem))
      << mensagem.substr(0, 1200);
  size_t nomeados = 0;
  for (size_t at = 0; (at = mensagem.find("\r\nDocumento do NSU ", at)) != std::string::npos; ++at) ++nomeados;
  EXPECT_GT(nomeados, 0u);
  const std::string nsu = "9" + acentos.substr(0, 18);
  EXPECT_TRUE(EndsStr("\r\n... e mais " + std::to_string(1000 - nomeados) +
                          " documentos não gravados\r\nDocumentos dos NSU " + nsu + " a " + nsu +
                          " (3) não lidos: a resposta traz mais de 1000 documentos",
                      mensagem))
      << mensagem.substr(mensagem.size() - 300);
}

// --- Sizes ---------------------------------------------------------------------------------------

// An answer past the configured bound ends the service with the transport's
// words and saves no answer, only the request.
TEST_F(RespostasHostisTest, AnAnswerPastTheConfiguredBound) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
  SalvarTudo(e);
  e.NFe.Configuracoes()->WebServices()->SetTamanhoMaximoResposta(64 * 1024);
  EXPECT_EQ(e.NFe.SSL().TamanhoMaximoResposta(), 64 * 1024);
  ResponderCom(Sefaz, "NFeStatusServico4",
               Envelope("NFeStatusServico4", "<retConsStatServ versao=\"4.00\" " + kNFe +
                                                 "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>"
                                                 "Servico em Operacao</xMotivo><cUF>35</cUF><dhRecbto>" +
                                                 kDataHora + "</dhRecbto><tMed>1</tMed><xObs>" +
                                                 std::string(300 * 1024, 'x') + "</xObs></retConsStatServ>"));
  TNFeStatusServico status(&e.NFe);
  const std::string mensagem = MessageOf([&] { status.Executar(); });
  EXPECT_NE(mensagem.find("Resposta do webservice excede o tamanho máximo de 65536 bytes"), std::string::npos)
      << mensagem.substr(0, 2000);
  EXPECT_LT(mensagem.size(), 1000u);
  EXPECT_EQ(status.cStat(), 0);
  EXPECT_EQ(status.RetornoWS(), "");
  for (const std::string& arquivo : Arquivos(e.Pasta.File("salvar")))
    EXPECT_TRUE(EndsStr("-ped-sta.xml", arquivo) || EndsStr("-ped-sta-soap.xml", arquivo)) << arquivo;
  EXPECT_EQ(Arquivos(e.Pasta.File("salvar")).size(), 2u);
}

// 200 MB from a peer that sends until the client hangs up, through the
// whole service, under the bound nobody configured: the call ends with the
// message of 64 MiB and nothing of the answer is saved.
TEST_F(RespostasHostisTest, TwoHundredMegabytesEndAtTheDefaultBound) {
  const SelfSignedCert certificado;
  const std::string cabeca = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  PythonPeer par(PeerScript("tls_peer.py"), {certificado.Cert, certificado.Key, "hs", "h", "w:" + ToHex(cabeca),
                                             "flood:" + ToHex(std::string(4096, 'z'))});
  ASSERT_NE(par.Port, 0);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
  SalvarTudo(e);
  // The status address leads to the peer.
  const std::string ini = ReadFile(e.Pasta.File("servicos.ini"));
  const std::string porta = ":" + std::to_string(Sefaz.Server.Port()) + "/";
  WriteFile(e.Pasta.File("servicos.ini"),
            StringReplace(ini, "127.0.0.1" + porta, "127.0.0.1:" + std::to_string(par.Port) + "/", {rfReplaceAll}));
  e.NFe.Configuracoes()->WebServices()->LerParams();
  TNFeStatusServico status(&e.NFe);
  const std::string mensagem = MessageOf([&] { status.Executar(); });
  EXPECT_NE(mensagem.find("Resposta do webservice excede o tamanho máximo de 67108864 bytes"), std::string::npos)
      << mensagem.substr(0, 2000);
  EXPECT_EQ(status.RetornoWS(), "");
  EXPECT_EQ(Arquivos(e.Pasta.File("salvar")).size(), 2u);
}

// --- The server's certificate ------------------------------------------------------------------

// The configuration turns the check of the server's certificate on: CA
// certificates that do not vouch for the stand-in refuse the call before
// anything goes out; without them, the call goes as it always did.
TEST_F(RespostasHostisTest, TheConfigurationTurnsTheServerCheckOn) {
  const SelfSignedCert outra;
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
  e.NFe.Configuracoes()->WebServices()->SetCertificadosCA(outra.Cert);
  TNFeStatusServico status(&e.NFe);
  const int antes = Sefaz.Server.Recebidas();
  const std::string mensagem = MessageOf([&] { status.Executar(); });
  EXPECT_NE(mensagem.find("Certificado do servidor não é confiável: self-signed certificate"), std::string::npos)
      << mensagem;
  EXPECT_EQ(Sefaz.Server.Recebidas(), antes);
  e.NFe.Configuracoes()->WebServices()->SetCertificadosCA("");
  ASSERT_TRUE(status.Executar()) << status.Msg();
  EXPECT_EQ(status.cStat(), 107);
}

// --- Answers that cannot be read ------------------------------------------------------------------

// Each answer that cannot be taken as the service's ends the call with why,
// leaves cStat 0, and is saved byte for byte as it came, in both answer
// files.
TEST_F(RespostasHostisTest, UnreadableAnswersSayWhyAndAreSavedAsTheyCame) {
  const std::string inicio = "<retConsStatServ versao=\"4.00\" " + kNFe + "><tpAmb>2</tpAmb><verAplic>SP</verAplic>";
  const std::string fim = "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF></retConsStatServ>";
  const std::string envelope = Envelope("NFeStatusServico4", inicio + "<cStat>107</cStat>" + fim);
  const struct {
    std::string nome;
    std::string corpo;
    std::string mensagem;
  } casos[] = {
      {"entidade",
       Envelope("NFeStatusServico4", inicio + "<cStat>107</cStat><xMotivo>&ent;</xMotivo></retConsStatServ>"),
       "Resposta do webservice inválida: Entity 'ent' not defined"},
      {"DTD",
       "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY ent \"107\">]>" +
           StringReplace(envelope, "<cStat>107</cStat>", "<cStat>&ent;</cStat>", {}).substr(envelope.find("?>") + 2),
       "Resposta do webservice inválida: declaração de tipo de documento (DOCTYPE), que o SOAP não admite"},
      {"envelope quebrado", Envelope("NFeStatusServico4", inicio + "<cStat>107</cStat><xMotivo>Servico</cUF>"),
       "Resposta do webservice inválida: "},
      {"outra raiz", StringReplace(envelope, "retConsStatServ", "retConsSitNFe", {rfReplaceAll}),
       "Resposta do webservice inválida: elemento retConsStatServ ausente (a raiz é retConsSitNFe)"},
      {"sem cStat", Envelope("NFeStatusServico4", inicio + fim),
       "Resposta do webservice inválida: elemento cStat ausente em retConsStatServ"},
      {"texto", Envelope("NFeStatusServico4", "nada aqui"), "Resposta do webservice inválida: "},
      {"cortada", envelope.substr(0, envelope.size() / 2),
       "Resposta do webservice inválida: resposta incompleta, soap:Envelope não termina\r\n" +
           envelope.substr(0, envelope.size() / 2)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
    SalvarTudo(e);
    ResponderCom(Sefaz, "NFeStatusServico4", c.corpo);
    TNFeStatusServico status(&e.NFe);
    const std::string mensagem = MessageOf([&] { status.Executar(); });
    EXPECT_TRUE(StartsStr(c.mensagem, mensagem)) << mensagem;
    EXPECT_GT(mensagem.size(), std::string("Resposta do webservice inválida: ").size());
    EXPECT_EQ(status.cStat(), 0);
    EXPECT_EQ(UltimaResposta(), c.corpo);
    std::vector<std::string> respostas;
    for (const std::string& arquivo : Arquivos(e.Pasta.File("salvar")))
      if (!ContainsStr(arquivo, "-ped-sta") && (EndsStr("-sta.xml", arquivo) || EndsStr("-sta-soap.xml", arquivo)))
        respostas.push_back(arquivo);
    ASSERT_EQ(respostas.size(), 2u);
    for (const std::string& arquivo : respostas) EXPECT_EQ(ReadFile(arquivo), c.corpo) << arquivo;
    EXPECT_TRUE(
        std::any_of(e.Log.begin(), e.Log.end(), [&](const std::string& L) { return L == "ERRO: " + mensagem; }));
  }
}

// The readers that go by text and not by the tree are held to the same:
// the receipt query and the distribution.
TEST_F(RespostasHostisTest, TextReadersRefuseWhatTheTreeRefuses) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  ResponderCom(Sefaz, "NFeDistribuicaoDFe",
               Envelope("NFeDistribuicaoDFe", "<retDistDFeInt versao=\"1.01\" " + kNFe +
                                                  "><tpAmb>2</tpAmb><cStat>&ent;</cStat></retDistDFeInt>"));
  TDistribuicaoDFe distribuicao(&e.NFe);
  distribuicao.SetCNPJCPF(kCNPJCertificado);
  EXPECT_EQ(MessageOf([&] { distribuicao.Executar(); }), "Resposta do webservice inválida: Entity 'ent' not defined");
  ResponderCom(Sefaz, "NFeDistribuicaoDFe",
               Envelope("NFeDistribuicaoDFe", "<retOutra " + kNFe + "><cStat>138</cStat></retOutra>"));
  EXPECT_EQ(MessageOf([&] { distribuicao.Executar(); }),
            "Resposta do webservice inválida: elemento retDistDFeInt ausente (a raiz é retOutra)");

  ResponderCom(Sefaz, "NFeRetAutorizacao4",
               Envelope("NFeRetAutorizacao4", "<retConsReciNFe versao=\"4.00\" " + kNFe +
                                                  "><tpAmb>2</tpAmb><nRec>431000000000001</nRec><xMotivo>sem "
                                                  "status</xMotivo></retConsReciNFe>"));
  TNFeRecibo recibo(&e.NFe, &e.NFe.NotasFiscais());
  recibo.SetRecibo("431000000000001");
  EXPECT_EQ(MessageOf([&] { recibo.Executar(); }),
            "Resposta do webservice inválida: elemento cStat ausente em retConsReciNFe");
}

// --- Messages -------------------------------------------------------------------------------------

// What came is quoted in a message in its first few kilobytes only, with
// its size, whatever its size: an answer without the result, one cut short
// and an error page, of megabytes each.
TEST_F(RespostasHostisTest, MessagesQuoteABoundedExcerpt) {
  const std::string recheio(3 << 20, 'x');
  const std::string semResultado = Envelope("NFeStatusServico4", "<outro>" + recheio + "</outro>");
  const std::string semResultadoSemMsg = StringReplace(StringReplace(semResultado, "<nfeResultMsg", "<outroMsg", {}),
                                                       "</nfeResultMsg>", "</outroMsg>", {});
  // A root named at length, in characters of two bytes after an ASCII
  // one: the message's 60 bytes of it end between characters.
  std::string raiz = "a";
  for (int i = 0; i < 40; ++i) raiz += "é";
  const std::string raizNaMensagem = raiz.substr(0, 59);
  const struct {
    std::string nome;
    int status;
    std::string corpo;
    std::string inicio;
  } casos[] = {
      {"raiz de nome longo", 200, "<" + raiz + ">" + recheio + "</" + raiz + ">",
       "Resposta do webservice inválida: elemento de resultado ausente em " + raizNaMensagem + "\r\n<" +
           raizNaMensagem},
      {"sem resultado", 200, semResultadoSemMsg,
       "Resposta do webservice inválida: elemento de resultado ausente em soap:Envelope\r\n<?xml"},
      {"cortada", 200, semResultadoSemMsg.substr(0, semResultadoSemMsg.size() - 100),
       "Resposta do webservice inválida: resposta incompleta, soap:Envelope não termina\r\n<?xml"},
      {"página de erro", 500, "<html><body>" + recheio + "</body></html>",
       "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
    ResponderCom(Sefaz, "NFeStatusServico4", c.corpo, c.status);
    TNFeStatusServico servico(&e.NFe);
    const std::string mensagem = MessageOf([&] { servico.Executar(); });
    EXPECT_TRUE(StartsStr(c.inicio, mensagem)) << mensagem.substr(0, 500);
    EXPECT_LT(mensagem.size(), kTamanhoTrechoResposta + 1000);
    EXPECT_TRUE(EndsStr("... (resposta de " + std::to_string(c.corpo.size()) + " bytes)", mensagem))
        << mensagem.substr(mensagem.size() - 200);
  }
}

// The service's message is the server's words: text and within 5 KiB
// whatever it sent, a reason of 240,001 bytes, one of bytes that are no
// UTF-8, and an error page of Windows-1252 bytes (converted before it is
// cut); a short reason stays as it came.
TEST_F(RespostasHostisTest, MessagesAreBoundedText) {
  const auto status = [](const std::string& Motivo) {
    return Envelope("NFeStatusServico4", "<retConsStatServ versao=\"4.00\" " + kNFe +
                                             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>999</cStat><xMotivo>" +
                                             Motivo + "</xMotivo><cUF>35</cUF><dhRecbto>" + kDataHora +
                                             "</dhRecbto></retConsStatServ>");
  };
  const struct {
    std::string nome;
    int codigo;
    std::string corpo;
    std::string motivo;  // the whole message, when it is known
  } casos[] = {
      {"motivo curto", 200, status("Rejeição: curta"), "Rejeição: curta\r\n"},
      {"motivo longo", 200, status(std::string(240001, 'm')), ""},
      {"motivo sem UTF-8", 200, status(std::string(24002, '\xE9')), ""},
      {"página de erro", 500, "<html><body>" + std::string(9000, '\xE9') + "</body></html>", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
    ResponderCom(Sefaz, "NFeStatusServico4", c.corpo, c.codigo);
    TNFeStatusServico servico(&e.NFe);
    bool resultado = true;
    std::string mensagem = MessageOf([&] { resultado = servico.Executar(); });
    // A reason comes with a status that fails the service; a page ends it.
    if (mensagem == "(no error)") {
      EXPECT_FALSE(resultado);
      mensagem = servico.Msg();
    }
    if (!c.motivo.empty()) {
      EXPECT_EQ(mensagem, c.motivo);
    }
    EXPECT_TRUE(IsValidUtf8(mensagem));
    EXPECT_LE(mensagem.size(), 5u * 1024) << mensagem.size();
  }
}

// A payload of marks by the million (tags, or entities that would become
// tags) is refused before any reader builds a node of it, also when the
// log handler takes the error.
TEST_F(RespostasHostisTest, MarksByTheMillionAreRefusedBeforeReading) {
  for (const std::string marca : {"<a/>", "&lt;a/&gt;"}) {
    SCOPED_TRACE(marca);
    std::string marcas;
    for (size_t i = 0; i <= kMaximoMarcasResposta; ++i) marcas += marca;
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
    ResponderCom(Sefaz, "NFeStatusServico4",
                 Envelope("NFeStatusServico4", "<retConsStatServ versao=\"4.00\" " + kNFe +
                                                   "><cStat>107</cStat><xObs>" + marcas + "</xObs></retConsStatServ>"));
    TNFeStatusServico status(&e.NFe);
    const std::string esperada = "Resposta do webservice inválida: mais de " + std::to_string(kMaximoMarcasResposta) +
                                 " marcações (tags e entidades)";
    EXPECT_EQ(MessageOf([&] { status.Executar(); }), esperada);
    e.NFe.SetOnGerarLog([](const std::string&, bool& Tratado) { Tratado = true; });
    bool resultado = true;
    EXPECT_EQ(MessageOf([&] { resultado = status.Executar(); }), "(no error)");
    EXPECT_FALSE(resultado);
    EXPECT_EQ(status.cStat(), 0);
  }
}

// A receipt's answer that cannot be read ends the call as failed even when
// the log handler takes the error: its status and its protocol, which the
// text reader would take from it, are not applied to the documents.
TEST_F(RespostasHostisTest, AnUnreadableReceiptFailsWhateverTheLogDoes) {
  const std::unique_ptr<Emissor> emissor = LoteDeUma(905);
  Emissor& e = *emissor;
  NotaFiscal& nota = e.NFe.NotasFiscais().Items(0);
  TestClock relogio(std::chrono::system_clock::now());
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("80");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  ResponderCom(Sefaz, "NFeRetAutorizacao4",
               Envelope("NFeRetAutorizacao4",
                        "<retConsReciNFe versao=\"4.00\" " + kNFe + "><tpAmb>2</tpAmb><verAplic>RS</verAplic><nRec>" +
                            lote.Recibo() + "</nRec><cStat>104</cStat><xMotivo>&ent;</xMotivo><cUF>43</cUF><dhRecbto>" +
                            kDataHora +
                            "</dhRecbto><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS</verAplic>"
                            "<chNFe>" +
                            nota.NumID() + "</chNFe><dhRecbto>" + kDataHora +
                            "</dhRecbto><nProt>143240000000009</nProt><digVal>" + nota.NFe().signature.DigestValue +
                            "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
                            "</protNFe></retConsReciNFe>"));
  e.NFe.SetOnGerarLog([&](const std::string& Linha, bool& Tratado) {
    e.Log.push_back(Linha);
    Tratado = StartsStr("ERRO: ", Linha);
  });
  for (const bool unica : {false, true}) {
    SCOPED_TRACE(unica ? "TNFeRecibo" : "TNFeRetRecepcao");
    bool resultado = true;
    int cStat = -1;
    if (unica) {
      TNFeRecibo recibo(&e.NFe, &e.NFe.NotasFiscais());
      recibo.SetRecibo(lote.Recibo());
      EXPECT_EQ(MessageOf([&] { resultado = recibo.Executar(); }), "(no error)");
      cStat = recibo.cStat();
      EXPECT_EQ(recibo.NFeRetorno().ProtDFe.Count(), 0);
    } else {
      TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
      retorno.SetRecibo(lote.Recibo());
      EXPECT_EQ(MessageOf([&] { resultado = retorno.Executar(); }), "(no error)");
      cStat = retorno.cStat();
    }
    EXPECT_FALSE(resultado);
    EXPECT_EQ(cStat, 0);
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_TRUE(std::any_of(e.Log.begin(), e.Log.end(), [](const std::string& L) {
      return L == "ERRO: Resposta do webservice inválida: Entity 'ent' not defined";
    }));
    e.Log.clear();
  }
}

// Answers in ISO-8859-1, named in their declaration and their charset, or
// in their charset alone, are read by it: the whole road of a document,
// lot, receipt and its protocol, and the status with an accented reason.
TEST_F(RespostasHostisTest, AnswersInISO88591AreReadByTheirEncoding) {
  int numero = 906;
  for (const TSefazCodificacao codificacao : {TSefazCodificacao::Latin1, TSefazCodificacao::Latin1SoNoCabecalho}) {
    SCOPED_TRACE(static_cast<int>(codificacao));
    TSefazControles controles;
    controles.Codificacao = codificacao;
    controles.XMotivo = "Serviço em Operação";
    Sefaz.Server.SetControles(controles);
    const std::unique_ptr<Emissor> emissor = LoteDeUma(numero++);
    Emissor& e = *emissor;
    TNFeStatusServico status(&e.NFe);
    ASSERT_TRUE(status.Executar()) << status.Msg();
    EXPECT_EQ(status.xMotivo(), "Serviço em Operação");
    EXPECT_TRUE(ContainsStr(UltimaResposta(), "Servi\xE7o em Opera\xE7\xE3o")) << UltimaResposta();

    controles.XMotivo.clear();
    Sefaz.Server.SetControles(controles);
    TestClock relogio(std::chrono::system_clock::now());
    AutorizarLote(e, "81");
    EXPECT_EQ(e.NFe.NotasFiscais().Items(0).cStat(), 100);
    // What was saved is UTF-8 and says so.
    for (const std::string& arquivo : Arquivos(e.Pasta.File("salvar"))) {
      if (EndsStr("-pro-rec-soap.xml", arquivo)) {
        EXPECT_TRUE(StartsStr(std::string(CUTF8DeclaracaoXML), ReadFile(arquivo))) << arquivo;
      }
    }
  }
}

// --- Saved answers ---------------------------------------------------------------------------------

// Two calls in one second, and two polls of one receipt (105, then 104),
// each keep their answer: the later files are numbered after the prefix.
TEST_F(RespostasHostisTest, SavedAnswersNeverTakeEachOthersPlace) {
  const std::unique_ptr<Emissor> emissor = LoteDeUma(908);
  Emissor& e = *emissor;
  TestClock relogio(std::chrono::system_clock::now());
  const std::string prefixo = FormatDateTime("yyyymmddhhnnss", Now());
  TDistribuicaoDFe distribuicao(&e.NFe);
  distribuicao.SetcUFAutor(43);
  distribuicao.SetCNPJCPF(kCNPJCertificado);
  for (const char* nsu : {"1", "2"}) {
    distribuicao.SetultNSU(nsu);
    ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  }
  for (const std::string& nome : {prefixo + "-con-dist-dfe-soap.xml", prefixo + "-2-con-dist-dfe-soap.xml",
                                  prefixo + "-dist-dfe-soap.xml", prefixo + "-2-dist-dfe-soap.xml"})
    EXPECT_TRUE(fs::exists(e.Pasta.File("salvar") + "/" + nome)) << nome;
  EXPECT_TRUE(ContainsStr(ReadFile(e.Pasta.File("salvar") + "/" + prefixo + "-2-con-dist-dfe-soap.xml"),
                          "<ultNSU>000000000000002</ultNSU>"));

  TSefazControles controles;
  controles.Processando = 1;
  Sefaz.Server.SetControles(controles);
  const std::string base = e.Pasta.File("salvar") + "/" + AutorizarLote(e, "82");
  EXPECT_TRUE(ContainsStr(ReadFile(base + "-pro-rec-soap.xml"), "<cStat>105</cStat>"));
  EXPECT_TRUE(ContainsStr(ReadFile(base + "-2-pro-rec-soap.xml"), "<cStat>104</cStat>"));
  EXPECT_TRUE(ContainsStr(ReadFile(base + "-2-pro-rec.xml"), "<cStat>104</cStat>"));
}

// Two components saving into one folder under one prefix (the clock stands
// still), each from a thread of its own: every request and answer of every
// call keeps a file of its own.
TEST_F(RespostasHostisTest, TwoComponentsSavingIntoOneFolderKeepEveryFile) {
  TestClock relogio(std::chrono::system_clock::now());
  const TempDir pasta;
  std::vector<std::unique_ptr<Emissor>> emissores;
  for (int i = 0; i < 2; ++i) {
    emissores.push_back(std::make_unique<Emissor>(Sefaz, TqmtModeloDF::moNFe, "SP"));
    SalvarTudo(*emissores.back());
    emissores.back()->NFe.Configuracoes()->Arquivos()->SetPathSalvar(pasta.Path().string());
  }
  constexpr int chamadas = 3;
  std::atomic<int> feitas{0};
  std::vector<std::thread> threads;
  for (const std::unique_ptr<Emissor>& e : emissores)
    threads.emplace_back([&feitas, &nfe = e->NFe] {
      TNFeStatusServico status(&nfe);
      for (int i = 0; i < chamadas; ++i) {
        try {
          if (status.Executar()) ++feitas;
        } catch (const std::exception&) {
        }
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(feitas, 2 * chamadas);
  // Each call: its request and its answer, each as XML and as SOAP.
  EXPECT_EQ(Arquivos(pasta.Path()).size(), 2u * chamadas * 4);
}

// --- What is read where ---------------------------------------------------------------------------

// The asynchronous lot's reception date, at the root as the layout puts it
// (the stand-in's answer) and in infRec where an answer puts it there.
TEST_F(RespostasHostisTest, TheLotsReceptionDateIsRead) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  e.Nota("nfe_layout4.xml", 902);
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("78");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  const std::string resposta = UltimaResposta();
  const size_t data = resposta.find("<dhRecbto>");
  ASSERT_NE(data, std::string::npos) << resposta;
  EXPECT_EQ(resposta.find("<dhRecbto>"), resposta.rfind("<dhRecbto>"));
  EXPECT_LT(data, resposta.find("<infRec>"));
  EXPECT_NE(lote.dhRecbto(), 0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", lote.dhRecbto()), resposta.substr(data + 10, 19));
  EXPECT_TRUE(std::any_of(e.Log.begin(), e.Log.end(), [&](const std::string& L) {
    return ContainsStr(L, "Recebimento: " + FormatDateTimeBr(lote.dhRecbto()) + " \r\n");
  }));

  ResponderCom(Sefaz, "NFeAutorizacao4",
               Envelope("NFeAutorizacao4", "<retEnviNFe versao=\"4.00\" " + kNFe +
                                               "><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>103</cStat><xMotivo>"
                                               "Lote recebido com sucesso</xMotivo><cUF>43</cUF><infRec><nRec>"
                                               "431000000000002</nRec><dhRecbto>" +
                                               kDataHora + "</dhRecbto><tMed>1</tMed></infRec></retEnviNFe>"));
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", lote.dhRecbto()), kDataHora.substr(0, 19));
}

// The synchronous lot's log names the key of the protocol it got.
TEST_F(RespostasHostisTest, TheSynchronousLotsLogShowsTheKey) {
  Emissor e(Sefaz, TqmtModeloDF::moNFCe, "PR");
  NotaFiscal& nota = e.Nota("nfce.xml", 903, [](TNFe& N) { N.Ide.cUF = 41; });
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("79");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  ASSERT_EQ(nota.NumID().size(), 44u);
  EXPECT_TRUE(std::any_of(e.Log.begin(), e.Log.end(), [&](const std::string& L) {
    return ContainsStr(L, "chNFe: " + nota.NumID() + " \r\n");
  })) << (e.Log.empty() ? std::string() : e.Log.back());
}

}  // namespace
}  // namespace quil
