#pragma once
// Where the document component keeps what it produces: the file group of its
// configuration. One routine, GetPath, turns a base folder and a few facts of
// a document (issuer, registration, model, date, a literal such as "Inu")
// into a folder and creates it; the other folder operations call it with
// their own base and literal.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Types.h"
#include "foundation/util/QuilBase.h"
#include "nfe/model/ConversaoDFe.h"

namespace quil {

class TConfiguracoes;

// The kind of one folder level.
enum class TTagOrdenacaoPath : std::uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

class TOrdenacaoPathItem : public TPersistent {
public:
  TTagOrdenacaoPath Item() const { return FItem; }
  void SetItem(TTagOrdenacaoPath AValue) { FItem = AValue; }
  // From another item; anything else as the runtime does.
  void Assign(const TPersistent* Source) override;
  // "(nenhum)", "CNPJ", "Modelo", "Data", "Literal"; the class name for the
  // registration level, which has no caption of its own.
  std::string GetDisplayName() const;

private:
  TTagOrdenacaoPath FItem = TTagOrdenacaoPath::opNenhum;
};

// An explicit order of folder levels.
class TOrdenacaoPath {
public:
  TOrdenacaoPathItem* Add();
  TOrdenacaoPathItem* Items(int Index) const { return FItems.Items(Index); }
  // Copies Value into the item at Index.
  void SetItems(int Index, const TOrdenacaoPathItem* Value) { FItems.Items(Index)->Assign(Value); }
  int Count() const { return FItems.Count(); }
  void Clear() { FItems.Clear(); }

private:
  TQuilObjectList<TOrdenacaoPathItem> FItems;
};

class TDownloadConf : public TPersistent {
public:
  // Both fields from another TDownloadConf; anything else as the runtime does.
  void Assign(const TPersistent* Source) override;

  const std::string& PathDownload() const { return FPathDownload; }
  void SetPathDownload(std::string_view AValue) { FPathDownload = AValue; }
  bool SepararPorNome() const { return FSepararPorNome; }
  void SetSepararPorNome(bool AValue) { FSepararPorNome = AValue; }

private:
  std::string FPathDownload;
  bool FSepararPorNome = false;
};

class TArquivosConf : public TComponent {
public:
  explicit TArquivosConf(TConfiguracoes* AConfiguracoes);
  ~TArquivosConf() override;

  using TComponent::Assign;
  virtual void Assign(const TArquivosConf* DeArquivosConf);
  virtual void GravarIni(TCustomIniFile& AIni);
  virtual void LerIni(const TCustomIniFile& AIni);

  // The folder for one kind of file, created when missing; Data 0 means now.
  virtual std::string GetPath(std::string_view APath, std::string_view ALiteral, std::string_view CNPJ = "",
                              std::string_view IE = "", TDateTime Data = 0, std::string_view ModeloDescr = "");
  std::string GetPathDownload(std::string_view xNome = "", std::string_view CNPJ = "", std::string_view IE = "",
                              TDateTime Data = 0);
  std::string GetPathDownloadEvento(TqmtTpEvento tipoEvento, std::string_view xNome = "", std::string_view CNPJ = "",
                                    std::string_view IE = "", TDateTime Data = 0);

  // Read in a running program (one whose configuration has an owner), an
  // empty folder becomes the application's "Docs" or "Schemas" folder; the
  // stored value then becomes the resolved folder with its final delimiter.
  std::string GetPathSalvar();
  void SetPathSalvar(std::string_view AValue) { FPathSalvar = AValue; }
  std::string GetPathSchemas();
  void SetPathSchemas(std::string_view AValue) { FPathSchemas = AValue; }
  // Empty in a running program: the application folder, the web-service
  // group's resource name and ".ini".
  std::string GetIniServicos();
  void SetIniServicos(std::string_view AValue) { FIniServicos = AValue; }

  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool AValue) { FSalvar = AValue; }
  bool AdicionarLiteral() const { return FAdicionarLiteral; }
  void SetAdicionarLiteral(bool AValue) { FAdicionarLiteral = AValue; }
  bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
  void SetSepararPorCNPJ(bool AValue) { FSepararPorCNPJ = AValue; }
  bool SepararPorIE() const { return FSepararPorIE; }
  void SetSepararPorIE(bool AValue) { FSepararPorIE = AValue; }
  bool SepararPorModelo() const { return FSepararPorModelo; }
  void SetSepararPorModelo(bool AValue) { FSepararPorModelo = AValue; }
  // Filled from the flags by the first GetPath when empty, and kept.
  TOrdenacaoPath& OrdenacaoPath() { return FOrdenacaoPath; }
  const TOrdenacaoPath& OrdenacaoPath() const { return FOrdenacaoPath; }
  bool SepararPorAno() const { return FSepararPorAno; }
  void SetSepararPorAno(bool AValue) { FSepararPorAno = AValue; }
  bool SepararPorMes() const { return FSepararPorMes; }
  // Switching the month off switches the day off too.
  void SetSepararPorMes(bool AValue);
  bool SepararPorDia() const { return FSepararPorDia; }
  // Switching the day on switches the month on too.
  void SetSepararPorDia(bool AValue);
  TDownloadConf& DownloadDFe() { return FDownloadDFe; }
  const TDownloadConf& DownloadDFe() const { return FDownloadDFe; }

  // The folder the user chose that APasta is, or lies below: the longest of
  // the configured folders (PathSalvar, the download folder and, for notes,
  // PathNFe, PathInu and PathEvento) that holds it. The levels between it
  // and APasta are the library's: made, and walked, never through a link.
  // Empty when APasta lies in none of them: it is the user's as a whole.
  std::string PastaEscolhida(std::string_view APasta) const;

protected:
  // The folders the user chose in the configuration.
  virtual std::vector<std::string> PastasConfiguradas() const;
  TConfiguracoes* fpConfiguracoes;
  // The section of the configuration's document kind.
  std::string SessaoIni() const;
  // The document kind's name from the owner component ("NFe" without one).
  std::string NomeModeloDoDono() const;
  // A level named by the event, when literals are on; the folder is created.
  std::string AdicionarPastaEvento(std::string_view ADir, TqmtTpEvento tipoEvento) const;

private:
  std::string ResolverPasta(std::string& APasta, std::string_view ASubPasta) const;
  // APasta, or the program's folder's ASubPasta when it is empty and the
  // configuration has an owner; not stored.
  std::string PastaOuPadrao(std::string_view APasta, std::string_view ASubPasta) const;
  // Makes the folder and its levels below the folder the user chose (the
  // configured one that holds it, else ABase), never through a link; a
  // folder that cannot be made is not reported: the caller gets the
  // folder's name all the same and fails where it writes.
  void CriarPasta(const std::string& ADir, std::string_view ABase) const;
  // The download folder (PathSalvar until one is set), by name when asked.
  std::string PastaDownload(std::string_view xNome);

  std::string FPathSalvar;
  std::string FPathSchemas;
  std::string FIniServicos;
  bool FSalvar = true;
  bool FAdicionarLiteral = false;
  bool FSepararPorCNPJ = false;
  bool FSepararPorIE = false;
  bool FSepararPorModelo = false;
  TOrdenacaoPath FOrdenacaoPath;
  bool FSepararPorAno = false;
  bool FSepararPorMes = false;
  bool FSepararPorDia = false;
  TDownloadConf FDownloadDFe;
};

class TArquivosConfNFe : public TArquivosConf {
public:
  explicit TArquivosConfNFe(TConfiguracoes* AConfiguracoes);

  using TArquivosConf::Assign;
  void Assign(const TArquivosConfNFe* DeArquivosConfNFe);
  void GravarIni(TCustomIniFile& AIni) override;
  void LerIni(const TCustomIniFile& AIni) override;

  // The name of a document model: 0 is the component's own model, 55
  // "NFe", 65 "NFCe", any other none.
  std::string NomeModelo(int Modelo) const;
  // The model's name (NomeModelo) is both the literal and the model level.
  std::string GetPathNFe(TDateTime Data = 0, std::string_view CNPJ = "", std::string_view IE = "", int Modelo = 0);
  std::string GetPathInu(std::string_view CNPJ = "", std::string_view IE = "", std::string_view AModelo = "");
  std::string GetPathEvento(TqmtTpEvento tipoEvento, std::string_view CNPJ = "", std::string_view IE = "",
                            TDateTime Data = 0);

  // The emission date, instead of today, names the document's date folder.
  bool EmissaoPathNFe() const { return FEmissaoPathNFe; }
  void SetEmissaoPathNFe(bool AValue) { FEmissaoPathNFe = AValue; }
  bool SalvarEvento() const { return FSalvarEvento; }
  void SetSalvarEvento(bool AValue) { FSalvarEvento = AValue; }
  bool SalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
  void SetSalvarApenasNFeProcessadas(bool AValue) { FSalvarApenasNFeProcessadas = AValue; }
  bool NormatizarMunicipios() const { return FNormatizarMunicipios; }
  void SetNormatizarMunicipios(bool AValue) { FNormatizarMunicipios = AValue; }
  const std::string& PathNFe() const { return FPathNFe; }
  void SetPathNFe(std::string_view AValue) { FPathNFe = AValue; }
  const std::string& PathInu() const { return FPathInu; }
  void SetPathInu(std::string_view AValue) { FPathInu = AValue; }
  const std::string& PathEvento() const { return FPathEvento; }
  void SetPathEvento(std::string_view AValue) { FPathEvento = AValue; }
  const std::string& PathArquivoMunicipios() const { return FPathArquivoMunicipios; }
  void SetPathArquivoMunicipios(std::string_view AValue) { FPathArquivoMunicipios = AValue; }

protected:
  std::vector<std::string> PastasConfiguradas() const override;

private:
  bool FEmissaoPathNFe = false;
  bool FSalvarEvento = false;
  bool FSalvarApenasNFeProcessadas = false;
  bool FNormatizarMunicipios = false;
  std::string FPathNFe;
  std::string FPathInu;
  std::string FPathEvento;
  std::string FPathArquivoMunicipios;
};

}  // namespace quil
