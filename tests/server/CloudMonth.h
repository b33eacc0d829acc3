#pragma once
// A company's month of documents added to a cloud database, each an XML
// text of about 10 KB with varied digits: the large month the server tests
// read and the server benchmarks serve.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace quil::test {

inline const std::string MonthCnpj = "11222333000181";
inline const std::string MonthOfDocuments = "9901";

// A document of about 10 KB: an XML text with varied digits.
inline std::string MonthDocument(std::mt19937& Rng, int Number) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versao=\"0.08\"><ide><nCFe>" +
                    std::to_string(Number) + "</nCFe><dEmi>19990115</dEmi></ide>";
  while (xml.size() < 10 * 1024 - 40) {
    xml += "<det nItem=\"1\"><prod><cProd>";
    for (int i = 0; i < 13; ++i) xml += static_cast<char>('0' + digit(Rng));
    xml += "</cProd><xProd>PÃO FRANCÊS KG</xProd><CFOP>5102</CFOP><vItem>1";
    for (int i = 0; i < 2; ++i) xml += static_cast<char>('0' + digit(Rng));
    xml += ".50</vItem></prod></det>";
  }
  return xml + "</infCFe></CFe>";
}

// Documents documents of the month, numbered from 1, added to the cloud
// database in File; the same ones at every call.
inline void AddMonthDocuments(const std::filesystem::path& File, int Documents) {
  sqlite3* db = nullptr;
  if (sqlite3_open(File.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + File.string());
  }
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_VALOR, AD_NUMERO, AD_XML, AD_BAIXADO, AD_ID, "
                     "AD_NUMEROCFE, AD_SERIE, AD_TIPO, AD_EMISSAO) VALUES (?, ?, ?, ?, ?, 'N', ?, ?, '001', '2', "
                     "'19990115')",
                     -1, &insert, nullptr);
  std::mt19937 rng(7);
  std::string error;
  for (int n = 1; n <= Documents && error.empty(); ++n) {
    char number[64];
    std::snprintf(number, sizeof number, "CFe3599011122233300018159900012345%06d1234567SAT", n);
    const std::string xml = MonthDocument(rng, n);
    sqlite3_bind_text(insert, 1, MonthCnpj.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, MonthOfDocuments.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, 10.5 + n);
    sqlite3_bind_text(insert, 4, number, -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 5, xml.data(), static_cast<int>(xml.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 6, n);
    sqlite3_bind_text(insert, 7, std::to_string(n).c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) error = "document " + std::to_string(n) + ": " + sqlite3_errmsg(db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, error.empty() ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (!error.empty()) throw std::runtime_error("cannot add the month to " + File.string() + ": " + error);
}

}  // namespace quil::test
