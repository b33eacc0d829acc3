#pragma once
// The program's four windows, created at start and living to the end.
namespace quil::app {

class TFmMain;
class TFmNovaVersao;
class TFmAtualizarSistema;
class TFmResumo;

extern TFmMain* FmMain;
extern TFmNovaVersao* FmNovaVersao;
extern TFmAtualizarSistema* FmAtualizarSistema;
extern TFmResumo* FmResumo;

}  // namespace quil::app
