// Reading and writing the same documents with our JSON library and its
// peers: for reading, RapidJSON doing the work our reader does besides its
// defaults (UTF-8 validation, correctly rounded numbers) and simdjson's DOM
// with its parser reused; for writing, RapidJSON's Writer. The documents:
// invoice-like objects of 5 and 20 MB, few long strings with escapes and
// accented text, and arrays of integers and floats.
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "foundation/json/Json.h"

namespace {

using namespace quil::bench;

// Size is a floor: the loop tests it before each invoice, so the text passes it by part of the
// last invoice and the closing bracket. The fixed seed gives the same document on each run.
std::string InvoicesDocument(size_t Size) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> cents(0, 9999999), quantity(1, 40), digit(0, 9);
  std::string s = "[";
  for (int i = 0; s.size() < Size; ++i) {
    if (i) s += ',';
    std::string key;
    for (int k = 0; k < 44; ++k) key += static_cast<char>('0' + digit(rng));
    // Cutting to_string's six decimals at nine characters keeps a valid number: the largest value,
    // 9999999 / 100.0, prints as 99999.990000 and becomes 99999.990, so the cut never ends on the
    // point.
    s += "{\"id\":" + std::to_string(i) + ",\"chave\":\"" + key + "\",\"cnpj\":\"" + key.substr(6, 14) +
         "\",\"emitente\":\"Comércio de Alimentos Exemplo Ltda\",\"serie\":1,\"numero\":" + std::to_string(100000 + i) +
         ",\"emissao\":\"2024-03-15T10:20:30.000Z\",\"valor\":" + std::to_string(cents(rng) / 100.0).substr(0, 9) +
         ",\"cancelada\":" + (i % 17 == 0 ? "true" : "false") + ",\"obs\":null,\"itens\":[";
    // From one to four items, by the invoice's index.
    const int items = 1 + i % 4;
    for (int k = 0; k < items; ++k) {
      if (k) s += ',';
      s += "{\"codigo\":\"789" + std::to_string(1000000 + k) + "\",\"descricao\":\"Produto \\\"especial\\\" " +
           std::to_string(k) + "\",\"quantidade\":" + std::to_string(quantity(rng)) +
           ",\"unitario\":" + std::to_string(cents(rng) / 1000.0).substr(0, 8) + "}";
    }
    s += "]}";
  }
  return s + "]";
}

std::string LongStringsDocument() {
  std::string chunk;
  // The escapes are already in JSON form, a backslash before each quote and before the n, so the
  // chunk goes between quotes as it is. 64 repeats make a string of about 3.4 KB.
  for (int i = 0; i < 64; ++i) chunk += "Texto longo com acentuação, \\\"aspas\\\" e \\n quebras; ";
  std::string s = "[";
  for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) s += (i ? ",\"" : "\"") + chunk + "\"";
  return s + "]";
}

std::string NumbersDocument() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  std::string s = "[";
  char buffer[64];
  for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
    if (i) s += ',';
    // Odd positions hold floats of up to ten significant digits. Even ones hold integers of varied
    // length: a shift of 0 keeps all 64 bits, which the cast can turn negative, and a shift of 48
    // leaves at most 65535.
    if (i % 2)
      std::snprintf(buffer, sizeof buffer, "%.10g", real(rng));
    else
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(rng() >> (i % 50)));
    s += buffer;
  }
  return s + "]";
}

// The text is loaded here, outside the returned call, which shares ownership of it.
TCall OursRead(const std::string& Case) {
  auto text = std::make_shared<std::string>(CaseTexts(Case).front());
  return [text] { Keep(quil::TJsonBaseObject::ParseUtf8(*text)); };
}

// Parsing happens in the preparation, so the call covers ToJSON alone, on the same tree each time.
TCall OursWrite(const std::string& Case) {
  std::shared_ptr<quil::TJsonBaseObject> root = quil::TJsonBaseObject::ParseUtf8(CaseTexts(Case).front());
  return [root] { Keep(root->ToJSON()); };
}

}  // namespace

int main(int argc, char** argv) {
  Register("json_read", OursRead);
  Register("json_write", OursWrite);
  // Registration comes first because a child process runs its case and leaves here, before the
  // documents are generated.
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  // The folder names must match the entries of cases, by which CaseTexts finds the documents.
  WriteCaseFile("invoices_5mb", "0.json", InvoicesDocument(5 << 20));
  WriteCaseFile("invoices_20mb", "0.json", InvoicesDocument(20 << 20));
  WriteCaseFile("long_strings_5mb", "0.json", LongStringsDocument());
  WriteCaseFile("numbers_5mb", "0.json", NumbersDocument());
  const std::vector<std::string> cases = {"invoices_5mb", "invoices_20mb", "long_strings_5mb", "numbers_5mb"};

  TComparison read;
  read.Title = "JSON read: TJsonBaseObject::ParseUtf8";
  read.Cases = cases;
  read.Ours = {"ours", {Ours("json_read")}};
  // No cold target; warm, at most RapidJSON's time and 2.5 times simdjson's.
  read.Peers = {{{"RapidJSON, validating, full precision", {Peer("rapidjson_read")}}, std::nullopt, 1.0},
                {{"simdjson DOM, parser reused", {Peer("simdjson_read")}}, std::nullopt, 2.5}};

  TComparison write;
  write.Title = "JSON write: ToJSON";
  write.Cases = cases;
  write.Ours = {"ours", {Ours("json_write")}};
  write.Peers = {{{"RapidJSON Writer", {Peer("rapidjson_write")}}, std::nullopt, 1.0}};
  return Compare({read, write});
}
