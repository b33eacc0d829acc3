/*
 * Adds the NFe-specific options to the general configuration group and wires that group, with an
 * NFe file group, into a configuration object. The constructor makes the groups through the
 * overridden factories, and the narrowed accessors rely on those factories for their casts.
 * Reading, writing and copying each run the base group's step first, then handle the NFe fields.
 * The NFe keys go to the section named by the owning configuration, which is looked up at each
 * read or write.
 */
#include "nfe/component/ConfiguracoesNFe.h"

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "nfe/component/detail/OrdinaisIni.h"

namespace quil {

using detail::LerOrdinal;
using detail::OrdinalDe;

// --- TGeralConfNFe --------------------------------------------------------------------

TGeralConfNFe::TGeralConfNFe(TConfiguracoes* AConfiguracoes) : TGeralConf(AConfiguracoes) {}

void TGeralConfNFe::SetModeloDF(TqmtModeloDF AValue) {
  FModeloDF = AValue;
  // A model whose text is not a number gives code 0. The code is derived only here, so changes to
  // the model must come through this setter.
  FModeloDFCodigo = StrToIntDef(ModeloDFToStr(AValue), 0);
}

void TGeralConfNFe::SetIdCSC(std::string_view AValue) {
  // An unchanged value returns before formatting, so an id that was never set stays empty instead
  // of becoming "000000".
  if (AValue == FIdCSC) return;
  // Stored as six digits: "7" becomes "000007", and text that is not a number becomes "000000".
  FIdCSC = IntToStrZero(StrToIntDef(AValue, 0), 6);
}

void TGeralConfNFe::SetCSC(std::string_view AValue) {
  if (AValue == FCSC) return;
  FCSC = Trim(AValue);
}

void TGeralConfNFe::Assign(const TGeralConfNFe* DeGeralConfNFe) {
  if (!DeGeralConfNFe) return;
  TGeralConf::Assign(static_cast<const TGeralConf*>(DeGeralConfNFe));
  // Going through the setter also refreshes the numeric model code.
  SetModeloDF(DeGeralConfNFe->FModeloDF);
  SetVersaoDF(DeGeralConfNFe->FVersaoDF);
  FAtualizarXMLCancelado = DeGeralConfNFe->FAtualizarXMLCancelado;
  SetIdCSC(DeGeralConfNFe->FIdCSC);
  SetCSC(DeGeralConfNFe->FCSC);
  FVersaoQRCode = DeGeralConfNFe->FVersaoQRCode;
  FCamposFatObrigatorios = DeGeralConfNFe->FCamposFatObrigatorios;
  FForcarGerarTagRejeicao938 = DeGeralConfNFe->FForcarGerarTagRejeicao938;
  FForcarGerarTagRejeicao906 = DeGeralConfNFe->FForcarGerarTagRejeicao906;
}

void TGeralConfNFe::GravarIni(TCustomIniFile& AIni) {
  TGeralConf::GravarIni(AIni);
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  AIni.WriteString(sessao, "IdCSC", FIdCSC);
  AIni.WriteString(sessao, "CSC", FCSC);
  // Enumerations are stored as ordinals, so reordering their values would change the meaning of
  // INI files already written.
  AIni.WriteInteger(sessao, "ModeloDF", OrdinalDe(FModeloDF));
  AIni.WriteInteger(sessao, "VersaoDF", OrdinalDe(FVersaoDF));
  AIni.WriteBool(sessao, "AtualizarXMLCancelado", FAtualizarXMLCancelado);
  AIni.WriteInteger(sessao, "VersaoQRCode", OrdinalDe(FVersaoQRCode));
  AIni.WriteBool(sessao, "CamposFatObrigatorios", FCamposFatObrigatorios);
  // This key differs from the field's name; LerIni must use the same spelling or the setting is
  // lost.
  AIni.WriteInteger(sessao, "TagNT2018005", OrdinalDe(FForcarGerarTagRejeicao938));
  AIni.WriteInteger(sessao, "ForcarGerarTagRejeicao906", OrdinalDe(FForcarGerarTagRejeicao906));
}

void TGeralConfNFe::LerIni(const TCustomIniFile& AIni) {
  TGeralConf::LerIni(AIni);
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  // The current value is the default, so a missing key leaves the id as it was.
  SetIdCSC(AIni.ReadString(sessao, "IdCSC", FIdCSC));
  SetCSC(AIni.ReadString(sessao, "CSC", FCSC));
  SetModeloDF(LerOrdinal(AIni, sessao, "ModeloDF", FModeloDF, TqmtModeloDF::moNFCe));
  SetVersaoDF(LerOrdinal(AIni, sessao, "VersaoDF", FVersaoDF, TqmtVersaoDF::ve400));
  FAtualizarXMLCancelado = AIni.ReadBool(sessao, "AtualizarXMLCancelado", FAtualizarXMLCancelado);
  FVersaoQRCode = LerOrdinal(AIni, sessao, "VersaoQRCode", FVersaoQRCode, TqmtVersaoQrCode::veqr300);
  FCamposFatObrigatorios = AIni.ReadBool(sessao, "CamposFatObrigatorios", FCamposFatObrigatorios);
  FForcarGerarTagRejeicao938 =
      LerOrdinal(AIni, sessao, "TagNT2018005", FForcarGerarTagRejeicao938, TForcarGeracaoTag::fgtSempre);
  FForcarGerarTagRejeicao906 =
      LerOrdinal(AIni, sessao, "ForcarGerarTagRejeicao906", FForcarGerarTagRejeicao906, TForcarGeracaoTag::fgtSempre);
}

// --- TConfiguracoesNFe ------------------------------------------------------------------

TConfiguracoesNFe::TConfiguracoesNFe(TComponent* AOwner) : TConfiguracoes(AOwner, TCriacaoAdiada{}) {
  // Called here because virtual calls made in the base constructor would not reach this class's
  // factories. It must precede the use of WebServices() below, which is null until the groups
  // exist.
  CriarGrupos();
  SetSessaoIni("NFe");
  WebServices()->SetResourceName("QuilNFeServicos");
}

// The cast holds only while CreateGeralConf returns a TGeralConfNFe or a class derived from it.
TGeralConfNFe* TConfiguracoesNFe::Geral() const { return static_cast<TGeralConfNFe*>(TConfiguracoes::Geral()); }

TArquivosConfNFe* TConfiguracoesNFe::Arquivos() const {
  return static_cast<TArquivosConfNFe*>(TConfiguracoes::Arquivos());
}

void TConfiguracoesNFe::Assign(const TConfiguracoesNFe* DeConfiguracoesNFe) {
  if (!DeConfiguracoesNFe) return;
  // The narrowed accessor selects the overload that also copies the NFe fields.
  Geral()->Assign(DeConfiguracoesNFe->Geral());
  WebServices()->Assign(DeConfiguracoesNFe->WebServices());
  Certificados()->Assign(DeConfiguracoesNFe->Certificados());
  Arquivos()->Assign(DeConfiguracoesNFe->Arquivos());
  RespTec()->Assign(DeConfiguracoesNFe->RespTec());
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::CreateGeralConf() { return std::make_unique<TGeralConfNFe>(this); }

std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CreateArquivosConf() {
  return std::make_unique<TArquivosConfNFe>(this);
}

}  // namespace quil
