#pragma once
// Fills a security facade's table of makers with the providers of this
// folder: from then on the facade makes them for their kinds. A program
// calls it once for its document component's facade (InstalarDFeSSL(
// componente.SSL())) before it chooses the providers.
namespace quil {

class TDFeSSL;

void InstalarDFeSSL(TDFeSSL& ASSL);

}  // namespace quil
