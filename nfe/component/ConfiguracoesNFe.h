#pragma once
// The configuration of the NF-e component: the general group with the
// model, layout, NFC-e security code and QR-code options, the NF-e file
// group, the section "NFe" and the services INI "QuilNFeServicos".
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/ArquivosConf.h"
#include "nfe/component/Configuracoes.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {

class TGeralConfNFe : public TGeralConf {
public:
  explicit TGeralConfNFe(TConfiguracoes* AConfiguracoes);

  using TGeralConf::Assign;
  // The base fields, then the NF-e ones.
  void Assign(const TGeralConfNFe* DeGeralConfNFe);
  void GravarIni(TCustomIniFile& AIni) override;
  void LerIni(const TCustomIniFile& AIni) override;

  TqmtModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(TqmtModeloDF AValue);
  // 55 or 65.
  int ModeloDFCodigo() const { return FModeloDFCodigo; }
  TqmtVersaoDF VersaoDF() const { return FVersaoDF; }
  void SetVersaoDF(TqmtVersaoDF AValue) { FVersaoDF = AValue; }
  bool AtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
  void SetAtualizarXMLCancelado(bool AValue) { FAtualizarXMLCancelado = AValue; }
  // The NFC-e security code's id, kept as six digits (000000 for a text
  // that is no number).
  const std::string& IdCSC() const { return FIdCSC; }
  void SetIdCSC(std::string_view AValue);
  // The NFC-e security code, kept trimmed.
  const std::string& CSC() const { return FCSC; }
  void SetCSC(std::string_view AValue);
  TqmtVersaoQrCode VersaoQRCode() const { return FVersaoQRCode; }
  void SetVersaoQRCode(TqmtVersaoQrCode AValue) { FVersaoQRCode = AValue; }
  bool CamposFatObrigatorios() const { return FCamposFatObrigatorios; }
  void SetCamposFatObrigatorios(bool AValue) { FCamposFatObrigatorios = AValue; }
  TForcarGeracaoTag ForcarGerarTagRejeicao938() const { return FForcarGerarTagRejeicao938; }
  void SetForcarGerarTagRejeicao938(TForcarGeracaoTag AValue) { FForcarGerarTagRejeicao938 = AValue; }
  TForcarGeracaoTag ForcarGerarTagRejeicao906() const { return FForcarGerarTagRejeicao906; }
  void SetForcarGerarTagRejeicao906(TForcarGeracaoTag AValue) { FForcarGerarTagRejeicao906 = AValue; }

private:
  TqmtModeloDF FModeloDF = TqmtModeloDF::moNFe;
  int FModeloDFCodigo = 55;
  TqmtVersaoDF FVersaoDF = TqmtVersaoDF::ve400;
  bool FAtualizarXMLCancelado = false;
  std::string FIdCSC;
  std::string FCSC;
  TqmtVersaoQrCode FVersaoQRCode = TqmtVersaoQrCode::veqr200;
  bool FCamposFatObrigatorios = true;
  TForcarGeracaoTag FForcarGerarTagRejeicao938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag FForcarGerarTagRejeicao906 = TForcarGeracaoTag::fgtNunca;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
  explicit TConfiguracoesNFe(TComponent* AOwner);

  TGeralConfNFe* Geral() const;
  TArquivosConfNFe* Arquivos() const;

  using TConfiguracoes::Assign;
  // Every group through its NF-e form.
  void Assign(const TConfiguracoesNFe* DeConfiguracoesNFe);

protected:
  std::unique_ptr<TGeralConf> CreateGeralConf() override;
  std::unique_ptr<TArquivosConf> CreateArquivosConf() override;
};

}  // namespace quil
