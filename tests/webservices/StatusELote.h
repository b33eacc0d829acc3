#pragma once
// The road every certificate provider takes in the tests of the services:
// the status of the stand-in tax authority, then a lot of two documents
// authorised whose nfeProc xmlsec1 verifies.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/common/Oracle.h"
#include "tests/common/TestClock.h"
#include "tests/webservices/EmissorNFe.h"
#include "webservices/NFeWebServices.h"

namespace quil::test {

// The status, then a lot of two documents authorised whose nfeProc xmlsec1
// verifies.
inline void StatusELote(StandIn& Sefaz, const std::function<void(TConfiguracoesNFe&)>& Certificado,
                        TSSLTipoCertificado Tipo) {
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS", false, Certificado);
  // The receipt query's waits pass on a clock of the test's own.
  TestClock relogio(std::chrono::system_clock::now());
  TNFeStatusServico status(&e.NFe);
  ASSERT_TRUE(status.Executar()) << status.Msg();
  EXPECT_EQ(status.cStat(), 107);
  EXPECT_EQ(e.NFe.SSL().CertTipo(), Tipo);

  e.Nota("nfe_layout4.xml", 201);
  e.Nota("nfe_layout4.xml", 202);
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("65");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  EXPECT_EQ(lote.cStat(), 103);
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  ASSERT_TRUE(retorno.Executar()) << retorno.Msg();
  EXPECT_EQ(retorno.cStat(), 100);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    NotaFiscal& nota = e.NFe.NotasFiscais().Items(i);
    EXPECT_TRUE(nota.Confirmada());
    WriteFile(e.Pasta.File("proc.xml"), nota.XMLOriginal());
    EXPECT_EQ(Xmlsec1Verifica(e.Pasta.File("proc.xml"), "infNFe"), 0) << nota.XMLOriginal();
  }
}

}  // namespace quil::test
