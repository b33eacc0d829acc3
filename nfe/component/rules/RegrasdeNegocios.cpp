/*
 * Checks one document and leaves the report of its failures in it. ValidarRegrasdeNegocios builds
 * a TValidacao from the document, the configuration, the clock and the key check, then hands it to
 * the document, item, total and payment rules in turn. That order matters, because the total rules
 * read sums and flags from the item walk. The small helpers are shared with the rule files.
 */
#include "nfe/component/rules/RegrasdeNegocios.h"

#include <utility>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/rules/detail/MensagensRegras.h"
#include "nfe/component/rules/detail/Validacao.h"

namespace quil {

namespace regras {

void TValidacao::Rejeitar(std::string_view Mensagem, std::string_view Sufixo) {
  Erros.append(Mensagem).append(Sufixo).append("\r\n");
}

bool Branco(std::string_view Texto) { return Trim(Texto).empty(); }

int Digitos(std::string_view Texto) { return Length(Trim(OnlyNumber(Texto))); }

// The first two digits of the code: 3550308 gives 35, and a cMun of 0 gives 0.
int UFDoMunicipio(int cMun) { return StrToIntDef(LeftStr(IntToStr(cMun), 2), 0); }

std::string SufixoItem(const TProd& Prod) { return IntToStr(Prod.nItem) + "]"; }

std::vector<TTabelaDeRegras> TabelasDeRegras() {
  std::vector<TTabelaDeRegras> tabelas = TabelasDocumento();
  for (auto parte : {TabelasItens(), TabelasTotais()})
    for (TTabelaDeRegras& tabela : parte) tabelas.push_back(std::move(tabela));
  return tabelas;
}

}  // namespace regras

void InstalarRegrasdeNegocios(TQuilNFe& AComponente) { AComponente.SetRegrasdeNegocios(&ValidarRegrasdeNegocios); }

bool ValidarRegrasdeNegocios(NotaFiscal& ANota, TQuilNFe& AComponente) {
  using namespace regras;
  const TNFe& nfe = std::as_const(ANota).NFe();
  const TConfiguracoesNFe& conf = *AComponente.Configuracoes();

  TValidacao v(nfe);
  v.UFCodigo = conf.WebServices()->UFCodigo();
  v.Ambiente = conf.WebServices()->Ambiente();
  v.FormaEmissao = conf.Geral()->FormaEmissao();
  // Agora runs five minutes ahead of the clock.
  v.Agora = IncMinute(DFeUtil::DataHoraTimeZoneModoDeteccao(&AComponente), 5);
  v.ChaveConfere = ANota.ValidarConcatChave();

  ValidarDocumento(v);
  ValidarItens(v);
  ValidarTotais(v);
  ValidarPagamentos(v);

  const bool valida = v.Erros.empty();
  ANota.SetErroRegrasdeNegocios(valida ? std::string()
                                       : std::string(SCabecalho) + IntToStr(nfe.Ide.nNF) + "\r\n" + v.Erros);
  return valida;
}

}  // namespace quil
