/*
 * Turns a month's coupon files into a fixed-width text report of sales, CFOP totals and gaps in
 * the numbering. IniciarMes opens and heads a month, LerXml then adds one file per call to two
 * memory tables, and showing the window runs MontarResumo, which writes the report into Memo2 for
 * the user to save. The tables work as master and detail: moving in memTable_Docto filters
 * memTable_CFOP down to that coupon's items. That filter is shared state, so code that needs every
 * item has to switch it off first.
 */
#include "app/UnResumo.h"

#include <cstdint>
#include <vector>

#include "app/AppMessages.h"
#include "app/Arquivos.h"
#include "app/ConteudoDoArquivo.h"
#include "app/Globals.h"
#include "app/UnMain.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"

namespace quil::app {

TFmResumo* FmResumo = nullptr;

namespace {

// The inner widths are 12, 12, 15, 6, 15 and 30, and the Espacar calls in MontarResumo must match
// them. An amount padded with Tam 12 takes 13 characters, and the blank on each side makes 15.
const std::string S1 =
    "+------------+------------+---------------+------+---------------+------------------------------+";
const std::string SCabecalho =
    "| DATA       | NUMERO CFe |   VALOR TOTAL | CFOP | VALOR P/ CFOP | OBSERVACOES                  |";

// The key code of Escape.
constexpr uint16_t kTeclaEsc = 27;

std::string Dinheiro(double Valor) { return FormatFloat("###,##0.00", Valor); }
// At least six digits: 42 becomes "000042", while a longer number keeps all its digits.
std::string Seis(int64_t Numero) { return FormatFloat("000000", static_cast<long double>(Numero)); }

// Every element of that name, in document order.
void Coletar(const TQuilXmlNode& No, std::string_view Nome, std::vector<const TQuilXmlNode*>& Saida) {
  // A match is stored before its own children are searched, which gives document order. LerXml
  // depends on that order when it pairs the CFOP and vItem lists by position.
  for (const TQuilXmlNode* filho : No.Childrens()) {
    if (filho->NodeType() != ntElement) continue;
    if (filho->Name() == Nome) Saida.push_back(filho);
    Coletar(*filho, Nome, Saida);
  }
}

std::vector<const TQuilXmlNode*> Elementos(const TQuilXmlDocument& Doc, std::string_view Nome) {
  std::vector<const TQuilXmlNode*> nos;
  if (const TQuilXmlNode* raiz = Doc.Root()) {
    // Coletar looks only at children, so the root has to be tested here.
    if (raiz->Name() == Nome) nos.push_back(raiz);
    Coletar(*raiz, Nome, nos);
  }
  return nos;
}

// The text of the last element of that name; empty when there is none.
std::string TextoDaTag(const TQuilXmlDocument& Doc, std::string_view Nome) {
  const auto nos = Elementos(Doc, Nome);
  return nos.empty() ? std::string() : nos.back()->Content();
}

// A number of the XML in the locale's form, as a number field takes it (an
// empty text leaves the field empty); EArquivoIlegivel, naming the element,
// when it is no number.
std::string ValorLido(std::string_view Elemento, const std::string& Texto) {
  // With a decimal comma "12.50" becomes "12,50". The message of a failure quotes the text as the
  // file had it, not the converted copy.
  std::string local = Texto;
  for (char& c : local)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  if (double valor = 0; !local.empty() && !TryStrToFloat(local, valor))
    throw EArquivoIlegivel(Format(SMotivoValorInvalido, {std::string(Elemento), Texto}));
  return local;
}

}  // namespace

// Pads to Tam + 1 characters, on the left for "D" and on the right for any other Tipo. "123" with
// "D" and 9 gives seven blanks and the three digits, ten in all. A text longer than Tam comes back
// whole, so one of exactly Tam + 1 characters still fits its column and a longer one pushes the
// row out.
std::string Espacar(std::string_view Texto, std::string_view Tipo, int Tam) {
  const int tamanho = Length(Texto);
  if (tamanho > Tam) return std::string(Texto);
  const std::string brancos(static_cast<size_t>(Tam - tamanho + 1), ' ');
  return Tipo == "D" ? brancos + std::string(Texto) : std::string(Texto) + brancos;
}

// Copy counts from 1: "20240315" gives "15/03/2024". An empty text gives "//".
std::string DataDMY(std::string_view Ymd) { return Copy(Ymd, 7, 2) + "/" + Copy(Ymd, 5, 2) + "/" + Copy(Ymd, 1, 4); }

TFmResumo::TFmResumo() {
  SetCaption(SCaptionResumo);
  SetClientWidth(721);
  SetClientHeight(482);
  SetPosition(TFormPosition::MainFormCenter);

  Panel1.SetAlign(TAlignLayout::Top);
  Panel1.SetBounds(0, 0, 721, 41);
  Label1.SetBounds(12, 12, 300, 17);
  Label1.SetFont({.Family = "", .Size = 10, .Bold = true});
  Button2.SetText("Salvar");
  Button2.SetBounds(520, 6, 90, 29);
  Button2.OnClick = [this](TObject* Sender) { Button2Click(Sender); };
  Button1.SetText("Sair");
  Button1.SetBounds(620, 6, 90, 29);
  Button1.OnClick = [this](TObject* Sender) { Button1Click(Sender); };
  // Escape leaves the summary as "Sair" does (and as it leaves the
  // preview): the key comes here when the control with the focus leaves it.
  OnKeyDown = [this](TObject*, uint16_t& Key, char32_t&, TShiftState Shift) {
    // Escape together with a modifier key is left alone. Setting Key to zero marks the key as
    // used, so nothing else acts on it.
    if (Key != kTeclaEsc || Shift != 0) return;
    Key = 0;
    Button1Click(&Button1);
  };

  Memo2.SetAlign(TAlignLayout::Client);
  // Columns are aligned by counting characters, which needs a fixed-pitch font, and a full row of
  // 97 characters must not wrap.
  Memo2.SetFont({.Family = "Courier New", .Size = 9});
  Memo2.SetReadOnly(true);
  Memo2.SetWordWrap(false);
  // Both hidden memos are working stores: Memo1 holds the lines of the file being read, Memo3
  // collects the number sequence until the report's last section.
  Memo1.SetVisible(false);
  Memo3.SetVisible(false);

  Panel_Aviso.SetBounds(210, 200, 300, 80);
  Label_Aviso.SetBounds(10, 12, 280, 20);
  Label_Aviso.SetTextAlign(TTextAlign::Center);
  ProgressBar1.SetBounds(10, 44, 280, 20);
  Panel_Aviso.SetVisible(false);

  SaveDialog1.SetTitle("Salvar resumo");
  SaveDialog1.SetOverwritePrompt(true);

  auto& docto = memTable_Docto.FieldDefs();
  // Coupon numbers keep every digit they have: a longer one must still
  // print, and its items must still find it.
  docto.Add("CZ_NUMDOC", ftString, 0);
  docto.Add("CZ_VALORCFE", ftFloat);
  docto.Add("CZ_DATA", ftString, 10);
  docto.Add("CZ_OBSERV", ftString, 100);
  // The order is that of text, so numbers follow each other numerically as long as they have the
  // same width. The search for gaps compares neighbours in this order.
  memTable_Docto.SetIndexFieldNames("CZ_NUMDOC");
  memTable_Docto.OnAfterScroll = [this](TFDMemTable& DataSet) { memTable_DoctoAfterScroll(DataSet); };

  auto& cfop = memTable_CFOP.FieldDefs();
  cfop.Add("Numero", ftString, 0);
  cfop.Add("CFOP", ftString, 5);
  cfop.Add("ValTot", ftFloat);
  // ProximoGrupo adds up neighbouring records only; without this order one CFOP could appear in
  // several groups.
  memTable_CFOP.SetIndexFieldNames("CFOP");

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

TFmResumo::~TFmResumo() = default;

// Must run before the month's first LerXml, since it opens the tables that LerXml appends to. It
// also drops the filter left by the last coupon visited, and the CNPJ put in Label1 later becomes
// part of the saved file's name.
void TFmResumo::IniciarMes(const std::string& Cnpj, const std::string& Nome) {
  Memo2.Lines().Clear();
  Memo2.Lines().Add("Empresa: " + Cnpj + " - " + Trim(Nome));
  Memo2.Lines().Add("");
  Label1.SetText(Cnpj);
  for (TFDMemTable* tabela : {&memTable_Docto, &memTable_CFOP}) {
    tabela->Close();
    tabela->SetFiltered(false);
    tabela->Open();
  }
}

// Runs as the cursor of memTable_Docto moves. MontarResumo never filters the items itself: its
// loop relies on this to see just the current coupon's.
void TFmResumo::memTable_DoctoAfterScroll(TFDMemTable& DataSet) {
  memTable_CFOP.SetFiltered(false);
  memTable_CFOP.SetFilter("Numero=" + QuotedStr(DataSet.FieldByName("CZ_NUMDOC")->AsString()));
  memTable_CFOP.SetFiltered(true);
}

void TFmResumo::LerXml(const std::string& Arquivo) {
  // Read once, as an entry of the month's folder, which others may write:
  // a link planted at its name is refused, never followed. The lines and
  // the document are the same bytes.
  std::string bytes;
  try {
    bytes = ReadFoundFileBytes(Arquivo);
    TBytesStream linhas(bytes);
    Memo1.Lines().LoadFromStream(linhas);
  } catch (const std::exception& e) {
    throw EArquivoIlegivel(Format(SMotivoArquivoIlegivel, {Trim(e.what())}));
  }
  // Tested before parsing, so that an empty file is reported as empty and not as malformed XML.
  if (Memo1.Lines().Count() == 0) throw EArquivoIlegivel(std::string(SMotivoArquivoVazio));

  try {
    TBytesStream documento(std::move(bytes));
    XMLDocument1.LoadFromStream(documento);
  } catch (const EQuilXmlException& e) {
    throw EArquivoIlegivel(Format(SMotivoXmlMalformado, {Trim(e.Message())}));
  }
  // A sale or its cancellation, by what the file holds; anything else (an
  // invoice, the device's error answer) is no coupon and is named as what
  // it is.
  const TConteudo conteudo = ConteudoDe(XMLDocument1);
  if (conteudo != TConteudo::CFe && conteudo != TConteudo::CancelamentoCFe)
    throw EArquivoIlegivel(MotivoOutroConteudo(SMotivoSemCFe, TConteudo::CFe, XMLDocument1));
  const bool cancelamento = conteudo == TConteudo::CancelamentoCFe;
  const std::string numero = TextoDaTag(XMLDocument1, "nCFe");
  // The summary counts the sequence by this number.
  if (int n = 0; !TryStrToInt(numero, n)) throw EArquivoIlegivel(Format(SMotivoNumeroCupom, {numero}));
  const std::string data = DataDMY(TextoDaTag(XMLDocument1, "dEmi"));

  if (!cancelamento) {
    const auto cfops = Elementos(XMLDocument1, "CFOP");
    const auto valores = Elementos(XMLDocument1, "vItem");
    // All amounts are checked before the first Append: a bad vItem or vCFe throws while the tables
    // are still untouched, and no half-read coupon remains. The i-th CFOP takes the i-th vItem;
    // with three CFOPs and two values the third amount stays empty.
    std::vector<std::string> itens;
    for (size_t i = 0; i < cfops.size(); ++i)
      itens.push_back(ValorLido("vItem", i < valores.size() ? valores[i]->Content() : ""));
    const std::string total = ValorLido("vCFe", TextoDaTag(XMLDocument1, "vCFe"));
    for (size_t i = 0; i < cfops.size(); ++i) {
      memTable_CFOP.Append();
      memTable_CFOP.FieldByName("Numero")->SetAsString(numero);
      memTable_CFOP.FieldByName("CFOP")->SetAsString(cfops[i]->Content());
      memTable_CFOP.FieldByName("ValTot")->SetAsString(itens[i]);
      memTable_CFOP.Post();
    }
    memTable_Docto.Append();
    memTable_Docto.FieldByName("CZ_NUMDOC")->SetAsString(numero);
    memTable_Docto.FieldByName("CZ_VALORCFE")->SetAsString(total);
    memTable_Docto.FieldByName("CZ_DATA")->SetAsString(data);
    memTable_Docto.FieldByName("CZ_OBSERV")->SetAsString("");
    memTable_Docto.Post();
    return;
  }

  // The cancelled coupon's number: digits 32 to 37 of the key that chCanc
  // holds after its quote and "CFe".
  const std::string texto = Memo1.Lines().Text();
  const int chave = Pos("chCanc=", texto);
  const std::string cancelado = chave > 0 ? Copy(texto, chave + 42, 6) : std::string();

  memTable_Docto.Append();
  memTable_Docto.FieldByName("CZ_NUMDOC")->SetAsString(numero);
  memTable_Docto.FieldByName("CZ_VALORCFE")->SetAsFloat(0);
  memTable_Docto.FieldByName("CZ_DATA")->SetAsString(data);
  memTable_Docto.FieldByName("CZ_OBSERV")->SetAsString("CANCELAMENTO DO CFE " + cancelado);
  memTable_Docto.Post();
  if (cancelado.empty()) return;

  // Finds only a sale that is already loaded, so a sale's file has to be read before its
  // cancellation. The sale keeps its row with value zero, and its number does not count as
  // missing.
  if (memTable_Docto.Locate("CZ_NUMDOC", cancelado)) {
    memTable_Docto.Edit();
    memTable_Docto.FieldByName("CZ_VALORCFE")->SetAsFloat(0);
    memTable_Docto.FieldByName("CZ_OBSERV")->SetAsString("CANCELADO PELO DO CFE " + numero);
    memTable_Docto.Post();
  }
  // The cancelled sale's items must not enter the CFOP totals. The filter confines the loop to
  // them; without it the loop would empty the whole table.
  memTable_CFOP.SetFiltered(false);
  memTable_CFOP.SetFilter("Numero=" + QuotedStr(cancelado));
  memTable_CFOP.SetFiltered(true);
  memTable_CFOP.First();
  while (!memTable_CFOP.IsEmpty()) memTable_CFOP.Delete();
  memTable_CFOP.SetFiltered(false);
}

// Called from inside the loops of MontarResumo: handling the waiting messages lets the label and
// bar redraw while the report is being built.
void TFmResumo::Aguarde() {
  Label_Aviso.SetText(std::string(SPreparando) + IntToStr(static_cast<int>(ProgressBar1.Value())) + "/" +
                      IntToStr(static_cast<int>(ProgressBar1.Max())));
  Memo2.SetFocus();
  Application.ProcessMessages();
}

// Sums the run of records sharing the current CFOP and leaves the cursor on the next run. Items
// 5102 of 10.00, 5102 of 5.00 and 5405 of 7.00 give {"5102", 15} and then {"5405", 7}. At the end
// of the table it returns an empty code and zero.
std::pair<std::string, double> TFmResumo::ProximoGrupo() {
  if (memTable_CFOP.Eof()) return {"", 0};
  TField& cfop = *memTable_CFOP.FieldByName("CFOP");
  // A copy, because cfop follows the cursor and would change with Next.
  const std::string grupo = cfop.AsString();
  double soma = 0;
  while (!memTable_CFOP.Eof() && cfop.AsString() == grupo) {
    soma += memTable_CFOP.FieldByName("ValTot")->AsFloat();
    memTable_CFOP.Next();
  }
  return {grupo, soma};
}

void TFmResumo::FormShow(TObject*) {
  Panel_Aviso.SetVisible(true);
  try {
    MontarResumo();
  } catch (...) {
    // An error must not leave the overlay covering the window; it is then passed on to the caller.
    Panel_Aviso.SetVisible(false);
    throw;
  }
  Panel_Aviso.SetVisible(false);
  // The lines went in at the end, and the view followed them: the user
  // starts reading at the company and the column headings.
  Memo2.GoToTextBegin();
  MessageDlg(std::string(SConcluido), mtInformation, {mbOK});
}

void TFmResumo::MontarResumo() {
  TField& numdoc = *memTable_Docto.FieldByName("CZ_NUMDOC");
  Memo3.Lines().Clear();
  if (!memTable_Docto.Active()) memTable_Docto.Open();
  memTable_Docto.First();
  ProgressBar1.SetMax(memTable_Docto.RecordCount());
  ProgressBar1.SetValue(0);
  Memo3.Lines().Add("| " + Espacar(numdoc.AsString(), "D", 9) + " | Primeiro     |");
  TStrings& memo = Memo2.Lines();
  memo.Add(S1);
  memo.Add(SCabecalho);
  memo.Add(S1);

  while (!memTable_Docto.Eof()) {
    ProgressBar1.SetValue(ProgressBar1.Value() + 1);
    Aguarde();
    memTable_CFOP.First();
    // The first group shares the coupon's own line and the others get lines below it. A coupon
    // without items, such as a cancelled one, still prints its line, with a blank CFOP and zero.
    auto [cfop, valor] = ProximoGrupo();
    memo.Add("| " + memTable_Docto.FieldByName("CZ_DATA")->AsString() + " | " + Espacar(numdoc.AsString(), "D", 9) +
             " | " + Espacar(Dinheiro(memTable_Docto.FieldByName("CZ_VALORCFE")->AsFloat()), "D", 12) + " | " +
             Espacar(cfop, "E", 4) + "| " + Espacar(Dinheiro(valor), "D", 12) + " | " +
             Espacar(memTable_Docto.FieldByName("CZ_OBSERV")->AsString(), "E", 27) + " |");
    while (!memTable_CFOP.Eof()) {
      Aguarde();
      std::tie(cfop, valor) = ProximoGrupo();
      memo.Add("|            | " + std::string(10, ' ') + " | " + std::string(13, ' ') + " | " + cfop + " | " +
               Espacar(Dinheiro(valor), "D", 12) + " |");
    }
    memo.Add(S1);

    const int64_t a = StrToInt(numdoc.AsString());
    memTable_Docto.Next();
    // After the last record Next leaves the cursor where it is, so b equals a and no gap is
    // reported. From 100 to 101 nothing is missing; from 100 to 104 the loop below lists 101, 102
    // and 103.
    const int64_t b = StrToInt(numdoc.AsString());
    if (b - 1 <= a) continue;
    // A jump of 200 or more is taken as a restart and gets a single line: 100 to 300 is a restart,
    // 100 to 299 lists 198 missing numbers.
    if (b - a >= 200) {
      // The first number after the jump: where the restarted device began.
      memo.Add("|            | " + Espacar(Seis(b), "D", 9) +
               " |  Possivel reinicio do SAT  |      |               |                              |");
      Memo3.Lines().Add("| " + Espacar(Seis(b), "D", 9) + " | **REINICIO** |");
      continue;
    }
    for (int64_t i = a + 1; i < b; ++i) {
      memo.Add("|            | " + Espacar(Seis(i), "D", 9) +
               " |  ** FALTA **  |      |               |                              |");
      Memo3.Lines().Add("| " + Espacar(Seis(i), "D", 9) + " | ***FALTA *** |");
    }
  }
  Memo3.Lines().Add("| " + Espacar(numdoc.AsString(), "D", 9) + " | Ultimo       |");

  memo.Add("+-----------------------+ ");
  memo.Add("|    TOTAIS POR CFOP    |");
  memo.Add("+-------+---------------+");
  // The last coupon's filter is still on; without this the totals would cover that coupon alone.
  memTable_CFOP.SetFiltered(false);
  memTable_CFOP.First();
  double total = 0;
  while (!memTable_CFOP.Eof()) {
    Aguarde();
    const auto [cfop, valor] = ProximoGrupo();
    total += valor;
    memo.Add("|  " + cfop + " | " + Espacar(Dinheiro(valor), "D", 12) + " |");
  }
  memo.Add("+-------+---------------+");
  memo.Add("|       | " + Espacar(Dinheiro(total), "D", 12) + " |");
  memo.Add("+-------+---------------+ ");
  memo.Add("");
  memo.Add("");

  memo.Add("+---------------------------+");
  memo.Add("|    SEQUENCIA DE CUPONS    |");
  memo.Add("+------------+--------------+");
  for (int i = 0; i < Memo3.Lines().Count(); ++i) memo.Add(Memo3.Lines()[i]);
  memo.Add("+------------+--------------+");
}

void TFmResumo::Button2Click(TObject*) {
  SaveDialog1.SetFileName("Resumo_" + FormatDateTime("MMMyy", FmMain->DateEdit1.Date()) + "_" + Label1.Text() + ".txt");
  // Leaving the dialog without a choice writes nothing. A failed write raises EArquivo, which is
  // shown as a message, and the report stays open for another try.
  if (!SaveDialog1.Execute()) return;
  try {
    GravarArquivo(SaveDialog1.FileName(), EncodeText(Memo2.Lines().Text(), TTextEncoding::ANSI));
  } catch (const EArquivo& e) {
    MessageDlg(e.Message(), mtError, {mbOK});
  }
}

void TFmResumo::Button1Click(TObject*) { Close(); }

}  // namespace quil::app
