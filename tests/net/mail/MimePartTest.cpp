// MIME parts: types from file names, body encodings, header lines and their
// folding, composing, and parsing messages python3's email package composed.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Utf8.h"
#include "net/mail/MimeChar.h"
#include "net/mail/MimePart.h"
#include "tests/net/mail/MailTesting.h"

namespace quil {
namespace {

using test::FromHex;
using test::ToHex;

// A plain vector lets one EXPECT_EQ compare a whole list, so a missing, extra or misplaced line
// fails as surely as a wrong one.
std::vector<std::string> LinesOf(const TStrings& List) { return List.ToVector(); }

// A part with the given decoded body.
void SetBody(TMimePart& Part, std::string_view Bytes) {
  // Clearing first makes each call a replacement. Several tests run one part through a series of
  // bodies, and without it the bytes of an earlier body could stay behind.
  Part.DecodedLines().Clear();
  Part.DecodedLines().WriteBytes(Bytes);
}

// --- Types ---------------------------------------------------------------------------

TEST(MimePartType, FromFileNamesAndExtensions) {
  // The lookup ignores case and goes by the last extension: "archive.tar.gz" is typed by "gz". A
  // name with no dot is tried as an extension itself, so "pdf" matches, while "semextensao" and
  // the empty name fall back to application/octet-stream.
  const struct {
    const char* Name;
    const char* Primary;
    const char* Secondary;
    TMimePrimary Code;
  } cases[] = {
      {"report.PDF", "application", "PDF", MP_BINARY},
      {"nota.xml", "text", "xml", MP_TEXT},
      {"archive.tar.gz", "application", "x-gzip", MP_BINARY},
      {"pdf", "application", "PDF", MP_BINARY},
      {"file.xyz", "application", "octet-stream", MP_BINARY},
      {"/home/ana/notas/35240112345678000199550010000001231000001234-nfe.xml", "text", "xml", MP_TEXT},
      {"C:\\Notas\\foto.JPG", "image", "JPEG", MP_BINARY},
      {"planilha.xlsx", "application", "vnd.openxmlformats-officedocument.spreadsheetml.sheet", MP_BINARY},
      {"figura.eps", "application", "postscript", MP_BINARY},
      {"leia.txt", "text", "plain", MP_TEXT},
      {"tar.gz", "application", "x-gzip", MP_BINARY},
      {"semextensao", "application", "octet-stream", MP_BINARY},
      {"", "application", "octet-stream", MP_BINARY},
  };
  for (const auto& c : cases) {
    TMimePart part;
    // A leftover subtype must not survive the call. For "file.xyz" the fallback has to write
    // "octet-stream" over "previous", not merely leave the field alone.
    part.SetSecondary("previous");
    part.MimeTypeFromExt(c.Name);
    EXPECT_EQ(part.Primary(), c.Primary) << c.Name;
    EXPECT_EQ(part.Secondary(), c.Secondary) << c.Name;
    EXPECT_EQ(part.PrimaryCode(), c.Code) << c.Name;
  }
  // These pin the table's size and the place of one entry, so adding or moving entries means
  // updating them. Entry 67 spells "Postscript" with a capital while "figura.eps" above yields
  // "postscript", so the lookup does not hand back this entry's text as it stands.
  EXPECT_EQ(MimeType.size(), 89u);
  EXPECT_EQ(MimeType[67].Extension, "EPS");
  EXPECT_EQ(MimeType[67].Secondary, "Postscript");
}

TEST(MimePartType, SettersReadTheirCodes) {
  TMimePart part;
  const struct {
    const char* Text;
    TMimePrimary Code;
  } primaries[] = {{"text", MP_TEXT},       {"TEXT/x", MP_TEXT},  {"Multipart", MP_MULTIPART},
                   {"message", MP_MESSAGE}, {"image", MP_BINARY}, {"", MP_BINARY}};
  // The text is kept exactly as given and only the code is normalised: case is ignored, and so is
  // the "/x" in "TEXT/x". An unlisted type such as "image", or an empty one, gets MP_BINARY.
  for (const auto& p : primaries) {
    part.SetPrimary(p.Text);
    EXPECT_EQ(part.PrimaryCode(), p.Code) << p.Text;
    EXPECT_EQ(part.Primary(), p.Text);
  }
  const struct {
    const char* Text;
    TMimeEncoding Code;
  } encodings[] = {{"8bit", ME_8BIT},     {"Quoted-Printable", ME_QUOTED_PRINTABLE},
                   {"BASE64", ME_BASE64}, {"x-uuencode", ME_UU},
                   {"x-xxencode", ME_XX}, {"7bit", ME_7BIT},
                   {"binary", ME_7BIT},   {"", ME_7BIT}};
  // Here too case is ignored. "binary" and the empty text both end up as ME_7BIT, so the code
  // alone cannot tell them from a declared "7bit".
  for (const auto& e : encodings) {
    part.SetEncoding(e.Text);
    EXPECT_EQ(part.EncodingCode(), e.Code) << e.Text;
  }
  part.SetCharset("utf-8");
  EXPECT_EQ(part.CharsetCode(), UTF_8);
  // An empty charset is ignored and the earlier one stays in force, unlike an empty encoding,
  // which is read as 7bit.
  part.SetCharset("");
  EXPECT_EQ(part.Charset(), "utf-8");
  EXPECT_EQ(part.CharsetCode(), UTF_8);
}

// --- Encoding bodies ------------------------------------------------------------------

TEST(MimePartEncoding, Base64LinesHoldFiftyFourBytes) {
  TMimePart part;
  part.SetPrimary("application");
  part.SetEncoding("base64");
  std::string bytes;
  // 55 bytes are one more than a line holds. The first 54 give 54 / 3 * 4 = 72 characters, and the
  // one left over gives a padded group of 4. Multiples of 7 wrap past 255, so the body holds a
  // zero byte and high bytes as well.
  for (int n = 0; n < 55; ++n) bytes += static_cast<char>(n * 7);
  SetBody(part, bytes);
  part.EncodePart();
  ASSERT_EQ(part.PartBody().Count(), 2);
  EXPECT_EQ(part.PartBody()[0].size(), 72u);
  EXPECT_EQ(part.PartBody()[1].size(), 4u);
  // python3's base64 reads the lines back.
  EXPECT_EQ(
      test::Python("import base64, sys; print(base64.b64decode(sys.argv[1]).hex(), end='')", {part.PartBody().Text()}),
      ToHex(bytes));
  // 162 is exactly 3 * 54, so the last full line must not be followed by an empty fourth one.
  SetBody(part, std::string(162, 'x'));
  part.EncodePart();
  EXPECT_EQ(part.PartBody().Count(), 3);
  // An empty body gives no lines at all, and the three lines of the previous run must be gone:
  // EncodePart replaces PartBody rather than adding to it.
  SetBody(part, "");
  part.EncodePart();
  EXPECT_EQ(part.PartBody().Count(), 0);
}

TEST(MimePartEncoding, QuotedPrintableLinesAreCutAtTheLineLength) {
  TMimePart part;
  part.SetPrimary("text");
  part.SetEncoding("quoted-printable");
  // With conversion off, the bytes reach the encoder as they were set, so the cuts below can be
  // counted on known input: \xE9 becomes "=E9", not the escapes of a converted character.
  part.SetConvertCharset(false);
  // 200 = 78 + 78 + 44. A cut piece carries 78 characters and the '=' of a soft break; the last
  // piece has none, because the body's own line break ends it and adds no further entry.
  SetBody(part, std::string(200, 'a') + "\r\n");
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()),
            (std::vector<std::string>{std::string(78, 'a') + '=', std::string(78, 'a') + '=', std::string(44, 'a')}));

  // Never inside an escape: the piece ends before the last '=' that fits.
  SetBody(part, std::string(76, 'a') + "\xE9\xE9" + "bbb");
  // Encoded, this line has 76 + 6 + 3 = 85 characters. A cut at 78 would leave "=E" at the end of
  // the piece, so the cut moves back to 76.
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{std::string(76, 'a') + '=', "=E9=E9bbb"}));

  // At a blank, the blank starts the next piece.
  SetBody(part, std::string(70, 'a') + " " + std::string(20, 'b'));
  // The line has 91 characters, and the cut moves back from 78 to the blank at offset 70. The
  // remaining 21 characters, blank included, fit on one line.
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()),
            (std::vector<std::string>{std::string(70, 'a') + '=', " " + std::string(20, 'b')}));

  // A line of exactly the length is cut too, leaving an empty piece.
  SetBody(part, std::string(78, 'c'));
  // Decoding still gives the same 78 characters, since the soft break joins the first piece to the
  // empty one.
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{std::string(78, 'c') + '=', ""}));

  // python3's quopri reads every case back.
  for (const std::string& body : {std::string(200, 'a') + "\r\n" + std::string(100, 'b') + " x" + "\r\n",
                                  std::string(300, '\xE9') + "\r\n", std::string("a=b c\r\n")}) {
    // These bodies end in a line break because Text() puts one after its last line. A body without
    // it would come back from python3 two bytes longer than it went in.
    SetBody(part, body);
    part.EncodePart();
    // The bound of 79 is a 78-character piece plus its '='. The second body is 900 characters of
    // escapes with no blank, so every cut in it has to find a place between two escapes.
    for (int n = 0; n < part.PartBody().Count(); ++n) EXPECT_LE(part.PartBody()[n].size(), 79u);
    EXPECT_EQ(test::Python("import quopri, sys; print(quopri.decodestring(sys.argv[1].encode()).hex(), end='')",
                           {part.PartBody().Text()}),
              ToHex(body));
  }
}

TEST(MimePartEncoding, TextIsConvertedAndMarkedUnlessItIsSevenBit) {
  TMimePart part;
  part.SetPrimary("text");
  part.SetCharsetCode(UTF_8);
  part.SetEncoding("7bit");
  SetBody(part, test::Local("Ação"));
  // In 7bit the local bytes pass through untouched, even though the charset code says UTF_8.
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{test::Local("Ação")}));

  // The body is not set again: EncodePart reads DecodedLines and leaves them as they were, so one
  // body can be encoded in several ways. This time the text is converted to UTF-8 and gets the
  // byte order mark EF BB BF in front.
  part.SetEncoding("quoted-printable");
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{"=EF=BB=BFA=C3=A7=C3=A3o"}));

  part.SetEncoding("8bit");
  part.EncodePart();
  // The literal is split after \xBF because a hex escape takes in every hex digit that follows;
  // joined, the 'A' would be read as part of the escape.
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{"\xEF\xBB\xBF"
                                                                "A\xC3\xA7\xC3\xA3o"}));

  // Without conversion there is no mark either, and the local bytes are written as they are.
  part.SetConvertCharset(false);
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{test::Local("Ação")}));
}

TEST(MimePartEncoding, BinaryQuotedPrintableIsOneLineWithASoftBreakAtItsEnd) {
  TMimePart part;
  part.SetPrimary("application");
  part.SetEncoding("quoted-printable");
  // The explicit length keeps the zero byte, at which a plain C string would end.
  const std::string bytes = std::string("a\r\nb\x00\xFF", 6);
  SetBody(part, bytes);
  part.EncodePart();
  // For a part that is not text, CR and LF are data: they are escaped as =0D=0A and start no new
  // line. The '=' at the end cancels the line break that follows the line when the list is read as
  // text; without it, decoding would add two bytes to the six.
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{"a=0D=0Ab=00=FF="}));
  part.DecodePart();
  EXPECT_EQ(part.DecodedLines().Bytes(), bytes);
}

TEST(MimePartEncoding, UuAndXxAreWrittenAsBase64AndContainersKeepTheirLines) {
  TMimePart part;
  part.SetPrimary("application");
  part.SetEncoding("x-uuencode");
  SetBody(part, "abc");
  // EncodePart changes the part's encoding, both code and text. The header therefore has to be
  // composed after the body, or it would still announce uuencode for what are now base64 lines.
  part.EncodePart();
  EXPECT_EQ(part.EncodingCode(), ME_BASE64);
  EXPECT_EQ(part.Encoding(), "base64");
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{"YWJj"}));

  // The encoding is base64 by now, yet a message body is only split into lines: "\xE9" stays a raw
  // byte and nothing is escaped.
  part.SetPrimary("message");
  SetBody(part, "Subject: x\r\n\r\nbody \xE9\r\n");
  part.EncodePart();
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{"Subject: x", "", "body \xE9"}));
}

// --- Header lines and composing -------------------------------------------------------

TEST(MimePartHeader, LinesInTheirOrder) {
  TMimePart part;
  part.SetPrimary("text");
  part.SetCharsetCode(ISO_8859_1);
  part.SetEncodingCode(ME_QUOTED_PRINTABLE);
  part.SetDescription("Message text");
  part.SetDisposition("Inline");
  // The order of the lines is fixed and does not follow the setters: the description was set
  // before the disposition and comes out after it. The subtype was never set and is filled in as
  // "plain", and "Inline" is written in lower case.
  part.EncodePartHeader();
  EXPECT_EQ(LinesOf(part.Headers()),
            (std::vector<std::string>{"Content-type: text/plain; charset=ISO-8859-1",
                                      "Content-Transfer-Encoding: Quoted-printable", "Content-Disposition: inline",
                                      "Content-Description: Message text"}));

  TMimePart file;
  file.MimeTypeFromExt("x.pdf");
  file.SetEncodingCode(ME_BASE64);
  // The name goes out twice, as name and as FileName. Inside the encoded word a quote becomes =22
  // and a blank becomes '_', so the quotes in the name cannot end the quoted parameter around it.
  file.SetFileName(test::Local("Relatório \"mensal\".pdf"));
  file.SetContentID("parte1@quil");
  file.SetDisposition("attachment");
  file.SetDescription(test::Local("Arquivo: relatório"));
  file.EncodePartHeader();
  EXPECT_EQ(LinesOf(file.Headers()),
            (std::vector<std::string>{
                "Content-type: application/PDF; name=\"=?ISO-8859-1?Q?Relat=F3rio_=22mensal=22.pdf?=\"",
                "Content-Transfer-Encoding: Base64", "Content-ID: <parte1@quil>",
                "Content-Disposition: attachment; FileName=\"=?ISO-8859-1?Q?Relat=F3rio_=22mensal=22.pdf?=\"",
                "Content-Description: =?ISO-8859-1?Q?Arquivo=3A_relat=F3rio?="}));

  TMimePart multi;
  multi.SetPrimary("Multipart");
  multi.SetBoundary("b1");
  // A multipart gets its default subtype "mixed" and its boundary, but no transfer encoding line.
  multi.EncodePartHeader();
  EXPECT_EQ(LinesOf(multi.Headers()), (std::vector<std::string>{"Content-type: Multipart/mixed; boundary=\"b1\""}));

  TMimePart message;
  message.SetPrimary("message");
  // The encoding set here does not show in the header. EncodePart writes a message's body as plain
  // lines, so a Base64 line would misstate what follows.
  message.SetEncodingCode(ME_BASE64);
  message.EncodePartHeader();
  EXPECT_EQ(LinesOf(message.Headers()), (std::vector<std::string>{"Content-type: message/rfc822"}));

  TMimePart binary;
  binary.SetPrimary("image");
  // With neither subtype nor encoding set, the header falls back to octet-stream and 7bit.
  binary.EncodePartHeader();
  EXPECT_EQ(LinesOf(binary.Headers()),
            (std::vector<std::string>{"Content-type: image/octet-stream", "Content-Transfer-Encoding: 7bit"}));
}

TEST(MimePartHeader, LongLinesAreFolded) {
  TMimePart part;
  const std::string head = "Content-type: application/octet-stream; name=\"" + std::string(28, 'n') + "\"";
  // head is 75 characters long, so with its ';' the first line has 76, while the whole line has
  // 107. An earlier "; " follows the type, but the fold takes the later one, keeping as much as
  // fits on the first line.
  part.Headers().Add(head + "; x-other=\"" + std::string(20, 'v') + "\"");
  // After the last "; " that fits; the continuation starts with its blank.
  part.Headers().Add("To: " + std::string(30, 'a') + "@x.br, " + std::string(30, 'b') + "@x.br, c@x.br");
  // With no "; " or ", " to use, the blank between the words serves: 49 characters stay on the
  // first line and 41 move to the next.
  part.Headers().Add("Subject: " + std::string(40, 's') + " " + std::string(40, 't'));
  // Nowhere to fold within the limit: at the next blank.
  part.Headers().Add("X-Long: " + std::string(90, 'z') + " tail");
  // With no blank anywhere, the line stays whole at 101 characters, over the limit: a fold without
  // a blank would change the value.
  part.Headers().Add("X-Unbroken:" + std::string(90, 'z'));
  part.Headers().Add("Short: one");
  // EncodePartHeader is not called, so the lines added by hand are what gets folded. The empty
  // entry at the end of the result closes the header although there is no body.
  part.ComposeParts();
  EXPECT_EQ(LinesOf(part.Lines()), (std::vector<std::string>{
                                       head + ";",
                                       " x-other=\"" + std::string(20, 'v') + "\"",
                                       "To: " + std::string(30, 'a') + "@x.br, " + std::string(30, 'b') + "@x.br,",
                                       " c@x.br",
                                       "Subject: " + std::string(40, 's'),
                                       " " + std::string(40, 't'),
                                       "X-Long:",
                                       " " + std::string(90, 'z'),
                                       " tail",
                                       "X-Unbroken:" + std::string(90, 'z'),
                                       "Short: one",
                                       "",
                                   }));
  // With a limit of 0 no piece can fit, and folding must still end: it breaks at the blank, into
  // "Short:" and " one". The last entry is the empty line after the header, hence Count() - 2.
  part.SetMaxLineLength(0);
  part.ComposeParts();
  EXPECT_EQ(part.Lines()[part.Lines().Count() - 2], " one");
}

TEST(MimePartCompose, ATreeBecomesBoundariesAroundItsParts) {
  TMimePart root;
  root.SetPrimary("multipart");
  root.SetSecondary("mixed");
  root.SetBoundary("XYZ");
  root.PrePart().Add("This is a multi-part message.");
  root.PostPart().Add("epilogue");
  TMimePart* text = root.AddSubPart();
  text->SetPrimary("text");
  text->SetCharsetCode(UTF_8);
  text->SetEncodingCode(ME_7BIT);
  SetBody(*text, "Hello\r\nWorld\r\n");
  // Each part has to be encoded before the root is composed, since ComposeParts works from the
  // PartBody and Headers it finds. ME_7BIT also keeps the UTF-8 mark out of the body, as the
  // expected "Hello" shows.
  text->EncodePart();
  text->EncodePartHeader();
  TMimePart* message = root.AddSubPart();
  message->SetPrimary("message");
  // A message holds its inner part without a boundary: the part's header follows straight after
  // the empty line that ends the message's own header. The single ComposeParts call on the root
  // writes the nested parts too.
  TMimePart* inner = message->AddSubPart();
  inner->Headers().Add("Subject: inner");
  inner->PartBody().Add("inner body");
  message->EncodePartHeader();
  root.EncodePartHeader();
  root.ComposeParts();
  EXPECT_EQ(LinesOf(root.Lines()), (std::vector<std::string>{
                                       "Content-type: multipart/mixed; boundary=\"XYZ\"",
                                       "",
                                       "This is a multi-part message.",
                                       "--XYZ",
                                       "Content-type: text/plain; charset=UTF-8",
                                       "Content-Transfer-Encoding: 7bit",
                                       "",
                                       "Hello",
                                       "World",
                                       "--XYZ",
                                       "Content-type: message/rfc822",
                                       "",
                                       "Subject: inner",
                                       "",
                                       "inner body",
                                       "--XYZ--",
                                       "epilogue",
                                   }));
}

TEST(MimePartCompose, BoundariesDifferAndLeaveTheSharedGeneratorAlone) {
  // The two boundaries must differ although the shared seed does not move between the calls, so
  // they cannot simply be drawn from it. Code that relies on a seeded sequence keeps that sequence
  // even when a message is composed in between.
  SetRandSeed(12345);
  const std::string a = GenerateBoundary();
  const std::string b = GenerateBoundary();
  EXPECT_NE(a, b);
  EXPECT_EQ(RandSeed(), 12345u);
  const std::regex shape("[0-9A-F]{8}_[0-9A-F]{8}_Halvex_boundary");
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_TRUE(std::regex_match(b, shape)) << b;
}

// --- Reading headers and bodies ----------------------------------------------------------

TEST(MimePartRead, HeaderFields) {
  TMimePart part;
  part.Lines().SetText(
      "Content-Type: Text/HTML; charset=\"iso-8859-2\"; name=\"a.htm\"\r\n"
      "Content-Transfer-Encoding:  Quoted-Printable \r\n"
      "Content-Description: Relat\xF3rio\r\n"
      "Content-Disposition: Attachment;\r\n"
      "  FileName=\"=?UTF-8?Q?C:\\pasta\\relat=C3=B3rio.htm?=\"\r\n"
      "Content-ID: <id1@x>\r\n"
      "\r\n"
      "body\r\n");
  // DecomposeParts takes Lines as its input and fills Headers, the fields and PartBody from it.
  // Primary type, charset and disposition come out in upper case; the encoding keeps its case and
  // loses the blanks around it.
  part.DecomposeParts();
  EXPECT_EQ(part.Primary(), "TEXT");
  EXPECT_EQ(part.Secondary(), "HTML");
  EXPECT_EQ(part.Charset(), "ISO-8859-2");
  EXPECT_EQ(part.CharsetCode(), ISO_8859_2);
  EXPECT_EQ(part.Encoding(), "Quoted-Printable");
  EXPECT_EQ(part.EncodingCode(), ME_QUOTED_PRINTABLE);
  EXPECT_EQ(part.Description(), "Relat\xF3rio");
  EXPECT_EQ(part.Disposition(), "ATTACHMENT");
  EXPECT_EQ(part.ContentID(), "<id1@x>");
  // The disposition's name wins, decoded into the local charset and without
  // its folders.
  EXPECT_EQ(part.FileName(), "relat\xF3rio.htm");
  EXPECT_EQ(LinesOf(part.PartBody()), (std::vector<std::string>{"body"}));
  EXPECT_FALSE(part.BinaryDecomposer());
}

TEST(MimePartRead, WithoutAContentTypeTheDefaultsHold) {
  TMimePart part;
  part.Lines().SetText("Subject: nothing else\r\n\r\nol\xE1\r\n");
  part.DecomposeParts();
  // The defaults are stored as they stand, in lower case, unlike a type read from a header.
  // Callers that compare types have to ignore case or use the code.
  EXPECT_EQ(part.Primary(), "text");
  EXPECT_EQ(part.Secondary(), "plain");
  EXPECT_EQ(part.Charset(), "WINDOWS-1252");
  EXPECT_EQ(part.CharsetCode(), CP1252);
  EXPECT_EQ(part.Encoding(), "8BIT");
  // The default charset is also the one text is converted into, so \xE1 comes through unchanged.
  part.DecodePart();
  EXPECT_EQ(part.DecodedLines().Bytes(), "ol\xE1\r\n");

  TMimePart noSlash;
  // A type without a slash leaves the subtype empty instead of taking "plain", and an unknown
  // charset is read as ISO_8859_1, where \xE1 is the same character as in the local charset.
  noSlash.Lines().SetText("Content-Type: text; charset=x-unknown\r\n\r\nol\xE1\r\n");
  noSlash.DecomposeParts();
  EXPECT_EQ(noSlash.Primary(), "TEXT");
  EXPECT_EQ(noSlash.Secondary(), "");
  EXPECT_EQ(noSlash.CharsetCode(), ISO_8859_1);
  noSlash.DecodePart();
  EXPECT_EQ(noSlash.DecodedLines().Bytes(), "ol\xE1\r\n");
}

TEST(MimePartRead, TextIsConvertedIntoTheLocalCharsetAndHtmlThatDeclaresItsOwnIsNot) {
  const std::string utf8 = "ol\xC3\xA1";
  const auto decoded = [&](const std::string& type, const std::string& body, bool forced) {
    TMimePart part;
    part.Lines().SetText("Content-Type: " + type + "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body);
    part.DecomposeParts();
    // Conversion happens in DecodePart, so the switch still takes effect when it is set after
    // parsing.
    part.SetForcedHTMLConvert(forced);
    part.DecodePart();
    return part.DecodedLines().Bytes();
  };
  EXPECT_EQ(decoded("text/plain", utf8, false), "ol\xE1\r\n");
  const std::string head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>";
  const std::string declared = head + utf8 + "</html>";
  // Converting this body would make its own charset declaration false, so the bytes stay UTF-8.
  // The forced run below converts the text and leaves the declaration as it is.
  EXPECT_EQ(decoded("text/html", declared, false), declared + "\r\n");
  EXPECT_EQ(decoded("text/html", declared, true), head + "ol\xE1</html>\r\n");
  const std::string undeclared = "<html><body>" + utf8 + "</body></html>";
  EXPECT_EQ(decoded("text/html", undeclared, false), "<html><body>ol\xE1</body></html>\r\n");
  // A declaration outside the head, within the first 2048 characters, counts.
  const std::string headless = "<META HTTP-EQUIV = Content-Type CONTENT=\"text/html\">" + utf8;
  // The match is lenient: it accepts capitals, blanks around '=' and a value without quotes, and
  // it counts even though this declaration names no charset.
  EXPECT_EQ(decoded("text/html", headless, false), headless + "\r\n");
  const std::string late = std::string(2100, ' ') + "<meta http-equiv=\"content-type\">" + utf8;
  // 2100 blanks push the declaration out of the searched range, so the text is converted.
  // Everything before the last four bytes of the input is ASCII and keeps its length, so the
  // offset taken from the input also fits the output.
  EXPECT_EQ(decoded("text/html", late, false).substr(late.size() - 4), "ol\xE1\r\n");
}

TEST(MimePartRead, MultipartWithoutItsClosingBoundaryEndsWithTheInput) {
  TMimePart part;
  part.Lines().SetText(
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n"
      "\r\n"
      "preamble\r\n"
      "--B\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "first\r\n"
      "--B\r\n"
      "\r\n"
      "second\r\n"
      "still second\r\n");
  part.DecomposeParts();
  EXPECT_EQ(LinesOf(part.PrePart()), (std::vector<std::string>{"preamble"}));
  ASSERT_EQ(part.GetSubPartCount(), 2);
  EXPECT_EQ(LinesOf(part.GetSubPart(0)->PartBody()), (std::vector<std::string>{"first"}));
  EXPECT_EQ(LinesOf(part.GetSubPart(1)->PartBody()), (std::vector<std::string>{"second", "still second"}));
  // An index past the end gives a null pointer, so callers can probe without checking the count.
  EXPECT_EQ(part.GetSubPart(2), nullptr);

  // The same bytes through the byte decomposer.
  TMimePart binary;
  TStringList header;
  header.Add("Content-Type: multipart/mixed; boundary=\"B\"");
  const std::string body =
      "preamble\r\n--B\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--B\r\n\r\nsecond\r\nstill second\r\n";
  // The header comes as a list and the body as a pointer range whose end is exclusive.
  binary.DecomposePartsBinary(header, body.data(), body.data() + body.size());
  ASSERT_EQ(binary.GetSubPartCount(), 2);
  // Here PartBody holds the raw body as one entry, line breaks included, not one entry per line.
  // The break before a boundary belongs to the boundary, so "first" loses it; the second part ends
  // with the input and keeps its last one.
  EXPECT_EQ(binary.GetSubPart(0)->PartBody()[0], "first");
  EXPECT_EQ(binary.GetSubPart(1)->PartBody()[0], "second\r\nstill second\r\n");
  EXPECT_TRUE(binary.BinaryDecomposer());
}

TEST(MimePartRead, AFoldedLastHeaderLineGivenApartIsJoined) {
  // Header lines handed over without the empty line that ends them, the
  // boundary folded onto the last one (as python3 and most mailers fold it),
  // for the part itself and for a part inside it.
  TStringList header;
  header.Add("Content-Type: multipart/mixed;");
  header.Add(" boundary=\"outer\"");
  // The outer boundary is folded with a blank and the inner one with a tab; both mark a
  // continuation line.
  const std::string body =
      "--outer\r\n"
      "Content-Type: multipart/alternative;\r\n"
      "\tboundary=\"inner\"\r\n"
      "\r\n"
      "--inner\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "texto\r\n"
      "--inner--\r\n"
      "--outer--\r\n";
  TMimePart part;
  part.DecomposePartsBinary(header, body.data(), body.data() + body.size());
  EXPECT_EQ(part.Boundary(), "outer");
  EXPECT_EQ(LinesOf(part.Headers()), (std::vector<std::string>{"Content-Type: multipart/mixed; boundary=\"outer\""}));
  ASSERT_EQ(part.GetSubPartCount(), 1);
  TMimePart* inner = part.GetSubPart(0);
  EXPECT_EQ(inner->Boundary(), "inner");
  ASSERT_EQ(inner->GetSubPartCount(), 1);
  EXPECT_EQ(inner->GetSubPart(0)->PartBody()[0], "texto");
  // The caller's list stays as it was.
  EXPECT_EQ(header.Count(), 2);
}

TEST(MimePartRead, DepthIsBounded) {
  // Each level a multipart inside the one before: levels the limits do not
  // allow keep their content as body lines.
  // Boundaries of one width: none is the start of another.
  const auto boundary = [](int level) {
    // Four characters and the terminator fit. Without the padding, "--L1" would also be the start
    // of "--L10", and a line could be taken for the wrong level's boundary.
    char name[8];
    std::snprintf(name, sizeof name, "L%03d", level);
    return std::string(name);
  };
  std::string text;
  // The number of levels has to stay above MimeMaxParseLevel, or the comparisons below would
  // measure the input and not the limit.
  for (int level = 0; level < 200; ++level)
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary(level) + "\"\r\n\r\n--" + boundary(level) + "\r\n";
  text += "Content-Type: text/plain\r\n\r\nleaf\r\n";
  // Counts the steps down through first children, so a root without parts has depth 0.
  const auto depth = [](const TMimePart& root) {
    int d = 0;
    for (const TMimePart* p = &root; p->GetSubPartCount() > 0; p = p->GetSubPart(0)) ++d;
    return d;
  };
  TMimePart lines;
  lines.Lines().SetText(text);
  lines.DecomposeParts();
  EXPECT_EQ(depth(lines), MimeMaxParseLevel);

  TMimePart bytes;
  TStringList header;
  header.Add("Content-Type: multipart/mixed; boundary=\"L000\"");
  // The first header is handed over apart, so the body starts behind the empty line that ends it,
  // at the first "--L000".
  const std::string body = text.substr(text.find("\r\n\r\n") + 4);
  bytes.DecomposePartsBinary(header, body.data(), body.data() + body.size());
  EXPECT_EQ(depth(bytes), MimeMaxParseLevel);

  TMimePart limited;
  // The root is level 0, so a limit of 2 allows two levels below it. The part at level 2 is still
  // read as a part, but the levels inside it remain text in its body.
  limited.SetMaxSubLevel(2);
  limited.Lines().SetText(text);
  limited.DecomposeParts();
  EXPECT_EQ(depth(limited), 2);
  EXPECT_FALSE(limited.GetSubPart(0)->GetSubPart(0)->CanSubPart());
  EXPECT_GT(limited.GetSubPart(0)->GetSubPart(0)->PartBody().Count(), 0);
}

TEST(MimePartRead, UuencodedBlocksAreNoticed) {
  TMimePart part;
  part.Lines().SetText("Content-Type: text/plain\r\n\r\nHere it is:\r\nbegin 644 nota.xml\r\n#86)C\r\n`\r\nend\r\n");
  part.DecomposeParts();
  // The flag is set while the parts are split; no DecodePart is needed first.
  EXPECT_TRUE(part.AttachInside());
  EXPECT_TRUE(TMimePart::IsUUcode("BEGIN 644 a.txt"));
  EXPECT_FALSE(TMimePart::IsUUcode("begin "));
  EXPECT_FALSE(TMimePart::IsUUcode("beginning of it"));
  // An ordinary sentence passes the test as well, so AttachInside means that a block may be there,
  // not that one was decoded.
  TMimePart plain;
  plain.Lines().SetText("Content-Type: text/plain\r\n\r\nbegin with a word\r\n");
  plain.DecomposeParts();
  EXPECT_TRUE(plain.AttachInside());  // "begin " and something after it
  TMimePart none;
  none.Lines().SetText("Content-Type: text/plain\r\n\r\nno block\r\n");
  none.DecomposeParts();
  EXPECT_FALSE(none.AttachInside());
}

// --- Messages python3 composed -----------------------------------------------------------

// python3's email package composes messages with every transfer encoding and
// reports, for each leaf part in order, its type, file name and decoded
// bytes. The first line is the message itself.
struct PythonMessage {
  std::string Bytes;
  struct Leaf {
    std::string Type;
    // Held as UTF-8 bytes, and empty when the part has no name. It has to go through test::Local
    // before it is compared with a part's FileName.
    std::string FileName;
    std::string Payload;
  };
  std::vector<Leaf> Leaves;
};

// Messages and payloads travel as hex, so zero bytes and line breaks cannot disturb the line-based
// output. '-' stands for a missing name and keeps the number of fields constant. Between them, the
// four messages cover quoted-printable, base64, 8bit and uuencode, nested multiparts, a message
// inside a message, and a body that is a single binary part.
std::vector<PythonMessage> PythonMessages() {
  const std::string script = R"(
import binascii
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser

def uu(data, name):
    lines = ['begin 644 ' + name]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45]).decode('ascii').rstrip('\n'))
    lines += ['`', 'end']
    return '\r\n'.join(lines) + '\r\n'

messages = []

m = EmailMessage()
m['Subject'] = 'Notas'
m.set_content('Olá, segue a nota.\nAté mais!\n', charset='utf-8', cte='quoted-printable')
m.add_attachment(bytes(range(256)) * 3, maintype='application', subtype='pdf', filename='nota.pdf')
m.add_attachment('Relatório de ação, ' * 10 + '\n', subtype='plain', charset='iso-8859-1', cte='8bit')
u = EmailMessage()
u['Content-Type'] = 'application/octet-stream; name="dados.bin"'
u['Content-Transfer-Encoding'] = 'x-uuencode'
u.set_payload(uu(bytes(range(200, 256)) * 5, 'dados.bin'))
m.attach(u)
messages.append(m)

m = EmailMessage()
m['Subject'] = 'HTML'
m.set_content('Texto simples\n')
m.add_alternative('<html><body><p>Olá <img src="cid:logo"></p></body></html>\n', subtype='html')
m.get_payload()[1].add_related(b'\x89PNG\r\n\x1a\n' + bytes(100), 'image', 'png', cid='<logo>', filename='logo.png')
messages.append(m)

inner = EmailMessage()
inner['Subject'] = 'Interna'
inner.set_content('Mensagem interna com acentuação\n', charset='utf-8', cte='base64')
m = EmailMessage()
m['Subject'] = 'Encaminhada'
m.set_content('Veja abaixo.\n')
m.add_attachment(inner)
messages.append(m)

m = EmailMessage()
m['Subject'] = 'Simples'
m.set_content(bytes(range(256)), maintype='application', subtype='octet-stream', filename='tudo.bin')
messages.append(m)

for m in messages:
    data = m.as_bytes(policy=policy.SMTP)
    print('M ' + data.hex())
    for p in BytesParser(policy=policy.default).parsebytes(data).walk():
        if p.is_multipart():
            continue
        name = (p.get_filename() or '').encode('utf-8').hex()
        print('L ' + p.get_content_type() + ' ' + (name or '-') + ' ' + p.get_payload(decode=True).hex())
)";
  std::vector<PythonMessage> out;
  for (const std::string& line : test::Lines(test::Python(script))) {
    if (line.rfind("M ", 0) == 0) {
      out.push_back({FromHex(line.substr(2)), {}});
      continue;
    }
    // A leaf belongs to the last message seen, so one that comes before any message is skipped, as
    // is any other output.
    if (out.empty() || line.rfind("L ", 0) != 0) continue;
    // In "L text/plain - 4f6c" the blanks are found at 12 and 14, which gives the type from 2, the
    // name "-" and the payload from 15.
    const size_t a = line.find(' ', 2), b = line.find(' ', a + 1);
    const std::string name = line.substr(a + 1, b - a - 1);
    out.back().Leaves.push_back({line.substr(2, a - 2), name == "-" ? "" : FromHex(name), FromHex(line.substr(b + 1))});
  }
  return out;
}

// The leaf parts of a tree in order, decoded without charset conversion.
void Leaves(TMimePart& Part, std::vector<TMimePart*>& Out) {
  // The walk is depth first, as python3's walk() is, so the n-th entry here matches the n-th leaf
  // reported. Conversion must be off before DecodePart runs, because python3 reports payloads in
  // their own charset. The pointers belong to the tree and last no longer than it does.
  if (Part.GetSubPartCount() == 0) {
    Part.SetConvertCharset(false);
    Part.DecodePart();
    Out.push_back(&Part);
    return;
  }
  for (int n = 0; n < Part.GetSubPartCount(); ++n) Leaves(*Part.GetSubPart(n), Out);
}

// Types read from a header have an upper-case primary part, while python3 reports them in lower
// case.
std::string LowerType(const TMimePart& Part) { return LowerCase(Part.Primary() + "/" + Part.Secondary()); }

TEST(MimePartPython, MessagesPythonComposedDecodeToTheSameBytes) {
  const std::vector<PythonMessage> messages = PythonMessages();
  // Stops here if python3 delivered nothing; the loop below would otherwise pass without checking
  // anything.
  ASSERT_EQ(messages.size(), 4u);
  for (const PythonMessage& m : messages) {
    SCOPED_TRACE(m.Bytes.substr(0, 200));
    // From lines.
    TMimePart fromLines;
    fromLines.Lines().SetText(m.Bytes);
    fromLines.DecomposeParts();
    // From bytes: the header lines apart, the body as bytes.
    const size_t bodyAt = m.Bytes.find("\r\n\r\n") + 4;
    TStringList header;
    // This list includes the empty line that ends the header, the other accepted form besides a
    // list that stops at the last field.
    header.SetText(m.Bytes.substr(0, bodyAt));
    const std::string body = m.Bytes.substr(bodyAt);
    TMimePart fromBytes;
    fromBytes.DecomposePartsBinary(header, body.data(), body.data() + body.size());

    for (TMimePart* root : {&fromLines, &fromBytes}) {
      std::vector<TMimePart*> leaves;
      Leaves(*root, leaves);
      std::string types;
      for (const TMimePart* leaf : leaves) types += LowerType(*leaf) + " ";
      // Fatal, because the loop below uses the same index for both lists.
      ASSERT_EQ(leaves.size(), m.Leaves.size()) << (root == &fromLines ? "lines: " : "bytes: ") << types;
      for (size_t n = 0; n < leaves.size(); ++n) {
        const PythonMessage::Leaf& expected = m.Leaves[n];
        EXPECT_EQ(LowerType(*leaves[n]), expected.Type);
        EXPECT_EQ(leaves[n]->FileName(), test::Local(expected.FileName));
        // The allowance is exactly two bytes, and only those are cut off, so a wrong byte before
        // them still fails. Base64 and uuencoded bodies, and everything parsed from bytes, must
        // match in full.
        std::string payload = leaves[n]->DecodedLines().Bytes();
        // Lines are given back with a line break after each: an 8-bit body
        // read from lines may end in one its bytes did not have.
        if (root == &fromLines && leaves[n]->EncodingCode() != ME_BASE64 && leaves[n]->EncodingCode() != ME_UU &&
            payload.size() == expected.Payload.size() + 2)
          payload.resize(expected.Payload.size());
        EXPECT_EQ(ToHex(payload), ToHex(expected.Payload)) << expected.Type;
      }
    }
  }
}

TEST(MimePartPython, DecodedTextArrivesInTheLocalCharset) {
  const std::vector<PythonMessage> messages = PythonMessages();
  ASSERT_FALSE(messages.empty());
  const PythonMessage& m = messages[0];
  TMimePart root;
  root.Lines().SetText(m.Bytes);
  root.DecomposeParts();
  ASSERT_GE(root.GetSubPartCount(), 3);
  TMimePart* text = root.GetSubPart(0);
  EXPECT_EQ(text->CharsetCode(), UTF_8);
  text->DecodePart();
  // Read from lines, the body ends in the line break before the boundary.
  EXPECT_EQ(text->DecodedLines().Bytes(), test::Local("Olá, segue a nota.\r\nAté mais!\r\n\r\n"));
  TMimePart* latin = root.GetSubPart(2);
  EXPECT_EQ(latin->CharsetCode(), ISO_8859_1);
  latin->DecodePart();
  // The phrase has 19 characters and, in the local charset, 19 bytes. Left in UTF-8 it would take
  // 22.
  EXPECT_EQ(latin->DecodedLines().Bytes().substr(0, 19), test::Local("Relatório de ação, "));
}

// --- Tree operations ------------------------------------------------------------------

TEST(MimePartTree, AssignWalkDeleteAndClear) {
  TMimePart root;
  // The limit and the default charset are set before any part is added, and the checks below find
  // both on a part two levels down.
  root.SetMaxSubLevel(5);
  root.SetDefaultCharset("UTF-8");
  root.SetPrimary("multipart");
  root.SetBoundary("B");
  root.Lines().Add("kept");
  TMimePart* a = root.AddSubPart();
  a->SetPrimary("text");
  a->SetDescription("a");
  TMimePart* b = root.AddSubPart();
  b->SetDescription("b");
  TMimePart* c = b->AddSubPart();
  c->SetDescription("c");
  EXPECT_EQ(a->SubLevel(), 1);
  EXPECT_EQ(c->SubLevel(), 2);
  EXPECT_EQ(c->MaxSubLevel(), 5);
  EXPECT_EQ(c->DefaultCharset(), "UTF-8");

  std::vector<std::string> walked;
  // The handler is set on the root alone and is still called for the whole tree, each part before
  // its children. The root has no description, hence the empty first entry.
  root.SetOnWalkPart([&](TMimePart& p) { walked.push_back(p.Description()); });
  root.WalkPart();
  EXPECT_EQ(walked, (std::vector<std::string>{"", "a", "b", "c"}));

  TMimePart copy;
  // The copy takes the root's own fields as well as the parts at all depths.
  copy.AssignSubParts(root);
  EXPECT_EQ(copy.Boundary(), "B");
  EXPECT_EQ(copy.PrimaryCode(), MP_MULTIPART);
  ASSERT_EQ(copy.GetSubPartCount(), 2);
  ASSERT_EQ(copy.GetSubPart(1)->GetSubPartCount(), 1);
  EXPECT_EQ(copy.GetSubPart(1)->GetSubPart(0)->Description(), "c");

  // An index out of range is ignored. After the valid delete below, the later parts move down, so
  // "b" is then found at 0.
  root.DeleteSubPart(5);
  EXPECT_EQ(root.GetSubPartCount(), 2);
  root.DeleteSubPart(0);
  ASSERT_EQ(root.GetSubPartCount(), 1);
  EXPECT_EQ(root.GetSubPart(0)->Description(), "b");
  EXPECT_EQ(root.GetSubPart(-1), nullptr);

  // Clear drops the content and the parts but keeps the input lines and the settings, so a part
  // can be cleared and parsed again. The type code becomes MP_TEXT although the type is empty,
  // whereas SetPrimary("") gives MP_BINARY.
  root.Clear();
  EXPECT_EQ(root.GetSubPartCount(), 0);
  EXPECT_EQ(root.Primary(), "");
  EXPECT_EQ(root.PrimaryCode(), MP_TEXT);
  EXPECT_EQ(root.Boundary(), "");
  EXPECT_EQ(LinesOf(root.Lines()), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(root.DefaultCharset(), "UTF-8");
  EXPECT_EQ(root.MaxSubLevel(), 5);
  EXPECT_EQ(root.TargetCharset(), CP1252);
}

// A part's lists and decoded body are its own for its whole life: what a
// reference taken before a parse, an Assign or a Clear sees is what the
// part holds after it, and an Assign from a part that never held a list
// leaves that list empty here too.
TEST(MimePartTree, ListsStayThePartsOwn) {
  TMimePart part;
  // These references are taken before anything is parsed, so the checks on them fail if a later
  // step puts a new list in place of the old one instead of refilling it.
  const TStringList& headers = part.Headers();
  const TStringList& preamble = part.PrePart();
  const TMemoryStream& decoded = part.DecodedLines();
  part.Lines().SetText("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\nbefore\r\n--b\r\n\r\nx\r\n--b--\r\n");
  part.DecomposeParts();
  EXPECT_EQ(LinesOf(headers), (std::vector<std::string>{"Content-Type: multipart/mixed; boundary=\"b\""}));
  EXPECT_EQ(LinesOf(preamble), (std::vector<std::string>{"before"}));
  ASSERT_EQ(part.GetSubPartCount(), 1);
  part.GetSubPart(0)->DecodePart();
  EXPECT_EQ(part.GetSubPart(0)->DecodedLines().Bytes(), "x\r\n");

  // A const part can only be read, so its accessors have to give an empty list even though nothing
  // was ever stored.
  const TMimePart untouched;
  EXPECT_EQ(untouched.Headers().Count(), 0);
  EXPECT_EQ(untouched.PostPart().Count(), 0);
  part.Assign(untouched);
  EXPECT_EQ(headers.Count(), 0);
  EXPECT_EQ(preamble.Count(), 0);
  SetBody(part, "kept until cleared");
  EXPECT_EQ(decoded.Bytes(), "kept until cleared");
  part.Clear();
  // Comparing the addresses shows that Clear empties the stream in place and does not swap in a
  // new one.
  EXPECT_EQ(&part.DecodedLines(), &decoded);
  EXPECT_TRUE(decoded.Bytes().empty());
}

}  // namespace
}  // namespace quil
