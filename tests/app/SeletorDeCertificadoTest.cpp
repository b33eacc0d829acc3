// The program's certificate selection: the layer's dialog shown as a list
// of the UI layer, each certificate with its subject and validity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SeletorDeCertificado.h"
#include "platform/win/WinCrypt.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {
namespace {

// Installs the program's selector, opens the selection twice over a store imported from a test
// file, and checks both the results and what the list showed.
TEST(SeletorDeCertificado, TheListChoosesACertificateOrCancels) {
  RecordingDialogs dialogos;
  const ScopedDialogSeam seam(dialogos);
  app::InstalarSeletorDeCertificado();
  const PfxFile pfx = CurrentPfxFiles().at(0);
  const auto store = PFXImportCertStore(ReadFile(pfx.Path), pfx.Password, 0);
  ASSERT_TRUE(store);
  // The first answer picks index 1, so the store needs at least two certificates.
  ASSERT_GE(store->Count(), 2);

  // The answers are used in order: 1 returns the certificate at that index, -1 cancels, which
  // gives a null result and ERROR_CANCELLED.
  dialogos.ChoiceAnswers = {1, -1};
  EXPECT_EQ(CryptUIDlgSelectCertificateFromStore(*store, "Título", "Texto:", 22), store->Certificado(1));
  EXPECT_EQ(CryptUIDlgSelectCertificateFromStore(*store, "Título", "Texto:", 22), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);

  ASSERT_EQ(dialogos.Log.size(), 2u);
  EXPECT_EQ(dialogos.Log[0].What, RecordingDialogs::Kind::Choice);
  EXPECT_EQ(dialogos.Log[0].Caption, "Título");
  EXPECT_EQ(dialogos.Log[0].Text, "Texto:");
  ASSERT_EQ(dialogos.ChoiceItems[0].size(), static_cast<size_t>(store->Count()));
  for (int i = 0; i < store->Count(); ++i) {
    const std::string& linha = dialogos.ChoiceItems[0][static_cast<size_t>(i)];
    // rfind with position 0 matches only at the start, so this checks the beginning of the line.
    EXPECT_EQ(linha.rfind(CertNameToStr(*store->Certificado(i), false) + "  (", 0), 0u) << linha;
    EXPECT_EQ(linha.back(), ')');
  }
  // The selector is set for the whole process and would otherwise outlast this test.
  SetSeletorDeCertificado(nullptr);
}

}  // namespace
}  // namespace quil::test
