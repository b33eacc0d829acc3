/*
 * Loads a certificate from a PFX file or from a system store through CAPICOM objects, on top of
 * what the platform-store provider does. A load leaves its result in FCertificado;
 * LerInfoCertificadoCarregado then copies the fields into the certificate data and puts the object
 * in a memory store, and DescarregarCertificado lets go of both. Reading needs a load before it
 * and raises when no certificate object is held. A choice by the user only supplies a serial
 * number, which goes into the facade before a normal load.
 */
#include "security/DFeCapicom.h"

#include "foundation/util/QuilUtilMath.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "platform/win/Capicom.h"
#include "security/detail/ComDFe.h"

namespace quil {

namespace {

constexpr std::string_view kOidCNPJ = "2.16.76.1.3.3";
constexpr std::string_view kNomeDaLojaEmMemoria = "QuilStore";

int Local(TSSLStoreLocation ALocal) { return static_cast<int>(ALocal); }

// The CNPJ of the ICP-Brasil other name, read from the extensions as text.
std::string CNPJDasExtensoes(const TCapicomCertificate& ACertificado) {
  const std::vector<TCapicomExtension> extensoes = ACertificado.Extensions();
  std::string cnpj;
  // Stops at the first extension that yields digits; one that names the OID but gives none lets
  // the search go on.
  for (size_t i = 0; cnpj.empty() && i < extensoes.size(); ++i) {
    const std::string texto = extensoes[i].Format(true);
    if (texto.find(kOidCNPJ) == std::string::npos) continue;
    size_t inicio = 0;
    while (inicio < texto.size()) {
      size_t fim = texto.find('\n', inicio);
      if (fim == std::string::npos) fim = texto.size();
      const std::string linha = texto.substr(inicio, fim - inicio);
      // For a last line without a line break fim is the text's size, so this steps past the end
      // and finishes the loop.
      inicio = fim + 1;
      if (linha.find(kOidCNPJ) == std::string::npos) continue;
      const size_t igual = linha.find('=');
      std::string hexa = igual == std::string::npos ? std::string() : linha.substr(igual + 1);
      std::erase_if(hexa, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
      // For "2.16.76.1.3.3=31 32" the text after "=" becomes "3132", then "12"; bytes that are not
      // digits drop out. The blank given as default holds no digit either, so it leaves the CNPJ
      // empty.
      cnpj = OnlyNumber(HexToAsciiDef(hexa, " "));
      break;
    }
  }
  return cnpj;
}

}  // namespace

TDFeCapicom::TDFeCapicom(TDFeSSL& ADFeSSL) : TDFeWinCrypt(ADFeSSL) {}

// The call is qualified because virtual dispatch no longer reaches a derived class from here.
TDFeCapicom::~TDFeCapicom() { TDFeCapicom::DescarregarCertificado(); }

std::unique_ptr<TDFeSSLCryptClass> TDFeCapicom::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeCapicom>(ADFeSSL);
}

void TDFeCapicom::CarregarCertificadoDeArquivoPFX() {
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  // Calls the root class's step directly, passing over the one of TDFeWinCrypt.
  TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX();
  const TComNaThread com;
  detail::VerificarCom(com);
  auto certificado = std::make_shared<TCapicomCertificate>();
  const int local = FpDFeSSL.StoreLocation() == TSSLStoreLocation::slLocalMachine ? CAPICOM_LOCAL_MACHINE_KEY
                                                                                  : CAPICOM_CURRENT_USER_KEY;
  certificado->Load(arquivo, FpDFeSSL.Senha(), CAPICOM_KEY_STORAGE_DEFAULT, local);
  // Assigned only after Load has returned: if it raises, FCertificado keeps what it held.
  FCertificado = std::move(certificado);
}

void TDFeCapicom::CarregarCertificadoDeNumeroSerie() {
  TDFeWinCrypt::CarregarCertificadoDeNumeroSerie();
  const TComNaThread com;
  detail::VerificarCom(com);
  TCapicomStore store;
  store.Open(Local(FpDFeSSL.StoreLocation()), FpDFeSSL.StoreName(), CAPICOM_STORE_OPEN_READ_ONLY);
  FCertificado.reset();
  try {
    // Both serial numbers go through SerieComoNumero, so they are compared in one form and not as
    // the text each side gives.
    const std::string procurado = SerieComoNumero(FpDFeSSL.NumeroSerie());
    // The store's items count from 1. The first match wins; with none FCertificado stays null, and
    // LerInfoCertificadoCarregado raises.
    for (int i = 1; i <= store.Count(); ++i) {
      std::shared_ptr<TCapicomCertificate> certificado = store.Item(i);
      if (SerieComoNumero(certificado->SerialNumber()) != procurado) continue;
      FCertificado = std::move(certificado);
      break;
    }
  } catch (...) {
    store.Close();
    throw;
  }
  store.Close();
}

void TDFeCapicom::LerInfoCertificadoCarregado() {
  if (!FCertificado) throw EQuilDFeException("Certificado Digital não Carregado!");
  TDadosCertificado& dados = *FpDadosCertificado;
  dados.SetNumeroSerie(FCertificado->SerialNumber());
  dados.SetSubjectName(FCertificado->SubjectName());
  // A CNPJ already in the data is kept; the extensions are searched only when there is none.
  if (dados.CNPJ().empty()) dados.SetCNPJ(CNPJDasExtensoes(*FCertificado));
  dados.SetDataVenc(FCertificado->ValidToDate());
  dados.SetDataInicioValidade(FCertificado->ValidFromDate());
  dados.SetIssuerName(FCertificado->IssuerName());
  dados.SetTipo(FCertificado->PrivateKey().IsHardwareDevice() ? TSSLTipoCertificado::tpcA3
                                                              : TSSLTipoCertificado::tpcA1);
  FpCertificadoLido = true;
  if (FCertStoreMem) return;
  auto store = std::make_unique<TCapicomStore>();
  store->Open(CAPICOM_MEMORY_STORE, kNomeDaLojaEmMemoria, CAPICOM_STORE_OPEN_READ_ONLY);
  store->Add(*FCertificado);
  // The member takes the store only once Open and Add have succeeded, so it never holds a
  // half-prepared one.
  FCertStoreMem = std::move(store);
}

void TDFeCapicom::DescarregarCertificado() {
  TDFeWinCrypt::DescarregarCertificado();
  FCertificado.reset();
  if (FCertStoreMem) FCertStoreMem->Close();
  FCertStoreMem.reset();
}

std::string TDFeCapicom::SelecionarCertificado() {
  TCapicomStore store;
  store.Open(Local(FpDFeSSL.StoreLocation()), FpDFeSSL.StoreName(), CAPICOM_STORE_OPEN_READ_ONLY);
  const std::vector<std::shared_ptr<TCapicomCertificate>> escolhidos = store.Select(
      "Certificado(s) Digital(is) disponível(is)", "Selecione o Certificado Digital para uso no aplicativo", false);
  // Nothing chosen returns an empty string and leaves the facade's serial number as it was.
  if (escolhidos.empty()) return {};
  FpDFeSSL.SetNumeroSerie(escolhidos.front()->SerialNumber());
  CarregarCertificado();
  return FpDadosCertificado->NumeroSerie();
}

}  // namespace quil
