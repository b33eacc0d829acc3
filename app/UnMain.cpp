#include "app/UnMain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/AppConfig.h"
#include "app/AppMessages.h"
#include "app/Arquivos.h"
#include "app/Globals.h"
#include "app/ServerMethods.h"
#include "app/TotaisPorCFOP.h"
#include "app/UnAtualizarSistema.h"
#include "app/UnResumo.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil::app {

TFmMain* FmMain = nullptr;

std::function<void(int)> TFmMain::HaltProcess = [](int Code) {
  std::fflush(nullptr);
  std::_Exit(Code);
};

namespace {

const char* const SObjetoDownload = "TextButton5";

// A number of the administrator memo with six digits; what is no number
// stays as it came.
std::string SeisDigitos(const std::string& Texto) {
  int64_t numero = 0;
  if (!TryStrToInt64(Trim(Texto), numero)) return Texto;
  return FormatFloat("000000", static_cast<long double>(numero));
}

// How many lines of each list the end-of-month warning shows, and how long
// each of them may be there; the details hold all of them whole.
constexpr int kLinhasNoAviso = 10;
constexpr int kTamanhoDaLinha = 200;

// A refused number as the warning shows it: quoted, control characters
// made visible.
std::string NumeroVisivel(std::string Numero) {
  for (char& c : Numero)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return QuotedStr(Numero);
}

// How the month report's note names an invoice it left out of the CFOP
// lines: by the number its row shows (AD_NUMEROCFE), or, when that is no
// number, by its document number made visible and cut short.
std::string NotaNoRelatorio(const std::string& NumeroCfe, const std::string& Numero) {
  int64_t numero = 0;
  if (TryStrToInt64(Trim(NumeroCfe), numero)) return IntToStr(numero);
  return LeftStr(NumeroVisivel(Numero), 60);
}

// One list of the end-of-month warning: its heading and its lines.
struct TListaDoAviso {
  std::string_view Titulo;
  std::vector<std::string> Linhas;
};

// The one warning at the end of a month, when any list has lines: each
// non-empty list under its heading, a blank line between lists. Long lists
// show their first lines (and long lines their beginning) and how many are
// left out; the details then hold every list whole.
void AvisoDoMes(const std::vector<TListaDoAviso>& Listas) {
  std::string resumo, detalhes;
  bool cortado = false;
  for (const auto& [titulo, linhas] : Listas) {
    if (linhas.empty()) continue;
    const std::string separador = resumo.empty() ? "" : "\r\n\r\n";
    resumo += separador + std::string(titulo);
    detalhes += separador + std::string(titulo);
    for (size_t i = 0; i < linhas.size(); ++i) {
      detalhes += "\r\n" + linhas[i];
      if (i >= static_cast<size_t>(kLinhasNoAviso)) continue;
      if (Length(linhas[i]) > kTamanhoDaLinha) {
        resumo += "\r\n" + LeftStr(linhas[i], kTamanhoDaLinha) + "...";
        cortado = true;
      } else {
        resumo += "\r\n" + linhas[i];
      }
    }
    if (linhas.size() > static_cast<size_t>(kLinhasNoAviso)) {
      resumo += "\r\n" + Format(SEMais, {static_cast<int>(linhas.size()) - kLinhasNoAviso});
      cortado = true;
    }
  }
  if (resumo.empty()) return;
  MessageDlgWithDetails(resumo, cortado ? detalhes : std::string(), mtWarning, {mbOK});
}

}  // namespace

bool ValidarEMail(std::string aStr, std::string_view AdminEmail) {
  if (aStr == SAdminAccessCode) aStr = AdminEmail;
  aStr = Trim(AnsiUpperCase(aStr));
  const int arroba = Pos("@", aStr);
  if (arroba <= 1) return false;
  Delete(aStr, 1, arroba);
  if (aStr.empty()) return false;
  return Pos(".", aStr) >= 3;
}

bool NomeDeArquivoValido(std::string_view Numero) {
  if (Numero.empty() || Numero == "." || Numero == "..") return false;
  return Numero.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string TextoDoArquivo(std::string_view Xml) {
  TStringList linhas;
  linhas.SetText(Xml);
  return linhas.Text();
}

std::string TextoDoAndamento(int64_t Recebidos, int64_t Anunciados) {
  if (Recebidos <= 0) return "Aguardando resposta do servidor...";
  // Kilobytes begun count: the first bytes are 1 KB, not 0. What came
  // beyond the length announced is the head's.
  const auto kb = [](int64_t Bytes) { return FormatFloat("#,##0", static_cast<long double>((Bytes + 1023) / 1024)); };
  if (Anunciados <= 0) return "Recebendo: " + kb(Recebidos) + " KB";
  return "Recebendo: " + kb(std::min(Recebidos, Anunciados)) + " de " + kb(Anunciados) + " KB";
}

// What the window shows of a call to the cloud that takes a while, from its
// first tick on: the busy overlay, if it was hidden, in its label how much
// of the answer has come, and its bar the same: the bytes received of the
// length announced, or busy while that length is unknown. All goes back as
// it was once the call has ended (the bar to the count of the companies or
// the files it was telling); a call that ends before the first tick shows
// nothing.
class TFmMain::TAndamento {
public:
  TAndamento(TFmMain& Main, TDSRestWatch& Watch)
      : FMain(Main),
        FTexto(Main.Label_Aviso.Text()),
        FVisivel(Main.Panel_Aviso.Visible()),
        FBarra{Main.ProgressBar1.Min(), Main.ProgressBar1.Max(), Main.ProgressBar1.Value(),
               Main.ProgressBar1.Indeterminate()} {
    FMain.FChamada = &Watch;
  }
  ~TAndamento() {
    FMain.FChamada = nullptr;
    if (!FMostrado) return;
    FMain.Label_Aviso.SetText(FTexto);
    TProgressBar& barra = FMain.ProgressBar1;
    barra.SetIndeterminate(FBarra.Indeterminada);
    barra.SetMin(FBarra.Min);
    barra.SetMax(FBarra.Max);
    barra.SetValue(FBarra.Valor);
    FMain.Panel_Aviso.SetVisible(FVisivel);
  }
  TAndamento(const TAndamento&) = delete;
  TAndamento& operator=(const TAndamento&) = delete;

  void Mostrar() {
    FMostrado = true;
    FMain.Panel_Aviso.SetVisible(true);
    const int64_t recebidos = FMain.FChamada->Received(), anunciados = FMain.FChamada->Announced();
    FMain.Label_Aviso.SetText(TextoDoAndamento(recebidos, anunciados));
    TProgressBar& barra = FMain.ProgressBar1;
    barra.SetIndeterminate(anunciados <= 0);
    if (anunciados <= 0) return;
    // As the label counts: what came beyond the length announced is the
    // head's.
    barra.SetMin(0);
    barra.SetMax(static_cast<double>(anunciados));
    barra.SetValue(static_cast<double>(std::clamp<int64_t>(recebidos, 0, anunciados)));
  }

private:
  struct TBarra {
    double Min, Max, Valor;
    bool Indeterminada;
  };
  TFmMain& FMain;
  const std::string FTexto;
  const bool FVisivel;
  const TBarra FBarra;
  bool FMostrado = false;
};

TFmMain::TFmMain() : AdminEmail(AppConfig().AdminEmail) {
  SetCaption(SCaptionMain);
  SetBorderStyle(TFormBorderStyle::ToolWindow);
  SetBorderIcons(0);
  SetClientWidth(656);
  SetClientHeight(576);
  SetPosition(TFormPosition::DesktopCenter);

  Panel_Topo.SetBounds(0, 0, 656, 92);
  Label_Titulo.SetText("DOWNLOAD DE ARQUIVOS XML");
  Label_Titulo.SetBounds(16, 10, 480, 30);
  Label_Titulo.SetFont(
      {.Family = "", .Size = 18, .Bold = true, .Italic = false, .Underline = false, .Color = 0xFF1F4E79});
  Label_Suporte.SetText("Suporte: de segunda a sexta, das 8h às 18h, pelo seu escritório de contabilidade");
  Label_Suporte.SetBounds(16, 44, 520, 18);
  Label_Versao.SetText(SVersionLine);
  Label_Versao.SetBounds(16, 66, 400, 18);
  Image_Logo.SetBounds(560, 8, 80, 76);

  Label_Email.SetText("Informe seu email");
  Label_Email.SetBounds(16, 100, 300, 18);
  Edit_Email.SetCharCase(ecLowerCase);
  Edit_Email.SetBounds(16, 120, 300, 28);
  Edit_Email.OnExit = [this](TObject* Sender) { Edit_EmailExit(Sender); };
  Label_Mes.SetText("Mes de referencia");
  Label_Mes.SetBounds(328, 100, 150, 18);
  DateEdit1.SetFormat("mmmm/yyyy");
  DateEdit1.SetBounds(328, 120, 150, 28);
  DateEdit1.OnChange = [this](TObject* Sender) { DateEdit1Change(Sender); };
  Button1.SetText("MOSTRAR EMPRESAS");
  Button1.SetBounds(490, 118, 150, 32);
  Button1.OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  GroupBox1.SetText("Seus Clientes que utilizam o sistema VOQ para emissão do  SAT");
  GroupBox1.SetBounds(16, 160, 624, 330);
  ListView_empresa.SetAlign(TAlignLayout::Client);
  const TFont legenda{.Family = "", .Size = 8, .Bold = false, .Italic = false, .Underline = false, .Color = 0xFF606060};
  ListView_empresa.SetItemAppearance(
      58,
      {
          {.Name = "Text3", .Left = 8, .Top = 6, .Width = 64, .Height = 20, .Font = legenda},
          {.Name = "Text1", .Left = 72, .Top = 6, .Width = 312, .Height = 20, .Font = {.Bold = true}},
          {.Name = "Text4", .Left = 8, .Top = 30, .Width = 64, .Height = 20, .Font = legenda},
          {.Name = "Text2", .Left = 72, .Top = 30, .Width = 200, .Height = 20},
          {.Name = "Text6",
           .Left = 116,
           .Top = 6,
           .Width = 100,
           .Height = 20,
           .FromRight = true,
           .TextAlign = TTextAlign::Trailing,
           .Font = {.Bold = true}},
          {.Name = "Text7",
           .Left = 116,
           .Top = 30,
           .Width = 100,
           .Height = 20,
           .FromRight = true,
           .TextAlign = TTextAlign::Trailing,
           .Font = {.Family = "", .Size = 8, .Bold = false, .Italic = false, .Underline = true, .Color = 0xFF1F4E79}},
          {.Name = "TextButton5",
           .Text = "Download",
           .Kind = TListItemObjectKind::TextButton,
           .Left = 10,
           .Top = 13,
           .Width = 96,
           .Height = 32,
           .FromRight = true},
      });
  ListView_empresa.SetSearchVisible(true);
  ListView_empresa.SetShowSelection(false);
  ListView_empresa.OnItemClickEx = [this](TObject* Sender, int ItemIndex, const TPointF& At, TListItemObject* Hit) {
    ListView_EmpresaItemClickEx(Sender, ItemIndex, At, Hit);
  };

  Panel_Aviso.SetBounds(178, 290, 300, 84);
  Label_Aviso.SetBounds(10, 14, 280, 20);
  Label_Aviso.SetTextAlign(TTextAlign::Center);
  Label_Aviso.SetFont({.Bold = true});
  ProgressBar1.SetBounds(10, 46, 280, 20);
  ProgressBar1.SetMin(0);

  Label_ID.SetText(SBuildNumber);
  Label_ID.SetBounds(16, 548, 40, 18);
  memo3.SetBounds(64, 498, 420, 72);
  memo3.SetFont({.Family = "Courier New", .Size = 8});
  memo3.SetReadOnly(true);
  memo3.SetVisible(false);
  CornerButton2.SetText("Sair");
  CornerButton2.SetBounds(540, 530, 100, 34);
  CornerButton2.OnClick = [this](TObject* Sender) { CornerButton2Click(Sender); };

  for (TControl* oculto :
       std::initializer_list<TControl*>{&Memo_ListaDeCNPJ, &Memo1, &Memo4, &ListView_ArquivosXML, &Button4})
    oculto->SetVisible(false);
  ListView_ArquivosXML.SetItemAppearance(44, {{.Name = "Text3", .Width = 60},
                                              {.Name = "Text1", .Left = 60, .Width = 300},
                                              {.Name = "Text4", .Top = 20, .Width = 60},
                                              {.Name = "Text2", .Left = 60, .Top = 20, .Width = 120}});
  // Out of the window and out of sight, so that no Tab reaches it either:
  // the download runs its query itself.
  CornerButton1.SetText("Arquivos");
  CornerButton1.SetBounds(-400, -400, 80, 30);
  CornerButton1.SetVisible(false);
  CornerButton1.OnClick = [this](TObject* Sender) { CornerButton1Click(Sender); };
  Button4.SetText("Teste");
  Button4.OnClick = [this](TObject* Sender) { Button4Click(Sender); };

  DSRestConnection1.SetHost(AppConfig().ServerHost);
  DSRestConnection1.SetPort(AppConfig().ServerPort);
  DSRestConnection1.SetLoginPrompt(false);

  // No security, transport or signing library: the window only reads.
  TConfiguracoesNFe& nfe = *QuilNFe1.Configuracoes();
  nfe.Geral()->SetSSLLib(TSSLLib::libNone);
  nfe.Geral()->SetSSLCryptLib(TSSLCryptLib::cryNone);
  nfe.Geral()->SetSSLHttpLib(TSSLHttpLib::httpNone);
  nfe.Geral()->SetSSLXmlSignLib(TSSLXmlSignLib::xsNone);
  nfe.Geral()->SetFormatoAlerta(FORMATO_ALERTA_PADRAO);
  nfe.WebServices()->SetUF("SP");
  nfe.WebServices()->SetAguardarConsultaRet(0);
  nfe.WebServices()->SetQuebradeLinha("|");
  nfe.RespTec()->SetIdCSRT(0);

  // The name chosen is the month's folder: one that exists already is
  // taken as it is, not gone into.
  SaveDialog1.SetFolderIsChoice(true);

  mem_ArquivosXML_Relat.FieldDefs().Add("virtualData", ftString, 10, fkCalculated);
  mem_ArquivosXML_Relat.OnCalcFields = [this](TFDMemTable& DataSet) { mem_ArquivosXML_RelatCalcFields(DataSet); };

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

TFmMain::~TFmMain() = default;

bool TFmMain::SelectMemTable(std::string_view Sql, TFDMemTable& Table) {
  // How often the overlay tells the bytes arriving.
  constexpr int kAndamentoMs = 250;
  // A leave asked before belongs to an action that is over (a download's
  // own is seen at the end of its run).
  if (!FBaixando) FSaida = TSaida::Nenhuma;
  std::optional<TFDJSONDataSets> resposta;
  {
    TDSRestWatch chamada(DSRestConnection1);
    TAndamento andamento(*this, chamada);
    // What the user clicked or typed meanwhile waits for the call, unless
    // they chose to leave.
    Application.RunBeside(
        this, {&CornerButton2}, kAndamentoMs, [&] { andamento.Mostrar(); },
        [&] { resposta = SelectCloudDataSets(DSRestConnection1, Sql); }, [this] { return FSaida == TSaida::Nenhuma; });
  }
  if (FSaida != TSaida::Nenhuma) {
    // Asked to leave while the call ran: nothing of its answer is taken. A
    // download leaves once its run has stopped; any other action now, its
    // call over.
    resposta.reset();
    if (!FBaixando) FSaida == TSaida::Sair ? Sair() : Close();
  }
  return FillMemTable(std::move(resposta), Table);
}

void TFmMain::PedirSaida(TSaida Saida) {
  if (FSaida == TSaida::Nenhuma) FSaida = Saida;
  if (FChamada) FChamada->Stop();
}

void TFmMain::ServidorInacessivel() {
  if (FSaida == TSaida::Nenhuma) ShowMessage(std::string(SServerUnreachable));
}

std::string TFmMain::CnpjEMes(const std::string& Cnpj) const {
  return QuotedStr(Cnpj) + std::string(SqlEData) + QuotedStr(FormatDateTime("yyMM", DateEdit1.Date()));
}

bool TFmMain::Administrador() const { return AnsiLowerCase(Trim(Edit_Email.Text())) == AdminEmail; }

void TFmMain::Aviso(std::string_view Texto) {
  Label_Aviso.SetText(Texto);
  Application.ProcessMessages();
}

void TFmMain::FormShow(TObject*) {
  DateEdit1.SetDateTime(IncMonth(Now(), -1));
  Panel_Aviso.SetVisible(false);
  bool novaVersao = false;
  try {
    if (!SelectMemTable(std::string(SqlVersao) + QuotedStr("P_VERATU"), mem_ArquivosXML))
      throw Exception(std::string(SServerUnreachable));
    // An answer without rows reads as build 0.
    const int disponivel = mem_ArquivosXML.IsEmpty() ? 0 : mem_ArquivosXML.Fields(0)->AsInteger();
    if (StrToInt(Label_ID.Text()) < disponivel) {
      FmAtualizarSistema->Label_Link.SetText(mem_ArquivosXML.Fields(1)->AsString());
      FmAtualizarSistema->Label_VersaoDisponivel.SetText(mem_ArquivosXML.Fields(2)->AsString());
      FmAtualizarSistema->Label_VersaoATual.SetText(Label_Versao.Text());
      novaVersao = true;
    }
  } catch (const std::exception&) {
    ServidorInacessivel();
    return;
  }
  if (novaVersao) FmAtualizarSistema->ShowModal();
}

void TFmMain::FormClose(TObject*, TCloseAction& Action) {
  if (FBaixando) {
    // The window closes once the run has stopped.
    Action = caNone;
    if (FSaida == TSaida::Nenhuma && InterromperDownload()) PedirSaida(TSaida::Fechar);
    return;
  }
  if (FChamada) {
    // The window closes once the call has stopped: its proxy is the call's
    // until then.
    Action = caNone;
    PedirSaida(TSaida::Fechar);
    return;
  }
  ClientREST.reset();
}

bool TFmMain::InterromperDownload() {
  return MessageDlg(std::string(SDownloadEmAndamento), mtConfirmation, {mbYes, mbNo}) == mrYes;
}

void TFmMain::LimparEmpresas() {
  ListView_empresa.Items().Clear();
  ListView_empresa.SetSearchText("");
  FEmailDaLista.clear();
  FMesDaLista.clear();
}

void TFmMain::DateEdit1Change(TObject*) {
  if (FormatDateTime("yyMM", DateEdit1.Date()) != FMesDaLista) LimparEmpresas();
}

void TFmMain::Edit_EmailExit(TObject*) {
  if (Trim(Edit_Email.Text()).empty()) return;
  if (!ValidarEMail(Edit_Email.Text(), AdminEmail)) {
    ShowMessage(std::string(SEmailInvalido));
    Edit_Email.SetText("");
    Edit_Email.SetFocus();
  } else {
    if (Edit_Email.Text() == SAdminAccessCode) Edit_Email.SetText(AdminEmail);
    const std::string sql = AnsiLowerCase(Edit_Email.Text()) != AdminEmail
                                ? std::string(SqlUsuario) + QuotedStr(Edit_Email.Text())
                                : std::string(SqlTodosCnpj);
    if (!SelectMemTable(sql, memTable_Usuarios)) {
      if (Edit_Email.Text() != FEmailDaLista) LimparEmpresas();
      ServidorInacessivel();
      return;
    }
    if (!memTable_Usuarios.IsEmpty()) {
      Memo_ListaDeCNPJ.Lines().Clear();
      TField& cnpj = *memTable_Usuarios.FieldByName("AU_CNPJ");
      for (memTable_Usuarios.First(); !memTable_Usuarios.Eof(); memTable_Usuarios.Next())
        Memo_ListaDeCNPJ.Lines().Add(cnpj.AsString());
    } else {
      ShowMessage(std::string(SEmailNaoLocalizado));
      Edit_Email.SetText("");
      Edit_Email.SetFocus();
    }
  }
  // Another address (or none left after a refusal): its companies are not
  // the ones listed.
  if (Edit_Email.Text() != FEmailDaLista) LimparEmpresas();
  memo3.SetVisible(Administrador());
}

void TFmMain::Button1Click(TObject*) {
  if (Trim(Edit_Email.Text()).empty()) {
    ShowMessage(std::string(SInformeEmail));
    return;
  }
  std::string lista = QuotedStr("xx");
  for (int i = 0; i < Memo_ListaDeCNPJ.Lines().Count(); ++i) lista += "," + QuotedStr(Memo_ListaDeCNPJ.Lines()[i]);

  Label_Aviso.SetText(SAguarde);
  Panel_Aviso.SetVisible(true);
  Application.ProcessMessages();
  struct Fim {
    TFmMain& Main;
    ~Fim() {
      Main.Panel_Aviso.SetVisible(false);
      Application.ProcessMessages();
    }
  } fim{*this};

  if (!SelectMemTable(std::string(SqlEmpresas) + lista + std::string(SqlEmpresasFim), memTable_Empresas) ||
      !ListarEmpresas()) {
    LimparEmpresas();
    Panel_Aviso.SetVisible(false);
    ServidorInacessivel();
    return;
  }
  FEmailDaLista = Edit_Email.Text();
  FMesDaLista = FormatDateTime("yyMM", DateEdit1.Date());
  if (ListView_empresa.Items().Count() > 0) ListView_empresa.SetItemIndex(0);
}

bool TFmMain::ListarEmpresas() {
  const bool administrador = Administrador();
  TListView::TItems& itens = ListView_empresa.Items();
  itens.Clear();
  ListView_empresa.BeginUpdate();
  struct FimLote {
    TListView& Lista;
    ~FimLote() { Lista.EndUpdate(); }
  } fimLote{ListView_empresa};
  memo3.SetText("Quantidade de empresas: " + IntToStr(memTable_Empresas.RecordCount()));
  ProgressBar1.SetMax(memTable_Empresas.RecordCount());
  ProgressBar1.SetValue(0);
  TField& fantasia = *memTable_Empresas.FieldByName("M00_FANT");
  TField& cnpj = *memTable_Empresas.FieldByName("M00_CNPJ");
  for (memTable_Empresas.First(); !memTable_Empresas.Eof();) {
    ProgressBar1.SetValue(ProgressBar1.Value() + 1);
    TListViewItem& item = itens.Add();
    item.SetData("Text1", AnsiUpperCase(fantasia.AsString()));
    item.SetData("Text2", cnpj.AsString());
    item.SetData("Text3", "Empresa: ");
    item.SetData("Text4", "CNPJ: ");
    if (administrador) memo3.Lines().Add(cnpj.AsString() + "-" + fantasia.AsString());
    if (!SelectMemTable(std::string(SqlContagem) + CnpjEMes(cnpj.AsString()), mem_ArquivosXML)) return false;
    const int quantidade = mem_ArquivosXML.IsEmpty() ? 0 : mem_ArquivosXML.Fields(0)->AsInteger();
    item.SetData("Text6", quantidade == 0   ? std::string()
                          : quantidade == 1 ? std::string("1 XML")
                                            : mem_ArquivosXML.Fields(0)->AsString() + " XMLs");
    item.SetData("Text7", "Ver detalhes");
    memTable_Empresas.Next();
    ListView_empresa.SetItemIndex(itens.Count() - 1);
    Application.ProcessMessages();
  }
  return true;
}

bool TFmMain::ConsultarMes() {
  const TListViewItem* selecionado = ListView_empresa.Selected();
  const std::string cnpj = selecionado ? selecionado->Data("Text2") : std::string();
  if (!SelectMemTable(std::string(SqlMes) + CnpjEMes(cnpj), mem_ArquivosXML)) return false;
  TListView::TItems& arquivos = ListView_ArquivosXML.Items();
  arquivos.Clear();
  ListView_ArquivosXML.BeginUpdate();
  for (mem_ArquivosXML.First(); !mem_ArquivosXML.Eof(); mem_ArquivosXML.Next()) {
    TListViewItem& item = arquivos.Add();
    item.SetData("Text1", mem_ArquivosXML.FieldByName("AD_NUMERO")->AsString());
    item.SetData("Text2", mem_ArquivosXML.FieldByName("AD_VALOR")->AsString());
    item.SetData("Text3", "Arquivo: ");
    item.SetData("Text4", "Valor: ");
  }
  ListView_ArquivosXML.EndUpdate();
  if (arquivos.Count() > 0) ListView_ArquivosXML.SetItemIndex(0);
  Memo1.SetText(mem_ArquivosXML.IsEmpty() ? std::string() : mem_ArquivosXML.FieldByName("AD_XML")->AsString());
  return true;
}

void TFmMain::CornerButton1Click(TObject*) {
  if (!ConsultarMes()) ServidorInacessivel();
}

void TFmMain::Button4Click(TObject*) {
  TStringList totais;
  SomarTotaisPorCFOP_ToStrings(&QuilNFe1, totais, true, false);
  FormatarSaidaBonita(totais, Memo4.Lines());
}

void TFmMain::ListView_EmpresaItemClickEx(TObject*, int, const TPointF&, TListItemObject* ItemObject) {
  // The run clears and refills shared tables: a second one waits for none.
  if (FBaixando) return;
  if (InvoiceLoader) InvoiceLoader->Clear();
  bool notas = false, cupons = false;
  if (ItemObject && ItemObject->Name() == SObjetoDownload) {
    FBaixando = true;
    FSaida = TSaida::Nenhuma;
    // The listing shares the month's table: no other action runs beside it.
    for (TControl* c : std::initializer_list<TControl*>{&ListView_empresa, &Button1, &Edit_Email, &DateEdit1})
      c->SetEnabled(false);
    {
      struct Fim {
        TFmMain& Main;
        ~Fim() {
          Main.FBaixando = false;
          for (TControl* c : std::initializer_list<TControl*>{&Main.ListView_empresa, &Main.Button1, &Main.Edit_Email,
                                                              &Main.DateEdit1})
            c->SetEnabled(true);
          Main.Panel_Aviso.SetVisible(false);
          Application.ProcessMessages();
        }
      } fim{*this};
      Baixar(notas, cupons);
    }
    // Asked while the run went on: it has stopped, the program leaves now.
    switch (std::exchange(FSaida, TSaida::Nenhuma)) {
      case TSaida::Sair:
        Sair();
        break;
      case TSaida::Fechar:
        Close();
        break;
      case TSaida::Nenhuma:
        break;
    }
    return;
  }
  Panel_Aviso.SetVisible(false);
  Application.ProcessMessages();
}

void TFmMain::Baixar(bool& NotasVistas, bool& CuponsVistos) {
  ProgressBar1.SetValue(0);
  const TListViewItem* item = ListView_empresa.Selected();
  if (!item) return;
  if (Trim(item->Data("Text6")).empty()) {
    MessageDlg(std::string(SSemArquivo), mtWarning, {mbOK});
    return;
  }
  const std::string cnpj = item->Data("Text2");
  const std::string nome = item->Data("Text1");

  FmResumo->IniciarMes(cnpj, nome);

  SaveDialog1.SetFileName(cnpj);
  if (!SaveDialog1.Execute()) return;
  const std::string pasta = SaveDialog1.FileName();
  // The next month is chosen beside this one: left to itself the dialog
  // would open where the last file dialog was, this folder or the
  // summary's, and the offered name would nest a folder in it.
  SaveDialog1.SetInitialDir(std::filesystem::path(pasta).parent_path().string());
  // The summary is saved beside the month's files.
  FmResumo->SaveDialog1.SetInitialDir(pasta);

  Label_Aviso.SetText(SAguarde);
  Panel_Aviso.SetVisible(true);
  Application.ProcessMessages();
  Aviso(SFiltrando);
  if (FSaida != TSaida::Nenhuma) return;
  if (!ConsultarMes()) {
    Panel_Aviso.SetVisible(false);
    ServidorInacessivel();
    return;
  }
  if (mem_ArquivosXML.IsEmpty()) {
    Panel_Aviso.SetVisible(false);
    MessageDlg(std::string(SNenhumArquivo), mtWarning, {mbOK});
    return;
  }

  Aviso(SBaixando);
  if (FSaida != TSaida::Nenhuma) return;
  try {
    CriarPasta(pasta);
  } catch (const EArquivo& e) {
    Panel_Aviso.SetVisible(false);
    MessageDlg(e.Message(), mtError, {mbOK});
    return;
  }

  const int linhas = mem_ArquivosXML.RecordCount();
  ProgressBar1.SetValue(0);
  ProgressBar1.SetMax(linhas);
  int i = 0, gravados = 0;
  // Asked to leave once the month's folder is there: the program leaves
  // after telling what of the month is on disk and how to complete it.
  const auto incompleto = [&] {
    MessageDlg(Format(SDownloadIncompleto, {gravados, linhas, pasta}), mtWarning, {mbOK});
  };
  mem_ArquivosXML.First();
  TField& xNumero = *mem_ArquivosXML.FieldByName("X_NUMERO");
  TField& adNumero = *mem_ArquivosXML.FieldByName("AD_NUMERO");
  TField& adTipo = *mem_ArquivosXML.FieldByName("AD_TIPO");
  TField& adXml = *mem_ArquivosXML.FieldByName("AD_XML");
  TField* adNumeroCfe = mem_ArquivosXML.FindField("AD_NUMEROCFE");
  TField* adValor = mem_ArquivosXML.FindField("AD_VALOR");
  memo3.Lines().Clear();
  memo3.Lines().Add("Primeiro CFe...: " + xNumero.AsString());
  std::string ultimo;
  std::vector<std::string> recusados, naoLidas;
  // The invoices the report lists that the CFOP lines leave out, as lines
  // under those lines.
  std::vector<std::string> foraDosCfop;
  const auto foraDosTotais = [&](const std::string& Numero) {
    const std::string nota = NotaNoRelatorio(adNumeroCfe ? adNumeroCfe->AsString() : std::string(), Numero);
    // A value that is no number is shown as it came, cut short.
    std::string valor;
    try {
      valor = FormatFloat("#,##0.00", adValor ? adValor->AsFloat() : 0);
    } catch (const std::exception&) {
      valor = LeftStr(NumeroVisivel(adValor->AsString()), 30);
    }
    foraDosCfop.push_back(Format(SNotaForaDosCfop, {nota, valor}));
  };
  // A request to leave is seen between files, never inside one.
  while (!mem_ArquivosXML.Eof() && FSaida == TSaida::Nenhuma) {
    // Every row counts, whatever came before it: a coupon after the
    // month's first invoice still opens the summary.
    const bool nota = adTipo.AsString() == "1";
    (nota ? NotasVistas : CuponsVistos) = true;
    ultimo = xNumero.AsString();
    const std::string numero = adNumero.AsString();
    if (NomeDeArquivoValido(numero)) {
      const std::string arquivo = PathWithDelim(pasta) + numero + ".XML";
      const std::string texto = TextoDoArquivo(adXml.AsString());
      try {
        GravarArquivo(arquivo, texto);
      } catch (const EArquivo& e) {
        Panel_Aviso.SetVisible(false);
        MessageDlg(Format(SDownloadInterrompido, {numero + ".XML", pasta, e.Motivo(), gravados}), mtError, {mbOK});
        return;
      }
      ++gravados;
      // Each row is read by the reader of its kind alone, so that it counts
      // once: a coupon row by the summary, an invoice row by the invoice
      // reader (and the report, which lists the invoice rows). One file its
      // reader refuses (cut short, stored empty, holding another kind of
      // document or none, or with a code newer than the reader) must not
      // cost the month: it is told at the end and left out of the summary
      // and the totals.
      try {
        if (Trim(texto).empty()) throw EArquivoIlegivel(std::string(SMotivoArquivoVazio));
        if (!nota)
          FmResumo->LerXml(arquivo);
        else if (InvoiceLoader)
          InvoiceLoader->LoadFromFile(arquivo);
      } catch (const std::exception& e) {
        naoLidas.push_back(numero + ": " + e.what());
        if (nota) foraDosTotais(numero);
      }
    } else {
      recusados.push_back(NumeroVisivel(numero));
      if (nota) foraDosTotais(numero);
    }
    mem_ArquivosXML.Next();
    Application.ProcessMessages();
    ++i;
    Label_Aviso.SetText("Baixando " + IntToStr(i) + "/" + IntToStr(linhas));
    ProgressBar1.SetValue(i);
  }
  memo3.Lines().Add("Ultimo CFe.....: " + SeisDigitos(ultimo));
  Panel_Aviso.SetVisible(false);
  if (FSaida != TSaida::Nenhuma) return incompleto();

  AvisoDoMes({{SNumerosRecusados, recusados}, {SNotasNaoLidas, naoLidas}});

  // Without the report's rows there is no report, but the month's files
  // are written and its coupons read: their summary still shows.
  const bool linhasDoRelatorio =
      MonthReport &&
      SelectMemTable(std::string(SqlRelatorio) + CnpjEMes(cnpj) + std::string(SqlRelatorioFim), mem_ArquivosXML_Relat);
  if (FSaida != TSaida::Nenhuma) return incompleto();
  if (MonthReport && !linhasDoRelatorio) ServidorInacessivel();
  Button4Click(&Button4);
  if (linhasDoRelatorio && NotasVistas) {
    MonthReport->SetVariable("EMPRESA_NOME", QuotedStr(nome));
    MonthReport->SetVariable("EMPRESA_CNPJ", QuotedStr(cnpj));
    // The totals go as they stand: a text with a line break is its own
    // value, where quotes would print. Under them, the invoices the report
    // lists and totals but they leave out, so that the page adds up.
    std::string resumo = Memo4.Text();
    for (const std::string& linha : foraDosCfop) resumo += linha + "\r\n";
    MonthReport->SetVariable("RESUMO", resumo.empty() ? QuotedStr(resumo) : resumo);
    MonthReport->SetVariable("MES", QuotedStr(AnsiUpperCase(DateEdit1.Text())));
    MonthReport->ShowReport(mem_ArquivosXML_Relat);
  }
  if (CuponsVistos) FmResumo->ShowModal();
}

void TFmMain::mem_ArquivosXML_RelatCalcFields(TFDMemTable& DataSet) {
  TField* emissao = DataSet.FindField("AD_EMISSAO");
  const std::string ymd = emissao ? emissao->AsString() : std::string();
  DataSet.FieldByName("virtualData")->SetAsString(DataDMY(ymd));
}

void TFmMain::CornerButton2Click(TObject*) {
  if (FBaixando) {
    if (FSaida == TSaida::Nenhuma && InterromperDownload()) PedirSaida(TSaida::Sair);
    return;
  }
  // Nothing of a call is kept: it stops, and the program leaves then.
  if (FChamada) return PedirSaida(TSaida::Sair);
  Sair();
}

void TFmMain::Sair() {
  try {
    Memo_ListaDeCNPJ.Lines().Clear();
    ListView_ArquivosXML.Items().Clear();
    memTable_Empresas.Close();
    mem_ArquivosXML.Close();
    Application.ProcessMessages();
    Application.Terminate();
  } catch (const std::exception&) {
    Close();
    return;
  }
  HaltProcess(0);
}

}  // namespace quil::app
