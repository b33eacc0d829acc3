/*
 * Turns a base folder and the facts of a document into the folder where its file goes, and keeps
 * these choices in an INI file. The public folder operations pick a base and a literal and end in
 * GetPath, which walks FOrdenacaoPath, appends one part for each level that has a value, and has
 * CriarPasta make the result. State builds up on the way: an empty folder is replaced by its
 * resolved default when read, and an empty level order is filled from the flags. Owner and
 * certificate are reached through fpConfiguracoes, and without an owner the defaults fall away.
 */
#include "nfe/component/ArquivosConf.h"

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/Configuracoes.h"
#include "nfe/component/QuilDFe.h"

namespace quil {

namespace {

// A certificate the facade can read: one of its sources is set. Without one
// the folder has no certificate level instead of failing.
bool TemCertificado(const TDFeSSL& ASSL) {
  return ASSL.CertificadoLido() || !ASSL.URLPFX().empty() || !ASSL.DadosPFX().empty() || !ASSL.ArquivoPFX().empty() ||
         !ASSL.NumeroSerie().empty();
}

// Puts the delimiter before the new part and none after it: "/d/Docs" and "NFe" give
// "/d/Docs/NFe". A path with added levels therefore ends in the level's own text, which the
// literal test in GetPath relies on.
std::string Acrescentar(std::string_view ADir, std::string_view AParte) {
  return PathWithDelim(ADir) + std::string(AParte);
}

}  // namespace

// --- TOrdenacaoPathItem ---------------------------------------------------------

void TOrdenacaoPathItem::Assign(const TPersistent* Source) {
  // The cast gives null for a null Source as well as for another class, and both go on to the base
  // class.
  if (const auto* item = dynamic_cast<const TOrdenacaoPathItem*>(Source)) {
    FItem = item->FItem;
    return;
  }
  TPersistent::Assign(Source);
}

std::string TOrdenacaoPathItem::GetDisplayName() const {
  switch (FItem) {
    case TTagOrdenacaoPath::opNenhum:
      return "(nenhum)";
    case TTagOrdenacaoPath::opCNPJ:
      return "CNPJ";
    case TTagOrdenacaoPath::opModelo:
      return "Modelo";
    case TTagOrdenacaoPath::opData:
      return "Data";
    case TTagOrdenacaoPath::opLiteral:
      return "Literal";
    case TTagOrdenacaoPath::opIE:
      break;
  }
  return ClassName();
}

// The list's Add returns an index, which Items turns back into the pointer. The item starts as
// opNenhum, a kind GetPath gives no folder, until the caller sets another.
TOrdenacaoPathItem* TOrdenacaoPath::Add() { return FItems.Items(FItems.Add(new TOrdenacaoPathItem())); }

// --- TDownloadConf -------------------------------------------------------------

void TDownloadConf::Assign(const TPersistent* Source) {
  if (const auto* conf = dynamic_cast<const TDownloadConf*>(Source)) {
    FPathDownload = conf->FPathDownload;
    FSepararPorNome = conf->FSepararPorNome;
    return;
  }
  TPersistent::Assign(Source);
}

// --- TArquivosConf ---------------------------------------------------------------

TArquivosConf::TArquivosConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes), fpConfiguracoes(AConfiguracoes) {}

TArquivosConf::~TArquivosConf() = default;

// An empty name means there is no section for this document kind, and GravarIni and LerIni of this
// class then leave the file alone.
std::string TArquivosConf::SessaoIni() const { return fpConfiguracoes ? fpConfiguracoes->SessaoIni() : std::string(); }

std::string TArquivosConf::NomeModeloDoDono() const {
  TQuilDFe* dono = fpConfiguracoes ? fpConfiguracoes->Dono() : nullptr;
  return dono ? dono->GetNomeModeloDFe() : std::string("NFe");
}

std::string TArquivosConf::PastaOuPadrao(std::string_view APasta, std::string_view ASubPasta) const {
  if (APasta.empty() && fpConfiguracoes && fpConfiguracoes->Dono()) return ApplicationPath() + std::string(ASubPasta);
  return std::string(APasta);
}

// Writes the result back through the reference, so after the first read the field holds a folder
// and the default is not worked out again. Code that must not alter the configuration calls
// PastaOuPadrao instead, as PastasConfiguradas does.
std::string TArquivosConf::ResolverPasta(std::string& APasta, std::string_view ASubPasta) const {
  APasta = PathWithDelim(PastaOuPadrao(APasta, ASubPasta));
  return APasta;
}

std::string TArquivosConf::GetPathSalvar() { return ResolverPasta(FPathSalvar, "Docs"); }

std::vector<std::string> TArquivosConf::PastasConfiguradas() const {
  // PathSalvar as GetPathSalvar resolves it, without storing it.
  return {PastaOuPadrao(FPathSalvar, "Docs"), FDownloadDFe.PathDownload()};
}

// With PathSalvar "/d/Docs" and PathNFe "/d/Docs/Notas", a folder below Notas lies in both; the
// second wins with 13 characters against 7. Blank entries are passed over, since a folder that was
// not configured holds nothing. Of two equally long entries the first stays.
std::string TArquivosConf::PastaEscolhida(std::string_view APasta) const {
  std::string escolhida;
  for (const std::string& pasta : PastasConfiguradas())
    if (!Trim(pasta).empty() && pasta.size() > escolhida.size() && IsFolderWithin(APasta, pasta)) escolhida = pasta;
  return escolhida;
}

void TArquivosConf::CriarPasta(const std::string& ADir, std::string_view ABase) const {
  if (ADir.empty()) return;
  std::string escolhida = PastaEscolhida(ADir);
  // A path handed straight to GetPath may lie outside the configured folders; the base it started
  // from then counts as the chosen one.
  if (escolhida.empty()) escolhida = ABase;
  TWriteOptions opcoes;
  opcoes.Chosen = escolhida;
  MakeFolder(ADir, opcoes);
}

std::string TArquivosConf::GetPathSchemas() { return ResolverPasta(FPathSchemas, "Schemas"); }

// The name is built once and stored, so a later change of the resource name does not move it.
// SetIniServicos with an empty text makes the next read build it again.
std::string TArquivosConf::GetIniServicos() {
  if (FIniServicos.empty() && fpConfiguracoes && fpConfiguracoes->Dono())
    FIniServicos = ApplicationPath() + fpConfiguracoes->WebServices()->ResourceName() + ".ini";
  return FIniServicos;
}

// This setter and SetSepararPorDia together keep one rule: the day is not on while the month is
// off. GetPath depends on it, because the day folder is made inside the month's branch.
void TArquivosConf::SetSepararPorMes(bool AValue) {
  FSepararPorMes = AValue;
  if (!AValue) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool AValue) {
  FSepararPorDia = AValue;
  if (AValue) FSepararPorMes = true;
}

// Starts from the base, settles the order of levels, appends them one by one and makes the folder
// at the end. A level without a value is mostly left out rather than made with an empty name. The
// name is returned whether or not the folder could be made.
std::string TArquivosConf::GetPath(std::string_view APath, std::string_view ALiteral, std::string_view CNPJ,
                                   std::string_view IE, TDateTime Data, std::string_view ModeloDescr) {
  const std::string base = APath.empty() ? GetPathSalvar() : std::string(APath);
  std::string Dir = base;

  // The flags give the order only once: later changes of the flags leave it.
  if (FOrdenacaoPath.Count() == 0) {
    // Adds a level only for a flag that is on. With all flags off the order stays empty, so the
    // next call looks at the flags again; the order becomes fixed once it has at least one item.
    const auto acrescentarNivel = [this](bool ALigado, TTagOrdenacaoPath ANivel) {
      if (ALigado) FOrdenacaoPath.Add()->SetItem(ANivel);
    };
    acrescentarNivel(FSepararPorCNPJ, TTagOrdenacaoPath::opCNPJ);
    acrescentarNivel(FSepararPorIE, TTagOrdenacaoPath::opIE);
    acrescentarNivel(FSepararPorModelo, TTagOrdenacaoPath::opModelo);
    // Year, month and day share a single level here. Which of them become folders is decided in
    // the opData case from the flags as they stand at each call.
    acrescentarNivel(FSepararPorAno || FSepararPorMes || FSepararPorDia, TTagOrdenacaoPath::opData);
    acrescentarNivel(FAdicionarLiteral, TTagOrdenacaoPath::opLiteral);
  }

  TQuilDFe* dono = fpConfiguracoes ? fpConfiguracoes->Dono() : nullptr;
  for (int i = 0; i < FOrdenacaoPath.Count(); ++i) {
    switch (FOrdenacaoPath.Items(i)->Item()) {
      case TTagOrdenacaoPath::opCNPJ: {
        std::string digitos = OnlyNumber(CNPJ);
        // Without a CNPJ, the certificate's; no certificate, no level.
        if (digitos.empty() && dono && TemCertificado(dono->SSL())) digitos = OnlyNumber(dono->SSL().CertCNPJ());
        // No digits, no level: an empty part would add nothing but a delimiter.
        if (!digitos.empty()) Dir = Acrescentar(Dir, digitos);
        break;
      }
      case TTagOrdenacaoPath::opIE: {
        // Only digits count, so a registration given as a word such as "ISENTO" leaves the level
        // out.
        const std::string digitos = OnlyNumber(IE);
        if (!digitos.empty()) Dir = Acrescentar(Dir, digitos);
        break;
      }
      case TTagOrdenacaoPath::opModelo:
        // The caller's description goes first, then the owner's model name. Without an owner the
        // description is used even when empty.
        Dir = Acrescentar(Dir, !ModeloDescr.empty() || !dono ? std::string(ModeloDescr) : dono->GetNomeModeloDFe());
        break;
      case TTagOrdenacaoPath::opData: {
        uint16_t ano = 0, mes = 0, dia = 0;
        DecodeDate(Data == 0 ? Now() : Data, ano, mes, dia);
        const std::string sAno = IntToStrZero(ano, 4);
        const std::string sMes = IntToStrZero(mes, 2);
        if (FSepararPorAno) Dir = Acrescentar(Dir, sAno);
        if (FSepararPorMes) {
          // The month folder carries the year when no year folder stands above it, or the same
          // month of two years would share a folder. For year 2024, month 3, day 5 with the day
          // on: "2024/03/05" with the year folder, "202403/05" without it.
          Dir = Acrescentar(Dir, FSepararPorAno ? sMes : sAno + sMes);
          if (FSepararPorDia) Dir = Acrescentar(Dir, IntToStrZero(dia, 2));
        }
        break;
      }
      case TTagOrdenacaoPath::opLiteral:
        // The literal is not repeated when the path already ends in it. With model and literal
        // both "NFe", "/d/Docs/NFe" stays as it is, while a year level between them gives
        // "/d/Docs/NFe/2024/NFe". An explicit order that holds opLiteral adds it even when
        // FAdicionarLiteral is off.
        if (!ALiteral.empty() && !EndsStr(ALiteral, Dir)) Dir = Acrescentar(Dir, ALiteral);
        break;
      case TTagOrdenacaoPath::opNenhum:
        break;
    }
  }

  // The base is passed along as the fallback for the chosen folder, so the levels added above
  // count as the library's own.
  CriarPasta(Dir, base);
  return Dir;
}

// Works on a folder GetPath has already made, so with literals off there is nothing left to
// create. With them on, the event's description becomes one more level, and ADir serves as the
// base for making it.
std::string TArquivosConf::AdicionarPastaEvento(std::string_view ADir, TqmtTpEvento tipoEvento) const {
  std::string Dir(ADir);
  if (FAdicionarLiteral) {
    Dir = Acrescentar(Dir, TpEventoToDescStr(tipoEvento));
    CriarPasta(Dir, ADir);
  }
  return Dir;
}

std::string TArquivosConf::PastaDownload(std::string_view xNome) {
  // PathSalvar is copied into the download settings at the first use, so changing PathSalvar
  // afterwards does not move the downloads.
  if (FDownloadDFe.PathDownload().empty()) FDownloadDFe.SetPathDownload(GetPathSalvar());
  std::string base = FDownloadDFe.PathDownload();
  // The name loses its blanks and punctuation before it becomes a folder: "Loja 12 - Sul" gives
  // "Loja12Sul".
  if (FDownloadDFe.SepararPorNome() && !xNome.empty()) base = Acrescentar(base, OnlyAlphaNum(xNome));
  return base;
}

std::string TArquivosConf::GetPathDownload(std::string_view xNome, std::string_view CNPJ, std::string_view IE,
                                           TDateTime Data) {
  return GetPath(PastaDownload(xNome), "Down", CNPJ, IE, Data);
}

std::string TArquivosConf::GetPathDownloadEvento(TqmtTpEvento tipoEvento, std::string_view xNome, std::string_view CNPJ,
                                                 std::string_view IE, TDateTime Data) {
  return AdicionarPastaEvento(GetPath(PastaDownload(xNome), "Evento", CNPJ, IE, Data), tipoEvento);
}

void TArquivosConf::Assign(const TArquivosConf* DeArquivosConf) {
  if (!DeArquivosConf) return;
  // The source's defaults are resolved on the way.
  auto* de = const_cast<TArquivosConf*>(DeArquivosConf);
  // Reading through the getters also stores the resolved folders in the source, which is why its
  // const is cast away. The target receives the source's defaults, not its own.
  FPathSalvar = de->GetPathSalvar();
  FPathSchemas = de->GetPathSchemas();
  FIniServicos = de->GetIniServicos();
  FSalvar = de->FSalvar;
  FAdicionarLiteral = de->FAdicionarLiteral;
  FSepararPorCNPJ = de->FSepararPorCNPJ;
  FSepararPorIE = de->FSepararPorIE;
  FSepararPorModelo = de->FSepararPorModelo;
  FSepararPorAno = de->FSepararPorAno;
  SetSepararPorMes(de->FSepararPorMes);
  SetSepararPorDia(de->FSepararPorDia);
  FDownloadDFe.Assign(&de->FDownloadDFe);
  // Emptied first because Add appends; otherwise the source's levels would follow the target's
  // own.
  FOrdenacaoPath.Clear();
  for (int i = 0; i < de->FOrdenacaoPath.Count(); ++i)
    FOrdenacaoPath.Add()->SetItem(de->FOrdenacaoPath.Items(i)->Item());
}

// The getters resolve and store the defaults while writing, so the file holds full folders. The
// level order has no key of its own; the flags are what is kept.
void TArquivosConf::GravarIni(TCustomIniFile& AIni) {
  const std::string sessao = SessaoIni();
  if (sessao.empty()) return;
  AIni.WriteString(sessao, "PathSalvar", GetPathSalvar());
  AIni.WriteString(sessao, "PathSchemas", GetPathSchemas());
  AIni.WriteString(sessao, "IniServicos", GetIniServicos());
  AIni.WriteBool(sessao, "SalvarArq", FSalvar);
  AIni.WriteBool(sessao, "AdicionarLiteral", FAdicionarLiteral);
  AIni.WriteBool(sessao, "SepararPorCNPJ", FSepararPorCNPJ);
  AIni.WriteBool(sessao, "SepararPorIE", FSepararPorIE);
  AIni.WriteBool(sessao, "SepararPorModelo", FSepararPorModelo);
  AIni.WriteBool(sessao, "SepararPorAno", FSepararPorAno);
  AIni.WriteBool(sessao, "SepararPorMes", FSepararPorMes);
  AIni.WriteBool(sessao, "SepararPorDia", FSepararPorDia);
  AIni.WriteString(sessao, "Download.PathDownload", FDownloadDFe.PathDownload());
  AIni.WriteBool(sessao, "Download.SepararPorNome", FDownloadDFe.SepararPorNome());
}

void TArquivosConf::LerIni(const TCustomIniFile& AIni) {
  const std::string sessao = SessaoIni();
  if (sessao.empty()) return;
  // The getter runs before the file is asked, so a missing key leaves the resolved default. A
  // value found in the file is stored as it stands and gets its final delimiter at the next
  // GetPathSalvar.
  FPathSalvar = AIni.ReadString(sessao, "PathSalvar", GetPathSalvar());
  FPathSchemas = AIni.ReadString(sessao, "PathSchemas", GetPathSchemas());
  FIniServicos = AIni.ReadString(sessao, "IniServicos", GetIniServicos());
  FSalvar = AIni.ReadBool(sessao, "SalvarArq", FSalvar);
  FAdicionarLiteral = AIni.ReadBool(sessao, "AdicionarLiteral", FAdicionarLiteral);
  FSepararPorCNPJ = AIni.ReadBool(sessao, "SepararPorCNPJ", FSepararPorCNPJ);
  FSepararPorIE = AIni.ReadBool(sessao, "SepararPorIE", FSepararPorIE);
  FSepararPorModelo = AIni.ReadBool(sessao, "SepararPorModelo", FSepararPorModelo);
  SetSepararPorAno(AIni.ReadBool(sessao, "SepararPorAno", FSepararPorAno));
  // Month before day matters: a file with SepararPorMes off and SepararPorDia on ends with both
  // on, since the day switches the month back.
  SetSepararPorMes(AIni.ReadBool(sessao, "SepararPorMes", FSepararPorMes));
  SetSepararPorDia(AIni.ReadBool(sessao, "SepararPorDia", FSepararPorDia));
  FDownloadDFe.SetPathDownload(AIni.ReadString(sessao, "Download.PathDownload", FDownloadDFe.PathDownload()));
  FDownloadDFe.SetSepararPorNome(AIni.ReadBool(sessao, "Download.SepararPorNome", FDownloadDFe.SepararPorNome()));
}

// --- TArquivosConfNFe ---------------------------------------------------------------

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes* AConfiguracoes) : TArquivosConf(AConfiguracoes) {}

// The qualified call copies the shared group first, with its defaults resolved; the note's own
// fields follow as stored. This overload is picked when the argument is declared as a
// TArquivosConfNFe pointer.
void TArquivosConfNFe::Assign(const TArquivosConfNFe* DeArquivosConfNFe) {
  if (!DeArquivosConfNFe) return;
  TArquivosConf::Assign(static_cast<const TArquivosConf*>(DeArquivosConfNFe));
  FEmissaoPathNFe = DeArquivosConfNFe->FEmissaoPathNFe;
  FSalvarEvento = DeArquivosConfNFe->FSalvarEvento;
  FSalvarApenasNFeProcessadas = DeArquivosConfNFe->FSalvarApenasNFeProcessadas;
  FNormatizarMunicipios = DeArquivosConfNFe->FNormatizarMunicipios;
  FPathNFe = DeArquivosConfNFe->FPathNFe;
  FPathInu = DeArquivosConfNFe->FPathInu;
  FPathEvento = DeArquivosConfNFe->FPathEvento;
  FPathArquivoMunicipios = DeArquivosConfNFe->FPathArquivoMunicipios;
}

void TArquivosConfNFe::GravarIni(TCustomIniFile& AIni) {
  TArquivosConf::GravarIni(AIni);
  const std::string sessao = SessaoIni();
  AIni.WriteBool(sessao, "SalvarEvento", FSalvarEvento);
  AIni.WriteBool(sessao, "SalvarApenasNFeProcessadas", FSalvarApenasNFeProcessadas);
  AIni.WriteBool(sessao, "EmissaoPathNFe", FEmissaoPathNFe);
  AIni.WriteBool(sessao, "NormatizarMunicipios", FNormatizarMunicipios);
  // The three note folders are written as stored, without a default. An empty one has a meaning:
  // GetPath then starts from PathSalvar.
  AIni.WriteString(sessao, "PathNFe", FPathNFe);
  AIni.WriteString(sessao, "PathInu", FPathInu);
  AIni.WriteString(sessao, "PathEvento", FPathEvento);
  AIni.WriteString(sessao, "PathArquivoMunicipios", FPathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TCustomIniFile& AIni) {
  TArquivosConf::LerIni(AIni);
  const std::string sessao = SessaoIni();
  FSalvarEvento = AIni.ReadBool(sessao, "SalvarEvento", FSalvarEvento);
  FSalvarApenasNFeProcessadas = AIni.ReadBool(sessao, "SalvarApenasNFeProcessadas", FSalvarApenasNFeProcessadas);
  FEmissaoPathNFe = AIni.ReadBool(sessao, "EmissaoPathNFe", FEmissaoPathNFe);
  FNormatizarMunicipios = AIni.ReadBool(sessao, "NormatizarMunicipios", FNormatizarMunicipios);
  FPathNFe = AIni.ReadString(sessao, "PathNFe", FPathNFe);
  FPathInu = AIni.ReadString(sessao, "PathInu", FPathInu);
  FPathEvento = AIni.ReadString(sessao, "PathEvento", FPathEvento);
  FPathArquivoMunicipios = AIni.ReadString(sessao, "PathArquivoMunicipios", FPathArquivoMunicipios);
}

// The note folders join the candidates of PastaEscolhida, so levels below them are measured from
// them and not from PathSalvar. Empty ones may be in the list, as the search skips them.
std::vector<std::string> TArquivosConfNFe::PastasConfiguradas() const {
  std::vector<std::string> pastas = TArquivosConf::PastasConfiguradas();
  pastas.insert(pastas.end(), {FPathNFe, FPathInu, FPathEvento});
  return pastas;
}

std::string TArquivosConfNFe::NomeModelo(int Modelo) const {
  switch (Modelo) {
    case 0:
      return NomeModeloDoDono();
    case 55:
      return "NFe";
    case 65:
      return "NFCe";
    default:
      return {};
  }
}

// Model 65 with the model level on gives "/d/Notas/NFCe" from "/d/Notas". A model NomeModelo does
// not know yields an empty name: no literal is added, and the model level falls back to the
// owner's name.
std::string TArquivosConfNFe::GetPathNFe(TDateTime Data, std::string_view CNPJ, std::string_view IE, int Modelo) {
  const std::string modelo = NomeModelo(Modelo);
  return GetPath(FPathNFe, modelo, CNPJ, IE, Data, modelo);
}

// The 0 makes GetPath use the current date for the date level. An empty AModelo leaves the model
// level to the owner's name.
std::string TArquivosConfNFe::GetPathInu(std::string_view CNPJ, std::string_view IE, std::string_view AModelo) {
  return GetPath(FPathInu, "Inu", CNPJ, IE, 0, AModelo);
}

// With the literal level in the order and literals on, the path ends in "Evento" followed by a
// folder for the event's kind.
std::string TArquivosConfNFe::GetPathEvento(TqmtTpEvento tipoEvento, std::string_view CNPJ, std::string_view IE,
                                            TDateTime Data) {
  return AdicionarPastaEvento(GetPath(FPathEvento, "Evento", CNPJ, IE, Data), tipoEvento);
}

}  // namespace quil
