/*
 * Writes an XML document piece by piece and, when a layout is loaded, fills a TXT version of it in
 * parallel, gathering alerts on the way. wGrupo opens and closes tags and wCampo writes the fields
 * between them; both pass through gtNivel or gtCampo to reach the TXT. They share the indentation
 * level, the path of open tags used in alerts, and the ID of the current record. A group must come
 * before its fields, since gtNivel copies the record lines that gtCampo then fills.
 * gtAjustarRegistros comes last, because it removes the marks gtCampo searches for.
 */
#include "xml/Gerador.h"

#include <algorithm>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "xml/Auxiliar.h"
#include "xml/XmlConsts.h"
#include "xml/detail/FormatoCampo.h"

namespace quil {

namespace {

// The marker that closes a placeholder of the TXT layout.
constexpr std::string_view kFimMarcador = "¨";

bool ContemTexto(std::string_view Texto, std::string_view Parte) { return Texto.find(Parte) != std::string_view::npos; }

std::vector<std::string> Linhas(std::string_view Texto) {
  TStringList lista;
  lista.SetText(Texto);
  return lista.ToVector();
}

// The last line gets its break too; no lines give an empty text.
std::string Juntar(const std::vector<std::string>& Linhas) {
  std::string texto;
  for (const std::string& linha : Linhas) texto += linha + "\r\n";
  return texto;
}

// Every '|' + NAME + '¨' of the layout lines.
std::vector<std::string> Marcadores(const TStringList& Layout) {
  // From "<B>B|CUF¨|CNF¨" come "|CUF¨" and "|CNF¨", in order of appearance and without duplicates.
  std::vector<std::string> marcadores;
  for (const std::string& linha : Layout) {
    size_t inicio = 0;
    for (size_t fim; (fim = linha.find(kFimMarcador, inicio)) != std::string::npos;
         inicio = fim + kFimMarcador.size()) {
      // A bar before inicio belongs to an earlier marker, so a closing sign without a bar of its
      // own is passed over. The sign takes two bytes in UTF-8, hence size() and not 1 in the
      // steps.
      const size_t barra = linha.rfind('|', fim);
      if (barra == std::string::npos || barra < inicio) continue;
      std::string marcador = linha.substr(barra, fim + kFimMarcador.size() - barra);
      if (std::find(marcadores.begin(), marcadores.end(), marcador) == marcadores.end())
        marcadores.push_back(std::move(marcador));
    }
  }
  return marcadores;
}

}  // namespace

TGerador::TGerador()
    : FLayoutArquivoTXT(std::make_unique<TStringList>()),
      FListaDeAlertas(std::make_unique<TStringList>()),
      FOpcoes(std::make_unique<TGeradorOpcoes>()) {}

TGerador::~TGerador() = default;

std::string TGerador::Identacao() const {
  // wGrupo can bring the level below zero, and a negative count cast to size_t would ask for an
  // enormous string. The product is made in 64 bits so that it does not overflow.
  const int64_t espacos = static_cast<int64_t>(FOpcoes->TamanhoIdentacao) * FOpcoes->FNivelIdentacao;
  return std::string(static_cast<size_t>(std::max<int64_t>(espacos, 0)), ' ');
}

void TGerador::wGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
  const bool fechamento = TAG.starts_with('/');
  // The prefix goes after the slash: "/ide" under "ns:" becomes "/ns:ide".
  const std::string nome = fechamento ? "/" + FPrefixo + std::string(TAG.substr(1)) : FPrefixo + std::string(TAG);
  // Must precede the gtCampo below, which fills just the lines of the record set here.
  gtNivel(ID);

  // An attribute of the tag reaches the TXT layout.
  if (ContemTexto(nome, "=\"") || ContemTexto(nome, "= \"")) {
    // The first attribute alone is sent: det nItem="1" fills the marker of nItem with 1. Without a
    // closing quote the value runs to the end of the tag.
    const size_t espaco = nome.find(' ');
    const size_t inicioNome = espaco == std::string::npos ? 0 : espaco + 1;
    const size_t igual = nome.find('=', inicioNome);
    const size_t aspas = nome.find('"');
    const size_t fimAspas = nome.find('"', aspas + 1);
    gtCampo(igual == std::string::npos ? std::string() : nome.substr(inicioNome, igual - inicioNome),
            nome.substr(aspas + 1, fimAspas == std::string::npos ? std::string::npos : fimAspas - aspas - 1));
  }

  if (!SubStrEmSubStr(nome, FIgnorarTagNivel)) {
    if (!fechamento) {
      FTagNivel += "<" + nome + ">";
    } else if (Copy(nome, 2, 3) == "det") {
      // The opening may have carried an attribute, as in <det nItem="1">, which a search for
      // "<det>" would miss. Cutting from the first "<det" to the end also drops whatever is still
      // listed inside it.
      const size_t det = FTagNivel.find("<det");
      if (det != std::string::npos) FTagNivel.erase(det);
    } else {
      const std::string peca = "<" + nome.substr(1) + ">";
      // Removes the first equal piece and leaves the path alone when there is none.
      const size_t at = FTagNivel.find(peca);
      if (at != std::string::npos) FTagNivel.erase(at, peca.size());
    }
  }

  int& nivel = FOpcoes->FNivelIdentacao;
  // Lowered before the line is written, so that a closing tag stands under its opening one; an
  // opening raises the level after its own line.
  if (fechamento && Identar) --nivel;
  if (SubStrEmSubStr(nome, FIgnorarTagIdentacao)) --nivel;
  if (FOpcoes->IdentarXML)
    FArquivoFormatoXML += Identacao() + "<" + nome + ">\r\n";
  else
    FArquivoFormatoXML += "<" + nome + ">";
  // A self-closing tag raises the level too: the next group's entry in
  // IgnorarTagIdentacao takes it back.
  if (!fechamento && Identar) ++nivel;
}

// The field is formatted once and the result serves the alerts, the TXT and the XML, in that
// order. A negative ocorrencias skips it altogether, alerts included.
void TGerador::wCampo(TqmtTipoCampo Tipo, std::string_view ID, std::string_view TAG, int16_t min, int16_t max,
                      int16_t ocorrencias, const Variant& valor, std::string_view Descricao, bool ParseTextoXML,
                      std::string_view Atributo) {
  if (ocorrencias < 0) return;
  const TGeradorOpcoes& opcoes = *FOpcoes;
  const std::string id = Trim(ID);
  const std::string tag = FPrefixo + Trim(TAG);
  std::string atributo = Trim(Atributo);
  const detail::TTipoFormatado tipo = detail::TipoFormatado(Tipo);
  const detail::TCampoFormatado campo = detail::FormatarCampo(tipo.Tipo, tipo.Casas, valor, min, max, ocorrencias,
                                                              {opcoes.DecimalChar, opcoes.SuprimirDecimais, 1});
  for (const std::string& alerta : campo.Alertas) wAlerta(id, tag, Descricao, alerta);

  // The alerts are already recorded by now; neither output is touched.
  if (opcoes.SomenteValidar) return;
  // An empty field is sent as empty text, so that its marker is used up. Left in place, it would
  // take the value of the next repetition of the group. The TXT gets the text without the filter
  // applied to the XML.
  gtCampo(tag, campo.EstaVazio ? std::string() : campo.Conteudo);
  if (!atributo.empty()) atributo = " " + atributo;
  const std::string inicio = opcoes.IdentarXML ? Identacao() : std::string();
  const std::string_view fim = opcoes.IdentarXML ? "\r\n" : "";
  // A required empty field leaves an empty tag and an optional one leaves nothing; a filled field
  // is written whatever ocorrencias says.
  if (ocorrencias == 1 && campo.EstaVazio) {
    FArquivoFormatoXML += inicio + "<" + tag + atributo;
    FArquivoFormatoXML += opcoes.TagVaziaNoFormatoResumido ? "/>" : "></" + tag + ">";
    FArquivoFormatoXML += fim;
  } else if (!campo.EstaVazio) {
    // With ParseTextoXML false the text enters the XML as it is, so the caller must have escaped
    // it.
    const std::string texto = ParseTextoXML ? qmt::FiltrarTextoXML(opcoes.RetirarEspacos, campo.Conteudo,
                                                                   opcoes.RetirarAcentos, true, opcoes.QuebraLinha)
                                            : campo.Conteudo;
    FArquivoFormatoXML += inicio + "<" + tag + atributo + ">" + texto + "</" + tag + ">";
    FArquivoFormatoXML += fim;
  }
}

void TGerador::wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF, bool obrigatorio,
                             bool PreencheZeros) {
  // The shared routine supplies ID, tag and limits and calls back for the writing. The minimum
  // passed to wCampo is 0, so wCampo itself reports neither an empty nor a short number.
  detail::CampoCNPJCPF(
      ID1, ID2, CNPJCPF, obrigatorio, PreencheZeros,
      [this](std::string_view ID, std::string_view TAG, int16_t max, int16_t ocorrencias, const std::string& numero) {
        wCampo(TqmtTipoCampo::tcStr, ID, TAG, 0, max, ocorrencias, Variant(numero), "", true, "");
        return 0;
      },
      [this](std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta) {
        wAlerta(ID, TAG, Descricao, Alerta);
      });
}

void TGerador::wCampoDocumento(std::string_view ID, std::string_view TAG, int Tamanho, std::string_view Descricao,
                               bool (*Valido)(std::string_view), std::string_view Numero, int cPais, bool obrigatorio) {
  // Outside 1058 Numero is not read: the tag goes out empty, even when not required, and no check
  // is made.
  if (cPais != 1058) {
    wCampo(TqmtTipoCampo::tcStr, ID, TAG, 0, 0, 1, Variant(std::string()), "", true, "");
    return;
  }
  // Punctuation is dropped before measuring: "12.3-4" counts as four digits. Minimum and maximum
  // are the same, so the length must be exact.
  const std::string numero = OnlyNumber(Trim(Numero));
  const auto tamanho = static_cast<int16_t>(Tamanho);
  wCampo(TqmtTipoCampo::tcEsp, ID, TAG, tamanho, tamanho, obrigatorio ? 1 : 0, Variant(numero), Descricao, true, "");
  // Runs after the length checks, so one number can raise more than one alert. Valido is also
  // called with an empty optional number, and must not be null.
  if (!Valido(numero)) wAlerta(ID, TAG, Descricao, ERR_MSG_INVALIDO);
}

void TGerador::wCampoCNPJ(std::string_view ID, std::string_view CNPJ, int cPais, bool obrigatorio) {
  wCampoDocumento(ID, "CNPJ", 14, DSC_CNPJ, &qmt::ValidarCNPJ, CNPJ, cPais, obrigatorio);
}

void TGerador::wCampoCPF(std::string_view ID, std::string_view CPF, int cPais, bool obrigatorio) {
  wCampoDocumento(ID, "CPF", 11, "CPF", &qmt::ValidarCPF, CPF, cPais, obrigatorio);
}

void TGerador::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta) {
  if (Trim(Alerta).empty()) return;
  // The path is the one open at this moment, so an alert has to be raised before its group is
  // closed.
  const std::string formato = FastStringReplace(FOpcoes->FormatoAlerta, "%TAGNIVEL%", FTagNivel, {rfReplaceAll});
  FListaDeAlertas->Add(detail::MontarAlerta(formato, ID, TAG, Descricao, Alerta));
}

// Appended as given: no escaping, no indentation, and nothing for the TXT.
void TGerador::wTexto(std::string_view Texto) { FArquivoFormatoXML += Texto; }

bool TGerador::SalvarArquivo(const std::string& CaminhoArquivo, TqmtFormatoGravacao FormatoGravacao) {
  // Any format other than fgTXT saves the XML.
  const std::string& texto = FormatoGravacao == TqmtFormatoGravacao::fgTXT ? FArquivoFormatoTXT : FArquivoFormatoXML;
  WriteFileBytes(CaminhoArquivo, texto + "\r\n");
  return true;
}

// Starts a record by copying the layout lines marked with this ID, so a repeated group gets fresh
// lines. An empty ID copies nothing and leaves no record current. A closing tag given an ID would
// copy the lines again.
void TGerador::gtNivel(std::string_view ID) {
  FIDNivel = UpperCase(ID);
  if (FLayoutArquivoTXT->Count() == 0 || ID.empty()) return;
  const std::string marca = "<" + FIDNivel + ">";
  // The search ignores case but the line is copied as the layout has it. The lone "\r" lasts until
  // gtCampo or gtAjustarRegistros joins the lines again.
  for (const std::string& linha : *FLayoutArquivoTXT)
    if (ContemTexto(UpperCase(linha), marca)) FArquivoFormatoTXT += linha + "\r";
}

void TGerador::gtCampo(std::string_view Tag, std::string_view Conteudo) {
  if (FLayoutArquivoTXT->Count() == 0) return;
  const std::string marca = "<" + FIDNivel + ">";
  const std::string procurado = "|" + UpperCase(Tag) + std::string(kFimMarcador);
  const std::string marcador = "|" + UpperCase(Trim(Tag)) + std::string(kFimMarcador);
  std::vector<std::string> linhas = Linhas(FArquivoFormatoTXT);
  for (std::string& linha : linhas) {
    const std::string maiusculas = UpperCase(linha);
    if (!ContemTexto(maiusculas, marca) || !ContemTexto(maiusculas, procurado)) continue;
    // Under tag CUF with content 35, "<B>B|CUF¨|CNF¨" becomes "<B>B|35|CNF¨". The bar stays as
    // separator and the marker is gone, so a later field of the same name cannot overwrite this
    // record.
    const size_t at = linha.find(marcador);
    if (at != std::string::npos) linha.replace(at, marcador.size(), "|" + std::string(Conteudo));
  }
  FArquivoFormatoTXT = Juntar(linhas);
}

// Runs once, after the last field: it cuts the "<ID>" that gtCampo looks for, and a second pass
// would cut at a '>' inside the content.
void TGerador::gtAjustarRegistros(std::string_view ID) {
  if (FLayoutArquivoTXT->Count() == 0) return;
  const std::vector<std::string> layout = FLayoutArquivoTXT->ToVector();
  const std::vector<std::string> marcadores = Marcadores(*FLayoutArquivoTXT);
  std::vector<std::string> registros;
  for (std::string linha : Linhas(FArquivoFormatoTXT)) {
    // A record left as the layout wrote it had nothing filled.
    if (ContemTexto(linha, kFimMarcador) && std::find(layout.begin(), layout.end(), linha) != layout.end()) continue;
    const size_t id = linha.find("^ID^");
    if (id != std::string::npos && id > 0) linha.replace(id, 4, ID);
    // Unfilled markers shrink to their bar, which keeps the later columns in place: "B|35|CNF¨"
    // becomes "B|35|".
    for (const std::string& marcador : marcadores) linha = FastStringReplace(linha, marcador, "|", {rfReplaceAll});
    const size_t maior = linha.find('>');
    if (maior != std::string::npos) linha = Trim(linha.substr(maior + 1));
    const size_t barra = linha.find('|');
    if (barra != std::string::npos) {
      const std::string registro = linha.substr(0, barra);
      const int tamanho = Length(registro);
      const char32_t ultimo = CharAt(registro, tamanho);
      // A final letter in the record's name goes to lower case: "B12A" becomes "B12a". Names of up
      // to two characters, or ending in a digit, stay as they are.
      if (tamanho > 2 && UpperCase(registro) != "NOTA FISCAL" && !(ultimo >= U'0' && ultimo <= U'9'))
        linha = Copy(registro, 1, tamanho - 1) + LowerCase(Copy(registro, tamanho, 1)) + linha.substr(barra);
    }
    registros.push_back(std::move(linha));
  }
  FArquivoFormatoTXT = Juntar(registros);
}

}  // namespace quil
