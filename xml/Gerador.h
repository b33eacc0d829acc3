#pragma once
// The older framework's text generator: appends XML text to a string, group
// tag by group tag and field by field, with the field formatting, checks and
// alert lines of the DOM writer. It keeps the path of open groups for its
// alert lines, can indent its output, and fills a fixed text layout (the TXT
// form of a document) from the same calls when a layout is given.
//
// A generator is reused by its owner, who empties ArquivoFormatoXML before
// a new text; the alerts, the path and the indentation level carry over.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "xml/TipoCampo.h"

namespace quil {

enum class TqmtFormatoGravacao : std::uint8_t { fgXML, fgTXT };

class TGeradorOpcoes : public TPersistent {
public:
  char DecimalChar = '.';
  // Record alerts only; write nothing.
  bool SomenteValidar = false;
  // One element per line, indented by TamanhoIdentacao spaces a level.
  bool IdentarXML = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  int TamanhoIdentacao = 3;
  // Whole numbers without decimals.
  bool SuprimirDecimais = false;
  // An empty element as one self-closing tag.
  bool TagVaziaNoFormatoResumido = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  // What line breaks in filtered text become.
  std::string QuebraLinha;

private:
  friend class TGerador;
  // The current indentation level, kept by the generator alone.
  int FNivelIdentacao = 0;
};

class TGerador : public TPersistent {
public:
  TGerador();
  ~TGerador() override;
  TGerador(const TGerador&) = delete;
  TGerador& operator=(const TGerador&) = delete;

  const std::string& ArquivoFormatoXML() const { return FArquivoFormatoXML; }
  void SetArquivoFormatoXML(std::string Value) { FArquivoFormatoXML = std::move(Value); }
  const std::string& ArquivoFormatoTXT() const { return FArquivoFormatoTXT; }
  void SetArquivoFormatoTXT(std::string Value) { FArquivoFormatoTXT = std::move(Value); }
  // Lines of '<' + ID + '>' and a record of '|' + NAME + '¨' placeholders
  // (NAME in upper case); empty unless a caller fills it.
  TStringList& LayoutArquivoTXT() const { return *FLayoutArquivoTXT; }
  TStringList& ListaDeAlertas() const { return *FListaDeAlertas; }
  // The open groups as '<name>' pieces.
  const std::string& TagNivel() const { return FTagNivel; }
  // The field ID of the last group, upper-cased.
  const std::string& IDNivel() const { return FIDNivel; }
  TGeradorOpcoes& Opcoes() const { return *FOpcoes; }
  // Put before every element name; the caller includes its ':'.
  const std::string& Prefixo() const { return FPrefixo; }
  void SetPrefixo(std::string Value) { FPrefixo = std::move(Value); }
  // Lists '|name|name|' of group tags kept out of the path, and of group
  // tags written one level further left.
  const std::string& IgnorarTagNivel() const { return FIgnorarTagNivel; }
  void SetIgnorarTagNivel(std::string Value) { FIgnorarTagNivel = std::move(Value); }
  const std::string& IgnorarTagIdentacao() const { return FIgnorarTagIdentacao; }
  void SetIgnorarTagIdentacao(std::string Value) { FIgnorarTagIdentacao = std::move(Value); }

  // A group tag: TAG is a name with its attributes ('Reference URI="x"'),
  // '/' + name to close, or ends in '/' for a self-closing tag.
  void wGrupo(std::string_view TAG, std::string_view ID = "", bool Identar = true);
  // One field element, formatted and checked as the DOM writer's AddNode
  // does; Atributo is written into the start tag as given.
  void wCampo(TqmtTipoCampo Tipo, std::string_view ID, std::string_view TAG, int16_t min, int16_t max,
              int16_t ocorrencias, const Variant& valor, std::string_view Descricao = "", bool ParseTextoXML = true,
              std::string_view Atributo = "");
  void wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF, bool obrigatorio = true,
                     bool PreencheZeros = true);
  // Brazil (1058): the digits, checked; any other country: an empty element.
  void wCampoCNPJ(std::string_view ID, std::string_view CNPJ, int cPais = 1058, bool obrigatorio = true);
  void wCampoCPF(std::string_view ID, std::string_view CPF, int cPais = 1058, bool obrigatorio = true);
  // One alert line with the path in %TAGNIVEL%; nothing for a blank Alerta.
  void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta);
  // Appends Texto unchanged.
  void wTexto(std::string_view Texto);
  // The XML (or TXT) text and a line break, as a UTF-8 file; a file error escapes.
  bool SalvarArquivo(const std::string& CaminhoArquivo,
                     TqmtFormatoGravacao FormatoGravacao = TqmtFormatoGravacao::fgXML);

  // The TXT layout; each does nothing while the layout is empty.
  // Starts the records of the layout's lines for ID.
  void gtNivel(std::string_view ID);
  // Fills the placeholder of Tag in the current records.
  void gtCampo(std::string_view Tag, std::string_view Conteudo);
  // Drops records left unfilled and clears the remaining placeholders.
  void gtAjustarRegistros(std::string_view ID);

private:
  void wCampoDocumento(std::string_view ID, std::string_view TAG, int Tamanho, std::string_view Descricao,
                       bool (*Valido)(std::string_view), std::string_view Numero, int cPais, bool obrigatorio);
  std::string Identacao() const;

  std::string FArquivoFormatoXML;
  std::string FArquivoFormatoTXT;
  std::unique_ptr<TStringList> FLayoutArquivoTXT;
  std::unique_ptr<TStringList> FListaDeAlertas;
  std::string FTagNivel;
  std::string FIDNivel;
  std::unique_ptr<TGeradorOpcoes> FOpcoes;
  std::string FPrefixo;
  std::string FIgnorarTagNivel;
  std::string FIgnorarTagIdentacao;
};

// The generator a record of the model owns: every record has its own, made
// with it; copying or assigning a record never copies the generator (a copy
// gets a fresh one, an assigned record keeps its own).
class TGeradorProprio {
public:
  TGeradorProprio() : FGerador(std::make_unique<TGerador>()) {}
  TGeradorProprio(const TGeradorProprio&) : TGeradorProprio() {}
  TGeradorProprio& operator=(const TGeradorProprio&) { return *this; }
  ~TGeradorProprio() = default;

  TGerador& operator*() const { return *FGerador; }
  TGerador* operator->() const { return FGerador.get(); }

private:
  std::unique_ptr<TGerador> FGerador;
};

}  // namespace quil
