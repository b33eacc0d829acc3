/*
 * Copies the component's options one by one into the writer's own, which the next GerarXml reads.
 */
#include "nfe/writer/AdaptadorNFeXmlWriter.h"

namespace quil {

void TAdaptadorNFeXmlWriter::SetOpcoes(const TNFeXmlWriterOpcoes& Opcoes) {
  // A reference, so the assignments change the writer itself; options not assigned here, such as
  // GerarTagAssinatura and ValidarInscricoes, keep their defaults or what was set through
  // Writer().
  TNFeXmlWriterOptions& o = FWriter.Opcoes();
  o.FormatoAlerta = Opcoes.FormatoAlerta;
  o.RetirarAcentos = Opcoes.RetirarAcentos;
  o.RetirarEspacos = Opcoes.RetirarEspacos;
  o.IdentarXML = Opcoes.IdentarXML;
  o.NormatizarMunicipios = Opcoes.NormatizarMunicipios;
  o.PathArquivoMunicipios = Opcoes.PathArquivoMunicipios;
  o.CamposFatObrigatorios = Opcoes.CamposFatObrigatorios;
  o.ForcarGerarTagRejeicao938 = Opcoes.ForcarGerarTagRejeicao938;
  o.ForcarGerarTagRejeicao906 = Opcoes.ForcarGerarTagRejeicao906;
  o.QuebraLinha = Opcoes.QuebraLinha;
}

}  // namespace quil
