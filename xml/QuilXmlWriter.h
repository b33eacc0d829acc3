#pragma once
// The base of DOM-based document writers. Fields are formatted by type and
// checked against the layout's limits; violations become alert lines
// instead of exceptions, so a document is always produced and the caller
// decides what to do with ListaDeAlertas.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "xml/QuilXmlBase.h"
#include "xml/Signature.h"

namespace quil {

class TQuilXmlWriterOptions : public TObject {
public:
  char DecimalChar = '.';
  // Check and record alerts only: AddNode creates no element.
  bool SomenteValidar = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  bool IdentarXML = false;
  // Whole numbers written without decimals.
  bool SuprimirDecimais = false;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha = ";";
};

class TQuilXmlWriter : public TObject {
public:
  // The document is saved without XML declaration and writes an element
  // without content as a start and an end tag.
  TQuilXmlWriter();
  ~TQuilXmlWriter() override;
  TQuilXmlWriter(const TQuilXmlWriter&) = delete;
  TQuilXmlWriter& operator=(const TQuilXmlWriter&) = delete;

  TStringList& ListaDeAlertas() const { return *FListaDeAlertas; }
  TQuilXmlDocument& Document() const { return *FDocument; }
  // The options, made by the subclass's CreateOptions at first use.
  TQuilXmlWriterOptions& Opcoes();
  const std::string& PrefixoPadrao() const { return FPrefixoPadrao; }
  void SetPrefixoPadrao(std::string Value) { FPrefixoPadrao = std::move(Value); }

  // A detached element of Document, named PrefixoPadrao:AName when there is
  // a default prefix.
  virtual std::unique_ptr<TQuilXmlNode> CreateElement(std::string_view AName, std::string_view ANamespace = "",
                                                      std::string_view APrefixNamespace = "");
  // One field: formatted by Tipo, checked (alerts recorded), and returned as
  // a detached element, or null. Atributo is "name=value" or ''.
  virtual std::unique_ptr<TQuilXmlNode> AddNode(TQuilTipoCampo Tipo, std::string_view ID, std::string_view TAG,
                                                int16_t min, int16_t max, int16_t ocorrencias, const Variant& valor,
                                                std::string_view Descricao = "", bool ParseTextoXML = true,
                                                std::string_view Atributo = "");
  std::unique_ptr<TQuilXmlNode> AddNodeCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF,
                                               bool obrigatorio = true, bool PreencheZeros = true);
  std::unique_ptr<TQuilXmlNode> AddNodeCNPJ(std::string_view ID, std::string_view CNPJ, int cPais = 1058,
                                            bool obrigatorio = true);
  // Records one alert line built from FormatoAlerta (nothing for a blank Alerta).
  void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta);
  // Records "Número de ocorrências maior que o máximo permitido - Máximo N"
  // when Quantidade passes Maximo.
  void AlertaOcorrencias(std::string_view ID, std::string_view TAG, std::string_view Descricao, int Quantidade,
                         int Maximo);
  // A detached XML-DSig "Signature" tree holding the record's values.
  std::unique_ptr<TQuilXmlNode> GerarSignature(const TSignature& Signature);
  virtual std::string ObterNomeArquivo() { return {}; }
  virtual bool GerarXml() = 0;

protected:
  virtual std::unique_ptr<TQuilXmlWriterOptions> CreateOptions() = 0;

  // While alive, CreateElement makes its elements in Document's libxml2
  // document instead of detached (TQuilXmlDocument::CreateElementInDocument):
  // linking a finished group into the tree then moves nothing, where an
  // invoice's groups would be walked node by node. Only for a run that
  // links or frees every element it makes before it ends, as GerarXml does.
  class TElementosNoDocumento {
  public:
    explicit TElementosNoDocumento(TQuilXmlWriter& AWriter)
        : FWriter(AWriter), FAnterior(std::exchange(AWriter.FElementosNoDocumento, true)) {}
    ~TElementosNoDocumento() { FWriter.FElementosNoDocumento = FAnterior; }
    TElementosNoDocumento(const TElementosNoDocumento&) = delete;
    TElementosNoDocumento& operator=(const TElementosNoDocumento&) = delete;

  private:
    TQuilXmlWriter& FWriter;
    bool FAnterior;
  };

  std::unique_ptr<TStringList> FListaDeAlertas;
  std::unique_ptr<TQuilXmlDocument> FDocument;
  std::unique_ptr<TQuilXmlWriterOptions> FOpcoes;
  std::string FPrefixoPadrao;

private:
  bool FElementosNoDocumento = false;
};

}  // namespace quil
