// The DANFE report base: its link to the NF-e component from either side and
// through the free notifications, the print operations that raise until a
// layout implements them (and the component, collection and item that print
// through it), the sub-folder of the PDF under the file settings, and the
// values a layout computes for items and totals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/QuilDFeDANFeReport.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

namespace fs = std::filesystem;
using test::MessageOf;

// Reads the text with US settings whatever the machine's locale, so the '.' is always the decimal
// point.
Currency Valor(const char* texto) { return StrToCurr(texto, TFormatSettings::EnUS()); }

// --- The link ------------------------------------------------------------------------------

TEST(QuilDFeDANFeReport, Defaults) {
  // A report with no owner and no component. Of the on/off options checked here, only
  // ImprimeInfContr and QuebraLinhaEmDetalhamentos start on.
  TQuilDFeDANFeReport r;
  EXPECT_EQ(r.QuilNFe(), nullptr);
  EXPECT_FALSE(r.ImprimeTotalLiquido());
  EXPECT_EQ(r.Protocolo(), "");
  EXPECT_FALSE(r.Cancelada());
  EXPECT_FALSE(r.ImprimeCodigoEan());
  EXPECT_TRUE(r.ImprimeInfContr());
  EXPECT_FALSE(r.ExibeICMSDesoneradoComoDesconto());
  EXPECT_EQ(r.vTribFed(), Currency());
  EXPECT_EQ(r.vTribEst(), Currency());
  EXPECT_EQ(r.vTribMun(), Currency());
  EXPECT_EQ(r.FonteTributos(), "");
  EXPECT_EQ(r.ChaveTributos(), "");
  EXPECT_EQ(r.ImprimeTributos(), TqmtTributos::trbNormal);
  EXPECT_TRUE(r.QuebraLinhaEmDetalhamentos());
  EXPECT_FALSE(r.ExibeTotalTributosItem());
  EXPECT_EQ(r.ExibeInforAdicProduto(), TinfAdcProd::infDescricao);
  EXPECT_FALSE(r.ImprimeNomeFantasia());
  EXPECT_EQ(r.TipoDANFE(), TqmtTipoImpressao::tiRetrato);
  EXPECT_FALSE(r.ImprimeXPedNItemPed());
  EXPECT_EQ(r.ArquivoPDF(), "");
  r.SetTipoDANFE(TqmtTipoImpressao::tiPaisagem);
  EXPECT_EQ(r.TipoDANFE(), TqmtTipoImpressao::tiPaisagem);
  // It is the settings' report as well.
  EXPECT_EQ(r.NumCopias(), 1);
  EXPECT_EQ(r.CasasDecimais().qCom(), 2);
}

TEST(QuilDFeDANFeReport, LinkingFromEitherSide) {
  // The reports are declared after the components and so are destroyed first, while any component
  // they still point to is alive.
  TQuilNFe nfe, outra;
  TQuilDFeDANFeReport r1, r2;

  // One call sets both ends. Each step below checks the two sides, because a pointer left on one
  // of them would later refer to a partner that no longer knows about it.
  r1.SetQuilNFe(&nfe);
  EXPECT_EQ(r1.QuilNFe(), &nfe);
  EXPECT_EQ(nfe.DANFE(), &r1);

  // The component takes another report: the first is let go.
  nfe.SetDANFE(&r2);
  EXPECT_EQ(nfe.DANFE(), &r2);
  EXPECT_EQ(r2.QuilNFe(), &nfe);
  EXPECT_EQ(r1.QuilNFe(), nullptr);

  // A report takes a component that has one: that one is let go.
  r1.SetQuilNFe(&nfe);
  EXPECT_EQ(nfe.DANFE(), &r1);
  EXPECT_EQ(r2.QuilNFe(), nullptr);

  // The report moves to another component: the first loses its report.
  r1.SetQuilNFe(&outra);
  EXPECT_EQ(nfe.DANFE(), nullptr);
  EXPECT_EQ(outra.DANFE(), &r1);
  EXPECT_EQ(r1.QuilNFe(), &outra);

  // Setting the same again changes nothing.
  r1.SetQuilNFe(&outra);
  // Repeating the link from the other side must not undo it, as a setter would if it let its
  // current partner go without comparing first.
  outra.SetDANFE(&r1);
  EXPECT_EQ(outra.DANFE(), &r1);
  EXPECT_EQ(r1.QuilNFe(), &outra);

  // Unlinking from either side.
  r1.SetQuilNFe(nullptr);
  EXPECT_EQ(outra.DANFE(), nullptr);
  // Linked again first, so that the component's side has something to clear.
  outra.SetDANFE(&r2);
  outra.SetDANFE(nullptr);
  EXPECT_EQ(r2.QuilNFe(), nullptr);
}

TEST(QuilDFeDANFeReport, OnlyAnNFeComponentCanBeLinked) {
  TQuilNFe nfe;
  TQuilDFeDANFeReport r;
  r.SetQuilNFe(&nfe);
  TComponent qualquer;
  TQuilDFeDANFeReport outroRelatorio;
  // The setter takes any TComponent, so the kind is checked at run time. Another report is refused
  // just like a plain component.
  for (TComponent* errado : std::vector<TComponent*>{&qualquer, &outroRelatorio}) {
    // The setter is called twice for each wrong component, once for the message and once for the
    // exception's type. Both calls must fail before touching the existing link, which is checked
    // after the loop.
    EXPECT_EQ(MessageOf([&] { r.SetQuilNFe(errado); }), "QuilDANFE.NFE deve ser do tipo TQuilNFe");
    EXPECT_THROW(r.SetQuilNFe(errado), EQuilNFeException);
  }
  // The link stays as it was.
  EXPECT_EQ(r.QuilNFe(), &nfe);
  EXPECT_EQ(nfe.DANFE(), &r);
  // Through the interface the component prints with.
  IDANFeReport& danfe = r;
  // A caller holding only the interface meets the same check, and the link again survives the
  // refusal.
  EXPECT_EQ(MessageOf([&] { danfe.SetQuilNFe(&qualquer); }), "QuilDANFE.NFE deve ser do tipo TQuilNFe");
  EXPECT_EQ(danfe.QuilNFe(), &nfe);
}

TEST(QuilDFeDANFeReport, FreeingEitherSideClearsTheLink) {
  {
    // The report dies first here; the component must drop its pointer or it would print through a
    // freed object.
    TQuilNFe nfe;
    auto r = std::make_unique<TQuilDFeDANFeReport>();
    r->SetQuilNFe(&nfe);
    r.reset();
    EXPECT_EQ(nfe.DANFE(), nullptr);
  }
  {
    // The other way round, the report outlives its component. It stays usable, and printing still
    // raises its usual message.
    TQuilDFeDANFeReport r;
    auto nfe = std::make_unique<TQuilNFe>();
    nfe->SetDANFE(&r);
    nfe.reset();
    EXPECT_EQ(r.QuilNFe(), nullptr);
    EXPECT_EQ(MessageOf([&] { r.ImprimirDANFE(); }), "ImprimirDANFE não implementado em: TQuilDFeDANFeReport");
  }
}

// Both on one form: the owner, not the free notifications, tells them apart.
TEST(QuilDFeDANFeReport, FreeingEitherSideUnderOneOwner) {
  // Runs the four combinations of which side is created first and which is freed first, since the
  // order of the owner's list must not matter.
  for (const bool relatorioPrimeiro : {false, true}) {
    for (const bool liberarRelatorio : {false, true}) {
      // Made anew for each combination. It frees the surviving child at the end of the block, so
      // the child deleted by hand must have left its list, or it would be freed twice.
      TComponent formulario;
      TQuilDFeDANFeReport* r = nullptr;
      TQuilNFe* nfe = nullptr;
      if (relatorioPrimeiro) r = new TQuilDFeDANFeReport(&formulario);
      nfe = new TQuilNFe(&formulario);
      if (!relatorioPrimeiro) r = new TQuilDFeDANFeReport(&formulario);
      r->SetQuilNFe(nfe);
      if (liberarRelatorio) {
        delete r;
        EXPECT_EQ(nfe->DANFE(), nullptr) << relatorioPrimeiro;
      } else {
        delete nfe;
        EXPECT_EQ(r->QuilNFe(), nullptr) << relatorioPrimeiro;
      }
    }
  }
  // The owner frees both, in either order of creation.
  for (const bool relatorioPrimeiro : {false, true}) {
    // Here nobody deletes a child by hand. The owner destroys them one after the other while they
    // are still linked, so the first to go must clear the pointer held by the second.
    TComponent formulario;
    TQuilDFeDANFeReport* r = nullptr;
    if (relatorioPrimeiro) r = new TQuilDFeDANFeReport(&formulario);
    auto* nfe = new TQuilNFe(&formulario);
    if (!relatorioPrimeiro) r = new TQuilDFeDANFeReport(&formulario);
    nfe->SetDANFE(r);
    formulario.DestroyComponents();
    EXPECT_EQ(formulario.ComponentCount(), 0);
  }
}

// --- Printing ----------------------------------------------------------------------------------

TEST(QuilDFeDANFeReport, EveryPrintOperationRaisesUntilALayoutImplementsIt) {
  TQuilDFeDANFeReport r;
  TNFe nfe;
  TMemoryStream stream;
  // The name is the one expected in the message, not the one called. Overloads share a name, and
  // ImprimirDANFECancelado reports ImprimirDANFE because it prints through that method.
  const struct {
    const char* nome;
    std::function<void()> operacao;
  } operacoes[] = {
      {"ImprimirDANFE", [&] { r.ImprimirDANFE(); }},
      {"ImprimirDANFE", [&] { r.ImprimirDANFE(&nfe); }},
      {"ImprimirDANFE", [&] { r.ImprimirDANFECancelado(&nfe); }},
      {"ImprimirDANFEResumido", [&] { r.ImprimirDANFEResumido(); }},
      {"ImprimirDANFEPDF", [&] { r.ImprimirDANFEPDF(); }},
      {"ImprimirDANFEPDF", [&] { r.ImprimirDANFEPDF(stream, &nfe); }},
      {"ImprimirDANFEResumidoPDF", [&] { r.ImprimirDANFEResumidoPDF(); }},
      {"ImprimirDANFEResumidoPDF", [&] { r.ImprimirDANFEResumidoPDF(stream); }},
      {"ImprimirEVENTO", [&] { r.ImprimirEVENTO(); }},
      {"ImprimirEVENTOPDF", [&] { r.ImprimirEVENTOPDF(); }},
      {"ImprimirEVENTOPDF", [&] { r.ImprimirEVENTOPDF(stream); }},
      {"ImprimirINUTILIZACAO", [&] { r.ImprimirINUTILIZACAO(); }},
      {"ImprimirINUTILIZACAOPDF", [&] { r.ImprimirINUTILIZACAOPDF(); }},
      {"ImprimirINUTILIZACAOPDF", [&] { r.ImprimirINUTILIZACAOPDF(stream); }},
  };
  // Each operation runs twice, once for its message and once for its exception type, so raising
  // must leave nothing behind that changes the second run.
  for (const auto& o : operacoes) {
    EXPECT_EQ(MessageOf(o.operacao), std::string(o.nome) + " não implementado em: TQuilDFeDANFeReport");
    EXPECT_THROW(o.operacao(), EQuilNFeException);
  }
  // The cancelled form was switched on for one of these calls and must be off again although
  // printing raised. Nothing was written to the stream before the errors.
  EXPECT_FALSE(r.Cancelada());
  EXPECT_EQ(stream.Size(), 0);
}

// A descendant that implements nothing is named in the message.
class TDANFeSemLayout : public TQuilDFeDANFeReport {
public:
  using TQuilDFeDANFeReport::TQuilDFeDANFeReport;
};

// A layout that prints into a log, noting whether the cancelled form was asked for.
class TDANFeDeTeste : public TQuilDFeDANFeReport {
public:
  using TQuilDFeDANFeReport::ImprimirDANFEPDF;
  using TQuilDFeDANFeReport::TQuilDFeDANFeReport;

  // One entry per print call, in order; the tests compare the whole list, so an extra or missing
  // call shows up.
  std::vector<std::string> Log;
  // Makes ImprimirDANFE raise after it has logged the call, to stand for a printer error.
  bool Falhar = false;

  // A null document means all of them and is logged as "todas". Cancelada is read during the call,
  // because it is switched off again by the time the caller could look. The entry is written
  // before the error, so a failed print still appears in the log.
  void ImprimirDANFE(TNFe* ANFe) override {
    Log.push_back(std::string("ImprimirDANFE(") + (ANFe ? std::to_string(ANFe->Ide.nNF) : "todas") + ")" +
                  (Cancelada() ? " cancelada" : ""));
    if (Falhar) throw Exception("sem papel");
  }
  // Writes no file; it records the path as a layout would once its PDF is done. Overriding this
  // overload would hide the stream one, which the using-declaration above keeps visible.
  void ImprimirDANFEPDF(TNFe* ANFe) override {
    Log.push_back("ImprimirDANFEPDF(" + std::to_string(ANFe ? ANFe->Ide.nNF : 0) + ")");
    SetArquivoPDF("/tmp/" + std::to_string(ANFe ? ANFe->Ide.nNF : 0) + ".pdf");
  }
};

TEST(QuilDFeDANFeReport, TheCancelledFormIsOnOnlyWhileItPrints) {
  TDANFeDeTeste r;
  TNFe nfe;
  nfe.Ide.nNF = 7;
  // ImprimirDANFECancelado switches Cancelada on, calls ImprimirDANFE and switches it off.
  r.ImprimirDANFECancelado(&nfe);
  EXPECT_FALSE(r.Cancelada());
  r.Falhar = true;
  // The error reaches the caller unchanged, yet the cancelled form is off afterwards. If it stayed
  // on, the next ordinary print would come out as cancelled.
  EXPECT_EQ(MessageOf([&] { r.ImprimirDANFECancelado(nullptr); }), "sem papel");
  EXPECT_FALSE(r.Cancelada());
  // Also when it was on before.
  r.SetCancelada(true);
  r.Falhar = false;
  r.ImprimirDANFECancelado(&nfe);
  EXPECT_FALSE(r.Cancelada());
  // Three entries: the failed print of all documents is logged between the two prints of number 7,
  // each with the cancelled form on.
  EXPECT_EQ(r.Log, (std::vector<std::string>{"ImprimirDANFE(7) cancelada", "ImprimirDANFE(todas) cancelada",
                                             "ImprimirDANFE(7) cancelada"}));
  // What it did not implement still raises, in its own name.
  EXPECT_EQ(MessageOf([&] { r.ImprimirDANFEResumido(); }), "ImprimirDANFEResumido não implementado em: TDANFeDeTeste");
  TDANFeSemLayout semLayout;
  EXPECT_EQ(MessageOf([&] { semLayout.ImprimirDANFECancelado(); }),
            "ImprimirDANFE não implementado em: TDANFeSemLayout");
}

TEST(QuilDFeDANFeReport, TheComponentPrintsThroughTheReport) {
  TQuilNFe nfe;
  TQuilDFeDANFeReport r;
  // The print type and the link must be in place before Add, since a document takes the type when
  // it is created.
  r.SetTipoDANFE(TqmtTipoImpressao::tiPaisagem);
  r.SetQuilNFe(&nfe);
  NotaFiscal& nota = nfe.NotasFiscais().Add();
  // A new document takes the report's print type.
  EXPECT_EQ(nota.NFe().Ide.tpImp, TqmtTipoImpressao::tiPaisagem);

  const std::string naoImplementado = " não implementado em: TQuilDFeDANFeReport";
  TMemoryStream stream;
  // The name in each message shows which report method an entry point ends in. The cancelled print
  // arrives at ImprimirDANFE, and the stream version shares its name with the file version.
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().Imprimir(); }), "ImprimirDANFE" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().ImprimirCancelado(); }), "ImprimirDANFE" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().ImprimirResumido(); }), "ImprimirDANFEResumido" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().ImprimirPDF(); }), "ImprimirDANFEPDF" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().ImprimirPDF(stream); }), "ImprimirDANFEPDF" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().ImprimirResumidoPDF(); }), "ImprimirDANFEResumidoPDF" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nota.Imprimir(); }), "ImprimirDANFE" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nota.ImprimirPDF(); }), "ImprimirDANFEPDF" + naoImplementado);
  // Events and voided numbers are printed from the component itself, not from its collection of
  // documents.
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirEvento(); }), "ImprimirEVENTO" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirEventoPDF(); }), "ImprimirEVENTOPDF" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirInutilizacao(); }), "ImprimirINUTILIZACAO" + naoImplementado);
  EXPECT_EQ(MessageOf([&] { nfe.ImprimirInutilizacaoPDF(); }), "ImprimirINUTILIZACAOPDF" + naoImplementado);
}

TEST(QuilDFeDANFeReport, ALayoutPrintsWhatTheComponentHandsIt) {
  TQuilNFe nfe;
  TDANFeDeTeste r;
  nfe.SetDANFE(&r);
  NotaFiscal& nota = nfe.NotasFiscais().Add();
  nota.NFe().Ide.nNF = 12;
  // The collection hands over a null document and leaves it to the layout to print them all; the
  // item hands over its own document, number 12.
  nfe.NotasFiscais().Imprimir();
  nfe.NotasFiscais().ImprimirCancelado();
  nota.Imprimir();
  nota.ImprimirPDF();
  EXPECT_EQ(r.Log, (std::vector<std::string>{"ImprimirDANFE(todas)", "ImprimirDANFE(todas) cancelada",
                                             "ImprimirDANFE(12)", "ImprimirDANFEPDF(12)"}));
  // The path comes from the layout and is read back from the report after printing.
  EXPECT_EQ(r.ArquivoPDF(), "/tmp/12.pdf");
  // The cancelled print in the middle did not affect the two that followed it.
  EXPECT_FALSE(r.Cancelada());
}

// --- The PDF's sub-folder ------------------------------------------------------------------------

// A layout that counts the document to print from 1.
class TDANFeContaDeUm : public TQuilDFeDANFeReport {
public:
  using TQuilDFeDANFeReport::TQuilDFeDANFeReport;

protected:
  // With true, SetIndexImpressaoIndividual(1) means the first document, at position 0; the base
  // class takes 0 for it.
  bool IndiceImpressaoIndividualDeUm() const override { return true; }
};

// Keeps two documents that differ in each part a folder name can use: CNPJ, registration, model
// and month. The wrong document would therefore show in the path.
class SeparadorPathPDFTest : public ::testing::Test {
protected:
  SeparadorPathPDFTest() {
    Arquivos().SetPathSalvar(Base());
    // The punctuation is deliberate: folder names must carry the digits alone, as in
    // 06157250000116. The second document has no registration, for the case where that folder is
    // left out.
    Nota(55, "06.157.250/0001-16", "123.456.789.110", EncodeDate(2024, 3, 15));
    Nota(65, "12345678000195", "", EncodeDate(2023, 11, 2));
  }

  TArquivosConfNFe& Arquivos() { return *FNFe.Configuracoes()->Arquivos(); }
  std::string Base() const { return FDir.File(""); }
  // Works on the document inside the collection through a reference, so the fields need no copying
  // back.
  void Nota(int Modelo, const std::string& CNPJ, const std::string& IE, TDateTime dEmi) {
    TNFe& nfe = FNFe.NotasFiscais().Add().NFe();
    nfe.Ide.modelo = Modelo;
    nfe.Emit.CNPJCPF = CNPJ;
    nfe.Emit.IE = IE;
    nfe.Ide.dEmi = dEmi;
  }

  // Declared before the component, so the folder is removed after the component is gone.
  test::TempDir FDir;
  TQuilNFe FNFe;
};

TEST_F(SeparadorPathPDFTest, WithoutComponentOrDocumentsThePathStays) {
  TQuilDFeDANFeReport r;
  // With no component there are no file settings to follow, and the path comes back as given.
  EXPECT_EQ(r.GetSeparadorPathPDF("/tmp/inicial"), "/tmp/inicial");
  TQuilNFe vazia;
  r.SetQuilNFe(&vazia);
  // A separator is on, but with no documents there is no CNPJ to name a folder after, so the path
  // still does not change.
  vazia.Configuracoes()->Arquivos()->SetSepararPorCNPJ(true);
  EXPECT_EQ(r.GetSeparadorPathPDF("/tmp/inicial"), "/tmp/inicial");
  r.SetPathPDF("/tmp/inicial");
  r.SetUsaSeparadorPathPDF(true);
  // PathPDF adds the closing delimiter that GetSeparadorPathPDF leaves out.
  EXPECT_EQ(r.PathPDF(), "/tmp/inicial/");
}

TEST_F(SeparadorPathPDFTest, TheDocumentsFolderUnderTheInitialPath) {
  // Folders come in the order CNPJ or registration, model, date, literal. The month alone gives
  // one folder, 202403; with the year it gives two, 2024/03. A missing registration adds no
  // folder, and the literal is skipped when the path already ends in it, so the model alone gives
  // NFe and not NFe/NFe.
  const struct {
    const char* caso;
    bool cnpj, ie, modelo, ano, mes, literal, emissao;
    bool deUm;
    int indice;
    std::string esperado;  // under the initial folder
  } casos[] = {
      {"no flags", false, false, false, false, false, false, true, false, 0, ""},
      {"CNPJ, model and month by emission, from 0", true, false, true, false, true, false, true, false, 0,
       "06157250000116/NFe/202403"},
      {"the second document, from 0", true, false, true, false, true, false, true, false, 1,
       "12345678000195/NFCe/202311"},
      {"the first document, from 1", true, false, true, false, true, false, true, true, 1, "06157250000116/NFe/202403"},
      {"the second document, from 1", true, false, true, false, true, false, true, true, 2,
       "12345678000195/NFCe/202311"},
      {"registration, year and month", false, true, false, true, true, false, true, false, 0, "123456789110/2024/03"},
      {"a document without registration", false, true, false, false, false, false, true, false, 1, ""},
      {"the model as literal after the date", false, false, true, false, true, true, true, false, 1,
       "NFCe/202311/NFCe"},
      {"the literal right after the model is not repeated", false, false, true, false, false, true, true, false, 0,
       "NFe"},
      {"the literal alone", false, false, false, false, false, true, true, false, 0, "NFe"},
      {"today instead of the emission", false, false, false, true, true, false, false, false, 0, "2025/07"},
  };
  // Fixes the current time for the case that uses today's date. Noon UTC on the 1st falls in July
  // in every time zone, so 2025/07 does not depend on the machine.
  const ScopedClock relogio(UTCToInstant(EncodeDateTime(2025, 7, 1, 12, 0, 0, 0)));
  for (const auto& c : casos) {
    // A new component per case keeps the flags of one from reaching the next, which is why the
    // fixture's documents are copied in below.
    TQuilNFe nfe;
    TArquivosConfNFe& arquivos = *nfe.Configuracoes()->Arquivos();
    arquivos.SetSepararPorCNPJ(c.cnpj);
    arquivos.SetSepararPorIE(c.ie);
    arquivos.SetSepararPorModelo(c.modelo);
    arquivos.SetSepararPorAno(c.ano);
    arquivos.SetSepararPorMes(c.mes);
    arquivos.SetAdicionarLiteral(c.literal);
    arquivos.SetEmissaoPathNFe(c.emissao);
    for (int i = 0; i < FNFe.NotasFiscais().Count(); ++i) nfe.NotasFiscais().Add().NFe() = FNFe.NotasFiscais()[i].NFe();

    // Both branches convert to a pointer to the base class, so the rest of the loop is the same
    // whichever way the index is counted.
    std::unique_ptr<TQuilDFeDANFeReport> r =
        c.deUm ? std::make_unique<TDANFeContaDeUm>() : std::make_unique<TQuilDFeDANFeReport>();
    r->SetQuilNFe(&nfe);
    r->SetIndexImpressaoIndividual(c.indice);
    const std::string inicial = Base() + "pdf";
    // With no folder to add, the result is the initial path itself, without a closing delimiter.
    const std::string esperado = c.esperado.empty() ? inicial : inicial + "/" + c.esperado;
    EXPECT_EQ(r->GetSeparadorPathPDF(inicial), esperado) << c.caso;
    // Asking for the path also creates the folder, including the levels in between, so a layout
    // can write its file straight away.
    EXPECT_TRUE(fs::is_directory(esperado)) << c.caso;
    // PathPDF follows it with its delimiter when asked.
    r->SetPathPDF(inicial);
    // Until UsaSeparadorPathPDF is on, PathPDF ignores the flags and gives the initial path.
    EXPECT_EQ(r->PathPDF(), inicial + "/") << c.caso;
    r->SetUsaSeparadorPathPDF(true);
    EXPECT_EQ(r->PathPDF(), esperado + "/") << c.caso;
  }
}

TEST_F(SeparadorPathPDFTest, TheModelNameOfModelZeroAndOthers) {
  // Models 55 and 65 name their own folder even when the component is set to the other one; model
  // 0 follows the component.
  const struct {
    int modelo;
    TqmtModeloDF configurado;
    std::string esperado;
  } casos[] = {
      {0, TqmtModeloDF::moNFe, "/NFe"},
      {0, TqmtModeloDF::moNFCe, "/NFCe"},
      {55, TqmtModeloDF::moNFCe, "/NFe"},
      {65, TqmtModeloDF::moNFe, "/NFCe"},
      // A model without a name of its own takes the component's.
      {57, TqmtModeloDF::moNFe, "/NFe"},
      {57, TqmtModeloDF::moNFCe, "/NFCe"},
  };
  for (const auto& c : casos) {
    TQuilNFe nfe;
    nfe.Configuracoes()->Geral()->SetModeloDF(c.configurado);
    nfe.Configuracoes()->Arquivos()->SetSepararPorModelo(true);
    nfe.NotasFiscais().Add().NFe().Ide.modelo = c.modelo;
    TQuilDFeDANFeReport r;
    r.SetQuilNFe(&nfe);
    // Of the separators, the test switches on the model alone, so its name is the whole
    // sub-folder.
    EXPECT_EQ(r.GetSeparadorPathPDF(Base() + "m"), Base() + "m" + c.esperado) << c.modelo;
  }
}

TEST_F(SeparadorPathPDFTest, AnIndexOutsideTheDocumentsRaises) {
  TDANFeContaDeUm r;
  r.SetQuilNFe(&FNFe);
  // Counted from 1, the default index 0 names no document.
  EXPECT_THROW(r.GetSeparadorPathPDF(Base()), EListError);
  // The fixture has two documents, so 3 counted from 1 is position 2, one past the last.
  r.SetIndexImpressaoIndividual(3);
  EXPECT_THROW(r.GetSeparadorPathPDF(Base()), EListError);
}

// --- Values ----------------------------------------------------------------------------------------

TEST(QuilDFeDANFeReport, NetValuesAndDiscounts) {
  TNFe nfe;
  // The collection owns the new item; the reference is used to fill it in place.
  TDetCollectionItem& item = *nfe.Det.New();
  item.Prod.vProd = Valor("100.00");
  item.Prod.vDesc = Valor("10.00");
  item.Prod.vOutro = Valor("3.50");
  item.Prod.vFrete = Valor("7.25");
  // Values with four decimals show that the sums are not rounded to cents on the way.
  item.Prod.vSeg = Valor("1.1234");
  item.Imposto.ICMS.vICMSDeson = Valor("2.0001");
  // Chosen to differ from the item's 10.00 and 2.0001, so that a total summed from the items would
  // be noticed: the total discount is read from the document's totals.
  nfe.Total.ICMSTot.vDesc = Valor("40.00");
  nfe.Total.ICMSTot.vICMSDeson = Valor("5.55");

  // TVLDesconto takes off 10, and the relieved ICMS as well when that option is on: 100 - 10 -
  // 2.0001 = 87.9999. Without TVLDesconto the option has no effect. TVLFrete and TVLSeguros each
  // add freight and insurance together, and both flags add them once: 100 + 7.25 + 1.1234 =
  // 108.3734.
  const struct {
    TValorLiquidoFlag flags;
    bool desonerado;
    const char* esperado;
  } casos[] = {
      {{}, false, "100"},
      {{}, true, "100"},
      {{TVLDesconto}, false, "90"},
      {{TVLDesconto}, true, "87.9999"},
      {{TVLOutros}, false, "103.5"},
      {{TVLFrete}, false, "108.3734"},
      {{TVLSeguros}, false, "108.3734"},
      {{TVLFrete, TVLSeguros}, false, "108.3734"},
      {{TVLDesconto, TVLOutros}, false, "93.5"},
      {{TVLFrete, TVLDesconto, TVLOutros, TVLSeguros}, false, "101.8734"},
      {{TVLFrete, TVLDesconto, TVLOutros, TVLSeguros}, true, "99.8733"},
  };
  for (const auto& c : casos) {
    TQuilDFeDANFeReport r;
    r.SetExibeICMSDesoneradoComoDesconto(c.desonerado);
    EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 0, c.flags), Valor(c.esperado)) << c.esperado;
    // Out of range: 0.
    EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 1, c.flags), Currency()) << c.esperado;
    // A negative index gives 0 just as one past the end does, so a layout gets no exception for a
    // missing item.
    EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, -1, c.flags), Currency()) << c.esperado;
  }

  TQuilDFeDANFeReport r;
  // Leaving the flags out equals passing all four: 100 - 10 + 3.50 + 7.25 + 1.1234 = 101.8734.
  EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 0), Valor("101.8734"));
  EXPECT_EQ(r.CalcularValorDescontoItem(nfe, 0), Valor("10"));
  EXPECT_EQ(r.CalcularValorDescontoTotal(nfe), Valor("40"));
  EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 5), Currency());
  EXPECT_EQ(r.CalcularValorDescontoItem(nfe, 5), Currency());
  // From here the relieved ICMS counts as a discount: the item's becomes 10 + 2.0001 = 12.0001 and
  // the document's 40 + 5.55 = 45.55.
  r.SetExibeICMSDesoneradoComoDesconto(true);
  EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 0), Valor("99.8733"));
  EXPECT_EQ(r.CalcularValorDescontoItem(nfe, 0), Valor("12.0001"));
  EXPECT_EQ(r.CalcularValorDescontoTotal(nfe), Valor("45.55"));
  EXPECT_EQ(r.CalcularValorDescontoItem(nfe, 1), Currency());
  // In a document without items, index 0 is already out of range and gives 0, and the unset totals
  // give a discount of 0.
  const TNFe vazia;
  EXPECT_EQ(r.CalcularValorLiquidoItem(vazia, 0), Currency());
  EXPECT_EQ(r.CalcularValorDescontoTotal(vazia), Currency());
}

}  // namespace
}  // namespace quil
