/*
 * Gives a printed fiscal document its texts and amounts, and ties the report to the TQuilNFe
 * component it prints for. A layout takes a TNFe and asks the text methods for ready strings;
 * these read the published options, the item found by Item and, through the link, the component's
 * line-break mark. The link runs both ways, so SetQuilNFe and Notification keep the two pointers
 * in step. Most printing methods only raise an error here, while the texts, the PDF folder and the
 * value sums work as they stand.
 */
#include "nfe/component/QuilDFeDANFeReport.h"

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/validators/QuilValidador.h"
#include "nfe/component/DFeException.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {

namespace {

constexpr std::string_view CRLF = "\r\n";

// The text of each entry, joined by Quebra and closed by Quebra and a blank;
// '' for no entries.
template <class TLista, class TTexto>
std::string JuntarLinhas(const TLista& Lista, const std::string& Quebra, TTexto Texto) {
  // Without this return an empty list would still give the closing mark and blank, and the layout
  // would print a line with nothing on it.
  if (Lista.Count() == 0) return {};
  std::string result;
  for (int i = 0; i < Lista.Count(); ++i) {
    if (i > 0) result += Quebra;
    result += Texto(*Lista.Items(i));
  }
  // With "|" as Quebra, entries "A" and "B" give "A|B| ", and "A" alone gives "A| ".
  return result + Quebra + " ";
}

// A template because obsCont and obsFisco hold different entry types that share the xCampo and
// xTexto fields. A field "Rota" with text "12" reads "Rota: 12".
template <class TObservacao>
std::string TextoDaObservacao(const TObservacao& Observacao) {
  return Observacao.xCampo + ": " + Observacao.xTexto;
}

}  // namespace

// The unnamed parameter only selects the overload for this enum; its value is never read. The
// local static builds the descriptor on the first call, and later calls return the same one.
PTypeInfo PublishedType(TqmtTributos) {
  static const PTypeInfo type = EnumType("TqmtTributos", {"trbNenhum", "trbNormal", "trbSeparadamente"});
  return type;
}

PTypeInfo PublishedType(TinfAdcProd) {
  static const PTypeInfo type = EnumType("TinfAdcProd", {"infNenhum", "infDescricao", "infSeparadamente"});
  return type;
}

namespace {

// Not an overload of PublishedType, so the TipoDANFE property has to name this descriptor itself
// through Type.
PTypeInfo TipoImpressaoType() {
  static const PTypeInfo type = EnumType(
      "TqmtTipoImpressao", {"tiSemGeracao", "tiRetrato", "tiPaisagem", "tiSimplificado", "tiNFCe", "tiMsgEletronica"});
  return type;
}

}  // namespace

// The link is published as any component, so that one of another class
// meets the setter's own refusal.
const bool TQuilDFeDANFeReport::FPublicado =
    PublishedClass<TQuilDFeDANFeReport>("TQuilDFeDANFeReport", "TQuilDFeReport")
        .Property(
            "QuilNFe", [](const TQuilDFeDANFeReport& r) -> TComponent* { return r.QuilNFe(); },
            [](TQuilDFeDANFeReport& r, TComponent* Value) { r.SetQuilNFe(Value); })
        .Type(ClassType("TQuilNFe"))
        .Property("ImprimeTotalLiquido", &TQuilDFeDANFeReport::ImprimeTotalLiquido,
                  &TQuilDFeDANFeReport::SetImprimeTotalLiquido)
        .Default(false)
        .Property("Protocolo", &TQuilDFeDANFeReport::Protocolo, &TQuilDFeDANFeReport::SetProtocolo)
        .Default("")
        .Property("Cancelada", &TQuilDFeDANFeReport::Cancelada, &TQuilDFeDANFeReport::SetCancelada)
        .Default(false)
        .Property("ImprimeCodigoEan", &TQuilDFeDANFeReport::ImprimeCodigoEan, &TQuilDFeDANFeReport::SetImprimeCodigoEan)
        .Default(false)
        .Property("ImprimeInfContr", &TQuilDFeDANFeReport::ImprimeInfContr, &TQuilDFeDANFeReport::SetImprimeInfContr)
        .Default(true)
        .Property("ExibeICMSDesoneradoComoDesconto", &TQuilDFeDANFeReport::ExibeICMSDesoneradoComoDesconto,
                  &TQuilDFeDANFeReport::SetExibeICMSDesoneradoComoDesconto)
        .Default(false)
        .Property("vTribFed", &TQuilDFeDANFeReport::vTribFed, &TQuilDFeDANFeReport::SetvTribFed)
        .Default(Currency())
        .Property("vTribEst", &TQuilDFeDANFeReport::vTribEst, &TQuilDFeDANFeReport::SetvTribEst)
        .Default(Currency())
        .Property("vTribMun", &TQuilDFeDANFeReport::vTribMun, &TQuilDFeDANFeReport::SetvTribMun)
        .Default(Currency())
        .Property("FonteTributos", &TQuilDFeDANFeReport::FonteTributos, &TQuilDFeDANFeReport::SetFonteTributos)
        .Default("")
        .Property("ChaveTributos", &TQuilDFeDANFeReport::ChaveTributos, &TQuilDFeDANFeReport::SetChaveTributos)
        .Default("")
        .Property("ImprimeTributos", &TQuilDFeDANFeReport::ImprimeTributos, &TQuilDFeDANFeReport::SetImprimeTributos)
        .Default(static_cast<int>(TqmtTributos::trbNormal))
        .Property("QuebraLinhaEmDetalhamentos", &TQuilDFeDANFeReport::QuebraLinhaEmDetalhamentos,
                  &TQuilDFeDANFeReport::SetQuebraLinhaEmDetalhamentos)
        .Default(true)
        .Property("ExibeTotalTributosItem", &TQuilDFeDANFeReport::ExibeTotalTributosItem,
                  &TQuilDFeDANFeReport::SetExibeTotalTributosItem)
        .Default(false)
        .Property("ExibeInforAdicProduto", &TQuilDFeDANFeReport::ExibeInforAdicProduto,
                  &TQuilDFeDANFeReport::SetExibeInforAdicProduto)
        .Default(static_cast<int>(TinfAdcProd::infDescricao))
        .Property("ImprimeNomeFantasia", &TQuilDFeDANFeReport::ImprimeNomeFantasia,
                  &TQuilDFeDANFeReport::SetImprimeNomeFantasia)
        .Default(false)
        .Property("TipoDANFE", &TQuilDFeDANFeReport::TipoDANFE, &TQuilDFeDANFeReport::SetTipoDANFE)
        .Type(TipoImpressaoType())
        .Default(static_cast<int>(TqmtTipoImpressao::tiRetrato))
        .Property("ImprimeXPedNItemPed", &TQuilDFeDANFeReport::ImprimeXPedNItemPed,
                  &TQuilDFeDANFeReport::SetImprimeXPedNItemPed)
        .Default(false);

// Only names the flag; nothing depends on its value here. The properties are published when the
// static member is initialised, not for each report made.
TQuilDFeDANFeReport::TQuilDFeDANFeReport(TComponent* AOwner) : TQuilDFeReport(AOwner) { (void)FPublicado; }

// The component is told here, while this object is still whole: by the
// time the free notification runs, it could no longer recognise its report.
TQuilDFeDANFeReport::~TQuilDFeDANFeReport() {
  // Going through the setter also clears the component's DANFE when it is still this report, so
  // the component does not keep a pointer to a destroyed object.
  if (FQuilNFe) SetQuilNFe(nullptr);
}

// --- The link ------------------------------------------------------------------------------

void TQuilDFeDANFeReport::SetQuilNFe(TComponent* Value) {
  // Besides skipping useless work, this ends the mutual calls: SetDANFE(this) below comes back
  // with the component already stored and stops here.
  if (Value == FQuilNFe) return;
  auto* nova = dynamic_cast<TQuilNFe*>(Value);
  // Refused before anything changes, so a wrong class leaves the present link whole. A null Value
  // passes and simply undoes the link.
  if (Value && !nova) throw EQuilNFeException("QuilDANFE.NFE deve ser do tipo TQuilNFe");
  TQuilNFe* anterior = FQuilNFe;
  if (anterior) anterior->RemoveFreeNotification(this);
  // Stored first: the component's own setter calls back here and must find
  // the link made.
  FQuilNFe = nova;
  // The former component is cleared only while it still points at this report; if another report
  // has taken the place, that one stays.
  if (anterior && anterior->DANFE() == this) anterior->SetDANFE(nullptr);
  if (nova) {
    // From here the component tells this report when it goes, and Notification then drops the
    // pointer.
    nova->FreeNotification(this);
    nova->SetDANFE(this);
  }
}

void TQuilDFeDANFeReport::Notification(TComponent* AComponent, TOperation Operation) {
  TQuilDFeReport::Notification(AComponent, Operation);
  // Compared by address, not by a cast, since a component under destruction no longer shows its
  // class. Other components that go leave the link alone.
  if (Operation == opRemove && FQuilNFe && AComponent == FQuilNFe) {
    // The link goes with the pointer, given back from this side: the
    // component may be going.
    RemoveFreeNotification(FQuilNFe);
    // Cleared directly and not through SetQuilNFe, which would call SetDANFE on a component that
    // may be half destroyed. Afterwards the folder and line-break methods use their answers for a
    // report without a component.
    FQuilNFe = nullptr;
  }
}

void TQuilDFeDANFeReport::SetTipoDANFE(TqmtTipoImpressao AValue) { FTipoDANFE = AValue; }

// --- Printing ----------------------------------------------------------------------------------

void TQuilDFeDANFeReport::ErroAbstract(std::string_view NomeProcedure) const {
  // ClassName puts the class of the actual object in the message, which shows which report lacks
  // the procedure.
  throw EQuilNFeException(std::string(NomeProcedure) + " não implementado em: " + ClassName());
}

// This method and the others below that call ErroAbstract always throw, so a report class has to
// supply its own for each kind of output it offers. They read no argument, hence the unnamed
// parameters.
void TQuilDFeDANFeReport::ImprimirDANFE(TNFe*) { ErroAbstract("ImprimirDANFE"); }

void TQuilDFeDANFeReport::ImprimirDANFECancelado(TNFe* ANFe) {
  FCancelada = true;
  // The destructor lowers the flag on every way out, also when ImprimirDANFE throws; otherwise
  // later documents would print as cancelled. The flag ends false whatever it held before the
  // call.
  struct Restaurar {
    bool& Cancelada;
    ~Restaurar() { Cancelada = false; }
  } restaurar{FCancelada};
  ImprimirDANFE(ANFe);
}

void TQuilDFeDANFeReport::ImprimirDANFEResumido(TNFe*) { ErroAbstract("ImprimirDANFEResumido"); }

void TQuilDFeDANFeReport::ImprimirDANFEPDF(TNFe*) { ErroAbstract("ImprimirDANFEPDF"); }

void TQuilDFeDANFeReport::ImprimirDANFEPDF(TStream&, TNFe*) { ErroAbstract("ImprimirDANFEPDF"); }

void TQuilDFeDANFeReport::ImprimirDANFEResumidoPDF(TNFe*) { ErroAbstract("ImprimirDANFEResumidoPDF"); }

void TQuilDFeDANFeReport::ImprimirDANFEResumidoPDF(TStream&, TNFe*) { ErroAbstract("ImprimirDANFEResumidoPDF"); }

void TQuilDFeDANFeReport::ImprimirEVENTO(TNFe*) { ErroAbstract("ImprimirEVENTO"); }

void TQuilDFeDANFeReport::ImprimirEVENTOPDF(TNFe*) { ErroAbstract("ImprimirEVENTOPDF"); }

void TQuilDFeDANFeReport::ImprimirEVENTOPDF(TStream&, TNFe*) { ErroAbstract("ImprimirEVENTOPDF"); }

void TQuilDFeDANFeReport::ImprimirINUTILIZACAO(TNFe*) { ErroAbstract("ImprimirINUTILIZACAO"); }

void TQuilDFeDANFeReport::ImprimirINUTILIZACAOPDF(TNFe*) { ErroAbstract("ImprimirINUTILIZACAOPDF"); }

void TQuilDFeDANFeReport::ImprimirINUTILIZACAOPDF(TStream&, TNFe*) { ErroAbstract("ImprimirINUTILIZACAOPDF"); }

// --- Folders -----------------------------------------------------------------------------------

std::string TQuilDFeDANFeReport::GetSeparadorPathPDF(std::string_view aInitialPath) {
  // With no component or no loaded document there is nothing to take issuer, date or model from,
  // so the given path comes back unchanged.
  if (!FQuilNFe || FQuilNFe->NotasFiscais().Count() == 0) return std::string(aInitialPath);
  // The component's report decides how the index counts.
  const auto* danfe = dynamic_cast<const TQuilDFeDANFeReport*>(FQuilNFe->DANFE());
  // With a report that counts from one, index 3 means Items(2); counting from zero, it means
  // Items(3). If the component has no report of this class, the index counts from zero.
  const int base = danfe && danfe->IndiceImpressaoIndividualDeUm() ? 1 : 0;
  const NotaFiscal& nota = FQuilNFe->NotasFiscais().Items(IndexImpressaoIndividual() - base);
  const TNFe& nfe = nota.NFe();
  TArquivosConfNFe& arquivos = *FQuilNFe->Configuracoes()->Arquivos();
  // With EmissaoPathNFe on, a document issued in March and printed in April is filed by its March
  // date; off, by the moment of printing.
  const TDateTime data = arquivos.EmissaoPathNFe() ? nfe.Ide.dEmi : Now();
  const std::string modelo = arquivos.NomeModelo(nfe.Ide.modelo);
  // The model goes in twice: as the literal only when AdicionarLiteral asks for it, and as the
  // last argument in either case.
  return arquivos.GetPath(aInitialPath, arquivos.AdicionarLiteral() ? modelo : std::string(), nfe.Emit.CNPJCPF,
                          nfe.Emit.IE, data, modelo);
}

// --- Texts -------------------------------------------------------------------------------------

std::string TQuilDFeDANFeReport::CaractereQuebraDeLinha() const {
  // "|" stands in while no component is linked, so the texts can be built without a configuration.
  if (!FQuilNFe) return "|";
  return FQuilNFe->Configuracoes()->WebServices()->QuebradeLinha();
}

std::string TQuilDFeDANFeReport::SeparadorDetalhamentos() const {
  return FQuebraLinhaEmDetalhamentos ? std::string(CRLF) : std::string(" - ");
}

std::string TQuilDFeDANFeReport::ManterCodigo(std::string_view scEAN, std::string_view scProd) const {
  const std::string gtin = Trim(scEAN);
  // Trimmed before the comparison, so " SEM GTIN " also counts as no code and the product's own
  // code is used.
  if (FImprimeCodigoEan && !gtin.empty() && gtin != "SEM GTIN") return gtin;
  return Trim(scProd);
}

std::string TQuilDFeDANFeReport::ManterNomeImpresso(std::string_view sXNome, std::string_view sXFant) const {
  return std::string(FImprimeNomeFantasia && !sXFant.empty() ? sXFant : sXNome);
}

std::string TQuilDFeDANFeReport::ManterUnidades(std::string_view sUCom, std::string_view sUTrib) const {
  std::string result = Trim(sUCom);
  const std::string tributavel = Trim(sUTrib);
  // Units "CX" and "UN" give two lines, "CX" above "UN", and equal units are still both shown.
  // ManterQuantidades and ManterValoresUnitarios stack their pairs in the same order, so the lines
  // of the three columns correspond.
  if (!tributavel.empty()) result += std::string(CRLF) + tributavel;
  return result;
}

std::string TQuilDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const {
  std::string result = FormatarQuantidade(dQCom, true);
  // A second quantity of zero or less adds no line, leaving the first one alone in the cell.
  if (dQTrib > 0) result += std::string(CRLF) + FormatarQuantidade(dQTrib, true);
  return result;
}

std::string TQuilDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const {
  std::string result = FormatarValorUnitario(dVCom);
  if (dVTrib > 0) result += std::string(CRLF) + FormatarValorUnitario(dVTrib);
  return result;
}

std::string TQuilDFeDANFeReport::ManterInfAdFisco(const TNFe& ANFe) const {
  const TInfAdic& inf = ANFe.InfAdic;
  std::string result = inf.infAdFisco;
  // Takes off one closing CRLF at most. It must come before the tests below: a text that was only
  // a line break then counts as empty, and the configured mark is not added behind a leftover
  // break.
  if (EndsStr(CRLF, result)) result.resize(result.size() - CRLF.size());
  if (result.empty()) return result;
  const bool haMais =
      !inf.infCpl.empty() || inf.obsFisco.Count() > 0 || inf.procRef.Count() > 0 || inf.obsCont.Count() > 0;
  const std::string quebra = CaractereQuebraDeLinha();
  // The mark separates this text from those that follow. With "|", "Nota A\r\n" becomes "Nota A|"
  // when infCpl has text and "Nota A" when nothing follows; "Nota A|" is not given a second mark.
  if (haMais && !EndsStr(quebra, result)) result += quebra;
  return result;
}

std::string TQuilDFeDANFeReport::TrataDocumento(std::string_view sCNPJCPF) const {
  if (sCNPJCPF.empty()) return {};
  // Counted as the formatter counts, so a number given with its punctuation
  // gets the label of its kind.
  const std::string rotulo = OnlyAlphaNum(sCNPJCPF).size() == 14 ? " CNPJ: " : " CPF: ";
  return rotulo + FormatarCNPJouCPF(sCNPJCPF);
}

std::string TQuilDFeDANFeReport::ManterinfAdProd(const TNFe& aNFE, int inItem) const {
  const TDetCollectionItem* item = Item(aNFE, inItem);
  // Only infDescricao puts this text within the description; the other two settings give '', as
  // does an index outside the list.
  if (FExibeInforAdicProduto != TinfAdcProd::infDescricao || !item) return {};
  const std::string separador = SeparadorDetalhamentos();
  const std::string result =
      StringReplace(Trim(item->infAdProd), CaractereQuebraDeLinha(), separador, {rfReplaceAll, rfIgnoreCase});
  // The leading separator lets ManterXProd append the result straight to the name. For "A|B" with
  // "|" as the mark and line breaks off, the result is " - A - B".
  return result.empty() ? result : separador + result;
}

std::string TQuilDFeDANFeReport::ManterXPedNItemPed(const TNFe& aNFE, int inItem) const {
  const TDetCollectionItem* item = Item(aNFE, inItem);
  if (!FImprimeXPedNItemPed || !item) return {};
  const TProd& prod = item->Prod;
  // One of the two fields is enough to print the line; the missing one leaves its label with
  // nothing after it.
  if (prod.xPed.empty() && prod.nItemPed.empty()) return {};
  // The ";" is a placeholder that the next step turns into the separator. With xPed "15", nItemPed
  // "2" and line breaks off, the result is " - N.Pedido = 15  N.Item = 2".
  const std::string texto = ";N.Pedido = " + prod.xPed + "  N.Item = " + prod.nItemPed;
  return StringReplace(texto, ";", SeparadorDetalhamentos(), {rfReplaceAll});
}

std::string TQuilDFeDANFeReport::ManterXProd(const TNFe& aNFE, int inItem) const {
  const TDetCollectionItem* item = Item(aNFE, inItem);
  if (!item) return {};
  // Each part brings its own leading separator or is empty, so options that are off leave no stray
  // separators after the name.
  return item->Prod.xProd + ManterinfAdProd(aNFE, inItem) + ManterXPedNItemPed(aNFE, inItem);
}

std::string TQuilDFeDANFeReport::ManterInfCompl(const TNFe& ANFe) const { return ANFe.InfAdic.infCpl; }

std::string TQuilDFeDANFeReport::ManterInfContr(const TNFe& ANFe) const {
  if (!FImprimeInfContr) return {};
  return JuntarLinhas(ANFe.InfAdic.obsCont, CaractereQuebraDeLinha(), TextoDaObservacao<TobsContCollectionItem>);
}

std::string TQuilDFeDANFeReport::ManterObsFisco(const TNFe& ANFe) const {
  return JuntarLinhas(ANFe.InfAdic.obsFisco, CaractereQuebraDeLinha(), TextoDaObservacao<TobsFiscoCollectionItem>);
}

std::string TQuilDFeDANFeReport::ManterProcreferenciado(const TNFe& ANFe) const {
  return JuntarLinhas(ANFe.InfAdic.procRef, CaractereQuebraDeLinha(), [](const TprocRefCollectionItem& processo) {
    return "PROCESSO OU ATO CONCESSÓRIO Nº: " + processo.nProc + " - ORIGEM: " + indProcToDescrStr(processo.indProc);
  });
}

std::string TQuilDFeDANFeReport::ManterVprod(Currency dVProd, Currency dvDesc) const {
  // With the option on, 100 less a discount of 10 prints as 90; off, dvDesc is ignored and 100
  // prints.
  const Currency valor = FImprimeTotalLiquido ? dVProd - dvDesc : dVProd;
  return FormatFloatBr(valor.ToLongDouble(), FloatMask(2, true));
}

std::string TQuilDFeDANFeReport::ManterCst(TqmtCRT dCRT, TqmtCSOSNIcms dCSOSN, TqmtCSTIcms dCST) const {
  using enum TqmtCSTIcms;
  const bool regimeNormal = dCRT == TqmtCRT::crtSimplesExcessoReceita || dCRT == TqmtCRT::crtRegimeNormal;
  // Those four CST values are printed as CST under any regime. Otherwise the issuer's regime
  // decides, and crtSimplesExcessoReceita counts with the normal one.
  if (regimeNormal || dCST == cst02 || dCST == cst15 || dCST == cst53 || dCST == cst61) return CSTICMSToStr(dCST);
  return CSOSNIcmsToStr(dCSOSN);
}

std::string TQuilDFeDANFeReport::ManterdvTotTrib(Currency dvTotTrib) const {
  // With the option off a zero amount is printed, not an empty text.
  return FormatFloatBr((FExibeTotalTributosItem ? dvTotTrib : Currency()).ToLongDouble(), FloatMask(2, true));
}

// --- Values ----------------------------------------------------------------------------------

const TDetCollectionItem* TQuilDFeDANFeReport::Item(const TNFe& ANFE, int ANItem) {
  // Indexes count from zero. The methods that call this test for null and answer '' or zero, so a
  // wrong index never reaches the list. The item still belongs to ANFE and must not outlive it.
  if (ANItem < 0 || ANItem >= ANFE.Det.Count()) return nullptr;
  return ANFE.Det.Items(ANItem);
}

Currency TQuilDFeDANFeReport::CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem,
                                                       TValorLiquidoFlag ATipoCalculo) const {
  const TDetCollectionItem* item = Item(ANFE, ANItem);
  if (!item) return {};
  const TProd& prod = item->Prod;
  // Take vProd 100, discount 10, vOutro 5, vFrete 8 and vSeg 2. TVLDesconto alone gives 90,
  // TVLFrete alone 110, and all four flags 105, since freight and insurance are added once even
  // when both flags are set.
  Currency result = prod.vProd;
  // Taken from CalcularValorDescontoItem and not from vDesc, so the net value follows the same
  // exempted-ICMS option as the discount shown.
  if (ATipoCalculo.Contains(TVLDesconto)) result -= CalcularValorDescontoItem(ANFE, ANItem);
  if (ATipoCalculo.Contains(TVLOutros)) result += prod.vOutro;
  // Freight and insurance are one amount: either flag brings both.
  if (ATipoCalculo.Contains(TVLFrete) || ATipoCalculo.Contains(TVLSeguros)) result += prod.vFrete + prod.vSeg;
  return result;
}

Currency TQuilDFeDANFeReport::CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem) const {
  return CalcularValorLiquidoItem(ANFE, ANItem, {TVLFrete, TVLDesconto, TVLOutros, TVLSeguros});
}

Currency TQuilDFeDANFeReport::CalcularValorDescontoItem(const TNFe& ANFE, int ANItem) const {
  const TDetCollectionItem* item = Item(ANFE, ANItem);
  if (!item) return {};
  Currency result = item->Prod.vDesc;
  // With vDesc 10 and vICMSDeson 3 the discount is 13 when the option is on, and 10 when it is
  // off.
  if (FExibeICMSDesoneradoComoDesconto) result += item->Imposto.ICMS.vICMSDeson;
  return result;
}

Currency TQuilDFeDANFeReport::CalcularValorDescontoTotal(const TNFe& ANFE) const {
  // Read from the document's own totals, not summed over the items. The same option applies here
  // as for one item; changing only one of the two methods would make the item discounts and the
  // total disagree.
  Currency result = ANFE.Total.ICMSTot.vDesc;
  if (FExibeICMSDesoneradoComoDesconto) result += ANFE.Total.ICMSTot.vICMSDeson;
  return result;
}

}  // namespace quil
