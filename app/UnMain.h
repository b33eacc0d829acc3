#pragma once
// The main window: the user's e-mail and month, the list of the companies
// the address may see with their document counts, and the download of a
// company's month into a folder.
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

  // Runs one SQL text into Table; false when the server could not answer.
  bool SelectMemTable(std::string_view Sql, TFDMemTable& Table);
  bool Baixando() const { return FBaixando; }

private:
  // How the user asked to leave while a download ran; the run stops after
  // the file being written and then leaves that way.
  enum class TSaida { Nenhuma, Sair, Fechar };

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
  // "Sair" itself: the process ends.
  void Sair();

  TNotasDoMes FNotasDoMes{QuilNFe1};
  bool FBaixando = false;
  TSaida FSaida = TSaida::Nenhuma;
  // The address and the month ("yyMM") the listed counts belong to.
  std::string FEmailDaLista;
  std::string FMesDaLista;
};

}  // namespace quil::app
