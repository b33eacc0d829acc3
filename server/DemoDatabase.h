#pragma once
// The demo cloud database: the four tables the application reads, filled
// with fictitious companies, users and documents, so that the whole road
// runs on a fresh machine.
//
// Three reference months (January to March 2021) are always present and
// always the same, for tests; the month of the given day and the month
// before it are added so that the application's default month shows data.
// Every month of every company is generated from the month alone: the same
// month always holds the same documents.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Types.h"

namespace quil {

struct TDemoMonth {
  int Year = 0;
  int Month = 0;  // 1..12
  // The last day that may carry documents: the month's end, or the day of
  // the clock in the current month.
  int LastDay = 0;
};

inline constexpr int DemoReferenceYear = 2021;
inline constexpr int DemoReferenceMonths = 3;  // January to March

// The months a demo database made on Today holds, in ascending order,
// without repetitions.
std::vector<TDemoMonth> DemoMonths(TDateTime Today);

// Writes a new demo database at FileName; an existing file is replaced
// only once the new one is complete. Raises ECloudDatabaseError on failure.
void CreateDemoDatabase(const std::string& FileName, TDateTime Today);

// Twelve digits followed by their two CNPJ check digits.
std::string CnpjWithCheckDigits(std::string_view Digits12);
// Forty-three digits of an access key followed by its modulus-11 digit.
std::string AccessKeyWithCheckDigit(std::string_view Digits43);

}  // namespace quil
