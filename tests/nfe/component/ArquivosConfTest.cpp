// The document folders of the file group: default folders, the levels of
// GetPath by flags and by explicit order, and the folder operations built on
// it, on a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/RecordingNeighbours.h"

namespace quil {
namespace {

namespace fs = std::filesystem;

// A fixed date whose month needs a leading zero, so the date levels have known texts: 2024/03/15
// with year, month and day on, or 202403 when the month is on without the year.
const TDateTime k15DeMarco = EncodeDate(2024, 3, 15);
constexpr const char* kCNPJ = "06.157.250/0001-16";

// A fresh folder and a fresh component for each test. FDir is declared before FNFe, so the
// component is destroyed first and the folder outlives it.
class ArquivosConfTest : public ::testing::Test {
protected:
  // The general folder is set before a test can call GetPath, which creates what it names; left
  // unset, it would resolve to Docs/ below the program folder.
  ArquivosConfTest() {
    Arquivos().SetPathSalvar(Base());
    Arquivos().SetPathNFe(Base() + "nfe");
  }

  TArquivosConfNFe& Arquivos() { return *FNFe.Configuracoes()->Arquivos(); }
  // Ends in the path delimiter, which the tests rely on when they append a level straight to it.
  std::string Base() const { return FDir.File(""); }

  test::TempDir FDir;
  TQuilNFe FNFe;
};

TEST(ArquivosConfDefaults, DefaultFoldersOfARunningProgram) {
  TQuilNFe nfe;
  TArquivosConfNFe& a = *nfe.Configuracoes()->Arquivos();
  EXPECT_EQ(a.GetPathSalvar(), ApplicationPath() + "Docs/");
  // Asked a second time because the resolved default must stay the same and not gain another
  // Docs/.
  EXPECT_EQ(a.GetPathSalvar(), ApplicationPath() + "Docs/");
  EXPECT_EQ(a.GetPathSchemas(), ApplicationPath() + "Schemas/");
  EXPECT_EQ(a.GetIniServicos(), ApplicationPath() + "QuilNFeServicos.ini");
  // Blanks around the folder are cut and a delimiter is added; the services file set below is a
  // file name and gets none.
  a.SetPathSalvar(" /tmp/X ");
  EXPECT_EQ(a.GetPathSalvar(), "/tmp/X/");
  a.SetIniServicos("/tmp/servicos.ini");
  EXPECT_EQ(a.GetIniServicos(), "/tmp/servicos.ini");
  // A configuration of its own has no program folder to fall back on.
  TConfiguracoesNFe sozinha(nullptr);
  EXPECT_EQ(sozinha.Arquivos()->GetPathSalvar(), "");
  EXPECT_EQ(sozinha.Arquivos()->GetPathSchemas(), "");
}

// With no level on, the result is the base with its delimiter, docs/; once a level follows, the
// result ends in that level without one, docs/Inu.
TEST_F(ArquivosConfTest, WithoutLevelsTheBaseFolderItselfIsCreated) {
  Arquivos().SetPathSalvar(Base() + "docs");
  EXPECT_EQ(Arquivos().GetPath("", "Inu"), Base() + "docs/");
  EXPECT_TRUE(fs::is_directory(Base() + "docs"));
  TQuilNFe outro;
  TArquivosConfNFe& a = *outro.Configuracoes()->Arquivos();
  a.SetPathSalvar(Base() + "docs");
  a.SetAdicionarLiteral(true);
  EXPECT_EQ(a.GetPath("", "Inu"), Base() + "docs/Inu");
  EXPECT_TRUE(fs::is_directory(Base() + "docs/Inu"));
}

// The flags give the levels in the order CNPJ, IE, model, date, literal. Year and month together
// make two levels, 2024/03, while the month alone makes one, 202403.
TEST_F(ArquivosConfTest, LevelsFromTheFlags) {
  struct {
    const char* nome;
    bool cnpj, ie, modelo, ano, mes, dia, literal;
    const char* esperado;  // below the base folder
  } casos[] = {
      {"CNPJ e mês", true, false, false, false, true, false, false, "06157250000116/202403"},
      {"ano, mês e dia", false, false, false, true, true, true, false, "2024/03/15"},
      {"só o ano", false, false, false, true, false, false, false, "2024"},
      {"IE", false, true, false, false, false, false, false, "110042490114"},
      {"modelo e literal", false, false, true, false, false, false, true, "NFe/Lit"},
      {"todos", true, true, true, true, true, false, true, "06157250000116/110042490114/NFe/2024/03/Lit"},
  };
  for (const auto& caso : casos) {
    // A new component per row: GetPath stores the order it built from the flags, so the flags of a
    // later row could not add levels to a shared one.
    TQuilNFe nfe;
    TArquivosConfNFe& a = *nfe.Configuracoes()->Arquivos();
    a.SetPathSalvar(Base() + caso.nome);
    a.SetSepararPorCNPJ(caso.cnpj);
    a.SetSepararPorIE(caso.ie);
    a.SetSepararPorModelo(caso.modelo);
    a.SetSepararPorAno(caso.ano);
    a.SetSepararPorMes(caso.mes);
    // Set after the month, because switching the month off clears the day too. Setting the day to
    // false leaves the month on, as the first row shows.
    a.SetSepararPorDia(caso.dia);
    a.SetAdicionarLiteral(caso.literal);
    const std::string esperado = Base() + caso.nome + "/" + caso.esperado;
    EXPECT_EQ(a.GetPath("", "Lit", kCNPJ, "110.042.490.114", k15DeMarco), esperado) << caso.nome;
    EXPECT_TRUE(fs::is_directory(esperado)) << caso.nome;
  }
}

TEST_F(ArquivosConfTest, TheFirstOrderStays) {
  Arquivos().SetSepararPorMes(true);
  // The order is still empty here, so the flags fill it with the one item opData. The next call
  // finds it filled, and the CNPJ flag switched on in between adds no level.
  EXPECT_EQ(Arquivos().GetPath("", "", kCNPJ, "", k15DeMarco), Base() + "202403");
  Arquivos().SetSepararPorCNPJ(true);
  EXPECT_EQ(Arquivos().GetPath("", "", kCNPJ, "", k15DeMarco), Base() + "202403");
  ASSERT_EQ(Arquivos().OrdenacaoPath().Count(), 1);
  EXPECT_EQ(Arquivos().OrdenacaoPath().Items(0)->Item(), TTagOrdenacaoPath::opData);
}

TEST_F(ArquivosConfTest, AnExplicitOrderWinsOverTheFlags) {
  Arquivos().SetSepararPorCNPJ(true);
  Arquivos().SetSepararPorMes(true);
  // The items decide which levels appear and where, while the flags still shape the date: month on
  // and year off makes opData 202403. opNenhum adds no level, and the CNPJ comes last, although
  // the flags alone would put it first.
  Arquivos().OrdenacaoPath().Add()->SetItem(TTagOrdenacaoPath::opData);
  Arquivos().OrdenacaoPath().Add()->SetItem(TTagOrdenacaoPath::opNenhum);
  Arquivos().OrdenacaoPath().Add()->SetItem(TTagOrdenacaoPath::opCNPJ);
  EXPECT_EQ(Arquivos().GetPath("", "", kCNPJ, "", k15DeMarco), Base() + "202403/06157250000116");
  // The items copy and name themselves.
  TOrdenacaoPathItem copia;
  // Copies the value of item 2 over item 1, so the opNenhum there becomes opCNPJ.
  Arquivos().OrdenacaoPath().SetItems(1, Arquivos().OrdenacaoPath().Items(2));
  EXPECT_EQ(Arquivos().OrdenacaoPath().Items(1)->Item(), TTagOrdenacaoPath::opCNPJ);
  // Indexed by the numeric value of the enum; value 5 has no text of its own and answers with the
  // class name.
  const char* nomes[] = {"(nenhum)", "CNPJ", "Modelo", "Data", "Literal", "TOrdenacaoPathItem"};
  for (int i = 0; i < 6; ++i) {
    copia.SetItem(static_cast<TTagOrdenacaoPath>(i));
    EXPECT_EQ(copia.GetDisplayName(), nomes[i]);
  }
}

TEST_F(ArquivosConfTest, ABaseEndingInTheLiteralGetsNoSecondOne) {
  Arquivos().SetAdicionarLiteral(true);
  Arquivos().SetPathInu(Base() + "Inu");
  EXPECT_EQ(Arquivos().GetPathInu(), Base() + "Inu");
  // Compared as written: another case is another folder.
  Arquivos().SetPathInu(Base() + "inu");
  EXPECT_EQ(Arquivos().GetPathInu(), Base() + "inu/Inu");
}

TEST_F(ArquivosConfTest, ModelLevelAndLiteralOfTheNFCe) {
  Arquivos().SetSepararPorModelo(true);
  Arquivos().SetAdicionarLiteral(true);
  // The model level already ends the path in NFCe, so the equal literal is not added again. With
  // the month between the two, as below, both appear: NFCe/202403/NFCe.
  EXPECT_EQ(Arquivos().GetPathNFe(k15DeMarco, "", "", 65), Base() + "nfe/NFCe");
  TQuilNFe nfe;
  TArquivosConfNFe& a = *nfe.Configuracoes()->Arquivos();
  a.SetPathNFe(Base() + "nfe2");
  a.SetSepararPorModelo(true);
  a.SetSepararPorMes(true);
  a.SetAdicionarLiteral(true);
  EXPECT_EQ(a.GetPathNFe(k15DeMarco, "", "", 65), Base() + "nfe2/NFCe/202403/NFCe");
  EXPECT_EQ(a.GetPathNFe(k15DeMarco, "", "", 55), Base() + "nfe2/NFe/202403/NFe");
  // Model 0 is the component's own; an unknown number has no name.
  nfe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_EQ(a.GetPathNFe(k15DeMarco, "", "", 0), Base() + "nfe2/NFCe/202403/NFCe");
  // For 57 the literal is empty and adds nothing, while the model level falls back to the
  // component's model, NFCe since the line above.
  EXPECT_EQ(a.GetPathNFe(k15DeMarco, "", "", 57), Base() + "nfe2/NFCe/202403");
}

TEST_F(ArquivosConfTest, AnEmptyModelLevelLeavesADelimiter) {
  TConfiguracoesNFe sozinha(nullptr);
  TArquivosConfNFe& a = *sozinha.Arquivos();
  a.SetPathSalvar(Base() + "s");
  a.SetSepararPorModelo(true);
  // Without an owner there is no model to fall back on, so the level is empty and just the
  // delimiter after the base remains.
  EXPECT_EQ(a.GetPath("", ""), Base() + "s/");
  EXPECT_EQ(a.GetPath("", "", "", "", 0, "CTe"), Base() + "s/CTe");
  // Of a component: the component's model when no description is given.
  Arquivos().SetSepararPorModelo(true);
  EXPECT_EQ(Arquivos().GetPath("", ""), Base() + "NFe");
}

TEST_F(ArquivosConfTest, SeparatingByDayAndByMonthGoTogether) {
  // A day level needs its month, so the day switches the month on and losing the month switches
  // the day off. Switching the month on again does not bring the day back.
  Arquivos().SetSepararPorDia(true);
  EXPECT_TRUE(Arquivos().SepararPorMes());
  Arquivos().SetSepararPorMes(false);
  EXPECT_FALSE(Arquivos().SepararPorDia());
  Arquivos().SetSepararPorMes(true);
  EXPECT_FALSE(Arquivos().SepararPorDia());
}

TEST_F(ArquivosConfTest, WithoutACNPJTheCertificatesOne) {
  Arquivos().SetSepararPorCNPJ(true);
  // Neither the argument nor a certificate gives a CNPJ, so the level is left out for this call.
  // It is not lost: the next call, with a certificate at hand, shows it.
  EXPECT_EQ(Arquivos().GetPath("", ""), Base());
  test::UsarProvedoresDeTeste(FNFe)->CertCNPJ = kCNPJ;
  EXPECT_EQ(Arquivos().GetPath("", ""), Base() + "06157250000116");
  // A CNPJ passed in wins over the one of the certificate.
  EXPECT_EQ(Arquivos().GetPath("", "", "11.222.333/0001-81"), Base() + "11222333000181");
}

TEST_F(ArquivosConfTest, DateZeroIsNow) {
  // Holds the clock for this scope. The expected text is built from Now() too, so the test does
  // not depend on the time zone of the machine.
  ScopedClock relogio(UTCToInstant(EncodeDateTime(2031, 11, 2, 15, 0, 0, 0)));
  Arquivos().SetSepararPorAno(true);
  Arquivos().SetSepararPorDia(true);
  EXPECT_EQ(Arquivos().GetPath("", ""), Base() + FormatDateTime("yyyy'/'mm'/'dd", Now()));
}

TEST_F(ArquivosConfTest, DownloadFolders) {
  Arquivos().SetAdicionarLiteral(true);
  EXPECT_EQ(Arquivos().GetPathDownload("José & Filhos Ltda."), Base() + "Down");
  EXPECT_EQ(Arquivos().DownloadDFe().PathDownload(), Base());
  Arquivos().DownloadDFe().SetSepararPorNome(true);
  // Characters that are not plain letters are dropped, not replaced: the é, the blanks, the & and
  // the full stop vanish, which leaves JosFilhosLtda.
  EXPECT_EQ(Arquivos().GetPathDownload("José & Filhos Ltda."), Base() + "JosFilhosLtda/Down");
  EXPECT_EQ(Arquivos().GetPathDownload(""), Base() + "Down");
  // The levels are the name, the literal Evento and then the kind of event.
  EXPECT_EQ(Arquivos().GetPathDownloadEvento(TqmtTpEvento::teCancelamento, "ACME"),
            Base() + "ACME/Evento/Cancelamento");
  EXPECT_TRUE(fs::is_directory(Base() + "ACME/Evento/Cancelamento"));
  Arquivos().SetPathEvento(Base() + "ev");
  EXPECT_EQ(Arquivos().GetPathEvento(TqmtTpEvento::teCCe), Base() + "ev/Evento/CCe");
  // The literal level is in the order now; the event level follows the flag.
  Arquivos().SetAdicionarLiteral(false);
  EXPECT_EQ(Arquivos().GetPathEvento(TqmtTpEvento::teCCe), Base() + "ev/Evento");
}

TEST_F(ArquivosConfTest, AFolderThatCannotBeMadeIsStillNamed) {
  // A plain file stands where the folder is needed, so Inu cannot be created below it. GetPath
  // raises nothing and still returns the name.
  test::WriteFile(Base() + "arquivo", "x");
  Arquivos().SetPathSalvar(Base() + "arquivo");
  Arquivos().SetAdicionarLiteral(true);
  EXPECT_EQ(Arquivos().GetPath("", "Inu"), Base() + "arquivo/Inu");
  EXPECT_FALSE(fs::is_directory(Base() + "arquivo/Inu"));
}

// Below the folder the user chose, the levels the library keeps are never
// links: one planted at the CNPJ level, pointing to a folder elsewhere, is
// not followed when the folders are made, nor by a record or a new file
// saved there, which fail saying why; nothing is written elsewhere. The
// same level as a folder takes the files.
TEST_F(ArquivosConfTest, LevelsBelowTheChosenFolderAreNeverFollowedLinks) {
  test::TempDir elsewhere;
  Arquivos().SetSepararPorCNPJ(true);
  Arquivos().SetSepararPorMes(true);
  // Made by hand because the link needs a parent. This is the chosen folder itself; the levels
  // kept by the library start below it.
  fs::create_directory(Base() + "nfe");
  fs::create_symlink(elsewhere.Path(), Base() + "nfe/06157250000116");
  const std::string pasta = Arquivos().GetPathNFe(k15DeMarco, kCNPJ, "", 55);
  EXPECT_EQ(pasta, Base() + "nfe/06157250000116/202403");
  // Takes the levels 06157250000116/202403 off again, which gives back the folder that was set,
  // without a delimiter.
  EXPECT_EQ(Arquivos().PastaEscolhida(pasta), Base() + "nfe");
  const std::string link = "The folder \"" + Base() + "nfe/06157250000116\" is a link, and no link is followed";
  // The three ways of saving are tried in turn: a name with a folder, new files with a folder, and
  // one full path. The message is searched for the text, so it may hold more than that.
  EXPECT_NE(test::MessageOf([&] { FNFe.Gravar("nota-nfe.xml", "<a/>", pasta); }).find(link), std::string::npos);
  EXPECT_NE(test::MessageOf([&] {
              FNFe.GravarNovos("nota", {{"-resNFe.xml", "<a/>", true}}, pasta);
            }).find(link),
            std::string::npos);
  EXPECT_NE(test::MessageOf([&] { FNFe.Gravar(pasta + "/nota-nfe.xml", "<a/>"); }).find(link), std::string::npos);
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));

  // Removes the link itself, not the folder it points to.
  fs::remove(Base() + "nfe/06157250000116");
  // GetPathNFe is called again because it creates the levels, this time as real folders; the
  // string in pasta was already right.
  EXPECT_TRUE(FNFe.Gravar("nota-nfe.xml", "<a/>", Arquivos().GetPathNFe(k15DeMarco, kCNPJ, "", 55)));
  // Returns the base name it used; each file is that name with its suffix, here nota-resNFe.xml.
  EXPECT_EQ(FNFe.GravarNovos("nota", {{"-resNFe.xml", "<b/>", true}}, pasta), "nota");
  EXPECT_TRUE(fs::is_regular_file(pasta + "/nota-nfe.xml"));
  EXPECT_TRUE(fs::is_regular_file(pasta + "/nota-resNFe.xml"));
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

TEST_F(ArquivosConfTest, AssignCopiesTheOrderAndTheResolvedDefaults) {
  TQuilNFe origem;
  TArquivosConfNFe& de = *origem.Configuracoes()->Arquivos();
  de.OrdenacaoPath().Add()->SetItem(TTagOrdenacaoPath::opIE);
  de.OrdenacaoPath().Add()->SetItem(TTagOrdenacaoPath::opLiteral);
  // Switches the month on as well, so both flags have to arrive in the copy.
  de.SetSepararPorDia(true);
  de.DownloadDFe().SetPathDownload("/d");
  de.SetPathInu("/inu");
  // The target had its own general folder from the fixture; it is replaced by the default of the
  // source in its resolved form, Docs/ below the program folder.
  Arquivos().Assign(&de);
  EXPECT_EQ(de.GetPathSalvar(), ApplicationPath() + "Docs/");
  EXPECT_EQ(Arquivos().GetPathSalvar(), ApplicationPath() + "Docs/");
  EXPECT_EQ(Arquivos().GetPathSchemas(), ApplicationPath() + "Schemas/");
  ASSERT_EQ(Arquivos().OrdenacaoPath().Count(), 2);
  EXPECT_EQ(Arquivos().OrdenacaoPath().Items(0)->Item(), TTagOrdenacaoPath::opIE);
  EXPECT_EQ(Arquivos().OrdenacaoPath().Items(1)->Item(), TTagOrdenacaoPath::opLiteral);
  EXPECT_TRUE(Arquivos().SepararPorMes());
  EXPECT_TRUE(Arquivos().SepararPorDia());
  EXPECT_EQ(Arquivos().DownloadDFe().PathDownload(), "/d");
  EXPECT_EQ(Arquivos().PathInu(), "/inu");
  // TDownloadConf takes only its own kind.
  TDownloadConf d;
  EXPECT_THROW(d.Assign(Arquivos().OrdenacaoPath().Items(0)), EConvertError);
}

}  // namespace
}  // namespace quil
