// The published properties of the report bases: each default the registry
// names is the value a new report holds, values set by name reach the
// report's own setters (bounds, refusals and links included).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "nfe/component/QuilDFeDANFeReport.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"

namespace quil {
namespace {

using test::MessageOf;

// Keeps the order of the property list, so comparing the result with a vector checks positions as
// well as presence.
std::vector<std::string> Nomes(const TObject& Objeto) {
  std::vector<std::string> nomes;
  for (const TPropInfo* p : GetPropList(Objeto)) nomes.push_back(p->Name);
  return nomes;
}

// Every published default (the inherited Tag among them) against the value
// a new object holds.
void ConfereDefaults(const TObject& Objeto, int Esperados) {
  int comDefault = 0;
  for (const TPropInfo* p : GetPropList(Objeto)) {
    // A property registered without a default has nothing to compare and is passed over; the count
    // below keeps such skips from going unnoticed.
    if (!p->HasDefault) continue;
    ++comDefault;
    // The false follows the PreferStrings argument of Delphi's GetPropValue: an enumeration is
    // compared by its value and not by its name, which is the form the plain calls further down
    // return.
    EXPECT_TRUE(GetPropValue(Objeto, *p, false) == p->Default)
        << p->Name << ": " << VarToStr(GetPropValue(Objeto, *p, false)) << " != " << VarToStr(p->Default);
  }
  // Without this count the loop would also pass for an object whose properties had all lost their
  // defaults. Adding or removing a default means changing the number the caller gives.
  EXPECT_EQ(comDefault, Esperados);
}

TEST(QuilDFeReportPublicado, DefaultsAreTheNewReportsValues) {
  TQuilDFeDANFeReport r;
  // Six of the 48 published names listed in the next test have no default, which leaves 42.
  ConfereDefaults(r, 42);
  ConfereDefaults(r.CasasDecimais(), 8);
  ConfereDefaults(r.ExpandeLogoMarcaConfig(), 7);
  TQuilDFeReport base;
  // The base accounts for 24 of the 42 defaults above and the DANFE report for the other 18, so a
  // default added to the base changes both numbers.
  ConfereDefaults(base, 24);
}

TEST(QuilDFeReportPublicado, PublishedInOrderAfterTheComponents) {
  TQuilDFeDANFeReport r;
  const std::vector<std::string> nomes = Nomes(r);
  // Inherited properties come first: Name and Tag of the component, then those of the base report,
  // and from QuilNFe on those of the DANFE report. The comparison goes by position, so a new
  // property has to be inserted here where it is registered, not just anywhere in the list.
  const std::vector<std::string> esperados = {"Name",
                                              "Tag",
                                              "AboutQuil",
                                              "FormularioContinuo",
                                              "PathPDF",
                                              "UsaSeparadorPathPDF",
                                              "Impressora",
                                              "NumCopias",
                                              "MostraSetup",
                                              "MostraPreview",
                                              "MostraStatus",
                                              "Logo",
                                              "Usuario",
                                              "Site",
                                              "Email",
                                              "Sistema",
                                              "MargemInferior",
                                              "MargemSuperior",
                                              "MargemEsquerda",
                                              "MargemDireita",
                                              "CasasDecimais",
                                              "ExpandeLogoMarca",
                                              "ExpandeLogoMarcaConfig",
                                              "NomeDocumento",
                                              "AlterarEscalaPadrao",
                                              "NovaEscala",
                                              "ArquivoPDF",
                                              "IndexImpressaoIndividual",
                                              "IndexImpressaoEventosIndividual",
                                              "QuilNFe",
                                              "ImprimeTotalLiquido",
                                              "Protocolo",
                                              "Cancelada",
                                              "ImprimeCodigoEan",
                                              "ImprimeInfContr",
                                              "ExibeICMSDesoneradoComoDesconto",
                                              "vTribFed",
                                              "vTribEst",
                                              "vTribMun",
                                              "FonteTributos",
                                              "ChaveTributos",
                                              "ImprimeTributos",
                                              "QuebraLinhaEmDetalhamentos",
                                              "ExibeTotalTributosItem",
                                              "ExibeInforAdicProduto",
                                              "ImprimeNomeFantasia",
                                              "TipoDANFE",
                                              "ImprimeXPedNItemPed"};
  EXPECT_EQ(nomes, esperados);
  EXPECT_EQ(Nomes(r.CasasDecimais()), (std::vector<std::string>{"Name", "Tag", "Formato", "qCom", "vUnCom", "Aliquota",
                                                                "MaskqCom", "MaskvUnCom", "MaskAliquota"}));
  // The sub-components are the report's own, read only.
  EXPECT_EQ(GetPropValue(r, "CasasDecimais").AsObject(), &r.CasasDecimais());
  EXPECT_FALSE(GetPropInfo(r, "ExpandeLogoMarcaConfig")->IsWritable());
  // Unlike the sub-components this is a plain text, yet it is published for reading only and
  // cannot be set by name.
  EXPECT_FALSE(GetPropInfo(r, "ArquivoPDF")->IsWritable());
}

TEST(QuilDFeReportPublicado, ValuesSetByNameGoThroughTheSetters) {
  TQuilDFeDANFeReport r;
  // The setter cuts 7 down to its upper bound of 4; a write straight into the stored value would
  // have left 7.
  SetPropValue(r.CasasDecimais(), "qCom", 7);
  EXPECT_EQ(r.CasasDecimais().qCom(), 4);
  // Enumerations are accepted by the name of their value.
  SetPropValue(r.CasasDecimais(), "Formato", "tdetMascara");
  EXPECT_EQ(r.CasasDecimais().Formato(), TDetFormato::tdetMascara);
  SetPropValue(r, "NumCopias", 3);
  // A negative number is refused without an error and the 3 stays; it is not moved to the nearest
  // bound as the decimal places are.
  SetPropValue(r, "NumCopias", -2);
  EXPECT_EQ(r.NumCopias(), 3);
  SetPropValue(r, "ImprimeTributos", "trbSeparadamente");
  EXPECT_EQ(r.ImprimeTributos(), TqmtTributos::trbSeparadamente);
  // Nothing has set this property, so the text is its default, read back as the name of the
  // enumeration value.
  EXPECT_EQ(GetPropValue(r, "ExibeInforAdicProduto").AsString(), "infDescricao");
  SetPropValue(r, "TipoDANFE", "tiPaisagem");
  EXPECT_EQ(r.TipoDANFE(), TqmtTipoImpressao::tiPaisagem);
  EXPECT_EQ(GetPropValue(r, "TipoDANFE").AsString(), "tiPaisagem");

  // The folder and the name as they were set, split as the setters split them.
  SetPropValue(r, "PathPDF", "/tmp/pdfs/nota.pdf");
  EXPECT_EQ(GetPropValue(r, "PathPDF").AsString(), "/tmp/pdfs/");
  EXPECT_EQ(GetPropValue(r, "NomeDocumento").AsString(), "nota.pdf");
  // A name without an extension gets ".pdf"; it carries no folder.
  SetPropValue(r, "NomeDocumento", "outra");
  EXPECT_EQ(r.NomeDocumento(), "outra.pdf");
}

TEST(QuilDFeReportPublicado, TheLinkByName) {
  // The component is declared first so that the report linked to it is destroyed before it.
  TQuilNFe nfe;
  TQuilDFeDANFeReport r;
  SetPropValue(r, "QuilNFe", Variant::FromObject(&nfe));
  EXPECT_EQ(r.QuilNFe(), &nfe);
  // The link is kept at both ends: setting it on the report also makes the report the component's
  // DANFE.
  EXPECT_EQ(nfe.DANFE(), &r);
  EXPECT_EQ(GetPropValue(r, "QuilNFe").AsObject(), &nfe);
  // A component, but of the wrong class, so it is the setter's check of the type that has to
  // refuse it.
  TComponent outro;
  EXPECT_EQ(MessageOf([&] { SetPropValue(r, "QuilNFe", Variant::FromObject(&outro)); }),
            "QuilDANFE.NFE deve ser do tipo TQuilNFe");
  // The refused value must not disturb the link already made: the type is checked before the old
  // component is let go.
  EXPECT_EQ(r.QuilNFe(), &nfe);
  // A null object is a valid value, unlike one of the wrong class: it undoes the link, and the
  // component's end is cleared with it.
  SetPropValue(r, "QuilNFe", Variant::FromObject(static_cast<const LiveObject*>(nullptr)));
  EXPECT_EQ(nfe.DANFE(), nullptr);
}

}  // namespace
}  // namespace quil
