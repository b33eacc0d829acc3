/*
 * Rewrites a services INI in a single pass over its lines, giving each https service address a
 * local one made of the current section and the line's own key. The section comes from the last
 * "[...]" line read, so a key has to follow its header. Whatever is not such an address is copied
 * through, and the result opens with a comment line of its own.
 */
#include "server/sefaz/SefazServicosIni.h"

#include <array>
#include <utility>

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// The keys of the older layouts beside each 4.00 key that has them.
constexpr std::array<std::pair<std::string_view, std::array<std::string_view, 2>>, 5> ChavesAnteriores = {{
    {"NfeStatusServico_4.00", {"NfeStatusServico_3.10", "NfeStatusServico_2.00"}},
    {"NfeAutorizacao_4.00", {"NfeAutorizacao_3.10", "NfeRecepcao_2.00"}},
    {"NfeRetAutorizacao_4.00", {"NfeRetAutorizacao_3.10", "NfeRetRecepcao_2.00"}},
    {"NfeConsultaProtocolo_4.00", {"NfeConsultaProtocolo_3.10", "NfeConsultaProtocolo_2.01"}},
    {"NfeInutilizacao_4.00", {"NfeInutilizacao_3.10", "NfeInutilizacao_2.00"}},
}};

}  // namespace

std::string ServicosIniDoSefaz(std::string_view Ini, int Porta, bool ComVersoesAnteriores) {
  const std::string base = "https://127.0.0.1:" + std::to_string(Porta) + "/";
  std::string saida = "; Pointed at the stand-in tax authority on 127.0.0.1:" + std::to_string(Porta) + "\n";
  std::string secao;
  size_t inicio = 0;
  while (inicio < Ini.size()) {
    size_t fim = Ini.find('\n', inicio);
    if (fim == std::string_view::npos) fim = Ini.size();
    std::string linha(Ini.substr(inicio, fim - inicio));
    // At a last line without a line break this goes past the end and stops the loop; the output
    // still ends that line with one.
    inicio = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const std::string aparada = Trim(linha);
    if (aparada.starts_with('[') && aparada.ends_with(']')) secao = aparada.substr(1, aparada.size() - 2);
    const size_t igual = linha.find('=');
    const std::string chave = igual == std::string::npos ? std::string() : Trim(linha.substr(0, igual));
    const std::string valor = igual == std::string::npos ? std::string() : Trim(linha.substr(igual + 1));
    // Blank lines, headers and comments without "=" have an empty key and pass unchanged, apart
    // from a dropped carriage return.
    if (chave.empty() || chave.starts_with("URL-") || !StartsText("https://", valor)) {
      saida += linha + "\n";
      continue;
    }
    saida += chave + "=" + base + secao + "/" + chave + "\n";
    if (!ComVersoesAnteriores) continue;
    for (const auto& [chave4, anteriores] : ChavesAnteriores)
      if (SameText(chave, chave4))
        for (const std::string_view anterior : anteriores)
          saida += std::string(anterior) + "=" + base + secao + "/" + std::string(anterior) + "\n";
  }
  return saida;
}

}  // namespace quil
