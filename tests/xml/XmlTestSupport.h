#pragma once
// Shared pieces of the XML tests: canonical form through xmllint, the NF-e
// sample documents of the test data, and signing and verifying with xmlsec1 and the
// test certificate; a writer with nothing of its own.
#include <memory>
#include <string>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "xml/QuilXmlWriter.h"

namespace quil::test {

// The base writer's document, generator and options as they are, for the
// tests of what the base does.
class TPlainWriter : public TQuilXmlWriter {
public:
  bool GerarXml() override { return true; }

protected:
  std::unique_ptr<TQuilXmlWriterOptions> CreateOptions() override { return std::make_unique<TQuilXmlWriterOptions>(); }
};

inline std::string SampleNFe(const std::string& name) {
  return std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/" + name;
}

// The canonical form (Canonical XML 1.0) of a file, as xmllint writes it.
inline std::string Canonical(const std::string& file) { return RunShell("xmllint --c14n '" + file + "' 2>&1").Output; }

inline std::string CanonicalOfText(const std::string& xml) {
  return RunShell("xmllint --c14n - 2>&1", WithInput(xml)).Output;
}

// The CNPJ test certificate's key and certificate as PEM files in a folder of
// their own, and xmlsec1 signing and verifying NF-e documents with them: the
// Id attribute of the element named (infNFe unless said otherwise) names
// the signed element.
class XmlsecSigner {
public:
  explicit XmlsecSigner(std::string ElementoAssinado = "infNFe")
      : FIdNode("http://www.portalfiscal.inf.br/nfe:" + ElementoAssinado) {
    const std::string pfx = std::string(QUIL_TEST_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
    for (const auto& [file, what] : {std::pair{Key(), "-nocerts"}, {Certificate(), "-nokeys"}})
      EXPECT_EQ(
          Run({"openssl", "pkcs12", "-legacy", "-in", pfx, "-passin", "pass:minhasenha", "-nodes", what, "-out", file})
              .ExitStatus,
          0);
  }

  std::string Key() const { return FDir.File("key.pem"); }
  std::string Certificate() const { return FDir.File("crt.pem"); }
  // A file for the caller's own use, in the same folder.
  std::string File(const std::string& name) const { return FDir.File(name); }

  // Fills the signature template of the file and writes the signed document.
  bool Sign(const std::string& input, const std::string& output) const {
    return Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--sign", "--privkey-pem",
                Key() + "," + Certificate(), "--id-attr:Id", FIdNode, "--output", output, input})
               .ExitStatus == 0;
  }
  // The signature checks out against the certificate the document carries.
  bool Verify(const std::string& file) const {
    return Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--verify", "--insecure", "--id-attr:Id",
                FIdNode, file})
               .ExitStatus == 0;
  }

private:
  std::string FIdNode;
  TempDir FDir;
};

}  // namespace quil::test
