/*
 * Shows the certificate layer's choice as a list and hands back ChooseItem's result unchanged.
 */
#include "app/SeletorDeCertificado.h"

#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/win/WinCrypt.h"

namespace quil::app {

void InstalarSeletorDeCertificado() {
  SetSeletorDeCertificado([](const TCertSelecao& ASelecao) {
    std::vector<std::string> linhas;
    // Line i describes certificate i, so Validades must be at least as long as Nomes.
    for (size_t i = 0; i < ASelecao.Nomes.size(); ++i)
      linhas.push_back(ASelecao.Nomes[i] + "  (" + ASelecao.Validades[i] + ")");
    return ChooseItem(ASelecao.Titulo, ASelecao.Texto, linhas);
  });
}

}  // namespace quil::app
