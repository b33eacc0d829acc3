#pragma once
// What the INI tests share: reading a text into a model with the reader's
// three settings, exporting a model (its XML written first, for the access
// key), the text split into sections, and python3's configparser as an
// independent reader of what the writer writes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "nfe/model/NFe.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/NFeIniWriter.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"

namespace quil::test {

struct TConfigLeitor {
  TqmtVersaoDF VersaoDF = TqmtVersaoDF::ve400;
  int Ambiente = 2;
  int tpEmis = 1;
};

// Reads Texto into NFe with a reader of its own.
inline void LerIniEm(TNFe& NFe, std::string_view Texto, const TConfigLeitor& Config = {}) {
  TNFeIniReader leitor(NFe);
  leitor.SetVersaoDF(Config.VersaoDF);
  leitor.SetAmbiente(Config.Ambiente);
  leitor.SettpEmis(Config.tpEmis);
  EXPECT_TRUE(leitor.LerIni(Texto));
}

// The INI text of a model whose XML has been written (the writer sets the
// access key into it).
inline std::string ExportarIni(TNFe& NFe, std::string_view QuebraLinha = "") {
  TNFeXmlWriter xml(&NFe);
  xml.GerarXml();
  TNFeIniWriter ini(NFe);
  if (!QuebraLinha.empty()) ini.SetQuebraLinha(QuebraLinha);
  return ini.GravarIni();
}

// "[a]" and "k=v" lines of a text written with CR LF, for messages.
inline std::vector<std::string> Linhas(const std::string& Texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < Texto.size()) {
    size_t fim = Texto.find("\r\n", inicio);
    if (fim == std::string::npos) fim = Texto.size();
    linhas.push_back(Texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  return linhas;
}

// The text without one section and its keys (none when absent).
inline std::string SemSecao(const std::string& Texto, const std::string& Secao) {
  std::string resultado;
  bool dentro = false;
  for (const std::string& linha : Linhas(Texto)) {
    if (!linha.empty() && linha.front() == '[') dentro = linha == "[" + Secao + "]";
    if (!dentro) resultado += linha + "\r\n";
  }
  return resultado;
}

// The sections of a text, in order, with their key=value lines.
using TSecoes = std::vector<std::pair<std::string, std::vector<std::string>>>;
inline TSecoes Secoes(const std::string& Texto) {
  TSecoes secoes;
  for (const std::string& linha : Linhas(Texto)) {
    if (!linha.empty() && linha.front() == '[')
      secoes.push_back({linha.substr(1, linha.size() - 2), {}});
    else if (!secoes.empty())
      secoes.back().second.push_back(linha);
  }
  return secoes;
}

// The keys of one section as name=value lines; empty when absent.
inline std::vector<std::string> Secao(const std::string& Texto, const std::string& Nome) {
  for (const auto& [nome, linhas] : Secoes(Texto))
    if (nome == Nome) return linhas;
  return {};
}

inline std::vector<std::string> NomesDasSecoes(const std::string& Texto) {
  std::vector<std::string> nomes;
  for (const auto& s : Secoes(Texto)) nomes.push_back(s.first);
  return nomes;
}

// python3's configparser, strict (no repeated section or key), without
// interpolation and with '=' alone as delimiter, over the text's bytes:
// "[section]" then "key=value" per line, names as written; or the parser's
// complaint.
inline std::string ConfigParser(const std::string& Texto) {
  static constexpr std::string_view kScript = R"(
import configparser, sys
data = sys.stdin.buffer.read()
assert b'\r\n\r\n' not in data and data.endswith(b'\r\n'), 'shape'
for line in data.split(b'\r\n')[:-1]:
    assert b'\r' not in line and b'\n' not in line, 'bare line break'
p = configparser.ConfigParser(strict=True, interpolation=None, delimiters=('=',),
                              comment_prefixes=(), empty_lines_in_values=False)
p.optionxform = str
p.read_string(data.decode('utf-8'))
out = []
for s in p.sections():
    out.append('[' + s + ']')
    for k, v in p.items(s, raw=True):
        out.append(k + '=' + v)
sys.stdout.write('\n'.join(out) + '\n')
)";
  const RunResult r = RunPython(kScript, {}, WithInput(Texto));
  return r.ExitStatus == 0 ? r.Output : "configparser falhou";
}

// The same view from the text itself, for comparison with configparser.
inline std::string VisaoDoTexto(const std::string& Texto) {
  std::string out;
  for (const auto& [nome, linhas] : Secoes(Texto)) {
    out += "[" + nome + "]\n";
    for (const std::string& linha : linhas) out += linha + "\n";
  }
  return out;
}

// Runs the test body under each of the two format settings.
struct TRegional {
  std::string Nome;
  TFormatSettings Settings;
};
inline std::ostream& operator<<(std::ostream& os, const TRegional& r) { return os << r.Nome; }
inline std::vector<TRegional> Regionais() {
  return {{"ptBR", TFormatSettings::PtBR()}, {"enUS", TFormatSettings::EnUS()}};
}

}  // namespace quil::test
