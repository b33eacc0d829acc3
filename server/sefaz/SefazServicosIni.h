#pragma once
// The services INI for a stand-in on a port: the one the document component
// ships, with every web-service address pointed at the stand-in as
// https://127.0.0.1:<port>/<section>/<service>, so that a request shows which
// authority (section) it reached, the contingency ones (SVC-AN, SVC-RS)
// included. The QR-code and consultation addresses stay as they are.
//
// The shipped INI knows layout 4.00 only; its variant with older keys adds,
// beside each 4.00 address, those of the services of layouts 3.10 and 2.00
// (NfeStatusServico_3.10, NfeRecepcao_2.00, ...), pointed at the stand-in
// the same way.
#include <string>
#include <string_view>

namespace quil {

// The INI the document component ships, carried by the build.
std::string_view ServicosIniEmbarcado();

std::string ServicosIniDoSefaz(std::string_view Ini, int Porta, bool ComVersoesAnteriores = false);

}  // namespace quil
