// The frame of the reader (entry, protocol, dispatch of the infNFe groups)
// and the header and party groups.
#include "nfe/component/NFeXmlReader.h"

#include <algorithm>

#include "foundation/util/QuilUtilBase.h"
#include "nfe/component/NFeMensagens.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/component/detail/NFeXmlLeitura.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "xml/XmlConsts.h"

namespace quil {

using namespace leitura;

namespace {

// The addresses of the issuer and of the recipient: a country left out is
// Brazil.
void LerEndereco(TEndereco& Endereco, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  Endereco.xLgr = Texto(grupo, "xLgr");
  Endereco.nro = Texto(grupo, "nro");
  Endereco.xCpl = Texto(grupo, "xCpl");
  Endereco.xBairro = Texto(grupo, "xBairro");
  Endereco.cMun = Inteiro(grupo, "cMun");
  Endereco.xMun = Texto(grupo, "xMun");
  Endereco.UF = Texto(grupo, "UF");
  Endereco.CEP = Inteiro(grupo, "CEP");
  Endereco.cPais = Inteiro(grupo, "cPais");
  if (Endereco.cPais == 0) Endereco.cPais = 1058;
  Endereco.xPais = Texto(grupo, "xPais");
  if (Endereco.xPais.empty()) Endereco.xPais = "BRASIL";
  Endereco.fone = Texto(grupo, "fone");
}

// Pick-up and delivery places, which take no country default.
void LerLocal(TLocal& Local, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  Local.CNPJCPF = CNPJCPF(grupo);
  Local.xNome = Texto(grupo, "xNome");
  Local.xLgr = Texto(grupo, "xLgr");
  Local.nro = Texto(grupo, "nro");
  Local.xCpl = Texto(grupo, "xCpl");
  Local.xBairro = Texto(grupo, "xBairro");
  Local.cMun = Inteiro(grupo, "cMun");
  Local.xMun = Texto(grupo, "xMun");
  Local.UF = Texto(grupo, "UF");
  Local.CEP = Inteiro(grupo, "CEP");
  Local.cPais = Inteiro(grupo, "cPais");
  Local.xPais = Texto(grupo, "xPais");
  Local.fone = Texto(grupo, "fone");
  Local.Email = Texto(grupo, "email");
  Local.IE = Texto(grupo, "IE");
}

}  // namespace

TNFeXmlReader::TNFeXmlReader(TNFe* AOwner) : FNFe(AOwner) {}

bool TNFeXmlReader::LerXml() {
  if (FNFe == nullptr) throw Exception("Destino não informado, informe a classe [TNFe] de destino.");
  if (EstaVazio(Arquivo())) throw Exception("Arquivo xml da Nfe não carregado.");

  Document().Clear();
  // The model is read from a tree of the text's own, made without libxml2's
  // tree; the reader's document holds the text, parsed if anyone looks. A
  // text that needs libxml2's tree (see TXmlReadTree), or a host's hook,
  // which is handed the document's objects, is read through the document.
  TXmlReadTree arvore;
  if (OnObterConteudoTag == nullptr && arvore.Parse(Arquivo(), NAME_SPACE_NFE)) {
    Document().LoadFromXmlOnDemand(ArquivoCompartilhado());
  } else {
    Document().LoadFromXmlDeferred(Arquivo());
    arvore.Build(Document(), NAME_SPACE_NFE);
  }
  return LerArvore(arvore);
}

bool TNFeXmlReader::LerXml(const TXmlReadTree& AArvore) {
  if (OnObterConteudoTag != nullptr) return LerXml();
  if (FNFe == nullptr) throw Exception("Destino não informado, informe a classe [TNFe] de destino.");
  if (EstaVazio(Arquivo())) throw Exception("Arquivo xml da Nfe não carregado.");
  Document().LoadFromXmlOnDemand(ArquivoCompartilhado());
  return LerArvore(AArvore);
}

bool TNFeXmlReader::LerArvore(const TXmlReadTree& AArvore) {
  const auto filho = [&](TNo ANode, std::string_view Nome) {
    return TNo{&AArvore, TXmlReadTree::Child(ANode.No, Nome)};
  };

  FProtocoloRecusado.clear();
  FNFeAssinada = false;
  TNo documento{&AArvore, AArvore.Root()};
  TNo protocolo{&AArvore, nullptr};
  const TXmlReadNode* proc = nullptr;
  if (documento.No->Name == "nfeProc") {
    proc = documento.No;
    // The checks take no NFe of two, whatever their namespaces: neither
    // does the reader.
    const TXmlReadNode* raiz = documento.No;
    if (std::count_if(raiz->Children, raiz->Children + raiz->ChildCount,
                      [](const TXmlReadChild& C) { return C.Node != nullptr && C.Node->Local() == "NFe"; }) > 1)
      throw Exception(std::string(SMaisDeUmaNFe));
    protocolo = filho(documento, "protNFe");
    documento = filho(documento, "NFe");
  }
  // An nfeProc without the NFe its reader finds (none, one of another
  // namespace, one in a comment), or whose NFe has no infNFe, holds no note
  // the protocol could name: the protocol is no note's, and nothing reads
  // as authorized.
  if (documento == nullptr) {
    if (protocolo != nullptr) FProtocoloRecusado = std::string(SNFeNaoEncontrada);
    return true;
  }
  const TNo infNFe = filho(documento, "infNFe");
  if (infNFe == nullptr) throw Exception("Arquivo xml incorreto.");

  const TXmlReadAttribute* id = Atributo(infNFe, "Id");
  if (id == nullptr) throw Exception("Não encontrei o atributo: Id");
  // The protocol is the note's only when it is the nfeProc's one and names
  // the note by its key and the digest of its signature; any other is not
  // read, and the note is then not authorized. It is judged and read before
  // the groups, as ever, so that a group that fails to read leaves it read.
  if (protocolo != nullptr) {
    FProtocoloRecusado = ProtocoloDeOutraNFe(AArvore, proc, documento.No);
    LerProtNFe(protocolo, !FProtocoloRecusado.empty());
    if (FProtocoloRecusado.empty()) LerCancelamento(TNo{&AArvore, proc}, AArvore.Text(id));
  }
  const TXmlReadNode* assinatura = TXmlReadTree::Child(documento.No, "{" + std::string(XmlDSigNs) + "}Signature");
  FNFeAssinada = assinatura != nullptr;
  FNFe->infNFe.ID = AArvore.Text(id);

  const TXmlReadAttribute* versao = Atributo(infNFe, "versao");
  if (versao == nullptr) throw Exception("Não encontrei o atributo: versao");
  const std::string textoVersao = AArvore.Text(versao);
  try {
    FNFe->infNFe.Versao = StringToFloat(textoVersao);
  } catch (const EConvertError&) {
    ErroConversao("infNFe/@versao", textoVersao, "não é um número");
  }

  LerInfNFe(infNFe);
  LerInfNFeSupl(filho(documento, "infNFeSupl"));
  LerSignature(AArvore, assinatura, FNFe->signature);
  return true;
}

void TNFeXmlReader::LerProtNFe(TNo ANode, bool ADeOutraNFe) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  const TGrupo infProt(grupo.FilhoAnyNs("infProt"));
  if (!infProt) return;
  TProcNFe& proc = FNFe->procNFe;
  if (ADeOutraNFe) {
    // Present, but not the note's: the note has no protocol of its own.
    proc.LimparProtocolo();
    return;
  }
  proc.tpAmb = Codigo(infProt, "tpAmb", StrToTpAmb);
  proc.verAplic = Texto(infProt, "verAplic");
  proc.chNFe = Texto(infProt, "chNFe");
  proc.dhRecbto = Data(infProt, "dhRecbto", tcDatHor);
  proc.nProt = Texto(infProt, "nProt");
  proc.digVal = Texto(infProt, "digVal");
  // A status that is no number is no status: the note is not final on it.
  proc.cStat = SituacaoDoTexto(Texto(infProt, "cStat"));
  proc.xMotivo = Texto(infProt, "xMotivo");
  proc.cMsg = Inteiro(infProt, "cMsg");
  proc.xMsg = Texto(infProt, "xMsg");
}

void TNFeXmlReader::LerCancelamento(TNo AProc, std::string_view AId) {
  // Only an authorized note is cancelled, and only by the authority's answer
  // that registered its cancellation, kept beside its protocol: of its key,
  // of a cancellation's type, with a status that registers it, in the
  // record's namespace (the tree names another's otherwise).
  TProcNFe& proc = FNFe->procNFe;
  if (!TQuilNFe::CstatProcessado(proc.cStat)) return;
  const std::string_view chave = AId.starts_with("NFe") ? AId.substr(3) : AId;
  for (const TNo retorno : TGrupo(AProc).Filhos("retEvento")) {
    const TGrupo inf(Filho(TGrupo(retorno), "infEvento"));
    if (!inf) continue;
    const std::string tipo = Texto(inf, "tpEvento");
    const bool cancelamento =
        tipo == TpEventoToStr(TqmtTpEvento::teCancelamento) || tipo == TpEventoToStr(TqmtTpEvento::teCancSubst);
    const int situacao = SituacaoDoTexto(Texto(inf, "cStat"));
    if (!cancelamento || !EventoRegistrado(situacao, tipo)) continue;
    const std::string sequencia = Texto(inf, "nSeqEvento");
    if (!RespostaDeOutroPedido(
             TPedidoDaAutoridade::Evento,
             [&](std::string_view ANome) {
               return ANome == "chNFe" ? std::string(chave) : ANome == "tpEvento" ? tipo : sequencia;
             },
             [&](std::string_view ANome) { return Texto(inf, ANome); })
             .empty())
      continue;
    // The note reads as the protocol query reads a cancelled one: the
    // cancellation's status (out of time, when registered so), and the
    // event's number, time and words.
    proc.cStat = situacao == 155 ? 151 : 101;
    proc.nProt = Texto(inf, "nProt");
    proc.dhRecbto = Data(inf, "dhRegEvento", tcDatHor);
    proc.xMotivo = Texto(inf, "xMotivo");
  }
}

void TNFeXmlReader::LerInfNFe(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  // Later groups test what earlier ones set (the IPI of an item looks at
  // Ide.tpNF), so the order is fixed.
  LerIde(Filho(grupo, "ide"));
  LerEmit(Filho(grupo, "emit"));
  LerAvulsa(Filho(grupo, "avulsa"));
  LerDest(Filho(grupo, "dest"));
  LerRetirada(Filho(grupo, "retirada"));
  LerEntrega(Filho(grupo, "entrega"));

  for (TNo autXML : grupo.Filhos("autXML")) FNFe->autXML->New()->CNPJCPF = CNPJCPF(autXML);

  for (TNo det : grupo.Filhos("det")) LerDet(det);

  LerTotal(Filho(grupo, "total"));
  LerTransp(Filho(grupo, "transp"));
  LerCobr(ANode);
  LerInfIntermed(Filho(grupo, "infIntermed"));
  LerInfAdic(Filho(grupo, "infAdic"));
  LerExporta(Filho(grupo, "exporta"));
  LerCompra(Filho(grupo, "compra"));
  LerCana(Filho(grupo, "cana"));
  LerInfRespTec(Filho(grupo, "infRespTec"));
  LerAgropecuario(Filho(grupo, "agropecuario"));
}

void TNFeXmlReader::LerIde(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TIde& ide = FNFe->Ide;
  const double v = Versao();
  ide.cUF = Inteiro(grupo, "cUF");
  // A code of zeros, or none, is told apart from a real code by -2.
  ide.cNF = Inteiro(grupo, "cNF");
  if (ide.cNF == 0) ide.cNF = -2;
  ide.natOp = Texto(grupo, "natOp");
  ide.indPag = Codigo(grupo, "indPag", StrToIndpag);
  ide.modelo = Inteiro(grupo, "mod");
  ide.serie = Inteiro(grupo, "serie");
  ide.nNF = Inteiro(grupo, "nNF");
  if (v >= 3) {
    ide.dEmi = Data(grupo, "dhEmi", tcDatHor);
    ide.dSaiEnt = Data(grupo, "dhSaiEnt", tcDatHor);
  } else {
    ide.dEmi = Data(grupo, "dEmi", tcDat);
    ide.dSaiEnt = Data(grupo, "dSaiEnt", tcDat);
    ide.hSaiEnt = Data(grupo, "hSaiEnt", tcHor);
  }
  ide.tpNF = Codigo(grupo, "tpNF", StrToTpNF);
  if (v >= 3) ide.idDest = Codigo(grupo, "idDest", StrToDestinoOperacao);
  ide.cMunFG = Inteiro(grupo, "cMunFG");
  ide.cMunFGIBS = Inteiro(grupo, "cMunFGIBS");
  ide.tpImp = Codigo(grupo, "tpImp", StrToTpImp);
  ide.tpEmis = Codigo(grupo, "tpEmis", StrToTpEmis);
  ide.cDV = Inteiro(grupo, "cDV");
  ide.tpAmb = Codigo(grupo, "tpAmb", StrToTpAmb);
  ide.finNFe = Codigo(grupo, "finNFe", StrToFinNFe);
  if (v >= 4) {
    ide.tpNFDebito = Codigo(grupo, "tpNFDebito", StrTotpNFDebito);
    ide.tpNFCredito = Codigo(grupo, "tpNFCredito", StrTotpNFCredito);
  }
  if (v >= 3) {
    ide.indFinal = Codigo(grupo, "indFinal", StrToConsumidorFinal);
    ide.indPres = Codigo(grupo, "indPres", StrToPresencaComprador);
  }
  if (v >= 4) ide.indIntermed = Codigo(grupo, "indIntermed", StrToIndIntermed);
  ide.procEmi = Codigo(grupo, "procEmi", StrToprocEmi);
  ide.verProc = Texto(grupo, "verProc");
  ide.dhCont = Data(grupo, "dhCont", tcDatHor);
  ide.xJust = Texto(grupo, "xJust");

  for (TNo nfRef : grupo.Filhos("NFref")) LerIdeNFref(nfRef);

  Ler_gCompraGov(ide.gCompraGov, Filho(grupo, "gCompraGov"));
}

void TNFeXmlReader::LerIdeNFref(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TNFrefCollectionItem& item = *FNFe->Ide.NFref.New();
  item.refNFe = Texto(grupo, "refNFe", tcEsp);
  item.refNFeSig = Texto(grupo, "refNFeSig", tcEsp);

  if (const TGrupo refNF{Filho(grupo, "refNF")}) {
    item.RefNF.cUF = Inteiro(refNF, "cUF");
    item.RefNF.AAMM = Texto(refNF, "AAMM", tcEsp);
    item.RefNF.CNPJ = Texto(refNF, "CNPJ", tcEsp);
    item.RefNF.modelo = Inteiro(refNF, "mod");
    item.RefNF.serie = Inteiro(refNF, "serie");
    item.RefNF.nNF = Inteiro(refNF, "nNF");
  }

  if (const TGrupo refNFP{Filho(grupo, "refNFP")}) {
    item.RefNFP.cUF = Inteiro(refNFP, "cUF");
    item.RefNFP.AAMM = Texto(refNFP, "AAMM", tcEsp);
    item.RefNFP.CNPJCPF = CNPJCPF(refNFP);
    item.RefNFP.IE = Texto(refNFP, "IE", tcEsp);
    item.RefNFP.modelo = TextoDoInteiro(refNFP, "mod");
    item.RefNFP.serie = Inteiro(refNFP, "serie");
    item.RefNFP.nNF = Inteiro(refNFP, "nNF");
  }

  item.refCTe = Texto(grupo, "refCTe", tcEsp);

  if (const TGrupo refECF{Filho(grupo, "refECF")}) {
    item.RefECF.modelo = Codigo(refECF, "mod", StrToECFModRef);
    item.RefECF.nECF = Texto(refECF, "nECF");
    item.RefECF.nCOO = Texto(refECF, "nCOO");
  }
}

void TNFeXmlReader::Ler_gCompraGov(TgCompraGov& gCompraGov, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gCompraGov.tpEnteGov = Codigo(grupo, "tpEnteGov", StrTotpEnteGov);
  gCompraGov.pRedutor = Decimal(grupo, "pRedutor", tcDe4);
}

void TNFeXmlReader::LerEmit(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TEmit& emit = FNFe->Emit;
  emit.CNPJCPF = CNPJCPF(grupo);
  emit.xNome = Texto(grupo, "xNome");
  emit.xFant = Texto(grupo, "xFant");
  emit.IE = Texto(grupo, "IE");
  emit.IEST = Texto(grupo, "IEST");
  emit.IM = Texto(grupo, "IM");
  emit.CNAE = Texto(grupo, "CNAE");
  emit.CRT = Codigo(grupo, "CRT", StrToCRT);
  LerEmitEnderEmit(Filho(grupo, "enderEmit"));
}

void TNFeXmlReader::LerEmitEnderEmit(TNo ANode) { LerEndereco(FNFe->Emit.EnderEmit, ANode); }

void TNFeXmlReader::LerAvulsa(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TAvulsa& avulsa = FNFe->Avulsa;
  avulsa.CNPJ = Texto(grupo, "CNPJ");
  avulsa.xOrgao = Texto(grupo, "xOrgao");
  avulsa.matr = Texto(grupo, "matr");
  avulsa.xAgente = Texto(grupo, "xAgente");
  avulsa.fone = Texto(grupo, "fone");
  avulsa.UF = Texto(grupo, "UF");
  avulsa.nDAR = Texto(grupo, "nDAR");
  avulsa.dEmi = Data(grupo, "dEmi", tcDat);
  avulsa.vDAR = Moeda(grupo, "vDAR", tcDe2);
  avulsa.repEmi = Texto(grupo, "repEmi");
  avulsa.dPag = Data(grupo, "dPag", tcDat);
}

void TNFeXmlReader::LerDest(TNo ANode) {
  TDest& dest = FNFe->Dest;
  // A document without recipient is a sale to a non-taxpayer.
  if (ANode == nullptr) {
    dest.indIEDest = TqmtindIEDest::inNaoContribuinte;
    return;
  }
  const TGrupo grupo(ANode);
  const double v = Versao();
  dest.CNPJCPF = CNPJCPF(grupo);
  if (v >= 3) dest.idEstrangeiro = Texto(grupo, "idEstrangeiro");
  dest.xNome = Texto(grupo, "xNome");
  if (v >= 3) dest.indIEDest = Codigo(grupo, "indIEDest", StrToindIEDest);
  dest.IE = Texto(grupo, "IE");
  dest.ISUF = Texto(grupo, "ISUF");
  if (v >= 3) dest.IM = Texto(grupo, "IM");
  dest.Email = Texto(grupo, "email");
  LerDestEnderDest(Filho(grupo, "enderDest"));
}

void TNFeXmlReader::LerDestEnderDest(TNo ANode) { LerEndereco(FNFe->Dest.EnderDest, ANode); }

void TNFeXmlReader::LerRetirada(TNo ANode) { LerLocal(FNFe->Retirada, ANode); }

void TNFeXmlReader::LerEntrega(TNo ANode) { LerLocal(FNFe->Entrega, ANode); }

}  // namespace quil
