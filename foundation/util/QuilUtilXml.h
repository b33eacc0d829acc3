#pragma once
// Text-level helpers applied to XML before and around parsing: the encoding
// and the declaration, cutting an element's content out of a text without a
// parser, entities, and stripping HTML tags. Text is UTF-8, so "the UTF-8
// form" of a text is the text itself; the bytes of a document become text
// in the XML layer alone (xml/CodificacaoXml.h).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Types.h"

namespace quil {

inline constexpr std::string_view CUTF8DeclaracaoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Parallel tables: an entity (compared whole and case-sensitively) and its
// character. "&nbsp;" stands for a plain blank here.
extern const std::array<std::string_view, 58> HTML_ENTITIES_ARRAY;
extern const std::array<std::string_view, 58> HTML_SYMBOLS_ARRAY;

// --- Encoding and declaration ---------------------------------------------------

// "encoding" and, after it, "utf-8" within the first 50 characters (any case).
bool XmlEhUTF8(std::string_view AXML);
// Starts with a UTF-8 byte-order mark (as bytes, or as the three characters
// whose codes are those bytes).
bool XmlEhUTF8BOM(std::string_view AXML);
// The first "<?" ... "?>" block; '' when there is none.
std::string ObtemDeclaracaoXML(std::string_view AXML);
// Without the first declaration block, or without every copy of it.
std::string RemoverDeclaracaoXML(std::string_view AXML, bool aTodas = false);
// ADeclaracao in front when it is a "<?" ... "?>" block and AXML has none.
std::string InserirDeclaracaoXMLSeNecessario(std::string_view AXML, std::string_view ADeclaracao = CUTF8DeclaracaoXML);
// A text declaring UTF-8 without its declaration, bytes that are not valid
// UTF-8 read as Windows-1252; any other text unchanged.
std::string ConverteXMLtoNativeString(std::string_view AXML);

// --- Element extraction -------------------------------------------------------------

// The content of the first element Chave, up to the first closing tag of that
// very name (its whole text with both tags with MantemChave). With
// PermitePrefixo a namespace-prefixed element is found too; '' when there is
// none.
std::string SeparaDados(std::string_view AString, std::string_view Chave, bool MantemChave = false,
                        bool PermitePrefixo = true, bool AIgnoreCase = true);
// SeparaDados for each key in turn: the first non-empty result, trimmed.
std::string SeparaDadosArray(const std::vector<std::string>& AArray, std::string_view AString, bool MantemChave = false,
                             bool PermitePrefixo = true, bool AIgnoreCase = true);

// --- Entities and tags ------------------------------------------------------------------

// Decode: the bytes as text (UTF-8 with Windows-1252 fallback when IsUTF8,
// else Windows-1252), then the XML entities and the accented letters
// replaced in one pass: a reference that a replacement makes is text.
// Encode: & < > " ' escaped.
std::string ParseText(std::string_view Texto, bool Decode = true, bool IsUTF8 = true);
// A value written into XML text: & < > escaped, and (Atributo) the double
// quote too, for a value between double quotes; nothing else changes.
std::string EscaparValorXml(std::string_view Texto, bool Atributo = false);
// A CDATA wrapper removed, or the XML entities and "&#x" references replaced;
// trimmed.
std::string ReverterFiltroTextoXML(std::string_view aTexto);
// The character of the entity, or the entity itself when the table lacks it.
std::string GetNamedEntity(std::string_view Entity);
// Named entities of the table and decimal or hexadecimal references replaced;
// anything else kept as written.
std::string DecodeHTMLEntities(std::string_view S);
// The next tag from the byte position PosIni (1-based): PosTag its '<' (0 when
// there is no complete tag), ATag its text in lower case.
void AcharProximaTag(std::string_view ABinaryString, int PosIni, std::string& ATag, int& PosTag);
// The text with every tag deleted.
std::string StripHTML(std::string_view AHTMLString);
std::string InternalStringReplace(std::string_view S, std::string_view OldPatern, std::string_view NewPattern);

}  // namespace quil
