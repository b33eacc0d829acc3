/*
 * Exercises the in-memory NF-e document model: its defaults, deep copies, owning lists and a few
 * small methods. Most tests turn an object into a Flat, whose Lines are "path=value" texts and
 * whose Objects are the addresses visited, then compare two of them. Equal Lines mean equal
 * content, and disjoint Objects mean that nothing is shared. Filler gives a source non-default
 * content first, so that a copy which drops a field shows up. Many tests also destroy the source
 * before reading the copy again, which makes any leftover pointer into it visible.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ModelWalkNFe.h"
#include "nfe/model/NFe.h"
#include "tests/common/Oracle.h"

namespace quil {
namespace {

using modeltest::Filler;
using modeltest::Flat;
using modeltest::Flatten;

// ---- Defaults -------------------------------------------------------------

TEST(NFeModelDefaults, DocumentStartsWithBrazilianAddressesAndNoItems) {
  TNFe nfe;
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  // The delivery and pickup addresses get no country from the constructor, unlike the issuer's and
  // recipient's above: a document that has neither group must not look as if it had one.
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Retirada.xPais, "");
  EXPECT_EQ(nfe.Entrega.cPais, 0);
  EXPECT_EQ(nfe.Entrega.xPais, "");
  EXPECT_EQ(nfe.infNFe.Versao, 0.0);
  EXPECT_EQ(nfe.Emit.CRT, TqmtCRT::crtRegimeNormal);
  EXPECT_EQ(nfe.Ide.tpAmb, TqmtTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.Ide.tpEmis, TqmtTipoEmissao::teNormal);
  EXPECT_EQ(nfe.Ide.tpNF, TqmtTipoNFe::tnEntrada);
  EXPECT_EQ(nfe.Ide.indPag, TqmtIndicadorPagamento::ipVista);
  EXPECT_EQ(nfe.Ide.modelo, 0);
  EXPECT_EQ(nfe.Det.Count(), 0);
  EXPECT_EQ(nfe.pag.Count(), 0);
  EXPECT_EQ(nfe.pag.vTroco, Currency());
  EXPECT_EQ(nfe.autXML->Count(), 0);
  EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, TtpGuia::tpgNenhum);
  EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, TqmtRegTribISSQN::RTISSMicroempresaMunicipal);
}

// Takes the text after the first '=': ".Emit.CRT=#2" gives "#2" and is not zero, while an
// enumeration at ordinal 0 gives "#0" and is. If a line had no '=', npos + 1 would wrap to 0 and
// the whole line would be compared.
bool HoldsZero(const std::string& line) {
  const std::string value = line.substr(line.find('=') + 1);
  return value.empty() || value == "0" || value == "#0" || value == "0/10000" || value == "0.000000";
}

// Outside the groups the constructor sets, every field of a new document holds
// zero, the empty text or its enumeration's first member.
TEST(NFeModelDefaults, EveryOtherFieldIsZeroEmptyOrFirstMember) {
  // Exact lines, path and value together, so another value in one of these fields fails as well. A
  // listed field that went back to zero would still pass the loop; the test above is the one that
  // pins these five values.
  const std::vector<std::string> set = {".Emit.EnderEmit.cPais=1058", ".Emit.EnderEmit.xPais=BRASIL", ".Emit.CRT=#2",
                                        ".Dest.EnderDest.cPais=1058", ".Dest.EnderDest.xPais=BRASIL"};
  // The range-for keeps the returned Flat alive through its Lines member. The TNFe itself is gone
  // once the walk has returned, which does no harm because only the texts are read.
  for (const std::string& line : Flatten(TNFe()).Lines)
    EXPECT_TRUE(HoldsZero(line) || std::find(set.begin(), set.end(), line) != set.end()) << line;
}

TEST(NFeModelDefaults, NewItemHasProductAndTaxesWithTheirDefaults) {
  TNFe nfe;
  // New() appends the item and returns a pointer that the list still owns, so the reference is
  // good only while nfe lives and must not be deleted.
  TDetCollectionItem& item = *nfe.Det.New();
  EXPECT_EQ(item.Prod.indEscala, TqmtIndEscala::ieNenhum);
  EXPECT_EQ(item.Prod.IndTot, TqmtIndicadorTotal::itSomaTotalNFe);
  EXPECT_EQ(item.Prod.DI.Count(), 0);
  // Lists reached with "->" sit behind a TAdoptedList, which can take over a list from its caller;
  // those reached with "." are plain members. Both kinds have to be usable straight after
  // construction.
  EXPECT_EQ(item.Prod.detExport->Count(), 0);
  EXPECT_EQ(item.Prod.comb.origComb->Count(), 0);
  EXPECT_EQ(item.obsCont.xCampo, "");
  EXPECT_EQ(item.DFeReferenciado.chaveAcesso, "");
  EXPECT_EQ(item.DFeReferenciado.nItem, 0);

  const TImposto& taxes = item.Imposto;
  EXPECT_EQ(taxes.ICMS.indDeduzDeson, TIndicadorEx::tieNenhum);
  EXPECT_EQ(taxes.ICMS.CST, TqmtCSTIcms::cst00);
  EXPECT_EQ(taxes.ICMS.CSOSN, TqmtCSOSNIcms::csosnVazio);
  EXPECT_EQ(taxes.ICMS.orig, TqmtOrigemMercadoria::oeNacional);
  EXPECT_EQ(taxes.ICMS.modBCST, TqmtDeterminacaoBaseIcmsST::dbisPrecoTabelado);
  EXPECT_EQ(taxes.IPI.CST, TqmtCstIpi::ipi00);
  EXPECT_EQ(taxes.PIS.CST, TqmtCstPis::pis01);
  EXPECT_EQ(taxes.COFINS.CST, TqmtCstCofins::cof01);
  EXPECT_EQ(taxes.IBSCBS.CST, TCSTIBSCBS::cstNenhum);
  EXPECT_EQ(taxes.IBSCBS.cClassTrib, TcClassTrib::ctNenhum);
  EXPECT_EQ(taxes.ISel.CSTIS, TCSTIS::cstisNenhum);
  EXPECT_EQ(taxes.IBSCBS.gIBSCBS.gIBSUF.gDif.pDif, 0.0);
  EXPECT_EQ(taxes.IBSCBS.gIBSCBS.gIBSUF.gDif.vDif, 0.0);

  // Only the product's scale indicator departs from zero among the item's fields.
  for (const std::string& line : Flatten(item).Lines)
    EXPECT_TRUE(HoldsZero(line) || line == ".Prod.indEscala=#2") << line;
}

TEST(NFeModelDefaults, NewPaymentHasNoIndicatorAndNoCardBrand) {
  TNFe nfe;
  const TpagCollectionItem& payment = *nfe.pag.New();
  // Differs from the document's own Ide.indPag, which starts at ipVista: a payment line starts
  // with no indicator, and its text is therefore empty.
  EXPECT_EQ(payment.indPag, TqmtIndicadorPagamento::ipNenhum);
  EXPECT_EQ(static_cast<int>(payment.tBand), 255);
  EXPECT_EQ(BandeiraCartaoToStr(payment.tBand), "");
  EXPECT_EQ(IndpagToStr(payment.indPag), "");
  EXPECT_EQ(payment.tPag, TqmtFormaPagamento::fpDinheiro);
  EXPECT_EQ(payment.vPag, Currency());
}

TEST(NFeModelDefaults, TotalsOfTheTaxReformExistWithZeroValues) {
  TNFe nfe;
  const TgIBSUFTot& state = nfe.Total.IBSCBSTot.gIBS.gIBSUFTot;
  EXPECT_EQ(state.vDif, 0.0);
  EXPECT_EQ(state.vDevTrib, 0.0);
  EXPECT_EQ(state.vIBSUF, 0.0);
  EXPECT_EQ(nfe.Total.vNFTot, 0.0);
}

TEST(NFeModelDefaults, SignatureAndAuthorizationRecordStartEmpty) {
  TNFe nfe;
  // Each line ends in its value, so a last character of '=' means that the value is empty.
  for (const std::string& line : Flatten(nfe.signature).Lines) EXPECT_EQ(line.back(), '=') << line;
  EXPECT_EQ(nfe.procNFe.nProt, "");
  EXPECT_EQ(nfe.procNFe.tpAmb, TqmtTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.procNFe.cStat, 0);
  EXPECT_EQ(nfe.procNFe.dhRecbto, 0.0);
}

// ---- Copies ---------------------------------------------------------------

bool Disjoint(const Flat& a, const Flat& b) {
  // Compares addresses only and never follows them. The result means something only if both
  // objects were alive at the same time, since a freed address may be handed out again and look
  // shared. An empty set is disjoint from everything.
  return std::none_of(a.Objects.begin(), a.Objects.end(), [&](const void* p) { return b.Objects.count(p) != 0; });
}

// Fills a whole document, every list with two items at every depth.
std::unique_ptr<TNFe> FilledDocument() {
  // Held by pointer so that a test can destroy the document midway with reset() and then read its
  // copy.
  auto nfe = std::make_unique<TNFe>();
  Filler().Fill(*nfe);
  return nfe;
}

TEST(NFeModelCopy, FillerReachesEveryFieldOfTheDocument) {
  const Flat blank = Flatten(TNFe());
  const Flat filled = Flatten(*FilledDocument());
  // A field that the filler left at its default would show the same line in both.
  std::vector<std::string> sortedBlank = blank.Lines, sortedFilled = filled.Lines, unchanged;
  // set_intersection needs both ranges sorted, and Lines come in the order of the walk. A field
  // still at ".Emit.EnderEmit.cPais=1058" after filling would stand in both and land in unchanged.
  std::sort(sortedBlank.begin(), sortedBlank.end());
  std::sort(sortedFilled.begin(), sortedFilled.end());
  std::set_intersection(sortedBlank.begin(), sortedBlank.end(), sortedFilled.begin(), sortedFilled.end(),
                        std::back_inserter(unchanged));
  // Comparing with an empty vector instead of testing empty() makes a failure print the fields
  // that were missed.
  EXPECT_EQ(unchanged, std::vector<std::string>());
}

TEST(NFeModelCopy, AssignCopiesEveryFieldAndSharesNothing) {
  std::unique_ptr<TNFe> source = FilledDocument();
  const Flat before = Flatten(*source);

  TNFe target;
  // Noted before Assign, to show later that the list object stays and only its content is
  // replaced.
  const TautXMLCollection* targetAuthorised = target.autXML.get();
  target.Assign(*source);
  const Flat copied = Flatten(target);
  EXPECT_EQ(copied.Lines, before.Lines);
  EXPECT_TRUE(Disjoint(copied, before));
  EXPECT_EQ(target.autXML.get(), targetAuthorised) << "the target keeps its own lists";

  // Changing every field of the copy, lists included, leaves the source as it was.
  Filler filler;
  filler.Fill(target);
  filler.Fill(target);
  EXPECT_EQ(Flatten(*source).Lines, before.Lines);

  // Either can go first.
  TNFe second;
  second.Assign(*source);
  source.reset();
  EXPECT_EQ(Flatten(second).Lines, before.Lines);
}

TEST(NFeModelCopy, CopyConstructionIsAsDeepAsAssign) {
  std::unique_ptr<TNFe> source = FilledDocument();
  const Flat before = Flatten(*source);
  TNFe copy(*source);
  source.reset();
  const Flat copied = Flatten(copy);
  EXPECT_EQ(copied.Lines, before.Lines);
}

TEST(NFeModelCopy, AssigningADocumentToItselfChangesNothing) {
  std::unique_ptr<TNFe> nfe = FilledDocument();
  const Flat before = Flatten(*nfe);
  // An Assign that emptied its target before copying would wipe the source too, as they are the
  // same object. The two lists are tried on their own because they can also be assigned without
  // the document.
  nfe->Assign(*nfe);
  nfe->Det.Assign(nfe->Det);
  nfe->pag.Assign(nfe->pag);
  EXPECT_EQ(Flatten(*nfe).Lines, before.Lines);
}

// Every class of the model, copied on its own.
template <class T>
class EveryModelClass : public ::testing::Test {};
using ModelClasses = ::testing::Types<QUIL_MODEL_CLASSES>;
// Each type in QUIL_MODEL_CLASSES gets its own run of the test below, so a class missing from that
// macro is not covered here. A type needs a default constructor, Assign, and support in Filler and
// Flatten.
TYPED_TEST_SUITE(EveryModelClass, ModelClasses);

TYPED_TEST(EveryModelClass, AssignCopiesIntoTheTargetsOwnObjects) {
  auto source = std::make_unique<TypeParam>();
  Filler().Fill(*source);
  const Flat before = Flatten(*source);
  // Guards the rest: if the filler had changed nothing, an Assign that did nothing would pass
  // every comparison below.
  ASSERT_NE(before.Lines, Flatten(TypeParam()).Lines);

  TypeParam target;
  target.Assign(*source);
  const Flat copied = Flatten(target);
  EXPECT_EQ(copied.Lines, before.Lines);
  EXPECT_TRUE(Disjoint(copied, before));
  source.reset();
  EXPECT_EQ(Flatten(target).Lines, copied.Lines);
}

TEST(NFeModelCopy, ItemWithTwoDeclarationsOfThreeAdditionsEach) {
  auto source = std::make_unique<TDetCollectionItem>();
  for (int d = 0; d < 2; ++d) {
    TDICollectionItem& declaration = *source->Prod.DI.New();
    declaration.nDi = "DI" + std::to_string(d);
    // The numbers are 0, 1, 2 under the first declaration and 10, 11, 12 under the second, so an
    // addition copied to the wrong parent or in the wrong order is noticed.
    for (int a = 0; a < 3; ++a) declaration.adi.New()->nAdicao = 10 * d + a;
  }
  TDetCollectionItem copy;
  copy.Assign(*source);
  source.reset();
  // ASSERT rather than EXPECT, because the loop below indexes the list and has no meaning with
  // another count.
  ASSERT_EQ(copy.Prod.DI.Count(), 2);
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(copy.Prod.DI[d]->nDi, "DI" + std::to_string(d));
    ASSERT_EQ(copy.Prod.DI[d]->adi.Count(), 3);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(copy.Prod.DI[d]->adi[a]->nAdicao, 10 * d + a);
  }
}

TEST(NFeModelCopy, TransportWithTwoVolumesOfThreeSealsEach) {
  TTransp source;
  for (int v = 0; v < 2; ++v) {
    TVolCollectionItem& volume = *source.Vol.New();
    for (int s = 0; s < 3; ++s) volume.Lacres.New()->nLacre = std::to_string(v) + "/" + std::to_string(s);
  }
  TTransp copy;
  copy.Assign(source);
  ASSERT_EQ(copy.Vol.Count(), 2);
  for (int v = 0; v < 2; ++v) {
    // Indexing yields the item's pointer, so this compares addresses: the copy must own volumes of
    // its own, and below, seals of its own.
    EXPECT_NE(copy.Vol[v], source.Vol[v]);
    ASSERT_EQ(copy.Vol[v]->Lacres.Count(), 3);
    for (int s = 0; s < 3; ++s) {
      EXPECT_NE(copy.Vol[v]->Lacres[s], source.Vol[v]->Lacres[s]);
      EXPECT_EQ(copy.Vol[v]->Lacres[s]->nLacre, source.Vol[v]->Lacres[s]->nLacre);
    }
  }
}

TEST(NFeModelCopy, PaymentListCopiesItsChange) {
  TpagCollection source;
  source.vTroco = Currency(7);
  source.New()->vPag = Currency(50);
  TpagCollection target;
  // The target starts with two items and the source has one. A count of 1 afterwards shows that
  // Assign replaces the content; appending would give 3.
  target.New();
  target.New();
  target.Assign(source);
  // The change belongs to the list itself and not to an item, so copying the items alone would
  // lose it.
  EXPECT_EQ(target.vTroco, Currency(7));
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target[0]->vPag, Currency(50));
}

TEST(NFeModelCopy, TheTwoPresumedCreditGroupsAreSeparateObjects) {
  TgIBSCBS group;
  EXPECT_NE(&group.gIBSCredPres, &group.gCBSCredPres);
  group.gIBSCredPres.pCredPres = 1.5;
  EXPECT_EQ(group.gCBSCredPres.pCredPres, 0.0);
}

TEST(NFeModelCopy, TaxCopySurvivesTheSourceItem) {
  auto source = std::make_unique<TDetCollectionItem>();
  Filler().Fill(source->Imposto);
  const Flat before = Flatten(source->Imposto);
  TDetCollectionItem target;
  target.Imposto.Assign(source->Imposto);
  source.reset();
  EXPECT_EQ(Flatten(target.Imposto).Lines, before.Lines);
}

// ---- Lists ----------------------------------------------------------------

TEST(NFeModelLists, NewAndAddAppendDefaultItemsInOrder) {
  TNFe nfe;
  TDetCollectionItem* first = nfe.Det.New();
  TDetCollectionItem* second = nfe.Det.Add();
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det.Items(0), first);
  EXPECT_EQ(nfe.Det[1], second);
  EXPECT_NE(&first->Prod, &second->Prod);
  EXPECT_NE(&first->Imposto, &second->Imposto);
  EXPECT_EQ(second->Prod.indEscala, TqmtIndEscala::ieNenhum);
}

TEST(NFeModelLists, ReadingOutsideTheListRaisesTheRangeError) {
  TNFe nfe;
  nfe.Det.New();
  // With one item, index 1 is the first past the end. The -1 below must be refused as well and not
  // wrap round to some large index.
  EXPECT_THROW(nfe.Det.Items(1), EArgumentOutOfRangeException);
  EXPECT_THROW(nfe.Det.Items(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(nfe.autXML->Items(0), EArgumentOutOfRangeException);
}

TEST(NFeModelLists, WritingAnItemFreesTheOneItReplaces) {
  TNFe nfe;
  nfe.Det.New()->Prod.cProd = "first";
  nfe.Det.New()->Prod.cProd = "second";
  // Ownership passes to the list in SetItems, so the test never deletes this item.
  auto* replacement = new TDetCollectionItem();
  replacement->Prod.cProd = "third";
  nfe.Det.SetItems(0, replacement);  // "first" is freed here (ASan reports a leak otherwise)
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[0], replacement);
  EXPECT_EQ(nfe.Det[1]->Prod.cProd, "second");
  nfe.Det.SetItems(0, replacement);  // the same item: nothing is freed
  EXPECT_EQ(nfe.Det[0]->Prod.cProd, "third");
  // Index 2 equals Count(): writing replaces an existing item and cannot append. Passing nullptr
  // leaves no object whose owner would be in doubt after the throw.
  EXPECT_THROW(nfe.Det.SetItems(2, nullptr), EArgumentOutOfRangeException);
}

TEST(NFeModelLists, ClearFreesTheItems) {
  TNFe nfe;
  Filler().Fill(nfe.Det);
  nfe.Det.Clear();
  EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(NFeModelLists, SettingACopiedListLeavesTheCallersListIntact) {
  std::unique_ptr<TNFe> other = FilledDocument();
  const Flat theirs = Flatten(other->Det);
  TNFe nfe;
  // Gives the target an item of its own, so that the assignment has something to replace.
  nfe.Det.New();
  nfe.Det = other->Det;
  const Flat ours = Flatten(nfe.Det);
  EXPECT_EQ(ours.Lines, theirs.Lines);
  EXPECT_TRUE(Disjoint(ours, theirs));
  other.reset();
  EXPECT_EQ(Flatten(nfe.Det).Lines, ours.Lines);
}

// Each list that a group takes over from its caller, with a way to reach it.
template <class Owner, class List>
struct Adopter {
  TAdoptedList<List>& (*Of)(Owner&);
};

// Takes one adopted list through its whole life: replaced, given itself, given null, then copied
// with its owner. The function pointer returns a reference to the holder, and calling it again
// each time reads the holder's current list.
template <class Owner, class List>
void CheckAdoption(TAdoptedList<List>& (*of)(Owner&)) {
  Owner owner;
  of(owner)->New();

  auto* handed = new List();
  // Two items against the first list's one, so the count tells which list is in place.
  handed->New();
  handed->New();
  of(owner).Adopt(handed);  // the first list is freed here (ASan reports a leak otherwise)
  EXPECT_EQ(of(owner).get(), handed);
  EXPECT_EQ(of(owner)->Count(), 2);

  of(owner).Adopt(handed);  // its own list: nothing changes, nothing is freed
  EXPECT_EQ(of(owner).get(), handed);
  EXPECT_EQ(handed->Count(), 2);

  // Replacing the list frees the one in handed, so that pointer must not be used from here on. The
  // count of 0 shows that a new, empty list took its place.
  of(owner).Adopt(nullptr);  // never without a list
  ASSERT_NE(of(owner).get(), nullptr);
  EXPECT_EQ(of(owner)->Count(), 0);

  // A copy of the owner gets lists of its own.
  of(owner)->New();
  Owner copy;
  copy.Assign(owner);
  EXPECT_NE(of(copy).get(), of(owner).get());
  EXPECT_EQ(of(copy)->Count(), 1);
}

TEST(NFeModelLists, GroupsTakeOverTheListsTheyAreGiven) {
  // The template arguments are spelled out because a lambda cannot be deduced against a function
  // pointer type. The "auto&" return matters too: plain auto would return a copy of the holder and
  // not fit the pointer.
  CheckAdoption<TNFe, TautXMLCollection>([](TNFe & o) -> auto& { return o.autXML; });
  CheckAdoption<TProd, TdetExportCollection>([](TProd & o) -> auto& { return o.detExport; });
  CheckAdoption<TProd, TCredPresumidoCollection>([](TProd & o) -> auto& { return o.CredPresumido; });
  CheckAdoption<TComb, TorigCombCollection>([](TComb & o) -> auto& { return o.origComb; });
  CheckAdoption<Tagropecuario, TdefensivoCollection>([](Tagropecuario & o) -> auto& { return o.defensivo; });
}

// ---- Vehicle fuel description ---------------------------------------------

TEST(NFeModelVehicle, FuelDescriptionOfEveryKnownCode) {
  // The codes the schema names beside tpComb, and the shape of every other.
  const std::tuple<int, const char*> named[] = {
      {1, "01 - ALCOOL"},
      {2, "02 - GASOLINA"},
      {3, "03 - DIESEL"},
      {16, "16 - ALCOOL/GASOLINA"},
      {17, "17 - GASOLINA/ALCOOL/GAS NATURAL"},
      {18, "18 - GASOLINA/ELETRICO"},
  };
  TveicProd vehicle;
  for (const auto& [code, description] : named) {
    vehicle.tpComb = std::to_string(code);
    EXPECT_EQ(vehicle.CombDescricao(), description) << code;
  }
  // Covers the codes without a name in the table above: for 7 the text must start with "07 - " and
  // have something after it.
  for (int code = 1; code <= 18; ++code) {
    vehicle.tpComb = std::to_string(code);
    const std::string description = vehicle.CombDescricao();
    const std::string prefix = (code < 10 ? "0" : "") + std::to_string(code) + " - ";
    EXPECT_EQ(description.substr(0, prefix.size()), prefix) << code;
    EXPECT_GT(description.size(), prefix.size()) << code;
  }
}

TEST(NFeModelVehicle, FuelDescriptionOfOtherTexts) {
  // Leading zeros do not matter, so "0018" is read as 18. Text that is not a whole number from 1
  // to 18 comes back unchanged, including one too long for a 64-bit integer, which must not raise
  // an error.
  const std::tuple<const char*, const char*> cases[] = {
      {"02", "02 - GASOLINA"},
      {"0018", "18 - GASOLINA/ELETRICO"},
      {"19", "19"},
      {"0", "0"},
      {"-2", "-2"},
      {"", ""},
      {"X", "X"},
      {"2X", "2X"},
      {"99999999999999999999", "99999999999999999999"},
  };
  TveicProd vehicle;
  for (const auto& [code, description] : cases) {
    vehicle.tpComb = code;
    EXPECT_EQ(vehicle.CombDescricao(), description) << code;
  }
}

TEST(NFeModelProduct, CFOPSetterStoresTheTextAsGiven) {
  TProd product;
  // Neither the blanks nor the dot are removed, so whoever reads the field gets exactly what was
  // set.
  for (const char* cfop : {" 5102 ", "5.102", "", "X"}) {
    product.setCFOP(cfop);
    EXPECT_EQ(product.CFOP, cfop);
  }
}

// ---- Signature record -----------------------------------------------------

TEST(SignatureRecord, ClearEmptiesAndAssignCopiesTheFourValues) {
  TSignature signature;
  signature.URI = "#NFe35";
  signature.DigestValue = "ZGlnZXN0";
  signature.SignatureValue = "c2lnbmF0dXJl";
  signature.X509Certificate = "Y2VydA==";

  TSignature copy;
  copy.Assign(signature);
  EXPECT_EQ(Flatten(copy).Lines, Flatten(signature).Lines);

  // Clearing the source after the copy checks two things: that it equals a new record again, and
  // that the copy keeps its own values.
  signature.Clear();
  EXPECT_EQ(Flatten(signature).Lines, Flatten(TSignature()).Lines);
  EXPECT_EQ(copy.URI, "#NFe35");
}

// ---- Generated visitor ----------------------------------------------------

TEST(NFeModelFields, GeneratedFieldListMatchesTheModel) {
  // The script's exit status is the whole verdict. It runs from the source tree with the Python at
  // this absolute path, so the test needs both to be present.
  EXPECT_EQ(test::Run({"/usr/bin/python3", QUIL_SOURCE_DIR "/tests/nfe/model/model_fields.py", "--check"}).ExitStatus,
            0);
}

}  // namespace
}  // namespace quil
