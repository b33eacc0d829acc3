// The frame of the reader (entry, protocol, dispatch of the infNFe groups)
// and the header and party groups.
#include "nfe/component/NFeXmlReader.h"

#include "foundation/util/QuilUtilBase.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

namespace {

// The addresses of the issuer and of the recipient: a country left out is
// Brazil.
void LerEndereco(TEndereco& Endereco, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  Endereco.xLgr = Texto(ANode, "xLgr");
  Endereco.nro = Texto(ANode, "nro");
  Endereco.xCpl = Texto(ANode, "xCpl");
  Endereco.xBairro = Texto(ANode, "xBairro");
  Endereco.cMun = Inteiro(ANode, "cMun");
  Endereco.xMun = Texto(ANode, "xMun");
  Endereco.UF = Texto(ANode, "UF");
  Endereco.CEP = Inteiro(ANode, "CEP");
  Endereco.cPais = Inteiro(ANode, "cPais");
  if (Endereco.cPais == 0) Endereco.cPais = 1058;
  Endereco.xPais = Texto(ANode, "xPais");
  if (Endereco.xPais.empty()) Endereco.xPais = "BRASIL";
  Endereco.fone = Texto(ANode, "fone");
}

// Pick-up and delivery places, which take no country default.
void LerLocal(TLocal& Local, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  Local.CNPJCPF = CNPJCPF(ANode);
  Local.xNome = Texto(ANode, "xNome");
  Local.xLgr = Texto(ANode, "xLgr");
  Local.nro = Texto(ANode, "nro");
  Local.xCpl = Texto(ANode, "xCpl");
  Local.xBairro = Texto(ANode, "xBairro");
  Local.cMun = Inteiro(ANode, "cMun");
  Local.xMun = Texto(ANode, "xMun");
  Local.UF = Texto(ANode, "UF");
  Local.CEP = Inteiro(ANode, "CEP");
  Local.cPais = Inteiro(ANode, "cPais");
  Local.xPais = Texto(ANode, "xPais");
  Local.fone = Texto(ANode, "fone");
  Local.Email = Texto(ANode, "email");
  Local.IE = Texto(ANode, "IE");
}

}  // namespace

TNFeXmlReader::TNFeXmlReader(TNFe* AOwner) : FNFe(AOwner) {}

bool TNFeXmlReader::LerXml() {
  if (FNFe == nullptr) throw Exception("Destino não informado, informe a classe [TNFe] de destino.");
  if (EstaVazio(Arquivo())) throw Exception("Arquivo xml da Nfe não carregado.");

  Document().Clear();
  Document().LoadFromXml(Arquivo());

  TQuilXmlNode* documento = Document().Root();
  if (documento->Name() == "nfeProc") {
    LerProtNFe(Filho(documento, "protNFe"));
    documento = Filho(documento, "NFe");
  }
  // An nfeProc without its NFe carries only the protocol.
  if (documento == nullptr) return true;

  TQuilXmlNode* infNFe = Filho(documento, "infNFe");
  if (infNFe == nullptr) throw Exception("Arquivo xml incorreto.");

  const TQuilXmlAttribute* id = infNFe->Attributes()["Id"];
  if (id == nullptr) throw Exception("Não encontrei o atributo: Id");
  FNFe->infNFe.ID = id->Content();

  const TQuilXmlAttribute* versao = infNFe->Attributes()["versao"];
  if (versao == nullptr) throw Exception("Não encontrei o atributo: versao");
  const std::string textoVersao = versao->Content();
  try {
    FNFe->infNFe.Versao = StringToFloat(textoVersao);
  } catch (const EConvertError&) {
    ErroConversao("infNFe/@versao", textoVersao, "não é um número");
  }

  LerInfNFe(infNFe);
  LerInfNFeSupl(Filho(documento, "infNFeSupl"));
  LerSignature(Filho(documento, "Signature"), FNFe->signature);
  return true;
}

void TNFeXmlReader::LerProtNFe(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TQuilXmlNode* infProt = FilhoAnyNs(ANode, "infProt");
  if (infProt == nullptr) return;
  TProcNFe& proc = FNFe->procNFe;
  proc.tpAmb = Codigo(infProt, "tpAmb", StrToTpAmb);
  proc.verAplic = Texto(infProt, "verAplic");
  proc.chNFe = Texto(infProt, "chNFe");
  proc.dhRecbto = Data(infProt, "dhRecbto", tcDatHor);
  proc.nProt = Texto(infProt, "nProt");
  proc.digVal = Texto(infProt, "digVal");
  proc.cStat = Inteiro(infProt, "cStat");
  proc.xMotivo = Texto(infProt, "xMotivo");
  proc.cMsg = Inteiro(infProt, "cMsg");
  proc.xMsg = Texto(infProt, "xMsg");
}

void TNFeXmlReader::LerInfNFe(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  // Later groups test what earlier ones set (the IPI of an item looks at
  // Ide.tpNF), so the order is fixed.
  LerIde(Filho(ANode, "ide"));
  LerEmit(Filho(ANode, "emit"));
  LerAvulsa(Filho(ANode, "avulsa"));
  LerDest(Filho(ANode, "dest"));
  LerRetirada(Filho(ANode, "retirada"));
  LerEntrega(Filho(ANode, "entrega"));

  for (TQuilXmlNode* autXML : ANode->Childrens().FindAll("autXML")) FNFe->autXML->New()->CNPJCPF = CNPJCPF(autXML);

  for (TQuilXmlNode* det : ANode->Childrens().FindAll("det")) LerDet(det);

  LerTotal(Filho(ANode, "total"));
  LerTransp(Filho(ANode, "transp"));
  LerCobr(ANode);
  LerInfIntermed(Filho(ANode, "infIntermed"));
  LerInfAdic(Filho(ANode, "infAdic"));
  LerExporta(Filho(ANode, "exporta"));
  LerCompra(Filho(ANode, "compra"));
  LerCana(Filho(ANode, "cana"));
  LerInfRespTec(Filho(ANode, "infRespTec"));
  LerAgropecuario(Filho(ANode, "agropecuario"));
}

void TNFeXmlReader::LerIde(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TIde& ide = FNFe->Ide;
  const double v = Versao();
  ide.cUF = Inteiro(ANode, "cUF");
  // A code of zeros, or none, is told apart from a real code by -2.
  ide.cNF = Inteiro(ANode, "cNF");
  if (ide.cNF == 0) ide.cNF = -2;
  ide.natOp = Texto(ANode, "natOp");
  ide.indPag = Codigo(ANode, "indPag", StrToIndpag);
  ide.modelo = Inteiro(ANode, "mod");
  ide.serie = Inteiro(ANode, "serie");
  ide.nNF = Inteiro(ANode, "nNF");
  if (v >= 3) {
    ide.dEmi = Data(ANode, "dhEmi", tcDatHor);
    ide.dSaiEnt = Data(ANode, "dhSaiEnt", tcDatHor);
  } else {
    ide.dEmi = Data(ANode, "dEmi", tcDat);
    ide.dSaiEnt = Data(ANode, "dSaiEnt", tcDat);
    ide.hSaiEnt = Data(ANode, "hSaiEnt", tcHor);
  }
  ide.tpNF = Codigo(ANode, "tpNF", StrToTpNF);
  if (v >= 3) ide.idDest = Codigo(ANode, "idDest", StrToDestinoOperacao);
  ide.cMunFG = Inteiro(ANode, "cMunFG");
  ide.cMunFGIBS = Inteiro(ANode, "cMunFGIBS");
  ide.tpImp = Codigo(ANode, "tpImp", StrToTpImp);
  ide.tpEmis = Codigo(ANode, "tpEmis", StrToTpEmis);
  ide.cDV = Inteiro(ANode, "cDV");
  ide.tpAmb = Codigo(ANode, "tpAmb", StrToTpAmb);
  ide.finNFe = Codigo(ANode, "finNFe", StrToFinNFe);
  if (v >= 4) {
    ide.tpNFDebito = Codigo(ANode, "tpNFDebito", StrTotpNFDebito);
    ide.tpNFCredito = Codigo(ANode, "tpNFCredito", StrTotpNFCredito);
  }
  if (v >= 3) {
    ide.indFinal = Codigo(ANode, "indFinal", StrToConsumidorFinal);
    ide.indPres = Codigo(ANode, "indPres", StrToPresencaComprador);
  }
  if (v >= 4) ide.indIntermed = Codigo(ANode, "indIntermed", StrToIndIntermed);
  ide.procEmi = Codigo(ANode, "procEmi", StrToprocEmi);
  ide.verProc = Texto(ANode, "verProc");
  ide.dhCont = Data(ANode, "dhCont", tcDatHor);
  ide.xJust = Texto(ANode, "xJust");

  for (TQuilXmlNode* nfRef : ANode->Childrens().FindAll("NFref")) LerIdeNFref(nfRef);

  Ler_gCompraGov(ide.gCompraGov, Filho(ANode, "gCompraGov"));
}

void TNFeXmlReader::LerIdeNFref(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TNFrefCollectionItem& item = *FNFe->Ide.NFref.New();
  item.refNFe = Texto(ANode, "refNFe", tcEsp);
  item.refNFeSig = Texto(ANode, "refNFeSig", tcEsp);

  if (TQuilXmlNode* refNF = Filho(ANode, "refNF")) {
    item.RefNF.cUF = Inteiro(refNF, "cUF");
    item.RefNF.AAMM = Texto(refNF, "AAMM", tcEsp);
    item.RefNF.CNPJ = Texto(refNF, "CNPJ", tcEsp);
    item.RefNF.modelo = Inteiro(refNF, "mod");
    item.RefNF.serie = Inteiro(refNF, "serie");
    item.RefNF.nNF = Inteiro(refNF, "nNF");
  }

  if (TQuilXmlNode* refNFP = Filho(ANode, "refNFP")) {
    item.RefNFP.cUF = Inteiro(refNFP, "cUF");
    item.RefNFP.AAMM = Texto(refNFP, "AAMM", tcEsp);
    item.RefNFP.CNPJCPF = CNPJCPF(refNFP);
    item.RefNFP.IE = Texto(refNFP, "IE", tcEsp);
    item.RefNFP.modelo = TextoDoInteiro(refNFP, "mod");
    item.RefNFP.serie = Inteiro(refNFP, "serie");
    item.RefNFP.nNF = Inteiro(refNFP, "nNF");
  }

  item.refCTe = Texto(ANode, "refCTe", tcEsp);

  if (TQuilXmlNode* refECF = Filho(ANode, "refECF")) {
    item.RefECF.modelo = Codigo(refECF, "mod", StrToECFModRef);
    item.RefECF.nECF = Texto(refECF, "nECF");
    item.RefECF.nCOO = Texto(refECF, "nCOO");
  }
}

void TNFeXmlReader::Ler_gCompraGov(TgCompraGov& gCompraGov, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gCompraGov.tpEnteGov = Codigo(ANode, "tpEnteGov", StrTotpEnteGov);
  gCompraGov.pRedutor = Decimal(ANode, "pRedutor", tcDe4);
}

void TNFeXmlReader::LerEmit(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TEmit& emit = FNFe->Emit;
  emit.CNPJCPF = CNPJCPF(ANode);
  emit.xNome = Texto(ANode, "xNome");
  emit.xFant = Texto(ANode, "xFant");
  emit.IE = Texto(ANode, "IE");
  emit.IEST = Texto(ANode, "IEST");
  emit.IM = Texto(ANode, "IM");
  emit.CNAE = Texto(ANode, "CNAE");
  emit.CRT = Codigo(ANode, "CRT", StrToCRT);
  LerEmitEnderEmit(Filho(ANode, "enderEmit"));
}

void TNFeXmlReader::LerEmitEnderEmit(TQuilXmlNode* ANode) { LerEndereco(FNFe->Emit.EnderEmit, ANode); }

void TNFeXmlReader::LerAvulsa(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TAvulsa& avulsa = FNFe->Avulsa;
  avulsa.CNPJ = Texto(ANode, "CNPJ");
  avulsa.xOrgao = Texto(ANode, "xOrgao");
  avulsa.matr = Texto(ANode, "matr");
  avulsa.xAgente = Texto(ANode, "xAgente");
  avulsa.fone = Texto(ANode, "fone");
  avulsa.UF = Texto(ANode, "UF");
  avulsa.nDAR = Texto(ANode, "nDAR");
  avulsa.dEmi = Data(ANode, "dEmi", tcDat);
  avulsa.vDAR = Moeda(ANode, "vDAR", tcDe2);
  avulsa.repEmi = Texto(ANode, "repEmi");
  avulsa.dPag = Data(ANode, "dPag", tcDat);
}

void TNFeXmlReader::LerDest(TQuilXmlNode* ANode) {
  TDest& dest = FNFe->Dest;
  // A document without recipient is a sale to a non-taxpayer.
  if (ANode == nullptr) {
    dest.indIEDest = TqmtindIEDest::inNaoContribuinte;
    return;
  }
  const double v = Versao();
  dest.CNPJCPF = CNPJCPF(ANode);
  if (v >= 3) dest.idEstrangeiro = Texto(ANode, "idEstrangeiro");
  dest.xNome = Texto(ANode, "xNome");
  if (v >= 3) dest.indIEDest = Codigo(ANode, "indIEDest", StrToindIEDest);
  dest.IE = Texto(ANode, "IE");
  dest.ISUF = Texto(ANode, "ISUF");
  if (v >= 3) dest.IM = Texto(ANode, "IM");
  dest.Email = Texto(ANode, "email");
  LerDestEnderDest(Filho(ANode, "enderDest"));
}

void TNFeXmlReader::LerDestEnderDest(TQuilXmlNode* ANode) { LerEndereco(FNFe->Dest.EnderDest, ANode); }

void TNFeXmlReader::LerRetirada(TQuilXmlNode* ANode) { LerLocal(FNFe->Retirada, ANode); }

void TNFeXmlReader::LerEntrega(TQuilXmlNode* ANode) { LerLocal(FNFe->Entrega, ANode); }

}  // namespace quil
