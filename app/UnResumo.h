#pragma once
// The coupon summary window: reads the downloaded coupon files one by one
// into two tables and, when shown, writes the month's fixed-width summary
// into its memo.
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "platform/data/MemTable.h"
#include "platform/ui/Forms.h"
#include "xml/QuilXmlDocument.h"

namespace quil::app {

// A downloaded file the coupon summary cannot take; the message is the
// reason in the user's words.
class EArquivoIlegivel : public Exception {
public:
  using Exception::Exception;
};

// Text padded with blanks to Tam + 1 characters: in front for "D", behind
// otherwise; a longer text stays as it is.
std::string Espacar(std::string_view Texto, std::string_view Tipo, int Tam);

// A yyyymmdd date as dd/mm/yyyy; missing parts stay empty.
std::string DataDMY(std::string_view Ymd);

class TFmResumo : public TForm {
public:
  TFmResumo();
  ~TFmResumo() override;

  TPanel Panel1{*this};
  TLabel Label1{Panel1};
  TButton Button2{Panel1};
  TButton Button1{Panel1};
  TMemo Memo2{*this};
  TMemo Memo1{*this};
  TMemo Memo3{*this};
  TPanel Panel_Aviso{*this};
  TLabel Label_Aviso{Panel_Aviso};
  TProgressBar ProgressBar1{Panel_Aviso};
  TSaveDialog SaveDialog1;
  TQuilXmlDocument XMLDocument1;
  TFDMemTable memTable_Docto;
  TFDMemTable memTable_CFOP;

  // A new month of a company: the summary's first lines, the CNPJ on top,
  // both tables emptied and opened.
  void IniciarMes(const std::string& Cnpj, const std::string& Nome);
  // Reads one downloaded coupon file into the tables: a sale (root CFe) or
  // a cancellation (root CFeCanc). A file that cannot be read (empty, not
  // well-formed, holding no coupon, or a coupon whose number or values are
  // no numbers) raises EArquivoIlegivel and adds nothing: every value is
  // checked before the first row goes in.
  void LerXml(const std::string& Arquivo);

  void FormShow(TObject* Sender);
  void Button2Click(TObject* Sender);  // "Salvar"
  void Button1Click(TObject* Sender);  // "Sair"
  void memTable_DoctoAfterScroll(TFDMemTable& DataSet);

private:
  void MontarResumo();
  void Aguarde();
  // The CFOP and the amount of the group of CFOP rows under the cursor;
  // the cursor moves past the group.
  std::pair<std::string, double> ProximoGrupo();
};

}  // namespace quil::app
