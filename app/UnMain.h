#pragma once
// The main window: the user's e-mail and month, the list of the companies
// the address may see with their document counts, and the download of a
// company's month into a folder.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/DownloadServices.h"
#include "app/NotasDoMes.h"
#include "nfe/component/QuilNFe.h"
#include "platform/data/MemTable.h"
#include "platform/rest/DSRestClient.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListView.h"

namespace quil::app {

// The form check of an address: something before the first '@' and at
// least two characters between it and the next '.'. The administrator's
// access code stands for AdminEmail.
bool ValidarEMail(std::string aStr, std::string_view AdminEmail);

// Whether a server's document number can name a file inside the chosen
// folder: not empty, not "." or "..", without '/', '\' or NUL.
bool NomeDeArquivoValido(std::string_view Numero);

// The text of a downloaded file: the stored bytes with every line ended by
// CR LF.
std::string TextoDoArquivo(std::string_view Xml);

// What the busy overlay says of a call to the cloud under way, from the
// bytes of its answer received so far and the length its head announced
// (0: unknown): "Aguardando resposta do servidor..." before any byte, then
// "Recebendo: 12 KB", or "Recebendo: 12 de 340 KB".
std::string TextoDoAndamento(int64_t Recebidos, int64_t Anunciados);

class TFmMain : public TForm {
public:
  TFmMain();
  ~TFmMain() override;

  // Header.
  TPanel Panel_Topo{*this};
  TLabel Label_Titulo{Panel_Topo};
  TLabel Label_Suporte{Panel_Topo};
  TLabel Label_Versao{Panel_Topo};
  TImage Image_Logo{Panel_Topo};
  // Input row.
  TLabel Label_Email{*this};
  TEdit Edit_Email{*this};
  TLabel Label_Mes{*this};
  TDateEdit DateEdit1{*this};
  TButton Button1{*this};
  // Company list and the busy overlay above it.
  TGroupBox GroupBox1{*this};
  TListView ListView_empresa{GroupBox1};
  TPanel Panel_Aviso{*this};
  TLabel Label_Aviso{Panel_Aviso};
  TProgressBar ProgressBar1{Panel_Aviso};
  // Footer.
  TLabel Label_ID{*this};
  TMemo memo3{*this};
  TButton CornerButton2{*this};
  // Work parts the user never sees.
  TMemo Memo_ListaDeCNPJ{*this};
  TMemo Memo1{*this};
  TMemo Memo4{*this};
  TListView ListView_ArquivosXML{*this};
  TButton CornerButton1{*this};
  TButton Button4{*this};
  TSaveDialog SaveDialog1;
  // Data.
  TDSRestConnection DSRestConnection1;
  TFDMemTable memTable_Usuarios;
  TFDMemTable memTable_Empresas;
  TFDMemTable mem_ArquivosXML;
  TFDMemTable mem_ArquivosXML_Relat;
  // The month's invoices.
  TQuilNFe QuilNFe1;

  // The administrator account's address (lower case).
  std::string AdminEmail;
  // Where the invoices go: QuilNFe1's collection unless another is plugged
  // in; none means files, totals and coupon summary only. Without a report
  // no report is shown.
  IInvoiceLoader* InvoiceLoader = &FNotasDoMes;
  IMonthReport* MonthReport = nullptr;

  // How "Sair" ends the process.
  static std::function<void(int)> HaltProcess;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Edit_EmailExit(TObject* Sender);
  void DateEdit1Change(TObject* Sender);
  void Button1Click(TObject* Sender);
  void ListView_EmpresaItemClickEx(TObject* Sender, int ItemIndex, const TPointF& LocalClickPos,
                                   TListItemObject* ItemObject);
  void CornerButton1Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void CornerButton2Click(TObject* Sender);
  void mem_ArquivosXML_RelatCalcFields(TFDMemTable& DataSet);

  // Runs one SQL text into Table; false when the server could not answer,
  // or the user stopped the call to leave. The call runs beside the
  // window's thread, which keeps handling its messages meanwhile: the
  // window redraws, the busy overlay and its bar tell the bytes arriving,
  // and "Sair" (or the window's close command) stops the call; the user's
  // other clicks and keys wait until the action that made the call is over
  // (a listing with all its counts, say). The one road of the window to the
  // cloud.
  bool SelectMemTable(std::string_view Sql, TFDMemTable& Table);
  bool Baixando() const { return FBaixando; }
  // Whether a call to the cloud is under way.
  bool Chamando() const { return FChamada != nullptr; }

private:
  // How the user asked to leave while a download or a call to the cloud
  // ran: the call in progress stops; a download stops after the file being
  // written and then leaves that way, any other action once its call has
  // stopped.
  enum class TSaida { Nenhuma, Sair, Fechar };
  class TAndamento;

  bool Administrador() const;
  // The quoted CNPJ, " AND AD_DATA=" and the quoted month of DateEdit1.
  std::string CnpjEMes(const std::string& Cnpj) const;
  // The month query; false when the server could not answer.
  bool ConsultarMes();
  // The listing of the companies in memTable_Empresas with their counts;
  // false when a count could not be read.
  bool ListarEmpresas();
  void Baixar(bool& NotasVistas, bool& CuponsVistos);
  void Aviso(std::string_view Texto);
  // The company list and its search emptied: its counts belong to an
  // address and a month no longer shown.
  void LimparEmpresas();
  // Asks whether the running download may stop so that the program leaves.
  bool InterromperDownload();
  // The user asked to leave that way: the call in progress stops.
  void PedirSaida(TSaida Saida);
  // "Não consegui acessar o servidor na nuvem !", unless the call failed
  // because the user is leaving.
  void ServidorInacessivel();
  // "Sair" itself: the process ends.
  void Sair();

  TNotasDoMes FNotasDoMes{QuilNFe1};
  // The watch of the call to the cloud under way; nullptr between calls.
  TDSRestWatch* FChamada = nullptr;
  bool FBaixando = false;
  TSaida FSaida = TSaida::Nenhuma;
  // The address and the month ("yyMM") the listed counts belong to.
  std::string FEmailDaLista;
  std::string FMesDaLista;
};

}  // namespace quil::app
