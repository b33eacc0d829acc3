// The web-service address lookup of the document component over the
// services INI, and the schema files that settle the version to send.
#include <set>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/QuilDFe.h"

namespace quil {

namespace {

// A dot and two decimals, so 4 gives "4.00"; versioned INI keys and schema file names are both
// matched against this exact text.
std::string VersaoComPonto(double AVersao) { return FloatToString(AVersao, '.', "0.00"); }

std::string EntreAspas(std::string_view ATexto) { return "\"" + std::string(ATexto) + "\""; }

}  // namespace

// Fills the working INI from the configured parameter lines, which are loaded first only when
// there are none, so lines already present are kept. With ApenasSeNaoLido false the copy is made
// again, which is how later changes to those lines reach the lookups.
void TQuilDFe::LerParamsIni(bool ApenasSeNaoLido) {
  if (ApenasSeNaoLido && FPIniParamsCarregado) return;
  TWebServicesConf& ws = *FPConfiguracoes->WebServices();
  if (ws.Params().Count() == 0) ws.LerParams();
  FPIniParams->SetStrings(ws.Params());
  FPIniParamsCarregado = true;
}

void TQuilDFe::LerServicoChaveDeParams(std::string_view NomeSessao, std::string_view NomeServico, double& Versao,
                                       std::string& URL) {
  URL.clear();
  LerParamsIni(true);
  if (!FPIniParams->SectionExists(NomeSessao)) return;

  const std::string chaveBase = UpperCase(std::string(NomeServico) + "_");
  std::string chave = chaveBase + VersaoComPonto(Versao);
  double versaoEncontrada = 0;
  if (!FPIniParams->ReadString(NomeSessao, chave, "").empty()) {
    versaoEncontrada = Versao;
  } else {
    // The highest version not above the wanted one; the first of equals.
    TStringList chaves;
    FPIniParams->ReadSection(NomeSessao, chaves);
    for (const std::string& nome : chaves) {
      const std::string nomeMaiusculo = UpperCase(nome);
      if (!StartsStr(chaveBase, nomeMaiusculo)) continue;
      // A suffix that is not a number becomes 0 and so can never beat the starting value of 0.
      const double versao = StringToFloatDef(nomeMaiusculo.substr(chaveBase.size()), 0);
      if (versao > versaoEncontrada && versao <= Versao) {
        versaoEncontrada = versao;
        chave = nome;
      }
    }
  }
  Versao = versaoEncontrada;
  // Without a versioned key the plain service name is read instead, and Versao is already 0 by
  // then.
  URL = FPIniParams->ReadString(NomeSessao, versaoEncontrada > 0 ? std::string_view(chave) : NomeServico, "");
}

void TQuilDFe::LerDeParams(std::string_view NomeSessao, std::string_view NomeServico, double& Versao,
                           std::string& Servico) {
  LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

// Versao runs through all three lookups: what the address lookup settles on is the ceiling for the
// WSDL section, and that result is the ceiling for the SoapAction section. Wanting 4.00 with an
// address at 3.10 therefore never picks a 4.00 WSDL entry.
void TQuilDFe::LerServicoNaSessao(std::string_view Sessao, std::string_view NomeServico, double& Versao,
                                  std::string& URL, std::string& Servico, std::string& SoapAction) {
  Servico.clear();
  SoapAction.clear();
  LerServicoChaveDeParams(Sessao, NomeServico, Versao, URL);
  const std::string sessaoWSDL = FPIniParams->ReadString(Sessao, "WSDL", "");
  if (!sessaoWSDL.empty()) LerDeParams(sessaoWSDL, NomeServico, Versao, Servico);
  const std::string sessaoSoap = FPIniParams->ReadString(Sessao, "SoapAction", "");
  if (!sessaoSoap.empty()) LerDeParams(sessaoSoap, NomeServico, Versao, SoapAction);
}

// Versao keeps the caller's wanted version until the last line, because every redirected section
// and the schema search start from it; an exception leaves it untouched.
void TQuilDFe::LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                                  std::string_view NomeServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  if (ModeloDFe.empty()) throw EQuilDFeException("ModeloDFe não pode ser vazio");
  if (UF.empty()) throw EQuilDFeException("UF não pode ser vazia");

  // Model "NFe", state "SP" and production give "NFe_SP_P"; any other environment ends in "H".
  std::string sessao =
      std::string(ModeloDFe) + "_" + std::string(UF) + "_" + (TipoAmbiente == TqmtTipoAmbiente::taProducao ? "P" : "H");
  double versao = Versao;
  LerServicoNaSessao(sessao, NomeServico, versao, URL, Servico, SoapAction);

  // Sections redirect to one another; each may be visited once. Section
  // names ignore letter case, as the INI store does.
  const std::string& recurso = FPConfiguracoes->WebServices()->ResourceName();
  std::set<std::string> visitadas;
  while (URL.empty()) {
    // A section is recorded when its own address proved empty, before its redirect is followed. If
    // A names B and B names A, the third pass finds A already recorded and throws instead of
    // looping forever.
    if (!sessao.empty() && !visitadas.insert(UpperCase(sessao)).second)
      throw EQuilDFeException("Redirecionamento circular detectado: Sessão " + EntreAspas(sessao) + " no arquivo " +
                              EntreAspas(recurso));
    if (!FPIniParams->SectionExists(sessao))
      throw EQuilDFeException("Sessão " + EntreAspas(sessao) + ", não encontrada no arquivo " + EntreAspas(recurso));
    const std::string usar = FPIniParams->ReadString(sessao, "Usar", "");
    if (usar.empty())
      throw EQuilDFeException("URL para o serviço " + EntreAspas(NomeServico) + " não encontrada na sessão " +
                              EntreAspas(sessao) + " no arquivo " + EntreAspas(recurso));
    sessao = usar;
    // The previous section may have lowered this to 0 or to an older version, so the search
    // restarts from the wanted one.
    versao = Versao;
    LerServicoNaSessao(sessao, NomeServico, versao, URL, Servico, SoapAction);
  }

  // The schema files on disk have the last word on the version.
  const std::string nomeSchema = NomeServicoToNomeSchema(NomeServico);
  if (!nomeSchema.empty()) {
    // Starts from the wanted version, not the one found in the INI: wanting 4.00 with a 3.10
    // address and a 4.00 schema file returns 4.00.
    double versaoSchema = Versao;
    std::string arquivoSchema;
    AchaArquivoSchema(nomeSchema, versaoSchema, arquivoSchema);
    if (versaoSchema > 0) versao = versaoSchema;
  }
  // With neither a versioned key nor a versioned schema, the caller's value stands.
  if (versao > 0) Versao = versao;
}

void TQuilDFe::LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                                  std::string_view NomeServico, double& Versao, std::string& URL) {
  std::string servico, soapAction;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

// Runs the complete lookup on a local copy, so it raises the same exceptions as the address
// lookup, even though only the version is wanted.
double TQuilDFe::LerVersaoDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                                   std::string_view NomeServico, double VersaoBase) {
  double versao = VersaoBase;
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return versao;
}

std::string TQuilDFe::LerURLDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                                     std::string_view NomeServico, double VersaoBase) {
  double versao = VersaoBase;
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
  return url;
}

// An empty name makes the lookup skip the schema step; a component with schemas overrides this.
std::string TQuilDFe::NomeServicoToNomeSchema(std::string_view /*NomeServico*/) { return {}; }

// An exact file name leaves AVersao as it came; otherwise AVersao becomes the highest version on
// disk not above it, or 0 with ArqSchema empty. A version of 0 tries only the file without a
// version.
void TQuilDFe::AchaArquivoSchema(std::string_view NomeSchema, double& AVersao, std::string& ArqSchema) {
  if (NomeSchema.empty()) return;
  ArqSchema.clear();

  const std::string pasta = FPConfiguracoes->Arquivos()->GetPathSchemas();
  // The folder listing is kept between calls and read again only when the path changes or the list
  // is empty, so files added meanwhile are not noticed here.
  if (pasta != FPathSchemas) {
    FListaDeSchemas->Clear();
    FPathSchemas = pasta;
  }
  if (FListaDeSchemas->Count() == 0) {
    FindFiles(pasta + "*.xsd", *FListaDeSchemas, false);
    if (FListaDeSchemas->Count() == 0)
      throw EQuilDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
    FListaDeSchemas->Sort();
  }

  const std::string prefixo = std::string(NomeSchema) + FPSeparadorVersaoSchema;
  const std::string exato = AVersao > 0 ? prefixo + VersaoComPonto(AVersao) + ".xsd" : std::string(NomeSchema) + ".xsd";
  std::string encontrado;
  for (const std::string& nome : *FListaDeSchemas) {
    if (SameText(nome, exato)) {
      // The name as it is on disk: the file system may tell case apart.
      encontrado = nome;
      break;
    }
  }

  if (encontrado.empty()) {
    double versaoEncontrada = 0;
    if (AVersao > 0) {
      for (const std::string& nome : *FListaDeSchemas) {
        // The prefix includes the separator, so a schema whose longer name merely begins with
        // NomeSchema is not taken for it.
        if (!StartsStr(prefixo, nome)) continue;
        const double versao = VersaoSchemaStringToDouble(ExtrairVersaoNomeArquivoSchema(nome));
        if (versao > versaoEncontrada && versao <= AVersao) {
          versaoEncontrada = versao;
          encontrado = nome;
        }
      }
    }
    AVersao = versaoEncontrada;
  }
  if (!encontrado.empty()) ArqSchema = pasta + encontrado;
}

// With "_v" as separator, "nfe_v3.10.xsd" gives "3.10"; a name without the separator gives an
// empty text.
std::string TQuilDFe::ExtrairVersaoNomeArquivoSchema(std::string_view ArqSchema) {
  const size_t inicio = ArqSchema.find(FPSeparadorVersaoSchema);
  if (inicio == std::string_view::npos) return {};
  const size_t depois = inicio + FPSeparadorVersaoSchema.size();
  size_t fim = ArqSchema.find(".xsd", depois);
  // Without the extension, the text up to the last character but one.
  if (fim == std::string_view::npos) fim = ArqSchema.size() - 1;
  // The end can fall before the start when nothing follows the separator, and the unsigned
  // subtraction would then wrap.
  return fim > depois ? std::string(ArqSchema.substr(depois, fim - depois)) : std::string();
}

std::string TQuilDFe::VersaoSchemaDoubleToString(double AVersao) {
  return AVersao > 0 ? VersaoComPonto(AVersao) : std::string();
}

// Text that is no number gives 0, which the schema search passes over.
double TQuilDFe::VersaoSchemaStringToDouble(std::string_view AVersao) { return StringToFloatDef(AVersao, 0); }

}  // namespace quil
