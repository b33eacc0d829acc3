/*
 * Builds an SQLite database of made-up companies, customers, users and fiscal documents, and puts
 * it in place under the requested name. CreateDemoDatabase opens a scratch file, Fill creates the
 * tables and inserts the rows in one transaction, and the file is renamed once the connection is
 * closed. For each month from DemoMonths, the generators pick items, derive an access key, write
 * the XML and return Document rows that Fill binds in order. Random content comes from a
 * DemoRandom seeded by company and month, so the order of the draws is part of the result. Amounts
 * stay in whole cents until they are written as text or bound as a double.
 */
#include "server/DemoDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <system_error>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/ScratchFile.h"
#include "foundation/validators/QuilCalcDigito.h"
#include "server/CloudDatabase.h"
#include "server/detail/SqliteStatement.h"

namespace quil {

namespace {

// --- Fictitious world --------------------------------------------------------

enum class Issues { Coupons, ConsumerInvoices, Invoices, Nothing };

// Prices are whole cents, so quantities, discounts and totals add up exactly. Cfop is the in-state
// code; InvoiceRow changes a copy of it for sales to another state.
struct Product {
  const char* Code;
  const char* Name;
  const char* Ncm;
  const char* Cfop;  // inside the state
  const char* Unit;
  int64_t PriceCents;
};

struct Address {
  const char* Street;
  const char* Number;
  const char* District;
  const char* CityCode;
  const char* City;
  const char* Uf;
  const char* Cep;
};

// Id has to equal the company's position in Companies() plus one, because Fill looks companies up
// by Id - 1. Products may be empty only when Kind is Nothing, since PickItems draws an index below
// the number of products. SatSerial must have its nine digits for a coupon issuer, or the fixed
// offsets into the coupon key shift.
struct Company {
  int Id;
  const char* CorporateName;
  const char* TradeName;
  const char* CnpjBase;  // twelve digits; the check digits are computed
  const char* Ie;
  Address Place;
  Issues Kind;
  const char* SatSerial;  // nine digits, coupon issuers only
  std::vector<Product> Products;
  // A reference month (1 to DemoReferenceMonths) in which a coupon issuer
  // also sold to businesses on NF-e invoices; 0 for none.
  int InvoiceMonth = 0;
};

const Address SaoPaulo{
    "Rua Doutor Cesário Motta Júnior", "112", "Vila Buarque", "3550308", "SÃO PAULO", "SP", "01221020"};
const Address Campinas{"Avenida Francisco Glicério", "935", "Centro", "3509502", "CAMPINAS", "SP", "13012100"};
const Address Guarulhos{"Rua Dom Pedro II", "71", "Centro", "3518800", "GUARULHOS", "SP", "07011000"};
const Address BeloHorizonte{"Rua dos Guajajaras", "410", "Centro", "3106200", "BELO HORIZONTE", "MG", "30180100"};

// The list is built on first use and lives until the program ends. Items and invoice headers keep
// pointers into it, so it must stay constant and must not be returned by value.
const std::vector<Company>& Companies() {
  static const std::vector<Company> companies{
      {1,
       "Padaria e Confeitaria São João Ltda",
       "Padaria São João",
       "472183650001",
       "111222333444",
       SaoPaulo,
       Issues::Coupons,
       "900012345",
       {{"101", "Pão francês", "19052090", "5102", "KG", 1690},
        {"102", "Bolo de fubá", "19059090", "5102", "UN", 2200},
        {"103", "Pão de queijo", "19059090", "5102", "UN", 450},
        {"104", "Café expresso", "21011110", "5102", "UN", 600},
        {"201", "Refrigerante lata 350ml", "22021000", "5405", "UN", 550},
        {"202", "Água mineral 500ml", "22011000", "5405", "UN", 300}},
       2},
      {2,
       "Comércio de Alimentos Bom Preço Ltda",
       "Mercado Bom Preço",
       "581937240001",
       "244555666777",
       Campinas,
       Issues::ConsumerInvoices,
       "",
       {{"7891", "Arroz tipo 1 5kg", "10063021", "5102", "UN", 2790},
        {"7892", "Feijão carioca 1kg", "07133319", "5102", "UN", 849},
        {"7893", "Açúcar cristal 2kg", "17019900", "5102", "UN", 899},
        {"7894", "Óleo de soja 900ml", "15079011", "5102", "UN", 729},
        {"7895", "Cerveja lata 350ml", "22030000", "5405", "UN", 389}}},
      {3,
       "Distribuidora D'Ávila Comércio Atacadista Ltda",
       "Distribuidora D'Ávila",
       "639024170001",
       "336777888999",
       Guarulhos,
       Issues::Invoices,
       "",
       {{"A-10", "Detergente líquido caixa 24x500ml", "34022000", "5102", "CX", 5280},
        {"A-11", "Sabão em pó caixa 20x1kg", "34022000", "5102", "CX", 11950},
        {"B-20", "Água sanitária caixa 12x2l", "28289011", "5405", "CX", 4320},
        {"C-30", "Esponja dupla face pacote 60un", "39249000", "5910", "PC", 3600}}},
      {4,
       "Lanchonete Pé de Moleque Ltda - ME",
       "Lanchonete Pé de Moleque",
       "714562830001",
       "447888999000",
       SaoPaulo,
       Issues::Nothing,
       "",
       {}},
  };
  return companies;
}

struct Customer {
  const char* CnpjBase;
  const char* Name;
  const char* Ie;
  Address Place;
};

// InvoicesOfMonth and BusinessInvoicesOfMonth alternate between these two by j % 2. The first is
// in the issuers' state and the second in another, so both in-state and interstate operation codes
// turn up in a month.
const Customer Customers[] = {
    {"802145390001", "Supermercado Irmãos Araújo Ltda", "455666777888", SaoPaulo},
    {"915370620001", "Armazém Mineiro Conceição Ltda", "0623456780012", BeloHorizonte},
};

const char* const SoftwareHouseBase = "165432870001";

// Fields stand in the column order of VOQ_SADp, in which Fill binds them.
struct Parameter {
  const char* Name;
  int Value;
  const char* Text;
  const char* Description;
};

// The newest build of the application (its build number is 5) and where to
// fetch it.
const Parameter Parameters[] = {
    {"P_VERATU", 5, "https://downloads.exemplo.com.br/voq_xml/VOQ_XML_Setup.exe",
     "VERSÃO:  1.2.3 - 09/09/2025 - 16:16h"},
};

struct User {
  const char* Email;
  std::vector<int> CompanyIds;
};

// CompanyIds refer to Company::Id. Fill turns each pair of user and company into one row, so these
// four users give 2 + 1 + 1 + 4 = 8 rows.
const std::vector<User>& Users() {
  static const std::vector<User> users{
      {"contador@escritorioexemplo.com.br", {1, 2}},
      {"fiscal@distribuidoradavila.com.br", {3}},
      {"lanchonete@pedemoleque.com.br", {4}},
      {"socio@escritorioexemplo.com.br", {1, 2, 3, 4}},
  };
  return users;
}

// --- Helpers -----------------------------------------------------------------

// A fixed sequence per seed (SplitMix64), so that a month's documents never
// depend on the order in which months are generated.
class DemoRandom {
public:
  explicit DemoRandom(uint64_t Seed) : FState(Seed) {}
  // The state moves on by a fixed step and a mixed copy of it is returned. The arithmetic is
  // unsigned and wraps at 64 bits, which is well defined, so a seed gives the same numbers on
  // every platform.
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to N - 1. N must be positive: zero would divide by zero, and a negative N would turn
  // into a huge unsigned divisor.
  int Below(int N) { return static_cast<int>(Next() % static_cast<uint64_t>(N)); }
  std::string Digits(int Count) {
    std::string s;
    for (int i = 0; i < Count; ++i) s += static_cast<char>('0' + Below(10));
    return s;
  }
  // The result can hold zero bytes and bytes that are not valid UTF-8, so the callers encode it as
  // Base64 before it goes into XML.
  std::string Bytes(int Count) {
    std::string s;
    for (int i = 0; i < Count; ++i) s += static_cast<char>(Below(256));
    return s;
  }

private:
  uint64_t FState;
};

// Pads on the left with zeros and does not cut: 7 at width 3 gives 007, while 1234 at width 3
// stays 1234. A value too wide for its field would therefore lengthen an access key and shift the
// digits after it. Meant for values that are not negative, as the zeros would go before the sign.
std::string Padded(int64_t Value, int Width) {
  std::string s = std::to_string(Value);
  return s.size() < static_cast<size_t>(Width) ? std::string(static_cast<size_t>(Width) - s.size(), '0') + s : s;
}

// 1690 gives 16.90 and 5 gives 0.05; the padding keeps the zero of the cents. The amount must not
// be negative, since the remainder would bring its own sign after the point.
std::string Money(int64_t Cents) { return std::to_string(Cents / 100) + "." + Padded(Cents % 100, 2); }

// Fit for element content, not for attribute values, because quotes and apostrophes pass
// unchanged, as in D'Ávila. Working byte by byte is fine for UTF-8, whose multi-byte characters
// contain no ASCII bytes.
std::string XmlText(std::string_view s) {
  std::string r;
  for (const char c : s) {
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else
      r += c;
  }
  return r;
}

// Text is escaped here, so callers pass it raw; escaping it beforehand would do it twice. Name is
// written as given and must be a valid element name.
void Tag(std::string& Out, std::string_view Name, std::string_view Text) {
  Out += '<';
  Out += Name;
  Out += '>';
  Out += XmlText(Text);
  Out += "</";
  Out += Name;
  Out += '>';
}

// Months counted from the first reference month; numbering starts there.
int MonthOrdinal(const TDemoMonth& M) { return std::max(0, (M.Year - DemoReferenceYear) * 12 + (M.Month - 1)); }

// Two digits of the year and two of the month: September 2025 gives 2509. The same four digits
// stand in the access keys and in the AD_DATA column.
std::string YearMonth(const TDemoMonth& M) { return Padded(M.Year % 100, 2) + Padded(M.Month, 2); }

struct Moment {
  int Day, Hour, Minute;
};

// The moment of the Index-th of Count documents of a month: days spread over
// the month, times rising through the working day.
Moment MomentOf(const TDemoMonth& M, int Index, int Count) {
  // Runs from 07:30 to just before 18:30, as Index stays below Count. With 26 documents in a
  // 30-day month, index 25 falls 634 minutes after 07:30, at 18:04, on day 1 + 750 / 26 = 29. The
  // day cannot pass LastDay for the same reason, and the lower bound of 1 on Count avoids a
  // division by zero.
  const int minutes = 7 * 60 + 30 + Index * (11 * 60) / std::max(1, Count);
  return {1 + Index * M.LastDay / std::max(1, Count), minutes / 60, minutes % 60};
}

// Year, month and day at fixed widths, so comparing these strings as text also orders them by
// date; BusinessInvoicesOfMonth merges on that.
std::string Ymd(const TDemoMonth& M, const Moment& T) {
  return Padded(M.Year, 4) + Padded(M.Month, 2) + Padded(T.Day, 2);
}

std::string IsoMoment(const TDemoMonth& M, const Moment& T, int ExtraMinutes = 0) {
  const int minutes = T.Hour * 60 + T.Minute + ExtraMinutes;
  return Padded(M.Year, 4) + "-" + Padded(M.Month, 2) + "-" + Padded(T.Day, 2) + "T" + Padded(minutes / 60, 2) + ":" +
         Padded(minutes % 60, 2) + ":00-03:00";
}

// A signature block of the right shape whose values are not a signature of
// anything: the demo has no certificate, and the application never checks
// the stored documents' signatures. Schema validation needs the block.
std::string PlaceholderSignature(std::string_view Id, DemoRandom& Rnd, const std::string& Digest) {
  // Id must equal the Id attribute of the element the block follows, since the Reference URI
  // points to it. Digest comes from the caller because an invoice repeats the same value in its
  // protocol.
  return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
         "<Reference URI=\"#" +
         std::string(Id) +
         "\"><Transforms>"
         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
         "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
         "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
         "<DigestValue>" +
         Digest +
         "</DigestValue></Reference></SignedInfo>"
         "<SignatureValue>" +
         EncodeBase64(Rnd.Bytes(256)) +
         "</SignatureValue>"
         "<KeyInfo><X509Data><X509Certificate>" +
         EncodeBase64(Rnd.Bytes(600)) + "</X509Certificate></X509Data></KeyInfo></Signature>";
}

// One row of VOQ_SAD before it is written. CouponRow and InvoiceRow fill it by position, and its
// first eight fields are strings, so a change of order here compiles quietly and puts values into
// the wrong columns. Number holds the name built around the access key; NumberText holds the plain
// document number.
struct Document {
  std::string Cnpj, Period, Number, Xml, NumberText, Series, Type, Issued;
  int64_t ValueCents = 0;
  int CompanyId = 0;
};

// Prod points into Companies() and is not owned. Cfop is a copy, so that InvoiceRow can replace it
// for one sale without touching the catalogue. Gross and Discount are cents for the whole line,
// not per unit.
struct Item {
  const Product* Prod;
  std::string Cfop;
  int Quantity;
  int64_t Gross, Discount;
};

// Gives 1 to MaxItems lines of 1 to 4 units, so the result is not empty, which Invoice relies on
// when it reads the first item. The same product can be drawn more than once and then fills
// separate lines. C must have products.
std::vector<Item> PickItems(const Company& C, DemoRandom& Rnd, int MaxItems) {
  std::vector<Item> items;
  const int count = 1 + Rnd.Below(MaxItems);
  for (int i = 0; i < count; ++i) {
    const Product& p = C.Products[static_cast<size_t>(Rnd.Below(static_cast<int>(C.Products.size())))];
    const int quantity = 1 + Rnd.Below(4);
    const int64_t gross = p.PriceCents * quantity;
    // About one line in six gets ten percent off, rounded down to the cent: a gross of 5070 gives
    // 507, and 389 gives 38.
    const int64_t discount = Rnd.Below(6) == 0 ? gross / 10 : 0;
    items.push_back({&p, p.Cfop, quantity, gross, discount});
  }
  return items;
}

// Stored as the row's value, and equal to the total that SaleCoupon and Invoice write into the
// XML, because they sum the same lines.
int64_t Net(const std::vector<Item>& Items) {
  int64_t total = 0;
  for (const Item& i : Items) total += i.Gross - i.Discount;
  return total;
}

// --- CF-e SAT coupons ---------------------------------------------------------

std::string CouponKey(const Company& C, const TDemoMonth& M, int Number, DemoRandom& Rnd) {
  // The parts make 43 digits: state 2, year and month 4, CNPJ 14, model 2, serial 9, number 6,
  // random 6; the check digit is the 44th. CouponIde cuts fields out by position, so any change of
  // width here must be followed there.
  return AccessKeyWithCheckDigit("35" + YearMonth(M) + CnpjWithCheckDigits(C.CnpjBase) + "59" + C.SatSerial +
                                 Padded(Number, 6) + Rnd.Digits(6));
}

std::string CouponIde(const Company& C, const std::string& Key, const std::string& Date, const Moment& T,
                      DemoRandom& Rnd) {
  // Takes the number, the random code and the check digit from Key at offsets 31, 37 and 43, so
  // the fields agree with the key whatever was drawn for it.
  std::string x = "<ide>";
  Tag(x, "cUF", "35");
  Tag(x, "cNF", Key.substr(37, 6));
  Tag(x, "mod", "59");
  Tag(x, "nserieSAT", C.SatSerial);
  Tag(x, "nCFe", Key.substr(31, 6));
  Tag(x, "dEmi", Date);
  // Moment goes down to minutes, so the seconds are drawn here. Like the draws below, this moves
  // the sequence on: adding, dropping or reordering a draw changes the rest of the month's
  // documents.
  Tag(x, "hEmi", Padded(T.Hour, 2) + Padded(T.Minute, 2) + Padded(Rnd.Below(60), 2));
  Tag(x, "cDV", Key.substr(43, 1));
  Tag(x, "tpAmb", "1");
  Tag(x, "CNPJ", CnpjWithCheckDigits(SoftwareHouseBase));
  Tag(x, "signAC", EncodeBase64(Rnd.Bytes(256)));
  Tag(x, "assinaturaQRCODE", EncodeBase64(Rnd.Bytes(256)));
  Tag(x, "numeroCaixa", "001");
  return x + "</ide>";
}

std::string CouponIssuer(const Company& C) {
  std::string x = "<emit>";
  Tag(x, "CNPJ", CnpjWithCheckDigits(C.CnpjBase));
  Tag(x, "xNome", C.CorporateName);
  Tag(x, "xFant", C.TradeName);
  x += "<enderEmit>";
  Tag(x, "xLgr", C.Place.Street);
  Tag(x, "nro", C.Place.Number);
  Tag(x, "xBairro", C.Place.District);
  Tag(x, "xMun", C.Place.City);
  Tag(x, "CEP", C.Place.Cep);
  x += "</enderEmit>";
  Tag(x, "IE", C.Ie);
  Tag(x, "cRegTrib", "1");
  Tag(x, "indRatISSQN", "N");
  return x + "</emit>";
}

// Gross and discount are summed while the lines are written, so the totals that follow match them.
// T and Date must describe the same moment as the row that stores the coupon.
std::string SaleCoupon(const Company& C, const std::string& Key, const std::string& Date, const Moment& T,
                       const std::vector<Item>& Items, DemoRandom& Rnd) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe Id=\"CFe" + Key +
                  "\" versao=\"0.08\" versaoDadosEnt=\"0.08\" versaoSB=\"010000\">";
  x += CouponIde(C, Key, Date, T, Rnd) + CouponIssuer(C) + "<dest/>";
  int64_t gross = 0, discount = 0;
  for (size_t n = 0; n < Items.size(); ++n) {
    const Item& i = Items[n];
    gross += i.Gross;
    discount += i.Discount;
    x += "<det nItem=\"" + std::to_string(n + 1) + "\"><prod>";
    Tag(x, "cProd", i.Prod->Code);
    Tag(x, "xProd", i.Prod->Name);
    Tag(x, "NCM", i.Prod->Ncm);
    Tag(x, "CFOP", i.Cfop);
    Tag(x, "uCom", i.Prod->Unit);
    Tag(x, "qCom", std::to_string(i.Quantity) + ".0000");
    Tag(x, "vUnCom", Money(i.Prod->PriceCents));
    Tag(x, "vProd", Money(i.Gross));
    Tag(x, "indRegra", "A");
    // The element is left out when there is no discount, while the total further down is written
    // even when it is 0.00.
    if (i.Discount) Tag(x, "vDesc", Money(i.Discount));
    Tag(x, "vItem", Money(i.Gross - i.Discount));
    x += "</prod><imposto><ICMS><ICMSSN102><Orig>0</Orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"
         "<PIS><PISSN><CST>49</CST></PISSN></PIS><COFINS><COFINSSN><CST>49</CST></COFINSSN></COFINS></imposto></det>";
  }
  x += "<total><ICMSTot><vICMS>0.00</vICMS>";
  Tag(x, "vProd", Money(gross));
  Tag(x, "vDesc", Money(discount));
  x += "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vPISST>0.00</vPISST><vCOFINSST>0.00</vCOFINSST>"
       "<vOutro>0.00</vOutro></ICMSTot>";
  Tag(x, "vCFe", Money(gross - discount));
  x += "</total><pgto><MP><cMP>01</cMP>";
  Tag(x, "vMP", Money(gross - discount));
  x += "</MP><vTroco>0.00</vTroco></pgto><infAdic><infCpl>Obrigado pela preferência, volte sempre!</infCpl>"
       "</infAdic></infCFe>";
  // The digest is an argument, so its 20 bytes are drawn before the signature and certificate
  // bytes inside the call.
  return x + PlaceholderSignature("CFe" + Key, Rnd, EncodeBase64(Rnd.Bytes(20))) + "</CFe>";
}

// The cancellation carries the cancelled coupon's key in chCanc and its
// date first, then its own identification.
struct Sale {
  // Key is the bare 44 digits; the CFe prefix is added where the key is written.
  std::string Key, Date;
  Moment Time;
  int64_t ValueCents;
};

// Key and T belong to the cancellation, while the date and the value are the sale's. T must
// therefore fall on the day of the sale.
std::string CancellationCoupon(const Company& C, const std::string& Key, const Sale& Cancelled, const Moment& T,
                               DemoRandom& Rnd) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe Id=\"CFe" + Key + "\" chCanc=\"CFe" +
                  Cancelled.Key + "\" versao=\"0.08\">";
  Tag(x, "dEmi", Cancelled.Date);
  Tag(x, "hEmi", Padded(Cancelled.Time.Hour, 2) + Padded(Cancelled.Time.Minute, 2) + "00");
  x += CouponIde(C, Key, Cancelled.Date, T, Rnd) + CouponIssuer(C) + "<dest/><total>";
  Tag(x, "vCFe", Money(Cancelled.ValueCents));
  x += "</total><infAdic/></infCFe>";
  return x + PlaceholderSignature("CFe" + Key, Rnd, EncodeBase64(Rnd.Bytes(20))) + "</CFeCanc>";
}

// Value is passed in rather than summed from items, because a cancellation has no items and takes
// the amount of its sale. The fixed series and type differ from those InvoiceRow stores.
Document CouponRow(const Company& C, const TDemoMonth& M, int Number, const std::string& Name, const std::string& Date,
                   int64_t Value, std::string Xml) {
  return {CnpjWithCheckDigits(C.CnpjBase),
          YearMonth(M),
          Name,
          std::move(Xml),
          std::to_string(Number),
          "001",
          "2",
          Date,
          Value,
          C.Id};
}

// A month of coupons: a run of numbers with one cancelled sale followed by
// its cancellation, two numbers missing, and a jump of 250 numbers where the
// device was restarted.
void CouponsOfMonth(const Company& C, const TDemoMonth& M, std::vector<Document>& Out) {
  // The seed joins company and month: company 1 in September 2025 gets 1000003 + 2025 * 12 + 9 =
  // 1024312. A month's documents thus come out the same whichever other months are made.
  DemoRandom rnd(static_cast<uint64_t>(C.Id) * 1000003 + static_cast<uint64_t>(M.Year * 12 + M.Month));
  // Each month from the first reference month on has a block of 300 numbers and uses offsets 0 to
  // 277, so blocks do not overlap: the first month takes 1 to 278 and the next starts at 301.
  const int start = 1 + 300 * MonthOrdinal(M);
  std::vector<int> numbers;
  // Offsets 10 and 11 are the missing numbers, which leaves 18 here. The second run starts at
  // offset 270, so 250 numbers lie unused after offset 19, and the month has 26 coupons.
  for (int n = 0; n < 20; ++n)
    if (n != 10 && n != 11) numbers.push_back(start + n);
  for (int n = 0; n < 8; ++n) numbers.push_back(start + 270 + n);
  // The cancellation has to come after its sale, because the loop fills cancelledSale on the way
  // and reads it at the next number. Neither offset may be one of those left out above.
  const int cancelled = start + 3, cancellation = start + 4;

  Sale cancelledSale;
  const int count = static_cast<int>(numbers.size());
  for (int j = 0; j < count; ++j) {
    const int number = numbers[static_cast<size_t>(j)];
    const std::string key = CouponKey(C, M, number, rnd);
    if (number == cancellation) {
      // Within minutes of the sale, as the device allows.
      const int minutes = cancelledSale.Time.Hour * 60 + cancelledSale.Time.Minute + 10;
      // The sale is index 3 of 26, at 450 + 76 = 526 minutes or 08:46, so its cancellation is at
      // 08:56. The day is copied unchanged, which holds as long as the sale is not within ten
      // minutes of midnight.
      const Moment t{cancelledSale.Time.Day, minutes / 60, minutes % 60};
      // The row takes the sale's date and value, so the stored columns agree with the XML. The
      // CFeCanc prefix of its name sets it apart from a sale.
      Out.push_back(CouponRow(C, M, number, "CFeCanc" + key + "SAT", cancelledSale.Date, cancelledSale.ValueCents,
                              CancellationCoupon(C, key, cancelledSale, t, rnd)));
      continue;
    }
    const Moment t = MomentOf(M, j, count);
    const std::string date = Ymd(M, t);
    const std::vector<Item> items = PickItems(C, rnd, 4);
    Out.push_back(
        CouponRow(C, M, number, "CFe" + key + "SAT", date, Net(items), SaleCoupon(C, key, date, t, items, rnd)));
    // Kept for the next turn of the loop, which writes the cancellation. Date and value are those
    // just stored for the sale.
    if (number == cancelled) cancelledSale = {key, date, t, Net(items)};
  }
}

// --- NF-e and NFC-e invoices ---------------------------------------------------

void AddressTags(std::string& X, const char* Group, const Address& A) {
  X += std::string("<") + Group + ">";
  Tag(X, "xLgr", A.Street);
  Tag(X, "nro", A.Number);
  Tag(X, "xBairro", A.District);
  Tag(X, "cMun", A.CityCode);
  Tag(X, "xMun", A.City);
  Tag(X, "UF", A.Uf);
  Tag(X, "CEP", A.Cep);
  Tag(X, "cPais", "1058");
  Tag(X, "xPais", "BRASIL");
  X += std::string("</") + Group + ">";
}

// The interstate twin of an in-state operation code.
std::string Interstate(std::string_view Cfop) {
  // Most codes just change their first digit, 5102 to 6102 and 5910 to 6910, but 5405 has 6404 as
  // its counterpart, so it is handled first.
  if (Cfop == "5405") return "6404";
  return "6" + std::string(Cfop.substr(1));
}

std::string InvoiceItems(const std::vector<Item>& Items) {
  std::string x;
  for (size_t n = 0; n < Items.size(); ++n) {
    const Item& i = Items[n];
    x += "<det nItem=\"" + std::to_string(n + 1) + "\"><prod>";
    Tag(x, "cProd", i.Prod->Code);
    Tag(x, "cEAN", "SEM GTIN");
    Tag(x, "xProd", i.Prod->Name);
    Tag(x, "NCM", i.Prod->Ncm);
    Tag(x, "CFOP", i.Cfop);
    Tag(x, "uCom", i.Prod->Unit);
    Tag(x, "qCom", std::to_string(i.Quantity) + ".0000");
    Tag(x, "vUnCom", Money(i.Prod->PriceCents));
    Tag(x, "vProd", Money(i.Gross));
    Tag(x, "cEANTrib", "SEM GTIN");
    Tag(x, "uTrib", i.Prod->Unit);
    Tag(x, "qTrib", std::to_string(i.Quantity) + ".0000");
    Tag(x, "vUnTrib", Money(i.Prod->PriceCents));
    if (i.Discount) Tag(x, "vDesc", Money(i.Discount));
    Tag(x, "indTot", "1");
    x += "</prod><imposto><ICMS>";
    // The codes have already been converted for interstate sales, so both 5405 and its counterpart
    // 6404 must be recognised here; testing one alone would give the other the wrong tax group.
    x += i.Cfop.substr(1) == "405" || i.Cfop == "6404" ? "<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>"
                                                       : "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>";
    x += "</ICMS><PIS><PISOutr><CST>49</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"
         "<COFINS><COFINSOutr><CST>49</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS>"
         "</COFINSOutr></COFINS></imposto></det>";
  }
  return x;
}

// The zero tax totals go with the zero amounts InvoiceItems writes per line. If an item ever
// carries tax, both places have to change together.
std::string InvoiceTotals(const std::vector<Item>& Items) {
  int64_t gross = 0, discount = 0;
  for (const Item& i : Items) gross += i.Gross, discount += i.Discount;
  std::string x =
      "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
      "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet>";
  Tag(x, "vProd", Money(gross));
  x += "<vFrete>0.00</vFrete><vSeg>0.00</vSeg>";
  Tag(x, "vDesc", Money(discount));
  x += "<vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
       "<vOutro>0.00</vOutro>";
  Tag(x, "vNF", Money(gross - discount));
  return x + "</ICMSTot></total>";
}

// Issuer and Buyer are borrowed and must outlive the call to Invoice. Buyer is null for model 65,
// and Invoice then writes no dest element.
struct InvoiceHeader {
  const Company* Issuer;
  const Customer* Buyer;  // none on consumer invoices
  std::string Key;
  int Model, Number;
  std::string Issued;  // date-time with offset
};

// Expects a finished key, at least one item, and codes already converted by InvoiceRow. It draws
// from Rnd for the digest, the signature block and the protocol number.
std::string Invoice(const InvoiceHeader& H, const std::vector<Item>& Items, DemoRandom& Rnd) {
  const Company& c = *H.Issuer;
  const bool consumer = H.Model == 65;
  // The states are C strings, so one side is made a string_view; comparing the two pointers would
  // test addresses instead of text. A missing buyer counts as in-state.
  const bool interstate = H.Buyer && std::string_view(H.Buyer->Place.Uf) != c.Place.Uf;
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
      "<infNFe Id=\"NFe" +
      H.Key + "\" versao=\"4.00\"><ide>";
  Tag(x, "cUF", "35");
  // Offset 35 is where InvoiceRow places the eight random digits: 2 + 4 + 14 + 2 + 3 + 9 + 1
  // digits come before them.
  Tag(x, "cNF", H.Key.substr(35, 8));
  // The first item decides for the whole invoice, even when the others have different codes.
  // Dropping the first digit lets the test match 5910 and 6910 alike.
  Tag(x, "natOp", Items.front().Cfop.substr(1) == "910" ? "Remessa em bonificação" : "Venda de mercadoria");
  Tag(x, "mod", std::to_string(H.Model));
  Tag(x, "serie", "1");
  Tag(x, "nNF", std::to_string(H.Number));
  Tag(x, "dhEmi", H.Issued);
  if (!consumer) Tag(x, "dhSaiEnt", H.Issued);
  Tag(x, "tpNF", "1");
  Tag(x, "idDest", interstate ? "2" : "1");
  Tag(x, "cMunFG", c.Place.CityCode);
  Tag(x, "tpImp", consumer ? "4" : "1");
  Tag(x, "tpEmis", "1");
  Tag(x, "cDV", H.Key.substr(43, 1));
  Tag(x, "tpAmb", "2");
  Tag(x, "finNFe", "1");
  Tag(x, "indFinal", consumer ? "1" : "0");
  Tag(x, "indPres", "1");
  Tag(x, "procEmi", "0");
  Tag(x, "verProc", "VOQ 1.2.3");
  x += "</ide><emit>";
  Tag(x, "CNPJ", CnpjWithCheckDigits(c.CnpjBase));
  Tag(x, "xNome", c.CorporateName);
  Tag(x, "xFant", c.TradeName);
  AddressTags(x, "enderEmit", c.Place);
  Tag(x, "IE", c.Ie);
  Tag(x, "CRT", "1");
  x += "</emit>";
  if (H.Buyer) {
    x += "<dest>";
    Tag(x, "CNPJ", CnpjWithCheckDigits(H.Buyer->CnpjBase));
    Tag(x, "xNome", H.Buyer->Name);
    AddressTags(x, "enderDest", H.Buyer->Place);
    Tag(x, "indIEDest", "1");
    Tag(x, "IE", H.Buyer->Ie);
    x += "</dest>";
  }
  x += InvoiceItems(Items) + InvoiceTotals(Items) + "<transp><modFrete>9</modFrete></transp><pag><detPag>";
  Tag(x, "tPag", consumer ? "01" : "15");
  Tag(x, "vPag", Money(Net(Items)));
  x += "</detPag></pag><infAdic><infCpl>Documento emitido por ME ou EPP optante pelo Simples Nacional.</infCpl>"
       "</infAdic></infNFe>";
  // Drawn once and kept, because the signature and the digVal of the protocol must show the same
  // digest.
  const std::string digest = EncodeBase64(Rnd.Bytes(20));
  x += PlaceholderSignature("NFe" + H.Key, Rnd, digest) + "</NFe><protNFe versao=\"4.00\"><infProt>";
  Tag(x, "tpAmb", "2");
  Tag(x, "verAplic", "SP_NFE_PL009_V4");
  Tag(x, "chNFe", H.Key);
  Tag(x, "dhRecbto", H.Issued);
  // Fifteen digits: three fixed, the two-digit year taken from the key, and ten random ones.
  Tag(x, "nProt", "135" + H.Key.substr(2, 2) + Rnd.Digits(10));
  Tag(x, "digVal", digest);
  Tag(x, "cStat", "100");
  Tag(x, "xMotivo", "Autorizado o uso da NF-e");
  return x + "</infProt></protNFe></nfeProc>";
}

// An invoice of C as stored, series 1; the items of a sale to another
// state take their interstate codes.
Document InvoiceRow(const Company& C, const TDemoMonth& M, int Model, int Number, const Customer* Buyer,
                    const Moment& T, std::vector<Item> Items, DemoRandom& Rnd) {
  InvoiceHeader h{&C, Buyer, {}, Model, Number, IsoMoment(M, T)};
  if (Buyer && std::string_view(Buyer->Place.Uf) != C.Place.Uf)
    for (Item& i : Items) i.Cfop = Interstate(i.Cfop);
  // The 43 digits are state 2, year and month 4, CNPJ 14, model 2, series 3, number 9, one fixed
  // digit and 8 random ones. The key must be set before Invoice runs, which copies it and cuts
  // fields from it.
  h.Key = AccessKeyWithCheckDigit("35" + YearMonth(M) + CnpjWithCheckDigits(C.CnpjBase) + std::to_string(Model) +
                                  "001" + Padded(Number, 9) + "1" + Rnd.Digits(8));
  // The braces evaluate their values from left to right. Net is the same before and after the
  // change of codes, since that leaves the amounts alone.
  return {CnpjWithCheckDigits(C.CnpjBase),
          YearMonth(M),
          "NFe" + h.Key,
          Invoice(h, Items, Rnd),
          std::to_string(Number),
          "1",
          "1",
          Ymd(M, T),
          Net(Items),
          C.Id};
}

// A month of invoices numbered on from the previous month; the numbering
// of the first reference month crosses a power of ten, so text order and
// numeric order differ.
void InvoicesOfMonth(const Company& C, const TDemoMonth& M, std::vector<Document>& Out) {
  // The same formula as for coupons, which does not repeat a sequence because Fill calls one of
  // the two generators for a company according to its Kind.
  DemoRandom rnd(static_cast<uint64_t>(C.Id) * 1000003 + static_cast<uint64_t>(M.Year * 12 + M.Month));
  const bool consumer = C.Kind == Issues::ConsumerInvoices;
  const int model = consumer ? 65 : 55;
  const int count = consumer ? 18 : 12;
  // Consumer invoices take 92 to 109 in the first month and 110 onwards in the next; the others
  // take 995 to 1006, then 1007. The numbering runs on without gaps only because count is the same
  // in every month.
  const int start = (consumer ? 92 : 995) + count * MonthOrdinal(M);
  for (int j = 0; j < count; ++j) {
    // Picked in a statement of its own, so the items are drawn before the key and the signature of
    // the same invoice.
    std::vector<Item> items = PickItems(C, rnd, consumer ? 5 : 4);
    Out.push_back(InvoiceRow(C, M, model, start + j, consumer ? nullptr : &Customers[j % 2], MomentOf(M, j, count),
                             std::move(items), rnd));
  }
}

// The invoices a coupon issuer made for businesses in its invoice month,
// numbered from 1, issued among its coupons and stored where their issue
// falls: the month's first document is a coupon and its last an invoice.
void BusinessInvoicesOfMonth(const Company& C, const TDemoMonth& M, std::vector<Document>& Out) {
  if (M.Year != DemoReferenceYear || M.Month != C.InvoiceMonth) return;
  // A sequence of their own, so that the coupons stay as in other months.
  DemoRandom rnd(static_cast<uint64_t>(C.Id) * 1000033 + static_cast<uint64_t>(M.Year * 12 + M.Month));
  // Must be ascending, because the merge below needs sorted input. The month is a reference month,
  // which DemoMonths gives at full length, so LastDay is at least 28 and comes after 19.
  const int days[] = {5, 12, 19, M.LastDay};
  std::vector<Document> invoices;
  for (int j = 0; j < static_cast<int>(std::size(days)); ++j)
    invoices.push_back(
        InvoiceRow(C, M, 55, j + 1, &Customers[j % 2], {days[j], 16, 10 * j}, PickItems(C, rnd, 3), rnd));
  // A coupon goes before an invoice of the same day.
  std::vector<Document> month;
  // On equal dates std::merge takes from the first range, which puts coupons before invoices. Out
  // must be sorted by Issued: the coupons are, since their days do not go down and the
  // cancellation repeats the date of the sale just before it.
  std::merge(std::make_move_iterator(Out.begin()), std::make_move_iterator(Out.end()), invoices.begin(), invoices.end(),
             std::back_inserter(month), [](const Document& A, const Document& B) { return A.Issued < B.Issued; });
  Out = std::move(month);
}

// --- Writing -----------------------------------------------------------------

const char* const Schema = R"sql(
CREATE TABLE VOQ_SADp (
  AP_PARAMETRO VARCHAR(30) NOT NULL PRIMARY KEY,
  AP_CONTEUDO_INT INT,
  AP_CONTEUDO_STR VARCHAR(250),
  AP_DESCR VARCHAR(100));
CREATE TABLE VOQ_SADu (
  AU_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AU_EMAIL VARCHAR(100) NOT NULL,
  AU_CNPJ CHAR(14) NOT NULL);
CREATE TABLE M00 (
  M00_ID INT NOT NULL,
  M00_RAZAO VARCHAR(60),
  M00_FANT VARCHAR(60),
  M00_CNPJ CHAR(14) NOT NULL,
  M00_UF CHAR(2));
CREATE TABLE VOQ_SAD (
  LANC INTEGER PRIMARY KEY AUTOINCREMENT,
  AD_CNPJ CHAR(14) NOT NULL,
  AD_DATA CHAR(10) NOT NULL,
  AD_VALOR FLOAT,
  AD_NUMERO CHAR(50) NOT NULL,
  AD_XML BLOB,
  AD_BAIXADO CHAR(1),
  AD_ID INT,
  AD_NUMEROCFE CHAR(10),
  AD_SERIE CHAR(3),
  AD_TIPO CHAR(1),
  AD_EMISSAO CHAR(10));
CREATE INDEX VOQ_SADu_EMAIL ON VOQ_SADu (AU_EMAIL);
CREATE INDEX VOQ_SAD_CNPJ_DATA ON VOQ_SAD (AD_CNPJ, AD_DATA);
)sql";

struct DbCloser {
  void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = detail::SqliteStmt;

// A step or an execution that went wrong ends the filling of the database.
void ThrowOnError(sqlite3* D, int Code) {
  // Accepts a finished statement as well as a plain success. A step that returned a row would
  // count as an error, which suits the inserts used here. The message belongs to the connection's
  // latest call, so check each result before making another.
  if (Code != SQLITE_OK && Code != SQLITE_DONE) throw ECloudDatabaseError(sqlite3_errmsg(D));
}

// One prepared insert; Bind fills the placeholders in order.
class Insert {
public:
  // SQLite leaves the statement null when preparing fails, so nothing is lost if the check throws
  // before FStmt takes it. The connection is borrowed and must outlive this object.
  Insert(sqlite3* D, const char* Sql) : FDb(D) {
    sqlite3_stmt* s = nullptr;
    ThrowOnError(D, sqlite3_prepare_v2(D, Sql, -1, &s, nullptr));
    FStmt.reset(s);
  }
  Insert& Text(std::string_view V) {
    // Placeholders count from 1, hence the increment before use. SQLITE_TRANSIENT has SQLite copy
    // the text at once, so V need not outlive the call.
    ThrowOnError(FDb, sqlite3_bind_text64(FStmt.get(), ++FIndex, V.data(), V.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
  }
  Insert& Bytes(std::string_view V) {
    ThrowOnError(FDb, sqlite3_bind_blob64(FStmt.get(), ++FIndex, V.data(), V.size(), SQLITE_TRANSIENT));
    return *this;
  }
  Insert& Int(int64_t V) {
    ThrowOnError(FDb, sqlite3_bind_int64(FStmt.get(), ++FIndex, V));
    return *this;
  }
  Insert& Real(double V) {
    ThrowOnError(FDb, sqlite3_bind_double(FStmt.get(), ++FIndex, V));
    return *this;
  }
  // A statement must be reset before it can be bound again. Clearing the bindings makes a value
  // left out of the next row null instead of a leftover from this one, and FIndex goes back so
  // that binding starts at the first placeholder.
  void Run() {
    ThrowOnError(FDb, sqlite3_step(FStmt.get()));
    sqlite3_reset(FStmt.get());
    sqlite3_clear_bindings(FStmt.get());
    FIndex = 0;
  }

private:
  sqlite3* FDb;
  Stmt FStmt;
  int FIndex = 0;
};

void Fill(sqlite3* D, TDateTime Today) {
  ThrowOnError(D, sqlite3_exec(D, Schema, nullptr, nullptr, nullptr));
  // One transaction covers the rows, which spares a disk sync per insert. An exception leaves
  // before COMMIT, and CreateDemoDatabase then does not reach the renaming.
  ThrowOnError(D, sqlite3_exec(D, "BEGIN", nullptr, nullptr, nullptr));

  // No columns are named here or for M00, so the order of the bound values has to follow the table
  // definitions in Schema.
  Insert parameter(D, "INSERT INTO VOQ_SADp VALUES (?, ?, ?, ?)");
  for (const Parameter& p : Parameters) parameter.Text(p.Name).Int(p.Value).Text(p.Text).Text(p.Description).Run();

  Insert company(D, "INSERT INTO M00 VALUES (?, ?, ?, ?, ?)");
  for (const Company& c : Companies())
    company.Int(c.Id)
        .Text(c.CorporateName)
        .Text(c.TradeName)
        .Text(CnpjWithCheckDigits(c.CnpjBase))
        .Text(c.Place.Uf)
        .Run();
  // The same company registered twice under the same name: listing it must
  // still give one line.
  const Company& twice = Companies()[1];
  // Accepted because M00 declares neither a primary key nor a unique column; adding one would make
  // this insert fail and end the filling.
  company.Int(twice.Id)
      .Text(twice.CorporateName)
      .Text(twice.TradeName)
      .Text(CnpjWithCheckDigits(twice.CnpjBase))
      .Text(twice.Place.Uf)
      .Run();

  Insert user(D, "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES (?, ?)");
  for (const User& u : Users())
    for (const int id : u.CompanyIds)
      user.Text(u.Email).Text(CnpjWithCheckDigits(Companies()[static_cast<size_t>(id - 1)].CnpjBase)).Run();

  // Eleven columns but ten placeholders, since AD_BAIXADO is the constant 'N'. LANC is not named
  // and is numbered by SQLite, so it follows the order of insertion: by month, then by company.
  Insert document(D,
                  "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_VALOR, AD_NUMERO, AD_XML, AD_BAIXADO, AD_ID, "
                  "AD_NUMEROCFE, AD_SERIE, AD_TIPO, AD_EMISSAO) VALUES (?, ?, ?, ?, ?, 'N', ?, ?, ?, ?, ?)");
  for (const TDemoMonth& m : DemoMonths(Today)) {
    std::vector<Document> docs;
    for (const Company& c : Companies()) {
      if (c.Kind == Issues::Coupons) {
        // Kept apart from docs because BusinessInvoicesOfMonth merges into and replaces the whole
        // vector it is given, which must hold this company's coupons alone.
        std::vector<Document> month;
        CouponsOfMonth(c, m, month);
        BusinessInvoicesOfMonth(c, m, month);
        std::move(month.begin(), month.end(), std::back_inserter(docs));
      }
      if (c.Kind == Issues::ConsumerInvoices || c.Kind == Issues::Invoices) InvoicesOfMonth(c, m, docs);
    }
    for (const Document& d : docs)
      document.Text(d.Cnpj)
          .Text(d.Period)
          .Real(static_cast<double>(d.ValueCents) / 100)
          .Text(d.Number)
          .Bytes(d.Xml)
          .Int(d.CompanyId)
          .Text(d.NumberText)
          .Text(d.Series)
          .Text(d.Type)
          .Text(d.Issued)
          .Run();
  }
  ThrowOnError(D, sqlite3_exec(D, "COMMIT", nullptr, nullptr, nullptr));
}

// Month must be 1 to 12, as it indexes the table. 2024 and 2000 give 29 days in February, 1900
// gives 28.
int DaysInMonthOf(int Year, int Month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && leap ? 29 : days[Month - 1];
}

}  // namespace

// The second digit is computed over thirteen digits, the first check digit included, so the two
// steps cannot be merged or swapped. For 472183650001 the weighted sum is 226, which leaves 6 and
// gives 5; with that 5 appended the sum is 209, which leaves 0 and gives 0. The input must be the
// twelve bare digits.
std::string CnpjWithCheckDigits(std::string_view Digits12) {
  std::string cnpj(Digits12);
  cnpj += Modulo11(cnpj, 2, 9);
  cnpj += Modulo11(cnpj, 2, 9);
  return cnpj;
}

// Appends the 44th digit to the 43 given. The length is not checked, so the callers must pad their
// parts to the exact widths.
std::string AccessKeyWithCheckDigit(std::string_view Digits43) {
  return std::string(Digits43) + Modulo11(Digits43, 2, 9);
}

// Returns the reference months plus the month of Today and the one before it, without duplicates
// and in order of time. Fill inserts in this order.
std::vector<TDemoMonth> DemoMonths(TDateTime Today) {
  std::vector<TDemoMonth> months;
  for (int m = 1; m <= DemoReferenceMonths; ++m)
    months.push_back({DemoReferenceYear, m, DaysInMonthOf(DemoReferenceYear, m)});
  uint16_t y, m, d;
  DecodeDate(Today, y, m, d);
  // The last day of the current month is Today's day, so MomentOf spreads its documents over the
  // days up to today and not beyond.
  const TDemoMonth current{y, m, d};
  // In January the previous month is December of the year before, so the year has to change in
  // both the entry and its day count.
  const TDemoMonth previous{m == 1 ? y - 1 : y, m == 1 ? 12 : m - 1,
                            DaysInMonthOf(m == 1 ? y - 1 : y, m == 1 ? 12 : m - 1)};
  // A month already among the reference months is skipped and keeps its full length, so its
  // documents stay the same whatever day Today is.
  for (const TDemoMonth& extra : {previous, current}) {
    const bool known = std::any_of(months.begin(), months.end(),
                                   [&](const TDemoMonth& k) { return k.Year == extra.Year && k.Month == extra.Month; });
    if (!known) months.push_back(extra);
  }
  // Needed because Today may lie before the reference year. Year * 12 + Month differs for
  // different months, so the order is unambiguous.
  std::sort(months.begin(), months.end(),
            [](const TDemoMonth& a, const TDemoMonth& b) { return a.Year * 12 + a.Month < b.Year * 12 + b.Month; });
  return months;
}

// Failures to create, open, fill or rename are thrown as ECloudDatabaseError. Until Commit
// succeeds, nothing here writes to FileName itself.
void CreateDemoDatabase(const std::string& FileName, TDateTime Today) {
  // Built beside the file and renamed over it: a reader never opens half a
  // database.
  TScratchFile temporary(FileName, std::filesystem::path(FileName).filename().string() + ".new-", "");
  if (temporary.Error() != 0)
    throw ECloudDatabaseError("Cannot create " + FileName + ": " + std::system_category().message(temporary.Error()));
  {
    sqlite3* raw = nullptr;
    // The empty file just made is an empty database to SQLite.
    const int rc =
        sqlite3_open_v2(temporary.FileName().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Takes the handle before the result is checked, because SQLite usually returns one even when
    // opening fails and it still has to be closed. It is null when memory ran out, which the
    // message below allows for.
    Db db(raw);
    if (rc != SQLITE_OK)
      throw ECloudDatabaseError("Cannot create " + temporary.FileName() + ": " +
                                (raw ? sqlite3_errmsg(raw) : "out of memory"));
    Fill(db.get(), Today);
  }
  // The block above has ended, so the connection is closed and its data is in the file before the
  // renaming.
  if (const int error = temporary.Commit(); error != 0)
    throw ECloudDatabaseError("Cannot write " + FileName + ": " + std::system_category().message(error));
}

}  // namespace quil
