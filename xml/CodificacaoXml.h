#pragma once
// The bytes of an XML text read as UTF-8 text, in one place for every reader
// of documents and answers (the collection of documents, the web services'
// answers, the checks that take an element out of a document, the
// signature checks): what one of them approves is what the others read.
//
// What a text is written in: a byte-order mark says it (UTF-8, UTF-16 of
// either order), or the first two bytes of UTF-16 without one (a NUL beside
// a character, which no 8-bit text of XML holds); else the encoding its
// declaration names; else UTF-8, when its bytes are; else the charset of
// the protocol that brought it; else UTF-8. Read here: UTF-8 and US-ASCII,
// its part; ISO-8859-1, byte for character (0x80 is U+0080); Windows-1252,
// the system's ANSI code page; UTF-16. Each by the names libxml2 and the C
// library's iconv take for it. A protocol's charset of another encoding
// (ISO-8859-15, say) is read by the C library's iconv, as libxml2 reads
// it; a declaration of one is refused.
//
// A document opens with one mark at most, its file's (the older programs'
// reading of a mark as three ANSI characters may follow it, or stand in
// its place). libxml2 reads no other mark before a document's declaration
// or root, and no reader here does: a mark more is refused by all alike.
//
// Bytes that are not UTF-8 in a document that names UTF-8, or nothing, are
// Windows-1252, as files of the older programs hold them. The document's
// own bytes decide, from its start to its root's end; what follows the root
// (comments, processing instructions) is read by its own, so that a comment
// added after a signed document never changes how the document reads.
// This is the only place where bytes become the text of a document.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/FileReading.h"
#include "xml/XmlReadTree.h"

namespace quil {

namespace detail {
// A byte of a text that is not UTF-8, where the text read as UTF-8 holds it
// as the Windows-1252 character it is: at Posicao, Excesso bytes longer
// than the byte, Acumulado the excess of it and of every one before it.
struct TTrocaXml {
  size_t Posicao;
  size_t Excesso;
  size_t Acumulado;
};
}  // namespace detail

enum class TCodificacaoXml { UTF8, Latin1, Windows1252, UTF16LE, UTF16BE };

// The XML declaration that opens ATexto after blanks: "<?xml", a blank, and
// all up to the "?>" that ends it, a view into ATexto; empty when no
// declaration opens the text (a processing instruction is none).
// EQuilXmlException for one that no "?>" ends before its first '>': it
// would swallow the document.
std::string_view DeclaracaoXmlInicial(std::string_view ATexto);
// The encoding a declaration names (encoding="..." or '...', blanks around
// the '=' allowed), a view into ADeclaracao; empty when it names none.
std::string_view CodificacaoDaDeclaracao(std::string_view ADeclaracao);
// The encoding a name stands for, in any case; nullopt for one not read here.
std::optional<TCodificacaoXml> CodificacaoXmlDoNome(std::string_view ANome);

// A text already read into UTF-8 whose declaration may still name the
// encoding its bytes were in before: the declaration names UTF-8.
// EQuilXmlException for a declaration that does not end.
std::string ComDeclaracaoUTF8(std::string ATexto);
// A text already read into UTF-8 (never bytes: DecodificarXml reads those)
// behind the UTF-8 declaration, in place of the declaration that opens it.
// EQuilXmlException for a declaration that does not end.
std::string AtrasDaDeclaracaoUTF8(std::string ATexto);

// A text of one document in UTF-8: its byte-order mark left out, and its
// declaration, when it names an encoding, naming UTF-8, so that any parser
// reads the text as it is. ACharset is the protocol's, when one brought the
// text (the charset of its Content-Type). EQuilXmlException for an encoding
// not read here (nor by iconv, for a protocol's charset), for bytes that
// are not whole in theirs, for a declaration that does not end, for a mark
// more than the one it opens with, and for a NUL, which is no character of
// XML. Its text reads the same read again.
std::string DecodificarXml(std::string_view ABytes, std::string_view ACharset = {});

// A stored document's file as its readers take it: its bytes read by
// DecodificarXml, its lines each followed by CR LF (which no parser tells
// from the line breaks it had). The runtime's file error for a file that
// cannot be read; EQuilXmlException as DecodificarXml. A file the user or
// the configuration names is read through a link at its name; one the
// library found in a folder others write (ANomeado InFolder) never is.
std::string LerArquivoXml(const std::string& ACaminho, TFileNamed ANomeado = TFileNamed::ByUser);

// The documents of a text that may hold several one after another (files
// joined into one), found by parsing it, each read by its own bytes and its
// own declaration: one document's bytes never change how another reads.
// A text in UTF-16 is so as a whole; its documents declare UTF-16 or
// nothing.
class TDocumentosXml {
public:
  // ANamespace names the elements of the trees (TXmlReadTree).
  // EQuilXmlException for UTF-16 that is not whole and for a mark more
  // than the one the text opens with.
  explicit TDocumentosXml(std::string ABytes, TXmlReadTree::TNamespace ANamespace = std::nullopt);
  ~TDocumentosXml();
  TDocumentosXml(const TDocumentosXml&) = delete;
  TDocumentosXml& operator=(const TDocumentosXml&) = delete;

  // Moves to the next document; false when only blanks (and the mark of a
  // joined file) are left. EQuilXmlException as DecodificarXml: each
  // document opens with one mark at most, its joined file's.
  bool Proximo();
  // The document in UTF-8 without its declaration: what precedes its root,
  // the root, and what follows it up to the next document; for one that is
  // not well-formed, the rest of the text.
  std::string_view Documento() const;
  // Documento() behind the UTF-8 declaration. The only document of a text
  // is handed over in the text's own memory, after which the text is spent.
  std::string TextoDoDocumento();
  // Whether the document is well-formed up to its root's end.
  bool Inteiro() const { return FInteiro; }
  // Its root element's local name and namespace URI.
  const std::string& RaizLocal() const { return FRaizLocal; }
  const std::string& RaizNamespace() const { return FRaizNamespace; }
  // Its tree (TXmlReadTree::Parse); null when its reading needs libxml2's
  // tree.
  const TXmlReadTree* Arvore() const { return FArvore.get(); }

private:
  // The bytes, as they came, of a part of FTexto.
  std::string_view Bytes(size_t AInicio, size_t AFim) const;
  // The document's own text, and its tree, when its bytes read otherwise
  // than FTexto holds them.
  void DecodificarProprio(TCodificacaoXml ACodificacao);

  // The text as the parser finds the documents in it: the text itself
  // when it is UTF-8, UTF-16 decoded, or else each byte that is not UTF-8
  // as the Windows-1252 character it is (the markup is alike in every
  // 8-bit encoding read here).
  std::string FTexto;
  // The bytes as they came, when FTexto is not them.
  std::string FBytes;
  std::vector<detail::TTrocaXml> FTrocas;
  bool FUTF16 = false;
  TXmlReadTree::TNamespace FNamespace;
  std::string FNomeDoNamespace;

  size_t FInicio = 0;
  // Whether the document is the text's first, with only blanks before its
  // declarations, and how many it has: the text of one such document is
  // handed over whole.
  size_t FDocumentos = 0;
  bool FPrimeiro = false;
  bool FSoBrancosAntes = false;
  int FDeclaracoes = 0;
  size_t FFimDaRaiz = 0;
  size_t FFim = 0;
  bool FInteiro = false;
  // The document's text when it is not FTexto's (FTemProprio).
  std::string FProprio;
  bool FTemProprio = false;
  std::string FRaizLocal;
  std::string FRaizNamespace;
  std::unique_ptr<TXmlReadTree> FArvore;
};

}  // namespace quil
