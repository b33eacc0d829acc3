/*
 * Pairs each enum with a table of layout texts by position: the enumerator with value n has its
 * text at index n, and the conversion functions work from those tables in both directions. An enum
 * and its table must therefore change together and at the same place, since a member inserted in
 * only one of them shifts the text of everything after it. Except for TtpEnteGov, value 0 means no
 * code and has the empty text, which is also what a zero-initialised field holds.
 */
#pragma once
// Codes of the groups the tax reform added to the documents (IBS, CBS, the
// selective tax, government purchases, debit and credit notes, presumed
// credits, agricultural transit guides). Text to value is exact and raises
// EQuilException on an unknown code; every member has exactly one code.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

enum class TtpGuia : std::uint8_t { tpgNenhum, tpgGTA, tpgTTA, tpgDTA, tpgATV, tpgPTV, tpgGTV, tpgGuiaFlorestal };

// The number of an enumerator is its place in TtpNFDebitoArrayStrings: tdAnulacao is 2 and index 2
// holds "02".
enum class TtpNFDebito : std::uint8_t {
  tdNenhum,
  tdTransferenciaCreditoCooperativa,
  tdAnulacao,
  tdDebitosNaoProcessadas,
  tdMultaJuros,
  tdTransferenciaCreditoSucessao
};

enum class TtpNFCredito : std::uint8_t { tcNenhum, tc01 };

// cstisNenhum and cstis000 are different states: the first has the empty text, the second the real
// code "000".
enum class TCSTIS : std::uint8_t { cstisNenhum, cstis000 };

enum class TcClassTribIS : std::uint8_t { ctisNenhum, ctis000001 };

// There is no none value, so a zero-initialised field already means tcgUniao. The texts run one
// ahead of the values: tcgUniao is 0 with text "1", tcgMunicipios is 3 with text "4".
enum class TtpEnteGov : std::uint8_t { tcgUniao, tcgEstados, tcgDistritoFederal, tcgMunicipios };

// The digits in a name are the code, not the numeric value: cst200 has value 4. Convert with
// CSTIBSCBSToStr, never with a cast.
enum class TCSTIBSCBS : std::uint8_t {
  cstNenhum,
  cst000,
  cst010,
  cst011,
  cst200,
  cst210,
  cst220,
  cst221,
  cst400,
  cst410,
  cst510,
  cst550,
  cst620,
  cst800,
  cst810,
  cst820
};

// Ascending codes, except that ct200450 stands where 200050 would be.
enum class TcClassTrib : std::uint8_t {
  // Value 0, matched by the empty text at the head of TcClassTribArrayStrings. The list runs up to
  // value 125, within the 255 that the underlying type can hold.
  ctNenhum,
  ct000001,
  ct000002,
  ct000003,
  ct000004,
  ct010001,
  ct011001,
  ct011002,
  ct011003,
  ct011004,
  ct011005,
  ct200001,
  ct200002,
  ct200003,
  ct200004,
  ct200005,
  ct200006,
  ct200007,
  ct200008,
  ct200009,
  ct200010,
  ct200011,
  ct200012,
  ct200013,
  ct200014,
  ct200015,
  ct200016,
  ct200017,
  ct200018,
  ct200019,
  ct200020,
  ct200021,
  ct200022,
  ct200023,
  ct200024,
  ct200025,
  ct200026,
  ct200027,
  ct200028,
  ct200029,
  ct200030,
  ct200031,
  ct200032,
  ct200033,
  ct200034,
  ct200035,
  ct200036,
  ct200037,
  ct200038,
  ct200039,
  ct200040,
  ct200041,
  ct200042,
  ct200043,
  ct200044,
  ct200045,
  ct200046,
  ct200047,
  ct200048,
  ct200049,
  // Value 60, paired with "200450" at index 60 of the table. The name and the text agree, so
  // "200050" is not a text this enum can be read from.
  ct200450,
  ct200051,
  ct200052,
  ct210001,
  ct210002,
  ct210003,
  ct220001,
  ct220002,
  ct220003,
  ct221001,
  ct400001,
  ct410001,
  ct410002,
  ct410003,
  ct410004,
  ct410005,
  ct410006,
  ct410007,
  ct410008,
  ct410009,
  ct410010,
  ct410011,
  ct410012,
  ct410013,
  ct410014,
  ct410015,
  ct410016,
  ct410017,
  ct410018,
  ct410019,
  ct410020,
  ct510001,
  ct510002,
  ct550001,
  ct550002,
  ct550003,
  ct550004,
  ct550005,
  ct550006,
  ct550007,
  ct550008,
  ct550009,
  ct550010,
  ct550011,
  ct550012,
  ct550013,
  ct550014,
  ct550015,
  ct550016,
  ct550017,
  ct550018,
  ct550019,
  ct550020,
  ct620001,
  ct620002,
  ct620003,
  ct620004,
  ct620005,
  ct800001,
  ct800002,
  ct810001,
  ct820001,
  ct820002,
  ct820003,
  ct820004,
  ct820005
};

// "00" is a real code and differs from the empty text of cpNenhum.
enum class TcCredPres : std::uint8_t { cpNenhum, cp00 };

// Being inline constexpr, the tables are single objects shared by all sources that include this
// header, and can be read at compile time.
inline constexpr std::array<std::string_view, 8> TtpGuiaArrayStrings{"", "1", "2", "3", "4", "5", "6", "7"};
inline constexpr std::array<std::string_view, 6> TtpNFDebitoArrayStrings{"", "01", "02", "03", "04", "05"};
inline constexpr std::array<std::string_view, 2> TtpNFCreditoArrayStrings{"", "01"};
inline constexpr std::array<std::string_view, 2> TCSTISArrayStrings{"", "000"};
inline constexpr std::array<std::string_view, 2> TcClassTribISArrayStrings{"", "000001"};
inline constexpr std::array<std::string_view, 4> TtpEnteGovArrayStrings{"1", "2", "3", "4"};
// The declared size must equal the number of enumerators. Too many texts do not compile, but too
// few do, and the missing ones at the end become empty texts.
inline constexpr std::array<std::string_view, 16> TCSTIBSCBSArrayStrings{
    "", "000", "010", "011", "200", "210", "220", "221", "400", "410", "510", "550", "620", "800", "810", "820"};
// Ordered exactly as TcClassTrib, 126 texts for values 0 to 125. To check a place, count from a
// known one: "200001" is at index 11, so "200049" is at 59 and "210001" at 63.
inline constexpr std::array<std::string_view, 126> TcClassTribArrayStrings{
    "",       "000001", "000002", "000003", "000004", "010001", "011001", "011002", "011003", "011004", "011005",
    "200001", "200002", "200003", "200004", "200005", "200006", "200007", "200008", "200009", "200010", "200011",
    "200012", "200013", "200014", "200015", "200016", "200017", "200018", "200019", "200020", "200021", "200022",
    "200023", "200024", "200025", "200026", "200027", "200028", "200029", "200030", "200031", "200032", "200033",
    "200034", "200035", "200036", "200037", "200038", "200039", "200040", "200041", "200042", "200043", "200044",
    "200045", "200046", "200047", "200048", "200049", "200450", "200051", "200052", "210001", "210002", "210003",
    "220001", "220002", "220003", "221001", "400001", "410001", "410002", "410003", "410004", "410005", "410006",
    "410007", "410008", "410009", "410010", "410011", "410012", "410013", "410014", "410015", "410016", "410017",
    "410018", "410019", "410020", "510001", "510002", "550001", "550002", "550003", "550004", "550005", "550006",
    "550007", "550008", "550009", "550010", "550011", "550012", "550013", "550014", "550015", "550016", "550017",
    "550018", "550019", "550020", "620001", "620002", "620003", "620004", "620005", "800001", "800002", "810001",
    "820001", "820002", "820003", "820004", "820005"};
inline constexpr std::array<std::string_view, 2> TcCredPresArrayStrings{"", "00"};

// The result is a string of its own, so it stays valid whatever happens to the argument.
std::string TtpGuiaToStr(TtpGuia valor);
TtpGuia StrToTtpGuia(std::string_view texto);
std::string tpNFDebitoToStr(TtpNFDebito valor);
TtpNFDebito StrTotpNFDebito(std::string_view texto);
std::string tpNFCreditoToStr(TtpNFCredito valor);
TtpNFCredito StrTotpNFCredito(std::string_view texto);
std::string CSTISToStr(TCSTIS valor);
TCSTIS StrToCSTIS(std::string_view texto);
std::string cClassTribISToStr(TcClassTribIS valor);
TcClassTribIS StrTocClassTribIS(std::string_view texto);
// "" is no code here: every government entity has one.
std::string tpEnteGovToStr(TtpEnteGov valor);
TtpEnteGov StrTotpEnteGov(std::string_view texto);
std::string CSTIBSCBSToStr(TCSTIBSCBS valor);
TCSTIBSCBS StrToCSTIBSCBS(std::string_view texto);
std::string cClassTribToStr(TcClassTrib valor);
TcClassTrib StrTocClassTrib(std::string_view texto);
std::string cCredPresToStr(TcCredPres valor);
TcCredPres StrTocCredPres(std::string_view texto);

}  // namespace quil
