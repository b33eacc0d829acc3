/*
 * Reads the product items and the groups that hang from them, tied together by number alone:
 * Ler_Produto adds item n and passes n on, and each sub-reader builds its section names from it. A
 * repeated group ends at the first number whose probe key fails, so a gap in the numbering hides
 * the entries after it. A single group whose probe fails is skipped and its part of the model
 * stays as it was. Taxes hang from Ler_ProdutoImposto and the fuel's subgroups from
 * Ler_ProdutoCombustivel.
 */
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/detail/CamposItens.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

void TNFeIniReader::Ler_Produto(const TIni& AINIRec, TDetCollection& Det) {
  LerSerie(3, [&](int n) {
    // The name is chosen anew for each item, so one text may hold Produto001 and det002. When both
    // names exist for the same number, det is ignored.
    const std::string secao = SecaoOuAlternativa(AINIRec, SecaoItem("Produto", n), SecaoItem("det", n));
    // An item whose code is given empty is still an item.
    if (AINIRec.Ler(secao, "Codigo|cProd", kFim) == kFim) return false;
    TDetCollectionItem& det = *Det.New();
    // Taken from the section number and not from the place in Det, so the two differ when the
    // model already held items.
    det.Prod.nItem = n;
    TLeitorCampos v(AINIRec, secao);
    CamposProduto(v, det);

    TProd& prod = det.Prod;
    Ler_ProdutogCred(AINIRec, *prod.CredPresumido, n);
    Ler_ProdutoNVE(AINIRec, prod.NVE, n);
    Ler_ProdutoRastro(AINIRec, prod.rastro, n);
    Ler_ProdutoDI(AINIRec, prod.DI, n);
    Ler_ProdutoDetExport(AINIRec, *prod.detExport, n);
    const std::string devolucao = SecaoItem("impostoDevol", n);
    // Without pDevol the whole group is skipped. Its fields go to the item itself, which is why
    // CamposImpostoDevol receives det and not prod.
    if (Prossegue(AINIRec.Ler(devolucao, "pDevol", kFim))) {
      TLeitorCampos d(AINIRec, devolucao);
      CamposImpostoDevol(d, det);
    }
    Ler_ProdutoVeiculo(AINIRec, prod.veicProd, n);
    Ler_ProdutoMedicamento(AINIRec, prod.med, n);
    Ler_ProdutoArma(AINIRec, prod.arma, n);
    Ler_ProdutoCombustivel(AINIRec, prod.comb, n);
    Ler_ProdutoImposto(AINIRec, det.Imposto, n);
    Ler_ProdutoObsContItem(AINIRec, det.obsCont, n);
    Ler_ProdutoObsFiscoItem(AINIRec, det.obsFisco, n);
    Ler_Det_DFeReferenciado(AINIRec, det.DFeReferenciado, n);
    return true;
  });
}

void TNFeIniReader::Ler_ProdutogCred(const TIni& AINIRec, TCredPresumidoCollection& CredPresumido, int Idx) {
  // The entry number has a single digit here: the first entry of item 2 is gCred0021, and the
  // count can go no further than 9.
  LerSerie(1, [&](int n) {
    const std::string secao = SecaoEntrada("gCred", Idx, n, 1);
    if (AINIRec.Ler(secao, "cCredPresumido", "").empty()) return false;
    TLeitorCampos v(AINIRec, secao);
    // New() comes after the probe, so the number that ends the series leaves no blank entry
    // behind.
    CamposCreditoPresumido(v, *CredPresumido.New());
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoNVE(const TIni& AINIRec, TNVECollection& NVE, int Idx) {
  LerSerie(3, [&](int n) {
    // The section carries a single value, which is its own probe: an absent or empty NVE ends the
    // series.
    std::string valor = AINIRec.Ler(SecaoEntrada("NVE", Idx, n), "NVE", "");
    if (valor.empty()) return false;
    NVE.New()->NVE = std::move(valor);
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoRastro(const TIni& AINIRec, TRastroCollection& Rastro, int Idx) {
  LerSerie(3, [&](int n) {
    const std::string secao = SecaoEntrada("rastro", Idx, n);
    // The default is the empty text and not kFim, so a lot whose number is literally FIM is still
    // read.
    if (AINIRec.Ler(secao, "nLote", "").empty()) return false;
    TLeitorCampos v(AINIRec, secao);
    CamposRastro(v, *Rastro.New());
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoDI(const TIni& AINIRec, TDICollection& DI, int Idx) {
  LerSerie(3, [&](int n) {
    const std::string secao = SecaoEntrada("DI", Idx, n);
    // The leftmost name present wins, even with an empty text: an empty NumeroDI ends the series
    // although nDi may hold a number.
    if (AINIRec.Ler(secao, "NumeroDI|nDi", "").empty()) return false;
    TDICollectionItem& di = *DI.New();
    TLeitorCampos v(AINIRec, secao);
    CamposDI(v, di);
    // Nested in the loop because the sections of the additions carry this declaration's number n
    // next to the item's.
    Ler_ProdutoADI(AINIRec, di.adi, Idx, n);
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoADI(const TIni& AINIRec, TAdiCollection& adi, int Idx, int IdxDI) {
  LerSerie(3, [&](int n) {
    // Three numbers follow the prefix: the item, the declaration and the addition, so the name of
    // addition 3 ends in 003. The adi form is built the same way and used when the LADI section
    // has no keys.
    const std::string ladi = SecaoEntrada("LADI", Idx, IdxDI) + NomeSecao("", n, 3);
    const std::string secao = SecaoOuAlternativa(AINIRec, ladi, SecaoEntrada("adi", Idx, IdxDI) + NomeSecao("", n, 3));
    if (!Prossegue(AINIRec.Ler(secao, "nAdicao|NumeroAdicao", kFim))) return false;
    TLeitorCampos v(AINIRec, secao);
    CamposAdicao(v, *adi.New());
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoDetExport(const TIni& AINIRec, TdetExportCollection& detExport, int Idx) {
  LerSerie(3, [&](int n) {
    const std::string secao = SecaoEntrada("detExport", Idx, n);
    // One of the three keys is enough to make an entry; the series ends only when all three fail.
    if (!Prossegue(AINIRec.Ler(secao, "nRE", kFim)) && !Prossegue(AINIRec.Ler(secao, "chNFe", kFim)) &&
        !Prossegue(AINIRec.Ler(secao, "nDraw", kFim)))
      return false;
    TLeitorCampos v(AINIRec, secao);
    CamposDetExport(v, *detExport.New());
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoVeiculo(const TIni& AINIRec, TveicProd& veicProd, int Idx) {
  const std::string secao = SecaoOuAlternativa(AINIRec, SecaoItem("Veiculo", Idx), SecaoItem("veicProd", Idx));
  // The chassis key decides for the whole group: without it the other vehicle keys are not read.
  if (!Prossegue(AINIRec.Ler(secao, "Chassi", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposVeiculo(v, veicProd);
}

void TNFeIniReader::Ler_ProdutoMedicamento(const TIni& AINIRec, TMedCollection& med, int Idx) {
  LerSerie(3, [&](int n) {
    // Chosen for each entry, so both section names may appear within the series of one item.
    const std::string secao =
        SecaoOuAlternativa(AINIRec, SecaoEntrada("Medicamento", Idx, n), SecaoEntrada("med", Idx, n));
    if (!Prossegue(AINIRec.Ler(secao, "cProdANVISA", kFim))) return false;
    TLeitorCampos v(AINIRec, secao);
    CamposMedicamento(v, *med.New(), true);
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoArma(const TIni& AINIRec, TArmaCollection& arma, int Idx) {
  LerSerie(3, [&](int n) {
    const std::string secao = SecaoEntrada("Arma", Idx, n);
    // An entry without nSerie ends the series, even if its section has other keys.
    if (!Prossegue(AINIRec.Ler(secao, "nSerie", kFim))) return false;
    TLeitorCampos v(AINIRec, secao);
    CamposArma(v, *arma.New());
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoCombustivel(const TIni& AINIRec, TComb& comb, int Idx) {
  const std::string secao = SecaoOuAlternativa(AINIRec, SecaoItem("Combustivel", Idx), SecaoItem("comb", Idx));
  if (!Prossegue(AINIRec.Ler(secao, "cProdANP", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposCombustivel(v, comb);
  Ler_ProdutoCombustivelOrigemComb(AINIRec, *comb.origComb, Idx);
  // This group, encerrante and ICMSComb test no key of their own: once the fuel is read their
  // fields are walked even if the sections are absent. ICMSInter and ICMSCons do test one, and are
  // left untouched without it.
  Ler_ProdutoCombustivelCIDE(AINIRec, comb.CIDE, Idx);
  Ler_ProdutoCombustivelEncerrante(AINIRec, comb.encerrante, Idx);
  Ler_ProdutoCombustivelICMSComb(AINIRec, comb.ICMS, Idx);
  Ler_ProdutoCombustivelICMSInter(AINIRec, comb.ICMSInter, Idx);
  Ler_ProdutoCombustivelICMSCons(AINIRec, comb.ICMSCons, Idx);
}

void TNFeIniReader::Ler_ProdutoCombustivelOrigemComb(const TIni& AINIRec, TorigCombCollection& origComb, int Idx) {
  // The entry number has two digits where the item has three: entry 3 of item 1 is origComb00103.
  // The width given to SecaoEntrada must match the one given to LerSerie.
  LerSerie(2, [&](int n) {
    const std::string secao = SecaoEntrada("origComb", Idx, n, 2);
    if (!Prossegue(AINIRec.Ler(secao, "cUFOrig", kFim))) return false;
    TLeitorCampos v(AINIRec, secao);
    CamposOrigemCombustivel(v, *origComb.New());
    return true;
  });
}

void TNFeIniReader::Ler_ProdutoCombustivelCIDE(const TIni& AINIRec, TCIDE& CIDE, int Idx) {
  TLeitorCampos v(AINIRec, SecaoItem("CIDE", Idx));
  CamposCIDE(v, CIDE);
}

void TNFeIniReader::Ler_ProdutoCombustivelEncerrante(const TIni& AINIRec, Tencerrante& encerrante, int Idx) {
  TLeitorCampos v(AINIRec, SecaoItem("encerrante", Idx));
  CamposEncerrante(v, encerrante);
}

void TNFeIniReader::Ler_ProdutoCombustivelICMSComb(const TIni& AINIRec, TICMSComb& ICMS, int Idx) {
  TLeitorCampos v(AINIRec, SecaoItem("ICMSComb", Idx));
  CamposICMSComb(v, ICMS);
}

void TNFeIniReader::Ler_ProdutoCombustivelICMSInter(const TIni& AINIRec, TICMSInter& ICMSInter, int Idx) {
  const std::string secao = SecaoItem("ICMSInter", Idx);
  // The test is on this one key, so a section that gives only other values of the group is not
  // read.
  if (!Prossegue(AINIRec.Ler(secao, "vBCICMSSTDest", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposICMSInter(v, ICMSInter);
}

void TNFeIniReader::Ler_ProdutoCombustivelICMSCons(const TIni& AINIRec, TICMSCons& ICMSCons, int Idx) {
  const std::string secao = SecaoItem("ICMSCons", Idx);
  if (!Prossegue(AINIRec.Ler(secao, "vBCICMSSTCons", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposICMSCons(v, ICMSCons);
}

// --- Taxes ---------------------------------------------------------------------------------------

void TNFeIniReader::Ler_ProdutoImposto(const TIni& AINIRec, TImposto& Imposto, int Idx) {
  // Nothing here chooses between taxes: each reader decides by its own section, and an item with
  // both an ICMS and an ISSQN section gets both groups.
  Ler_ImpostoICMS(AINIRec, Imposto.ICMS, Idx);
  Ler_ImpostoICMSUFDest(AINIRec, Imposto.ICMSUFDest, Idx);
  Ler_ImpostoIPI(AINIRec, Imposto.IPI, Idx);
  Ler_ImpostoII(AINIRec, Imposto.II, Idx);
  Ler_ImpostoPIS(AINIRec, Imposto.PIS, Idx);
  Ler_ImpostoPISST(AINIRec, Imposto.PISST, Idx);
  Ler_ImpostoCOFINS(AINIRec, Imposto.COFINS, Idx);
  Ler_ImpostoCOFINSST(AINIRec, Imposto.COFINSST, Idx);
  Ler_ImpostoISSQN(AINIRec, Imposto.ISSQN, Idx);
  Ler_ISel(AINIRec, Imposto.ISel, Idx);
  Ler_IBSCBS(AINIRec, Imposto.IBSCBS, Idx);
}

void TNFeIniReader::Ler_ImpostoICMS(const TIni& AINIRec, TICMS& ICMS, int Idx) {
  const std::string secao = SecaoItem("ICMS", Idx);
  // The writer writes both codes in every section; both empty is the export
  // of a situation that is no code (a text that is none reads as the empty
  // code), and the section is read so that it comes back with its values.
  const std::string* cst = AINIRec.Procurar(secao, "CST");
  const std::string* csosn = AINIRec.Procurar(secao, "CSOSN");
  // Procurar returns null for an absent key, which tells it from a key given empty; Ler could not
  // do so without a marker default. The null tests come first because both pointers are then
  // followed. A section with an empty CST and no CSOSN key is not this case and is skipped below.
  const bool semCodigo = cst != nullptr && csosn != nullptr && cst->empty() && csosn->empty();
  if (!semCodigo && !Prossegue(AINIRec.Ler(secao, "CST", kFim)) && !Prossegue(AINIRec.Ler(secao, "CSOSN", kFim)))
    return;
  TLeitorCampos v(AINIRec, secao);
  CamposICMS(v, ICMS);
  // The partition and the ST passed on share their codes with the ordinary
  // groups, and the writer writes the plain code: the values that only they
  // carry (the partition's state, the destination's ST) tell them apart, or
  // the document would come back with an ordinary group and without them.
  using enum TqmtCSTIcms;
  // Runs after CamposICMS because it tests the values just read. With UFST filled, CST 10 becomes
  // cstPart10 and another code such as 41 stays as it is; the destination's ST values are then not
  // looked at.
  if (!ICMS.UFST.empty()) {
    if (ICMS.CST == cst10) ICMS.CST = cstPart10;
    if (ICMS.CST == cst90) ICMS.CST = cstPart90;
  } else if (ICMS.vBCSTDest > Currency() || ICMS.vICMSSTDest > Currency()) {
    // Either value above zero is enough: CST 60 with vICMSSTDest of 12.50 becomes cstRep60, while
    // zero in both keeps the plain 60.
    if (ICMS.CST == cst41) ICMS.CST = cstRep41;
    if (ICMS.CST == cst60) ICMS.CST = cstRep60;
  }
}

void TNFeIniReader::Ler_ImpostoICMSUFDest(const TIni& AINIRec, TICMSUFDest& ICMSUFDest, int Idx) {
  const std::string secao = SecaoItem("ICMSUFDest", Idx);
  if (!Prossegue(AINIRec.Ler(secao, "vBCUFDest", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposICMSUFDest(v, ICMSUFDest);
}

void TNFeIniReader::Ler_ImpostoIPI(const TIni& AINIRec, TIPI& IPI, int Idx) {
  const std::string secao = SecaoItem("IPI", Idx);
  // The situation code is the probe, so an IPI section that gives values but no CST is skipped.
  if (!Prossegue(AINIRec.Ler(secao, "CST", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposIPI(v, IPI);
}

void TNFeIniReader::Ler_ImpostoII(const TIni& AINIRec, TII& II, int Idx) {
  const std::string secao = SecaoItem("II", Idx);
  if (!Prossegue(AINIRec.Ler(secao, "vBC|ValorBase", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposII(v, II);
}

void TNFeIniReader::Ler_ImpostoPIS(const TIni& AINIRec, TPIS& PIS, int Idx) {
  const std::string secao = SecaoItem("PIS", Idx);
  if (!Prossegue(AINIRec.Ler(secao, "CST", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposPIS(v, PIS);
}

namespace {

// The substitution groups' probe: base and quantity joined, each absent key
// giving half of "FIM"; the older names first.
bool SondaSubstituicao(const TIniLeitura& Ini, const std::string& Secao) {
  // With neither key the halves join to FIM and the newer names are tried. ValorBase = 100 alone
  // gives 100IM and Quantidade = 5 alone gives F5, so either one lets the group through.
  std::string valor = Ini.Ler(Secao, "ValorBase", "F") + Ini.Ler(Secao, "Quantidade", "IM");
  // Reached only when both older keys are absent; one of them present is enough to settle the
  // probe without vBC and qBCProd.
  if (valor == kFim) valor = Ini.Ler(Secao, "vBC", "F") + Ini.Ler(Secao, "qBCProd", "IM");
  return Prossegue(valor);
}

}  // namespace

void TNFeIniReader::Ler_ImpostoPISST(const TIni& AINIRec, TPISST& PISST, int Idx) {
  const std::string secao = SecaoItem("PISST", Idx);
  // The tax may be set by value or by quantity, so the probe accepts either base and asks for no
  // CST.
  if (!SondaSubstituicao(AINIRec, secao)) return;
  TLeitorCampos v(AINIRec, secao);
  CamposPISST(v, PISST);
}

void TNFeIniReader::Ler_ImpostoCOFINS(const TIni& AINIRec, TCOFINS& COFINS, int Idx) {
  const std::string secao = SecaoItem("COFINS", Idx);
  if (!Prossegue(AINIRec.Ler(secao, "CST", kFim))) return;
  TLeitorCampos v(AINIRec, secao);
  CamposCOFINS(v, COFINS);
}

void TNFeIniReader::Ler_ImpostoCOFINSST(const TIni& AINIRec, TCOFINSST& COFINSST, int Idx) {
  const std::string secao = SecaoItem("COFINSST", Idx);
  // The same probe as for PISST, so a change to SondaSubstituicao affects both substitution
  // groups.
  if (!SondaSubstituicao(AINIRec, secao)) return;
  TLeitorCampos v(AINIRec, secao);
  CamposCOFINSST(v, COFINSST);
}

void TNFeIniReader::Ler_ImpostoISSQN(const TIni& AINIRec, TISSQN& ISSQN, int Idx) {
  const std::string secao = SecaoItem("ISSQN", Idx);
  const std::string base = AINIRec.Ler(secao, "ValorBase|vBC", kFim);
  // A service without base is still a service: its list code says so.
  const bool tributado = Prossegue(base) && LerNumero(base, 0) > 0;
  // A base of 100 is read with or without a list code. A base of 0, or one that is no number, is
  // read only with a code: 0 with cListServ 14.01 passes, 0 alone returns.
  if (!tributado && AINIRec.Ler(secao, "cListServ|CodigoServico", "").empty()) return;
  TLeitorCampos v(AINIRec, secao);
  CamposISSQN(v, ISSQN);
}

void TNFeIniReader::Ler_ProdutoObsContItem(const TIni& AINIRec, TobsItem& obsCont, int Idx) {
  // One section for each item and no probe, so the fields are walked for every item read.
  TLeitorCampos v(AINIRec, SecaoItem("obsContItem", Idx));
  CamposObsItem(v, obsCont);
}

void TNFeIniReader::Ler_ProdutoObsFiscoItem(const TIni& AINIRec, TobsItem& obsFisco, int Idx) {
  // Shares CamposObsItem with the group above: a key added there is looked for in both sections.
  TLeitorCampos v(AINIRec, SecaoItem("obsFiscoItem", Idx));
  CamposObsItem(v, obsFisco);
}

}  // namespace quil
