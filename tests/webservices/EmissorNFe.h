#pragma once
// An NF-e component for the tests of the services: it signs with a test
// certificate and reaches the stand-in tax authority through the services
// INI it wrote for the stand-in's port.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/component/QuilNFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"
#include "webservices/ServicosNFe.h"

namespace quil::test {

inline constexpr std::string_view kCNPJCertificado = "06157250000116";

// With the CNPJ test certificate unless told otherwise.
struct Emissor {
  // Certificado, when given, sets the certificate and its providers in
  // place of the test PFX file.
  Emissor(StandIn& Sefaz, TqmtModeloDF Modelo, std::string_view UF, bool VersoesAnteriores = false,
          const std::function<void(TConfiguracoesNFe&)>& Certificado = {}) {
    InstalarDFeSSL(NFe.SSL());
    InstalarConversoresNFe(NFe);
    InstalarServicosNFe(NFe);
    TConfiguracoesNFe& conf = *NFe.Configuracoes();
    conf.Geral()->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    conf.Geral()->SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    conf.Geral()->SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    conf.Geral()->SetModeloDF(Modelo);
    conf.Geral()->SetSalvar(false);
    conf.Geral()->SetIdCSC("000001");
    conf.Geral()->SetCSC("0123456789ABCDEF0123456789ABCDEF");
    if (Certificado) {
      Certificado(conf);
    } else {
      conf.Certificados()->SetArquivoPFX(kPfxCNPJ);
      conf.Certificados()->SetSenha("minhasenha");
    }
    conf.WebServices()->SetUF(UF);
    conf.WebServices()->SetAmbiente(TqmtTipoAmbiente::taHomologacao);
    conf.WebServices()->SetTimeOut(PatienceMs);
    conf.WebServices()->SetSalvar(false);
    conf.Arquivos()->SetSalvar(false);
    conf.Arquivos()->SetPathSalvar(Pasta.File("salvar"));
    conf.Arquivos()->SetPathNFe(Pasta.File("nfe"));
    conf.Arquivos()->SetPathSchemas(kEsquemasPL009);
    WriteFile(Pasta.File("servicos.ini"), Sefaz.Server.ServicosIni(VersoesAnteriores));
    conf.Arquivos()->SetIniServicos(Pasta.File("servicos.ini"));
    NFe.SetOnGerarLog([this](const std::string& Linha, bool& Tratado) {
      Log.push_back(Linha);
      Tratado = false;
    });
  }

  // A sample document issued by the certificate's company, numbered nNF,
  // changed by Ajuste, written and signed.
  NotaFiscal& Nota(const std::string& Amostra, int nNF, const std::function<void(TNFe&)>& Ajuste = {}) {
    NotaFiscal& nota = NFe.NotasFiscais().Add();
    nota.LerXML(ReadFile(SampleNFe(Amostra)));
    TNFe& nfe = nota.NFe();
    nfe.Emit.CNPJCPF = kCNPJCertificado;
    nfe.Ide.tpAmb = TqmtTipoAmbiente::taHomologacao;
    nfe.Ide.tpEmis = TqmtTipoEmissao::teNormal;
    nfe.Ide.nNF = nNF;
    nfe.Ide.cNF = 10000000 + nNF;
    if (Ajuste) Ajuste(nfe);
    nota.Assinar();
    return nota;
  }

  // The next signature changes the text first and signs it with the same
  // certificate, whatever the document's issuer.
  void AlterarAntesDeAssinar(std::function<std::string(std::string)> Alterar) {
    NFe.SetOnAntesDeAssinar([this, Alterar = std::move(Alterar)](std::string& Xml, const std::string& Doc,
                                                                 const std::string& Inf, const std::string&,
                                                                 const std::string&, const std::string&) {
      Xml = Assinador.SSL.Assinar(Alterar(Xml), Doc, Inf, "", "", "", "", "");
    });
  }

  TempDir Pasta;
  TQuilNFe NFe;
  FacadeXml Assinador;
  std::vector<std::string> Log;
};

}  // namespace quil::test
