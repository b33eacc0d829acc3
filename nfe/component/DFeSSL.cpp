/*
 * Holds the settings of the security facade and passes each operation on to one of three
 * replaceable providers: crypt, HTTP and XML signature. The setters pick a provider from a table
 * of makers and unload the loaded certificate when its source or password changes. Signing,
 * validation and digests check their input and adapt the result around the provider call. Enviar
 * has two paths: a direct send under a mutex, or a worker thread that is polled, told to stop at
 * the time-out and, if it does not end soon, parked in a list until a later threaded send or the
 * destructor collects it.
 */
#include "nfe/component/DFeSSL.h"

#include <chrono>
#include <thread>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilMath.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/validators/QuilValidador.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/detail/DFeSendThread.h"

namespace quil {

namespace {

// Indexed by the numeric value of the enum, so the entries of these three tables must stay in the
// order of the enum's values; a kind inserted in the middle needs its name at the same place.
constexpr std::string_view kNomesCrypt[] = {"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt"};
constexpr std::string_view kNomesHttp[] = {"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL", "httpIndy"};
constexpr std::string_view kNomesXmlSign[] = {"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom", "xsLibXml2"};

template <size_t N, class E>
std::string_view NomeDe(const std::string_view (&ANomes)[N], E AKind) {
  // A value past the table gives "?" instead of a read out of bounds, so a kind without a name
  // still yields a readable message.
  const auto i = static_cast<size_t>(AKind);
  return i < N ? ANomes[i] : std::string_view("?");
}

// The maker of a kind; a kind without one is refused with the words of the
// provider that was switched off in the build.
template <class Mapa, class Kind>
typename Mapa::mapped_type FabricaDe(const Mapa& AFabricas, Kind AKind, std::string_view ANome) {
  const auto it = AFabricas.find(AKind);
  // A maker that was installed as an empty function counts as missing too. Raising here, before
  // the caller has touched its provider, is what lets a refused kind leave the facade as it was.
  if (it == AFabricas.end() || !it->second)
    throw EQuilDFeException("Suporte a \"" + std::string(ANome) + "\" foi desativado por compilação");
  return it->second;
}

// The block of the digest, which HMAC pads the key to.
size_t TamanhoDoBloco(TSSLDgst ADigest) {
  // The default covers the digests with 64-byte blocks, such as SHA-1; a digest with another block
  // length needs its own case, or CalcHMAC gives a wrong code for it.
  switch (ADigest) {
    case TSSLDgst::dgstMD2:
      return 16;
    case TSSLDgst::dgstSHA512:
      return 128;
    default:
      return 64;
  }
}

// Takes the raw digest and only changes its notation. The Base64 text loses its line breaks, so
// that it can stand inside an XML element or a header as one run of characters.
TByteString EmModoSaida(const TByteString& AHash, TSSLHashOutput AModoSaida) {
  switch (AModoSaida) {
    case TSSLHashOutput::outHexa:
      return AsciiToHex(AHash);
    case TSSLHashOutput::outBase64: {
      std::string base64 = EncodeBase64(AHash);
      std::erase(base64, '\r');
      std::erase(base64, '\n');
      return Trim(base64);
    }
    case TSSLHashOutput::outBinary:
      break;
  }
  return AHash;
}

// Looks at the size of the whole stream, not at its position: a stream that was already read to
// its end still passes.
void ChecarStream(TStream* AStream) {
  if (!AStream) throw EQuilDFeException("Stream inválido");
  if (AStream->Size() == 0) throw EQuilDFeException("Stream vazio");
}

}  // namespace

namespace {

// How long a worker told to stop at its deadline is given to end.
constexpr std::chrono::milliseconds kFolgaDoEnvioPorThread{1000};

}  // namespace

std::string MensagemRespostaExcedida(int64_t AMaximo) {
  return "Resposta do webservice excede o tamanho máximo de " + std::to_string(AMaximo) + " bytes";
}

std::string MensagemTempoEsgotado(std::string_view AURL, bool AEnviada) {
  std::string texto = "Tempo esgotado aguardando resposta de " + std::string(AURL);
  if (AEnviada) texto += " " + std::string(kRequisicaoEnviada);
  return texto;
}

std::string TrechoDaResposta(std::string_view AResposta) {
  // Converted before it is cut: bytes of Windows-1252 grow as UTF-8.
  std::string texto = TextExcerpt(AResposta, kTamanhoTrechoResposta, true);
  // The second excerpt measures the uncut text, for answers that outgrow the limit only by
  // conversion. With 4000 bytes of Windows-1252 holding 200 accented letters, the UTF-8 text has
  // 4200 bytes and is cut at 4096 although the raw size is below it; the note then still reports
  // the 4000 bytes received.
  const bool cortado =
      AResposta.size() > kTamanhoTrechoResposta || TextExcerpt(AResposta, SIZE_MAX, true).size() > texto.size();
  if (cortado) texto += "... (resposta de " + std::to_string(AResposta.size()) + " bytes)";
  return texto;
}

// The mutex is made once here and not in Clear, because snapshots of this facade share it and it
// has to stay the same object for all of them.
TDFeSSL::TDFeSSL() : FHttpSendCriticalSection(std::make_shared<std::mutex>()) { Clear(); }

// The signing hook and the list of parked workers are not carried over. FTimeOutPorThread is
// forced to false, so an Enviar on the snapshot takes the direct path and cannot start a further
// worker.
TDFeSSL::TDFeSSL(const TDFeSSL& AOrigem, TCopiaParaEnvio)
    : FFabricas(AOrigem.FFabricas),
      FURLPFX(AOrigem.FURLPFX),
      FArquivoPFX(AOrigem.FArquivoPFX),
      FDadosPFX(AOrigem.FDadosPFX),
      FNameSpaceURI(AOrigem.FNameSpaceURI),
      FNumeroSerie(AOrigem.FNumeroSerie),
      FProxyHost(AOrigem.FProxyHost),
      FProxyPass(AOrigem.FProxyPass),
      FProxyPort(AOrigem.FProxyPort),
      FProxyUser(AOrigem.FProxyUser),
      FSenha(AOrigem.FSenha),
      FSSLCryptLib(AOrigem.FSSLCryptLib),
      FSSLHttpLib(AOrigem.FSSLHttpLib),
      FSSLXmlSignLib(AOrigem.FSSLXmlSignLib),
      FSSLType(AOrigem.FSSLType),
      FStoreLocation(AOrigem.FStoreLocation),
      FStoreName(AOrigem.FStoreName),
      FCertificadosCA(AOrigem.FCertificadosCA),
      FTamanhoMaximoResposta(AOrigem.FTamanhoMaximoResposta),
      FTimeOut(AOrigem.FTimeOut),
      FTimeOutPorThread(false),
      FUseCertificateHTTP(AOrigem.FUseCertificateHTTP),
      FSSLDgst(AOrigem.FSSLDgst),
      FHttpSendCriticalSection(AOrigem.FHttpSendCriticalSection) {
  // Made in the body, after the settings above are in place, and handed this snapshot instead of
  // the origin, which the caller may change or destroy in the meantime.
  FSSLCryptClass = AOrigem.FSSLCryptClass->Criar(*this);
  FSSLHttpClass = AOrigem.FSSLHttpClass->Criar(*this);
  FSSLXmlSignClass = AOrigem.FSSLXmlSignClass->Criar(*this);
}

TDFeSSL::~TDFeSSL() {
  // Every worker is told to stop before the first one is destroyed, so they wind down side by
  // side; stopping and destroying one at a time would add up their waits.
  for (const auto& envio : FEnviosAbandonados) envio->Parar();
  FEnviosAbandonados.clear();
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

// Leaves the makers, the signing hook and the send lock alone. It also sets what the member
// initialisers do not: they give a time-out of 0 and an empty store name, which become 5000 ms and
// "My" here.
void TDFeSSL::Clear() {
  FURLPFX.clear();
  FArquivoPFX.clear();
  FDadosPFX.clear();
  FNumeroSerie.clear();
  FProxyHost.clear();
  FProxyPass.clear();
  FProxyPort.clear();
  FProxyUser.clear();
  FSenha = TSenhaEmbaralhada();
  FNameSpaceURI.clear();
  FSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
  FSSLCryptLib = TSSLCryptLib::cryNone;
  FSSLHttpClass = std::make_unique<TDFeSSLHttpClass>(*this);
  FSSLHttpLib = TSSLHttpLib::httpNone;
  FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
  FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  FTimeOut = 5000;
  FTimeOutPorThread = false;
  FSSLType = TSSLType::LT_TLSv1_2;
  FSSLDgst = TSSLDgst::dgstSHA1;
  FStoreLocation = TSSLStoreLocation::slCurrentUser;
  FStoreName = "My";
  FCertificadosCA.clear();
  FTamanhoMaximoResposta = kTamanhoMaximoRespostaPadrao;
  FUseCertificateHTTP = true;
}

void TDFeSSL::SetTamanhoMaximoResposta(int64_t AValue) {
  FTamanhoMaximoResposta = AValue > 0 ? AValue : kTamanhoMaximoRespostaPadrao;
}

// --- Makers and kinds ----------------------------------------------------------------------------

void TDFeSSL::SetFabricaCrypt(TSSLCryptLib AKind, TFabricaDFeSSLCrypt AFabrica) {
  // A new maker does not touch the provider in use. As setting the current kind again does
  // nothing, the facade has to be switched to another kind and back to pick the new maker up; the
  // same holds for the other two tables.
  FFabricas.Crypt[AKind] = std::move(AFabrica);
}

void TDFeSSL::SetFabricaHttp(TSSLHttpLib AKind, TFabricaDFeSSLHttp AFabrica) {
  FFabricas.Http[AKind] = std::move(AFabrica);
}

void TDFeSSL::SetFabricaXmlSign(TSSLXmlSignLib AKind, TFabricaDFeSSLXmlSign AFabrica) {
  FFabricas.XmlSign[AKind] = std::move(AFabrica);
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib AValue) {
  if (AValue == FSSLCryptLib) return;
  TFabricaDFeSSLCrypt fabrica;
  // Looked up before the old provider is released, since the lookup may raise. The "None" kind
  // skips it and leaves the maker empty, which selects the base provider below.
  if (AValue != TSSLCryptLib::cryNone) fabrica = FabricaDe(FFabricas.Crypt, AValue, NomeDe(kNomesCrypt, AValue));
  FSSLCryptClass.reset();
  FSSLCryptClass = fabrica ? fabrica(*this) : std::make_unique<TDFeSSLCryptClass>(*this);
  FSSLCryptLib = AValue;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib AValue) {
  if (AValue == FSSLHttpLib) return;
  TFabricaDFeSSLHttp fabrica;
  if (AValue != TSSLHttpLib::httpNone) fabrica = FabricaDe(FFabricas.Http, AValue, NomeDe(kNomesHttp, AValue));
  FSSLHttpClass.reset();
  // Unlike in the other two setters, the kind is stored before the maker runs, so a maker that
  // asks the facade for SSLHttpLib already reads the new one.
  FSSLHttpLib = AValue;
  FSSLHttpClass = fabrica ? fabrica(*this) : std::make_unique<TDFeSSLHttpClass>(*this);
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib AValue) {
  if (AValue == FSSLXmlSignLib) return;
  // Tested ahead of the table, so a maker installed for this kind is not used.
  if (AValue == TSSLXmlSignLib::xsXmlSec)
    throw EQuilDFeException(
        "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE DFE_SEM_XMLSEC}");
  TFabricaDFeSSLXmlSign fabrica;
  if (AValue != TSSLXmlSignLib::xsNone) fabrica = FabricaDe(FFabricas.XmlSign, AValue, NomeDe(kNomesXmlSign, AValue));
  FSSLXmlSignClass.reset();
  FSSLXmlSignClass = fabrica ? fabrica(*this) : std::make_unique<TDFeSSLXmlSignClass>(*this);
  FSSLXmlSignLib = AValue;
}

// --- Certificate sources ---------------------------------------------------------------------------

void TDFeSSL::DescarregarSeLido() {
  if (FSSLCryptClass && FSSLCryptClass->CertificadoLido()) FSSLCryptClass->DescarregarCertificado();
}

// An empty value clears just this source: the other sources and a loaded certificate stay. The
// unloading comes last, when the sources already hold their new state, and the next use that needs
// a certificate loads from them.
void TDFeSSL::TrocarFonte(std::string& AFonte, std::string_view AValue, std::initializer_list<std::string*> AOutras) {
  AFonte = AValue;
  if (AValue.empty()) return;
  for (std::string* outra : AOutras) outra->clear();
  DescarregarSeLido();
}

void TDFeSSL::SetArquivoPFX(std::string_view AValue) {
  if (AValue != FArquivoPFX) TrocarFonte(FArquivoPFX, AValue, {&FNumeroSerie, &FDadosPFX});
}

void TDFeSSL::SetURLPFX(std::string_view AValue) {
  if (AValue != FURLPFX) TrocarFonte(FURLPFX, AValue, {&FNumeroSerie, &FDadosPFX});
}

void TDFeSSL::SetDadosPFX(std::string_view AValue) {
  if (AValue != FDadosPFX) TrocarFonte(FDadosPFX, AValue, {&FArquivoPFX, &FURLPFX, &FNumeroSerie});
}

// The raw value is compared, the kept one stored.
void TDFeSSL::SetNumeroSerie(std::string_view AValue) {
  // If "ab 12" is kept as "AB12", passing "AB12" again does nothing, while passing "ab 12" again
  // differs from the kept text and so clears the other sources and unloads the certificate once
  // more.
  if (AValue != FNumeroSerie)
    TrocarFonte(FNumeroSerie, NumeroSerieNormalizado(AValue), {&FArquivoPFX, &FDadosPFX, &FURLPFX});
}

void TDFeSSL::SetSenha(std::string_view AValue) {
  // Definir tells whether the password changed; setting the same one again keeps the certificate
  // loaded and saves reading it anew.
  if (FSenha.Definir(AValue)) DescarregarSeLido();
}

// --- The certificate -------------------------------------------------------------------------------

const TCertContextWinApi* TDFeSSL::CertContextWinApi() {
  FSSLCryptClass->CarregarCertificadoSeNecessario();
  return FSSLCryptClass->CertContextWinApi();
}

std::string TDFeSSL::SelecionarCertificado() {
  std::string serie = FSSLCryptClass->SelecionarCertificado();
  // Loads outright and not "if necessary", which would do nothing while an earlier certificate is
  // still loaded. An empty serial number leaves the current certificate in place.
  if (!serie.empty()) FSSLCryptClass->CarregarCertificado();
  return serie;
}

bool TDFeSSL::CarregarCertificadoPublico(std::string_view DadosX509Base64) {
  // Comes before the test for empty data, so a call that returns false for empty data has still
  // unloaded the previous certificate.
  FSSLCryptClass->DescarregarCertificado();
  if (DadosX509Base64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(DadosX509Base64);
}

void TDFeSSL::ValidarCNPJCertificado(std::string_view CNPJDocumento) {
  const std::string documento = OnlyNumber(CNPJDocumento);
  // Documents of another length, such as an 11-digit CPF, are accepted without a check, and before
  // CertCNPJ is asked, which could load the certificate.
  if (documento.size() != 14) return;
  const std::string certificado = OnlyNumber(CertCNPJ());
  if (certificado.size() != 14) return;
  if (const std::string erro = ValidarCNPJ(documento); !erro.empty())
    throw EQuilDFeException("Erro CNPJ Documento: " + erro, 0);
  // The first eight digits name the company and the next four its branch: a certificate of
  // 11222333/0001 may sign for 11222333/0002, but not for 11222334/0001.
  if (documento.substr(0, 8) != certificado.substr(0, 8))
    throw EQuilDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

// --- Signatures and schemas ------------------------------------------------------------------------

std::string TDFeSSL::Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                             std::string_view SignatureNode, std::string_view SelectionNamespaces,
                             std::string_view IdSignature, std::string_view IdAttr, std::string_view IdSignatureValue) {
  // Read from the input before signing, because the provider may drop or rewrite the declaration.
  // For a text not declared as UTF-8 it stays empty, and the provider's result is returned
  // untouched.
  const std::string declaracao = XmlEhUTF8(ConteudoXML) ? ObtemDeclaracaoXML(ConteudoXML) : std::string();
  if (FAntesDeAssinar) {
    std::string copia(ConteudoXML);
    FAntesDeAssinar(copia, std::string(docElement), std::string(infElement), std::string(SignatureNode),
                    std::string(SelectionNamespaces), std::string(IdSignature));
    // The only sign that the hook has signed is a changed text. That text is returned as it is,
    // without restoring the declaration; a hook that leaves the copy alone lets the provider sign.
    if (copia != ConteudoXML) return copia;
  }
  std::string assinado = FSSLXmlSignClass->Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                                   SelectionNamespaces, IdSignature, IdAttr, IdSignatureValue);
  if (declaracao.empty()) return assinado;
  const std::string atual = ObtemDeclaracaoXML(assinado);
  if (atual.empty()) return declaracao + assinado;
  if (atual != declaracao) assinado = StringReplace(assinado, atual, declaracao, {});
  return assinado;
}

bool TDFeSSL::Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) {
  // Cleared first, so that no message of an earlier call survives. A bad schema path raises, while
  // the verdict on the text itself comes back through the result and MsgErro.
  MsgErro.clear();
  if (ArqSchema.empty()) throw EQuilDFeException("Arquivo de Schema não especificado");
  // Not found only when it is not there; what it is, the reading of the
  // schema judges and tells.
  if (FileIsMissing(std::string(ArqSchema)))
    throw EQuilDFeException("Arquivo \r\n" + std::string(ArqSchema) + "\r\nNão encontrado");
  return FSSLXmlSignClass->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                                  std::string_view SignatureNode, std::string_view SelectionNamespaces,
                                  std::string_view IdSignature, std::string_view IdAttr) {
  MsgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode, SelectionNamespaces,
                                               IdSignature, IdAttr);
}

// --- Digests ------------------------------------------------------------------------------------------

TByteString TDFeSSL::CalcHash(TStream* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
  // The overloads for strings, lists and files all end here, so empty data raises "Stream vazio"
  // for them as well instead of giving the digest of nothing.
  ChecarStream(AStream);
  return EmModoSaida(FSSLCryptClass->CalcHash(*AStream, Digest, Assina), ModoSaida);
}

TByteString TDFeSSL::CalcHash(std::string_view BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
  TMemoryStream dados;
  dados.WriteBytes(BinaryString);
  return CalcHash(&dados, Digest, ModoSaida, Assina);
}

TByteString TDFeSSL::CalcHash(const TStrings& AStringList, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
  return CalcHash(AStringList.Text(), Digest, ModoSaida, Assina);
}

TByteString TDFeSSL::CalcHashArquivo(const std::string& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                                     bool Assina) {
  // Others may read the file meanwhile but not write to it, so the digest is of one consistent
  // content.
  TFileStream arquivo(NomeArquivo, fmOpenRead | fmShareDenyWrite);
  return CalcHash(&arquivo, Digest, ModoSaida, Assina);
}

bool TDFeSSL::ValidarHash(TStream* AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado) {
  ChecarStream(AStream);
  if (Hash.empty()) throw EQuilDFeException("Hash vazio");
  return FSSLCryptClass->ValidarHash(*AStream, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(std::string_view BinaryString, TSSLDgst Digest, std::string_view Hash, bool Assinado) {
  TMemoryStream dados;
  dados.WriteBytes(BinaryString);
  return ValidarHash(&dados, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const TStrings& AStringList, TSSLDgst Digest, std::string_view Hash, bool Assinado) {
  return ValidarHash(AStringList.Text(), Digest, Hash, Assinado);
}

// Asks the provider directly for raw bytes, as the hexadecimal default of CalcHash would spoil the
// nested hashing. An empty message is fine: the inner input is then still one whole block of
// padding.
TByteString TDFeSSL::CalcHMAC(std::string_view BinaryString, std::string_view AKey, TSSLDgst Digest) {
  const auto resumo = [&](std::string_view ADados) {
    TMemoryStream dados;
    dados.WriteBytes(ADados);
    return FSSLCryptClass->CalcHash(dados, Digest, false);
  };
  const size_t bloco = TamanhoDoBloco(Digest);
  // With SHA-1 a key of 64 bytes is used as it is, and one of 80 bytes is replaced by its 20-byte
  // digest.
  const TByteString chave = AKey.size() > bloco ? resumo(AKey) : TByteString(AKey);
  // Starting from filled pads spares padding the key with zeros, since a zero byte would leave the
  // pad byte unchanged. A key byte 0x4B turns 0x36 into 0x7D and 0x5C into 0x17; with a 20-byte
  // key, positions 20 to 63 stay as filled.
  TByteString interno(bloco, '\x36');
  TByteString externo(bloco, '\x5C');
  for (size_t i = 0; i < chave.size() && i < bloco; ++i) {
    interno[i] = static_cast<char>(interno[i] ^ chave[i]);
    externo[i] = static_cast<char>(externo[i] ^ chave[i]);
  }
  return resumo(externo + resumo(interno + std::string(BinaryString)));
}

// --- HTTP -----------------------------------------------------------------------------------------------

void TDFeSSL::RecolherEnviosTerminados() {
  // Runs only when a threaded send begins, so a parked worker that has ended stays in the list
  // until the next such send or the destructor. Workers still running are kept, because destroying
  // one would block the caller.
  std::erase_if(FEnviosAbandonados,
                [](const std::unique_ptr<detail::TDFeSendThread>& AEnvio) { return AEnvio->Done(); });
}

std::string TDFeSSL::Enviar(std::string_view ConteudoXML, std::string_view AURL, std::string_view ASoapAction,
                            std::string_view AMimeType, std::string_view AAuthorizationHeader,
                            bool AValidateReturnCode) {
  // Done on the caller's thread and ahead of both paths, so a certificate that cannot be loaded
  // fails before anything is sent and outside the time-out.
  if (FUseCertificateHTTP) FSSLCryptClass->CarregarCertificadoSeNecessario();
  const std::string mimeType =
      AMimeType.empty() ? std::string("application/soap+xml; charset=utf-8") : std::string(AMimeType);
  if (!FTimeOutPorThread) {
    // Held for the whole request. The worker path does not take it here; the worker's snapshot
    // carries the same mutex.
    const std::lock_guard envio(*FHttpSendCriticalSection);
    return FSSLHttpClass->Enviar(ConteudoXML, AURL, ASoapAction, mimeType, AAuthorizationHeader, AValidateReturnCode);
  }

  RecolherEnviosTerminados();
  // The worker is held to the rule its own request is held to: once the
  // request runs, the bound of its progress; before (and with a transport
  // that keeps none), the time-out from now. Milliseconds are kept: a
  // time-out below a second still waits for it.
  const auto prazo = CurrentInstant() + std::chrono::milliseconds(FTimeOut);
  auto envio = std::make_unique<detail::TDFeSendThread>(this, ConteudoXML, AURL, ASoapAction, mimeType);
  const auto esgotado = [&] {
    // Fetched anew at each poll, as the worker may publish its progress only after some time. With
    // a time-out of 300 ms and no request started, the wait ends at the first 50 ms poll that
    // finds the 300 ms passed.
    const std::shared_ptr<const TProgressBound> progresso = envio->Progresso();
    if (progresso && progresso->State() != TProgressBound::TState::NotStarted) return progresso->Expired();
    return CurrentInstant() > prazo;
  };
  while (!envio->Done() && !esgotado()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Asked again after the loop: a worker that finished just as the time ran out still counts as
  // answered.
  if (envio->Done()) {
    // Its codes and answer are the facade's, as on the caller's own path.
    FSSLHttpClass->TomarResultado(envio->Transporte());
    // Answer and message are copied out here because the reset below destroys the worker that
    // holds them, and it has to be gone before an exception leaves this method.
    const std::string resposta = envio->Response();
    const std::string erro = envio->ExceptMessage();
    const bool enviada = FSSLHttpClass->RequisicaoEnviada();
    envio.reset();
    // A time-out is a time-out, whichever side saw it first.
    if (!erro.empty() && ErroDeTempoEsgotado(FSSLHttpClass->InternalErrorCode()))
      throw EQuilDFeExceptionTimeOut(MensagemTempoEsgotado(AURL, enviada));
    if (!erro.empty()) throw EQuilDFeException("Erro na thread de envio: " + erro);
    // A worker that ended with an empty answer brought that answer.
    return resposta;
  }
  // Out of time. Read before the abort, which may give the transport a new
  // request.
  const std::shared_ptr<const TProgressBound> progresso = envio->Progresso();
  // Without a progress to ask, the request is reported as not sent, so the message then lacks the
  // warning about a possible duplicate.
  const bool enviada = progresso && progresso->RequestSent();
  envio->Abort();
  // Told to stop, the worker ends within its transport's heartbeat: it is
  // given a moment, so that what its request got (a status, a head) is the
  // facade's as on the caller's own path, and left only when it does not.
  const auto folga = std::chrono::steady_clock::now() + kFolgaDoEnvioPorThread;
  while (!envio->Done() && std::chrono::steady_clock::now() < folga)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (envio->Done()) {
    // The transport may be read only now that the worker has ended; in the other branch it is
    // still in use by the running thread, hence the null pointer there.
    FSSLHttpClass->TomarTempoEsgotado(&envio->Transporte(), AURL, enviada);
    envio.reset();
  } else {
    FSSLHttpClass->TomarTempoEsgotado(nullptr, AURL, enviada);
    // Ownership moves to the list instead of ending here, since destroying a running worker would
    // make the caller wait for it and defeat the time-out.
    FEnviosAbandonados.push_back(std::move(envio));
  }
  throw EQuilDFeExceptionTimeOut(MensagemTempoEsgotado(AURL, enviada));
}

void TDFeSSL::HTTPMethod(std::string_view AMethod, std::string_view AURL) { FSSLHttpClass->HTTPMethod(AMethod, AURL); }

TByteString TDFeSSL::HTTPGet(std::string_view AURL) {
  // Empties what an earlier request left in the transport before its buffers are used again.
  FSSLHttpClass->Clear();
  FSSLHttpClass->HTTPMethod("GET", AURL);
  return FSSLHttpClass->DataResp().Bytes();
}

TByteString TDFeSSL::HTTPPost(std::string_view ADataToSend, std::string_view AURL) {
  // Has to come before the body is written, or it would wipe the data about to be posted.
  FSSLHttpClass->Clear();
  FSSLHttpClass->DataReq().WriteBytes(ADataToSend);
  FSSLHttpClass->HTTPMethod("POST", AURL);
  return FSSLHttpClass->DataResp().Bytes();
}

}  // namespace quil
