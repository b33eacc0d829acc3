#include "nfe/writer/ini/detail/IniNFe.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil::ini {

namespace {

std::string Chave(std::string_view Nome) { return AnsiUpperCase(Nome); }

// The first of the '|'-separated names, or the whole text.
std::string_view PrimeiraChave(std::string_view Chaves) { return Chaves.substr(0, Chaves.find('|')); }

// Visits the '|'-separated names from the last to the first.
template <class F>
void DaUltimaParaPrimeira(std::string_view Chaves, F&& Visitar) {
  while (!Chaves.empty()) {
    const size_t barra = Chaves.rfind('|');
    if (barra == std::string_view::npos) {
      Visitar(Chaves);
      return;
    }
    Visitar(Chaves.substr(barra + 1));
    Chaves = Chaves.substr(0, barra);
  }
}

}  // namespace

int UltimoContador(int Largura) {
  int ultimo = 1;
  for (int i = 0; i < Largura; ++i) ultimo *= 10;
  return ultimo - 1;
}

std::string NomeSecao(std::string_view Prefixo, int N, int Largura) {
  return std::string(Prefixo) + IntToStrZero(N, Largura);
}

std::string SecaoItem(std::string_view Prefixo, int N) { return NomeSecao(Prefixo, N, 3); }

std::string SecaoEntrada(std::string_view Prefixo, int N, int E, int Largura) {
  return SecaoItem(Prefixo, N) + IntToStrZero(E, Largura);
}

// --- TIniLeitura ---------------------------------------------------------------------------

namespace {

// Sorts the index by hash, keeping the order of equal hashes, in three
// passes of eleven bits (a radix sort): linear time, and each pass reads
// and writes the index in order, where a hash table would reach a random
// place of a large table for every entry.
template <class TIndice>
void OrdenarPorHash(std::vector<TIndice>& Indice) {
  constexpr int kBits = 11;
  constexpr uint32_t kMascara = (1u << kBits) - 1;
  std::vector<TIndice> ordenado(Indice.size());
  for (int deslocamento = 0; deslocamento < 32; deslocamento += kBits) {
    std::array<uint32_t, kMascara + 1> inicio{};
    for (const TIndice& i : Indice) ++inicio[(i.Hash >> deslocamento) & kMascara];
    uint32_t soma = 0;
    for (uint32_t& n : inicio) soma += std::exchange(n, soma);
    for (const TIndice& i : Indice) ordenado[inicio[(i.Hash >> deslocamento) & kMascara]++] = i;
    Indice.swap(ordenado);
  }
}

}  // namespace

TIniLeitura::TIniLeitura(std::string_view AIniString) : FTexto(LerTextoIniArquivoOuString(AIniString)) {
  // The group of the keys read: none before the first header.
  uint32_t grupo = 0;
  std::string_view resto = FTexto;
  while (!resto.empty()) {
    // Any line break ends a line: the empty lines between CR and LF are
    // nothing.
    size_t fim = 0;
    while (fim < resto.size() && resto[fim] != '\n' && resto[fim] != '\r') ++fim;
    const TIniLine linha = ParseIniLine(resto.substr(0, fim));
    resto.remove_prefix(fim == resto.size() ? fim : fim + 1);
    if (linha.Kind == TIniLine::ilSection) {
      grupo = static_cast<uint32_t>(FEntradas.size()) + 1;
      FIndice.push_back({Hash(0, linha.Name), grupo - 1});
      FEntradas.push_back({0, false, linha.Name, {}});
    } else if (grupo != 0 && linha.Kind == TIniLine::ilEntry) {
      // A line without '=' names no key.
      FIndice.push_back({Hash(grupo, linha.Name), static_cast<uint32_t>(FEntradas.size())});
      FEntradas.push_back({grupo, false, linha.Name, std::string(linha.Value)});
      FEntradas[grupo - 1].TemChaves = true;
    }
  }
  OrdenarPorHash(FIndice);
}

uint32_t TIniLeitura::Hash(uint32_t Grupo, std::string_view Nome) {
  return static_cast<uint32_t>(((AnsiTextHash(Nome) + Grupo) * uint64_t{0x9E3779B97F4A7C15}) >> 32);
}

int64_t TIniLeitura::Achar(uint32_t Grupo, std::string_view Nome) const {
  const uint32_t hash = Hash(Grupo, Nome);
  auto i =
      std::lower_bound(FIndice.begin(), FIndice.end(), hash, [](const TIndice& a, uint32_t h) { return a.Hash < h; });
  for (; i != FIndice.end() && i->Hash == hash; ++i) {
    const TEntrada& e = FEntradas[i->Posicao];
    if (e.Grupo == Grupo && AnsiSameText(e.Nome, Nome)) return i->Posicao;
  }
  return -1;
}

bool TIniLeitura::Existe(std::string_view Secao) const {
  const int64_t secao = Achar(0, Secao);
  return secao >= 0 && FEntradas[static_cast<size_t>(secao)].TemChaves;
}

const std::string* TIniLeitura::Procurar(std::string_view Secao, std::string_view Chave_) const {
  const int64_t secao = Achar(0, Secao);
  if (secao < 0) return nullptr;
  const int64_t chave = Achar(static_cast<uint32_t>(secao + 1), Chave_);
  return chave < 0 ? nullptr : &FEntradas[static_cast<size_t>(chave)].Valor;
}

std::string TIniLeitura::Ler(std::string_view Secao, std::string_view Chaves, std::string_view Padrao) const {
  std::string valor(Padrao);
  DaUltimaParaPrimeira(Chaves, [&](std::string_view nome) {
    if (const std::string* v = Procurar(Secao, nome)) valor = *v;
  });
  return valor;
}

std::string SecaoOuAlternativa(const TIniLeitura& Ini, std::string Nome, std::string Alternativa) {
  return Ini.Existe(Nome) ? Nome : Alternativa;
}

// --- TIniGravacao -----------------------------------------------------------------------------

TIniGravacao::TIniGravacao(std::string_view AQuebraLinha) : FQuebraLinha(AQuebraLinha) {
  // A substitute that is itself a line break would not keep the lines apart.
  if (FQuebraLinha.find_first_of("\r\n") != std::string::npos) FQuebraLinha = kQuebraLinhaPadrao;
}

void TIniGravacao::Gravar(std::string_view Secao, std::string_view Chave_, std::string_view Valor) {
  std::string valor;
  valor.reserve(Valor.size());
  for (size_t i = 0; i < Valor.size(); ++i) {
    if (Valor[i] == '\r' || Valor[i] == '\n') {
      valor += FQuebraLinha;
      if (Valor[i] == '\r' && i + 1 < Valor.size() && Valor[i + 1] == '\n') ++i;
    } else {
      valor += Valor[i];
    }
  }
  auto [secao, nova] = FIndice.try_emplace(Chave(Secao), FSecoes.size());
  if (nova) FSecoes.push_back({std::string(Secao), {}, {}});
  TSecao& s = FSecoes[secao->second];
  auto [linha, novaLinha] = s.Indice.try_emplace(Chave(Chave_), s.Linhas.size());
  if (novaLinha)
    s.Linhas.emplace_back(std::string(Chave_), std::move(valor));
  else
    s.Linhas[linha->second].second = std::move(valor);
}

std::string TIniGravacao::Texto() const {
  // Values hold no line break, so no blank line comes from one either.
  std::string texto;
  for (const TSecao& s : FSecoes) {
    texto += "[" + s.Nome + "]\r\n";
    for (const auto& [chave, valor] : s.Linhas) texto += chave + "=" + valor + "\r\n";
  }
  return texto;
}

// --- Value forms -------------------------------------------------------------------------------

int LerInteiro(std::string_view Texto, int Padrao) { return StrToIntDef(Texto, Padrao); }

int LerInteiroEstrito(std::string_view Texto) { return StrToInt(Texto); }

double LerNumero(std::string_view Texto, double Padrao) { return StringToFloatDef(Texto, Padrao); }

Currency LerValor(std::string_view Texto, Currency Padrao) {
  if (Texto.empty()) return Padrao;
  double valor = 0;
  try {
    valor = StringToFloat(Texto);
  } catch (const EConvertError&) {
    return Padrao;
  }
  return Currency::FromDouble(valor);
}

namespace {

TDateTime LerDataCom(std::string_view Texto, const TFormatSettings& Regional) {
  if (Texto.empty() || Texto == "0") return 0;
  return StrToDateTime(AjustarDateTimeString(Texto, Regional.DateSeparator, Regional.TimeSeparator), Regional);
}

}  // namespace

TDateTime LerData(std::string_view Texto) {
  // The process-wide settings the writer writes with, not the start-up
  // snapshot that StringToDateTime reads by: a program that switches to
  // month-first dates must read back the dates it exported.
  return LerDataCom(Texto, FormatSettings());
}

TDateTime LerDataHoraBr(std::string_view Texto) { return LerDataCom(Texto, TFormatSettings::PtBR()); }

std::string GravarNumero(double Valor) { return FloatToStr(Valor); }

std::string GravarValor(Currency Valor) { return FloatToStr(Valor.ToDouble()); }

std::string GravarData(TDateTime Valor) { return DateToStr(Valor); }

std::string GravarDataHora(TDateTime Valor) { return DateTimeToStr(Valor); }

// --- The walkers ---------------------------------------------------------------------------------

namespace {

// A typed field over a fallback chain: each key's default is the value of
// the keys after it, so an invalid text falls through to the next key.
template <class T, class FLer>
T LerCadeia(const TIniLeitura& Ini, std::string_view Secao, std::string_view Chaves, T Padrao, FLer&& Ler) {
  T valor = Padrao;
  DaUltimaParaPrimeira(Chaves, [&](std::string_view nome) {
    if (const std::string* v = Ini.Procurar(Secao, nome)) valor = Ler(*v, valor);
  });
  return valor;
}

}  // namespace

void TLeitorCampos::Inteiro(std::string_view Chaves, int& Campo, int Padrao, std::string_view) {
  if (Aplicar(false)) Campo = LerCadeia(FIni, FSecao, Chaves, Padrao, LerInteiro);
}

void TLeitorCampos::Numero(std::string_view Chaves, double& Campo, double Padrao, std::string_view) {
  if (Aplicar(false)) Campo = LerCadeia(FIni, FSecao, Chaves, Padrao, LerNumero);
}

void TLeitorCampos::Valor(std::string_view Chaves, Currency& Campo, Currency Padrao, std::string_view) {
  if (Aplicar(false)) Campo = LerCadeia(FIni, FSecao, Chaves, Padrao, LerValor);
}

void TGravadorCampos::Inteiro(std::string_view Chaves, int Campo, int, std::string_view ChaveGravacao) {
  Gravar(Chaves, ChaveGravacao, IntToStr(Campo));
}

void TGravadorCampos::DataHoraBr(std::string_view Chaves, TDateTime Campo) {
  Gravar(Chaves, "", FormatDateTimeBr(Campo));
}

void TGravadorCampos::Gravar(std::string_view Chaves, std::string_view ChaveGravacao, std::string_view Valor) {
  if (!Aplicar(true) || ChaveGravacao == kNaoGrava) return;
  const std::string_view chave = ChaveGravacao.empty() ? PrimeiraChave(Chaves) : ChaveGravacao;
  if (FOrdem.empty())
    FIni.Gravar(FSecao, chave, Valor);
  else
    FRetidas.emplace_back(std::string(chave), std::string(Valor));
}

void TGravadorCampos::Concluir() {
  const auto posicao = [this](const std::string& chave) {
    const auto it = std::find_if(FOrdem.begin(), FOrdem.end(), [&](std::string_view o) { return o == chave; });
    return it - FOrdem.begin();
  };
  std::stable_sort(FRetidas.begin(), FRetidas.end(),
                   [&](const auto& a, const auto& b) { return posicao(a.first) < posicao(b.first); });
  for (const auto& [chave, valor] : FRetidas) FIni.Gravar(FSecao, chave, valor);
  FRetidas.clear();
}

}  // namespace quil::ini
