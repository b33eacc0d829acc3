// Whole messages: header fields, one adder per kind of part, encoding and
// decoding; messages we build read back by python3's email package, and
// messages it builds read by ours.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Utf8.h"
#include "net/mail/MimeChar.h"
#include "net/mail/MimeMess.h"
#include "tests/common/TempDir.h"
#include "tests/net/mail/MailTesting.h"

namespace quil {
namespace {

using test::FromHex;
using test::Local;
using test::ToHex;

// 2024-01-05 13:20:30 UTC, 10:20:30 in São Paulo.
std::chrono::system_clock::time_point Instant() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1704460830));
}

TStringList LinesOf(std::initializer_list<std::string_view> Lines) { return TStringList(Lines); }

// The X-mailer line expected from a header that was given no mailer of its own; SetXMailer puts
// another value after the same name, as the next test shows.
constexpr std::string_view MailerLine = "X-mailer: Halvex - C++ sockets and mail library by the Quil developers";

// The time zone and the clock are both pinned so that the Date line can be compared as a whole:
// 13:20:30 UTC less three hours is 10:20:30 -0300.
TEST(MimeMessEncode, ATextMessageHasItsHeaderLinesInOrder) {
  ScopedTimeZone zone("America/Sao_Paulo");
  ScopedClock clock(Instant());
  TMimeMess mess;
  mess.Header().SetFrom("Ana <ana@exemplo.com.br>");
  mess.Header().ToList().Add("bia@exemplo.com.br");
  mess.Header().SetSubject("Teste");
  // With nullptr for a parent the text becomes the message's own root part, so its Content lines
  // stand directly below the message's header lines and no boundary is written.
  mess.AddPartText(LinesOf({Local("Olá"), "Tchau"}), nullptr);
  mess.EncodeMessage();
  // The order of the lines is part of what is tested. The name comes out quoted although it was
  // set without quotes, and the accented a, byte E1 in ISO-8859-1, becomes =E1 in the body.
  EXPECT_EQ(mess.Lines().ToVector(), (std::vector<std::string>{
                                         "From: \"Ana\" <ana@exemplo.com.br>",
                                         "To: bia@exemplo.com.br",
                                         "Subject: Teste",
                                         "Date: Fri, 5 Jan 2024 10:20:30 -0300",
                                         "MIME-Version: 1.0 (produced by Halvex)",
                                         std::string(MailerLine),
                                         "Content-type: text/plain; charset=ISO-8859-1",
                                         "Content-Description: Message text",
                                         "Content-Disposition: inline",
                                         "Content-Transfer-Encoding: Quoted-printable",
                                         "",
                                         "Ol=E1",
                                         "Tchau",
                                     }));
  // The date stays until the header is cleared.
  EXPECT_EQ(mess.Header().Date(), Now());
  {
    // The first EncodeMessage stored its date in the header, so encoding again an hour later still
    // writes 10:20:30. Only Clear lets the next encoding take the clock's 11:20:30.
    ScopedClock later(Instant() + std::chrono::hours(1));
    mess.EncodeMessage();
    EXPECT_EQ(mess.Lines()[3], "Date: Fri, 5 Jan 2024 10:20:30 -0300");
    mess.Header().Clear();
    mess.EncodeMessage();
    // Clear also dropped the recipient and the subject, whose lines are left out when empty here,
    // so the date moves up from index 3 to index 1, right below From.
    EXPECT_EQ(mess.Lines()[1], "Date: Fri, 5 Jan 2024 11:20:30 -0300");
  }
}

TEST(MimeMessEncode, OptionalFieldsPriorityAndCustomHeaders) {
  ScopedTimeZone zone("America/Sao_Paulo");
  ScopedClock clock(Instant());
  TMessHeader header;
  header.SetFrom("ana@exemplo.com.br");
  header.ToList().Add("Bia <bia@exemplo.com.br>");
  header.ToList().Add(Local("\"Caio Conceição\" <caio@exemplo.com.br>"));
  header.CCList().Add("dora@exemplo.com.br");
  // The header's charset, set to UTF_8 below, decides how this is encoded: the single local byte
  // of the c with cedilla turns into the two bytes C3 A7, written =C3=A7.
  header.SetSubject(Local("Cobrança"));
  header.SetOrganization(Local("Escritório Contábil"));
  header.SetXMailer("Quil Mail");
  // The blanks around the ID are trimmed and the angle brackets added on encoding, so the ID is
  // set without them.
  header.SetMessageID("  123@exemplo.com.br ");
  // Of this value only the address reaches the Reply-To line; the name is left out, unlike in the
  // To line.
  header.SetReplyTo("Respostas <respostas@exemplo.com.br>");
  header.SetCharsetCode(UTF_8);
  header.CustomHeaders().Add("X-Custom: 1");
  // An empty custom header must leave no line behind: an empty line would end the header and turn
  // X-Other and what follows into body.
  header.CustomHeaders().Add("");
  header.CustomHeaders().Add("X-Other: 2");
  // One header is encoded four times into a fresh list, so a priority line left over from an
  // earlier round would show up as a difference.
  for (TMessPriority priority : {MP_high, MP_low, MP_normal, MP_unknown}) {
    header.SetPriority(priority);
    TStringList lines;
    // EncodeHeaders puts its lines above whatever the list already holds; this line has to come
    // out last.
    lines.Add("kept below");
    header.EncodeHeaders(lines);
    std::vector<std::string> expected = {
        "From: ana@exemplo.com.br",
        "To: \"Bia\" <bia@exemplo.com.br>, \"=?UTF-8?Q?Caio_Concei=C3=A7=C3=A3o?=\" <caio@exemplo.com.br>",
        "Subject: =?UTF-8?Q?Cobran=C3=A7a?=",
        "Date: Fri, 5 Jan 2024 10:20:30 -0300",
        "CC: dora@exemplo.com.br",
        "Organization: =?UTF-8?Q?Escrit=C3=B3rio_Cont=C3=A1bil?=",
        "MIME-Version: 1.0 (produced by Halvex)",
        "X-mailer: Quil Mail",
        "Message-ID: <123@exemplo.com.br>",
        "Reply-To: respostas@exemplo.com.br",
    };
    // Only high and low write priority lines, three each for the different mail readers; normal
    // and unknown write none and so expect the same output.
    if (priority == MP_high)
      expected.insert(expected.end(), {"Priority: urgent", "X-Priority: 1", "X-MSMAIL-Priority: High"});
    if (priority == MP_low)
      expected.insert(expected.end(), {"Priority: non-urgent", "X-Priority: 5", "X-MSMAIL-Priority: low"});
    expected.insert(expected.end(), {"X-Custom: 1", "X-Other: 2", "kept below"});
    EXPECT_EQ(lines.ToVector(), expected) << priority;
  }

  // Without recipients there is no To line; a plain subject stays as it is.
  TMessHeader bare;
  bare.SetSubject("Nota 123");
  TStringList lines;
  bare.EncodeHeaders(lines);
  // From is written even when it is empty, whereas To, CC, Organization and Reply-To disappear
  // when they have no value.
  EXPECT_EQ(lines.ToVector(),
            (std::vector<std::string>{"From: ", "Subject: Nota 123", "Date: Fri, 5 Jan 2024 10:20:30 -0300",
                                      "MIME-Version: 1.0 (produced by Halvex)", std::string(MailerLine)}));
}

// --- Decoding headers --------------------------------------------------------------------

TEST(MimeMessDecode, PrioritiesFromAnyOfTheirHeaders) {
  // The numbers map 1 and 2 to high, 3 to normal, 4 and 5 to low. A number such as 7, a word that
  // is not known or a missing value gives MP_unknown instead of an error.
  const struct {
    const char* Line;
    TMessPriority Priority;
  } cases[] = {
      {"X-Priority: 2 (High)", MP_high},  {"X-Priority: 1", MP_high},         {"X-Priority: 3", MP_normal},
      {"X-Priority: 4", MP_low},          {"X-Priority: 5 (Lowest)", MP_low}, {"X-Priority: 7", MP_unknown},
      {"Priority: urgent", MP_high},      {"Priority: Highest", MP_high},     {"Priority: medium", MP_normal},
      {"Priority: non-urgent", MP_low},   {"Priority: no-priority", MP_low},  {"Priority: lowest", MP_low},
      {"Priority: whatever", MP_unknown}, {"Priority:", MP_unknown},          {"X-MSMAIL-Priority: High", MP_high},
  };
  for (const auto& c : cases) EXPECT_EQ(TMessHeader::ParsePriority(c.Line), c.Priority) << c.Line;

  // Decodes a whole header rather than one line, to show which field wins when several of them
  // state a priority.
  const auto decoded = [](std::initializer_list<std::string_view> lines) {
    TMessHeader header;
    header.DecodeHeaders(TStringList(lines));
    return header.Priority();
  };
  EXPECT_EQ(decoded({"X-Priority: 2 (High)"}), MP_high);
  // X-Priority does not override the Priority line before it here, but in the next case it does
  // override an X-MSMAIL-Priority line before it. X-MSMAIL-Priority counts when it stands alone.
  EXPECT_EQ(decoded({"Priority: normal", "X-Priority: 1"}), MP_normal);
  EXPECT_EQ(decoded({"X-MSMAIL-Priority: low", "X-Priority: 1"}), MP_high);
  EXPECT_EQ(decoded({"X-MSMAIL-Priority: low"}), MP_low);
  EXPECT_EQ(decoded({"Subject: x"}), MP_unknown);
}

TEST(MimeMessDecode, FieldsAndCustomHeaders) {
  ScopedTimeZone zone("America/Sao_Paulo");
  TMessHeader header;
  // A value from before, which decoding has to replace: nothing of it may remain in the subject
  // checked below.
  header.SetSubject("old");
  // The To and Subject fields are folded, so their second lines start with a blank or a tab and
  // must be joined before they are read. The empty entry ends the header, which is why Received
  // does not turn up among the custom headers.
  header.DecodeHeaders(TStringList({
      "From: =?UTF-8?Q?Jos=C3=A9?= <jose@exemplo.com.br>",
      "To: \"Silva, Ana\" <ana@exemplo.com.br>, bia@exemplo.com.br,",
      " =?ISO-8859-1?Q?Caio_Concei=E7=E3o?= <caio@exemplo.com.br>",
      "Cc: dora@exemplo.com.br",
      "Subject: =?UTF-8?B?Q29icmFuw6dh?= de",
      "\t=?UTF-8?Q?outubro?=",
      "Organization: Quil",
      "Date: Fri, 5 Jan 2024 13:20:30 +0000",
      "Reply-To: =?UTF-8?Q?Respostas?= <r@exemplo.com.br>",
      "Message-ID: <abc@exemplo.com.br>",
      "X-Mailer: Outro",
      "MIME-Version: 1.0",
      "Content-Type: text/plain",
      "X-Custom: 1",
      "x-custom: 2 ",
      "X-Customer: 3",
      "",
      "Received: not a header any more",
  }));
  EXPECT_EQ(header.From(), "Jos\xE9 <jose@exemplo.com.br>");
  // The comma inside the quotes belongs to the name and must not split the list, while the comma
  // at the end of the first line separates two recipients across the fold.
  EXPECT_EQ(header.ToList().ToVector(),
            (std::vector<std::string>{"\"Silva, Ana\" <ana@exemplo.com.br>", "bia@exemplo.com.br",
                                      "Caio Concei\xE7\xE3o <caio@exemplo.com.br>"}));
  EXPECT_EQ(header.CCList().ToVector(), (std::vector<std::string>{"dora@exemplo.com.br"}));
  // The literal is in two pieces because a hex escape takes in every hex digit that follows:
  // written together, the a would be read as part of \xE7a.
  EXPECT_EQ(header.Subject(),
            "Cobran\xE7"
            "a de outubro");
  EXPECT_EQ(header.Organization(), "Quil");
  // Dates are kept in local time: 13:20:30 +0000 is 10:20:30 in the zone set above.
  EXPECT_EQ(header.Date(), EncodeDateTime(2024, 1, 5, 10, 20, 30, 0));
  EXPECT_EQ(header.ReplyTo(), "Respostas <r@exemplo.com.br>");
  EXPECT_EQ(header.MessageID(), "abc@exemplo.com.br");
  EXPECT_EQ(header.XMailer(), "Outro");
  // Fields with a place of their own, and MIME-Version and Content-Type, stay out of this list.
  // The others keep their order and the case of their names but lose trailing blanks.
  EXPECT_EQ(header.CustomHeaders().ToVector(),
            (std::vector<std::string>{"X-Custom: 1", "x-custom: 2", "X-Customer: 3"}));
  // Two fields have this name when case is ignored; FindHeader returns the value of the first.
  EXPECT_EQ(header.FindHeader("X-Custom"), "1");
  EXPECT_EQ(header.FindHeader("x-customer"), "3");
  EXPECT_EQ(header.FindHeader("X-None"), "");
  // A date of any year is read as written, far outside what the system clock counts.
  TMessHeader ancient;
  {
    // The zone is UTC so that the stored local time equals the time written in the header, with no
    // offset to apply.
    ScopedTimeZone utc("UTC");
    ancient.DecodeHeaders(TStringList{"Date: 1 Jan 1252 00:00:00 +0000"});
  }
  EXPECT_EQ(ancient.Date(), EncodeDateTime(1252, 1, 1, 0, 0, 0, 0));
  TStringList values;
  values.Add("old");
  header.FindHeaderList("X-CUSTOM", values);
  // FindHeaderList empties the list first, so "old" is gone, and it matches the start of the name:
  // X-Customer's 3 is found along with both X-Custom values.
  EXPECT_EQ(values.ToVector(), (std::vector<std::string>{"1", "2", "3"}));
}

// --- Messages read back by python3 ----------------------------------------------------------

// python3's view of a message: one line per part in walk order, with its
// type, file name, content ID, disposition, charset and decoded body.
struct PythonPart {
  // Payload holds the body with its transfer encoding undone but its charset left alone. It is
  // empty for a multipart as well as for a body without bytes.
  std::string Type, FileName, ContentID, Disposition, Charset, Payload;
};

// The message goes to python3 as hex so that no byte of it changes on the way. Each part comes
// back as one line of six fields divided by single blanks; file name and body are in hex, and "-"
// stands for an empty field.
std::vector<PythonPart> PythonParts(const std::string& message) {
  const std::string script = R"(
import sys
from email import policy
from email.parser import BytesParser
m = BytesParser(policy=policy.default).parsebytes(bytes.fromhex(sys.stdin.read()))
for p in m.walk():
    payload = '-' if p.is_multipart() else (p.get_payload(decode=True) or b'').hex() or '-'
    fields = [p.get_content_type(), (p.get_filename() or '').encode('utf-8').hex() or '-',
              p.get('Content-ID', '-').strip(), p.get_content_disposition() or '-',
              p.get_param('charset') or '-', payload]
    print(' '.join(fields))
    print('D ' + ','.join(type(d).__name__ for d in p.defects), file=sys.stderr) if p.defects else None
)";
  std::vector<PythonPart> parts;
  for (const std::string& line : test::Lines(test::Python(script, {}, test::WithInput(ToHex(message))))) {
    std::vector<std::string> f;
    size_t start = 0;
    // Splits at each blank. For the last field find gives npos, which min cuts to the line's size;
    // start then becomes size + 1 and ends the loop. With "a b", start goes 0, 2, 4.
    while (start <= line.size()) {
      const size_t end = std::min(line.find(' ', start), line.size());
      f.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    // A line without exactly six fields is passed over silently, so callers have to check the
    // number of parts before they index them.
    if (f.size() != 6) continue;
    const auto opt = [](const std::string& s) { return s == "-" ? std::string() : s; };
    parts.push_back({f[0], FromHex(opt(f[1])), opt(f[2]), opt(f[3]), opt(f[4]), FromHex(opt(f[5]))});
  }
  return parts;
}

// Test data that repeats exactly: byte n is n * step modulo 256, so with step 7 byte 37 is 259 -
// 256 = 3. An odd step reaches all 256 values once count is at least 256, line breaks and zero
// included.
std::string Bytes(int count, int step) {
  std::string s;
  for (int n = 0; n < count; ++n) s += static_cast<char>(n * step);
  return s;
}

// Builds one message with nested multiparts and many kinds of part, compares python3's reading of
// it part by part, then reads the same text back with TMimeMess.
TEST(MimeMessPython, EveryAdderComposesWhatPythonReadsBack) {
  test::TempDir dir;
  const std::string xmlFile = dir.File("nota_fiscal_ação.xml");
  // UTF-8, as documents are: bytes 0x80 to 0x9F that Windows-1252 gives
  // other characters (or none) must still arrive as they were.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><xMun>S\xC3\x83O PAULO</xMun>"
      "<xNome>JOS\xC3\x89 \xC3\x81\xC3\x8D\xC2\x81</xNome></NFe>";
  test::WriteFile(xmlFile, xml);
  const std::string textFile = dir.File("leia.txt");
  // The file starts with the UTF-8 byte order mark. The part is expected in ISO-8859-1 without the
  // mark, so the text is converted rather than copied.
  test::WriteFile(textFile,
                  "\xEF\xBB\xBF"
                  "Arquivo em UTF-8: ação\r\nsegunda linha\r\n");
  const std::string messageFile = dir.File("encaminhada.eml");
  test::WriteFile(messageFile, "Subject: Interna\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n\r\nOl\xE1\r\n");

  const std::string pdf = Bytes(1000, 7);
  const std::string png = "\x89PNG\r\n\x1A\n" + Bytes(300, 3);
  // Long and accented, so the file name has to be encoded and folded over several header lines and
  // joined again by both readers.
  const std::string longName = Local("Relatório de notas fiscais emitidas em outubro de 2024 - série 1.pdf");
  const std::string text = Local("Prezado cliente,\r\nSegue a relação das notas de outubro.\r\nAtenciosamente,\r\n");
  const std::string html = Local("<html><body><p>Olá <img src=\"cid:logo@quil\"></p></body></html>\r\n");

  TMimeMess mess;
  mess.Header().SetFrom(Local("Escritório <escritorio@exemplo.com.br>"));
  mess.Header().ToList().Add("cliente@exemplo.com.br");
  mess.Header().SetSubject(Local("Notas fiscais de outubro — relação completa e arquivos"));
  mess.Header().SetCharsetCode(UTF_8);
  // Without a parent this multipart becomes the root; each adder below appends to the parent it is
  // given, so the order of the calls fixes the order of the parts.
  TMimePart* root = mess.AddPartMultipart("mixed", nullptr);
  TMimePart* alternative = mess.AddPartMultipart("alternative", root);
  TStringList textLines;
  textLines.SetText(text);
  mess.AddPartText(textLines, alternative);
  TMimePart* related = mess.AddPartMultipart("related", alternative);
  TStringList htmlLines;
  htmlLines.SetText(html);
  mess.AddPartHTML(htmlLines, related);
  TMemoryStream pngStream;
  pngStream.WriteBytes(png);
  mess.AddPartHTMLBinary(pngStream, "logo.png", "logo@quil", related);
  TMemoryStream pdfStream;
  pdfStream.WriteBytes(pdf);
  mess.AddPartBinary(pdfStream, longName, root);
  mess.AddPartBinaryFromFile(xmlFile, root);
  mess.AddPartTextEx(textLines, root, UTF_8, false, ME_BASE64);
  mess.AddPartTextEx(textLines, root, ISO_8859_1, true, ME_8BIT);
  mess.AddPartTextFromFile(textFile, root);
  // The HTML adder treats the file's bytes as local text, so the expected body is these bytes
  // converted from CP1252 to UTF-8, with the mark in front.
  mess.AddPartHTMLFromFile(xmlFile, root);
  mess.AddPartHTMLBinaryFromFile(xmlFile, "xml@quil", root);
  mess.AddPartMessFromFile(messageFile, root);
  mess.EncodeMessage();
  const std::string message = mess.Lines().Text();

  // Every line within the limit but those no blank lets us fold.
  for (int n = 0; n < mess.Lines().Count(); ++n) EXPECT_LE(mess.Lines()[n].size(), 79u) << mess.Lines()[n];

  const std::vector<PythonPart> parts = PythonParts(message);
  // The CRLF before a boundary belongs to the boundary: a text body's last
  // line break is not part of what the reader decodes.
  const auto body = [](std::string s) { return s.substr(0, s.size() - 2); };
  const std::string utf8Text = CharsetConversion(text, CP1252, UTF_8);
  const std::string bom = "\xEF\xBB\xBF";
  // In walk order a container comes before its children. The embedded message gives two entries,
  // itself and the text inside it. The base64 text keeps its last line break, since that is
  // encoded with the rest, while the quoted-printable and 8-bit texts lose theirs to the boundary.
  const std::vector<PythonPart> expected = {
      {"multipart/mixed", "", "", "", "", ""},
      {"multipart/alternative", "", "", "", "", ""},
      {"text/plain", "", "", "inline", "iso-8859-1", body(text)},
      {"multipart/related", "", "", "", "", ""},
      {"text/html", "", "", "inline", "utf-8", body(bom + CharsetConversion(html, CP1252, UTF_8))},
      {"image/png", "logo.png", "<logo@quil>", "inline", "", png},
      {"application/pdf", "Relatório de notas fiscais emitidas em outubro de 2024 - série 1.pdf", "", "attachment", "",
       pdf},
      {"text/xml", "nota_fiscal_ação.xml", "", "attachment", "iso-8859-1", xml},
      {"text/plain", "", "", "inline", "utf-8", bom + utf8Text},
      {"text/plain", "", "", "inline", "iso-8859-1", body(text)},
      {"text/plain", "", "", "inline", "iso-8859-1", Local("Arquivo em UTF-8: ação\r\nsegunda linha")},
      {"text/html", "", "", "inline", "utf-8", bom + CharsetConversion(xml, CP1252, UTF_8)},
      {"text/xml", "nota_fiscal_ação.xml", "<xml@quil>", "inline", "iso-8859-1", xml},
      {"message/rfc822", "", "", "", "", ""},
      {"text/plain", "", "", "", "iso-8859-1", "Ol\xE1"},
  };
  // This has to stop the test on failure, because the loop below uses one index for both lists.
  ASSERT_EQ(parts.size(), expected.size()) << message;
  for (size_t n = 0; n < parts.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(parts[n].Type, expected[n].Type);
    EXPECT_EQ(parts[n].FileName, expected[n].FileName);
    EXPECT_EQ(parts[n].ContentID, expected[n].ContentID);
    EXPECT_EQ(parts[n].Disposition, expected[n].Disposition);
    // python3 returns this parameter in the case it was written in, unlike the content type, so it
    // is lowered before comparing.
    EXPECT_EQ(LowerCase(parts[n].Charset), expected[n].Charset);
    EXPECT_EQ(ToHex(parts[n].Payload), ToHex(expected[n].Payload));
  }

  // And our own reader gives the same tree back.
  TMimeMess again;
  again.Lines().SetText(message);
  again.DecodeMessage();
  EXPECT_EQ(again.Header().Subject(), Local("Notas fiscais de outubro — relação completa e arquivos"));
  EXPECT_EQ(again.Header().From(), Local("\"Escritório\" <escritorio@exemplo.com.br>"));
  TMimePart& top = again.MessagePart();
  // The nine parts added directly to root. Index 0 is the alternative, 1 the PDF, 2 the XML file
  // and 3 the base64 text, which the lookups below rely on.
  ASSERT_EQ(top.GetSubPartCount(), 9);
  TMimePart* pdfPart = top.GetSubPart(1);
  EXPECT_EQ(pdfPart->FileName(), longName);
  pdfPart->DecodePart();
  EXPECT_EQ(pdfPart->DecodedLines().Bytes(), pdf);
  TMimePart* base64Text = top.GetSubPart(3);
  base64Text->DecodePart();
  // The part travelled as UTF-8 with a byte order mark; decoding gives back the local bytes
  // without the mark.
  EXPECT_EQ(base64Text->DecodedLines().Bytes(), text);
  TMimePart* plain = top.GetSubPart(0)->GetSubPart(0);
  plain->DecodePart();
  // Here the last line break is present, though python3 leaves it out for the same part:
  // DecodedLines ends each line of the text with one.
  EXPECT_EQ(plain->DecodedLines().Bytes(), text);
}

TEST(MimeMessPython, AnEmbeddedMessageKeepsItsOwnTree) {
  const std::string inner =
      "Subject: Interna\r\n"
      "Content-Type: multipart/mixed; boundary=\"in\"\r\n"
      "\r\n"
      "--in\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "corpo\r\n"
      "--in\r\n"
      "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "AAECAw==\r\n"
      "--in--\r\n";
  TMimeMess mess;
  TStringList lines;
  lines.SetText(inner);
  // The embedded message becomes the root part itself, and its two header lines are already there
  // before EncodeMessage is called.
  TMimePart* part = mess.AddPartMess(lines, nullptr);
  EXPECT_EQ(part->Headers().ToVector(),
            (std::vector<std::string>{"Content-type: message/rfc822", "Content-Description: E-mail Message"}));
  mess.EncodeMessage();
  const std::vector<PythonPart> parts = PythonParts(mess.Lines().Text());
  // The embedded message, the multipart inside it and that multipart's two leaves.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].Type, "message/rfc822");
  EXPECT_EQ(parts[1].Type, "multipart/mixed");
  EXPECT_EQ(parts[2].Payload, "corpo");
  EXPECT_EQ(parts[3].FileName, "a.bin");
  // The length is given because the first byte is zero, where a plain C string would end at once.
  // The base64 text AAECAw== stands for the bytes 0, 1, 2 and 3.
  EXPECT_EQ(parts[3].Payload, std::string("\x00\x01\x02\x03", 4));
}

// The opposite direction: python3 composes the message, and both ways of decoding must give the
// same fields and parts.
TEST(MimeMessPython, MessagesPythonBuildsAreDecodedFromLinesAndFromBytes) {
  const std::string script = R"(
from email import policy
from email.message import EmailMessage
m = EmailMessage()
m['From'] = 'José Silva <jose@exemplo.com.br>'
m['To'] = 'Ana <ana@exemplo.com.br>, "Silva, Bia" <bia@exemplo.com.br>'
m['Subject'] = 'Relatório de notas fiscais emitidas em outubro de 2024, série 1, com várias páginas'
m['Date'] = 'Fri, 05 Jan 2024 13:20:30 +0000'
m['X-Priority'] = '2 (High)'
m['X-Custom'] = 'valor'
m.set_content('Olá!\n', charset='utf-8')
m.add_attachment(bytes(range(256)), maintype='application', subtype='zip', filename='notas.zip')
print(m.as_bytes(policy=policy.SMTP).hex(), end='')
)";
  const std::string message = FromHex(test::Python(script));
  ScopedTimeZone zone("UTC");
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "bytes" : "lines");
    TMimeMess mess;
    if (binary) {
      // The body starts after the empty line, and the header keeps the line break of its last
      // field but not the empty line. With "A: 1\r\n\r\nx", bodyAt is 8, the header is the first 6
      // bytes and the body is "x".
      const size_t bodyAt = message.find("\r\n\r\n") + 4;
      TStringList header;
      header.SetText(message.substr(0, bodyAt - 2));
      TMemoryStream data;
      data.WriteBytes(message.substr(bodyAt));
      mess.DecodeMessageBinary(header, data);
    } else {
      mess.Lines().SetText(message);
      mess.DecodeMessage();
    }
    TMessHeader& h = mess.Header();
    EXPECT_EQ(h.From(), Local("José Silva <jose@exemplo.com.br>"));
    EXPECT_EQ(h.ToList().ToVector(),
              (std::vector<std::string>{"Ana <ana@exemplo.com.br>", "\"Silva, Bia\" <bia@exemplo.com.br>"}));
    EXPECT_EQ(h.Subject(),
              Local("Relatório de notas fiscais emitidas em outubro de 2024, série 1, com várias páginas"));
    EXPECT_EQ(h.Date(), EncodeDateTime(2024, 1, 5, 13, 20, 30, 0));
    EXPECT_EQ(h.Priority(), MP_high);
    EXPECT_EQ(h.FindHeader("X-Custom"), "valor");
    TMimePart& root = mess.MessagePart();
    ASSERT_EQ(root.GetSubPartCount(), 2);
    TMimePart* text = root.GetSubPart(0);
    text->DecodePart();
    // The text was sent as UTF-8 and is decoded to local bytes, so the accented letter is the one
    // byte E1 and the line is six bytes long with its line break.
    EXPECT_EQ(text->DecodedLines().Bytes().substr(0, 6), "Ol\xE1!\r\n");
    TMimePart* zip = root.GetSubPart(1);
    EXPECT_EQ(zip->FileName(), "notas.zip");
    zip->DecodePart();
    // Bytes(256, 1) is 0 to 255 in order, the same data as bytes(range(256)) in the script, so a
    // change to any byte value would show.
    EXPECT_EQ(zip->DecodedLines().Bytes(), Bytes(256, 1));
  }
}

TEST(MimeMessPython, AHeaderClassOfOurOwn) {
  // Counts the header lines handed to it and passes each on to the base class, which still has to
  // fill the fields.
  struct TCountingHeader : TMessHeader {
    int Taken = 0;
    bool DecodeHeader(std::string_view Value) override {
      ++Taken;
      return TMessHeader::DecodeHeader(Value);
    }
  };
  // The message creates its header from the class given here, so the virtual DecodeHeader of that
  // class is the one called.
  std::unique_ptr<TMimeMess> mess = TMimeMess::CreateAltHeaders(MessHeaderClass<TCountingHeader>());
  mess->Lines().SetText("Subject: a\r\nX-One: 1\r\n\r\nbody\r\n");
  mess->DecodeMessage();
  // A cast to a reference throws std::bad_cast if the message made a plain TMessHeader, so the
  // test fails here instead of counting nothing.
  auto& header = dynamic_cast<TCountingHeader&>(mess->Header());
  // One call for Subject and one for X-One; the empty line and the body after it are not passed
  // on.
  EXPECT_EQ(header.Taken, 2);
  EXPECT_EQ(header.Subject(), "a");
  mess->Clear();
  // The reference was taken before Clear, so this also relies on Clear emptying the header object
  // in place rather than making a new one.
  EXPECT_EQ(header.Subject(), "");
  EXPECT_EQ(mess->Lines().Count(), 0);
}

TEST(MimeMessFiles, AMissingFileRaisesTheFileOpenError) {
  TMimeMess mess;
  // An adder that reads a file must raise the error rather than add an empty part; binary and text
  // files are checked separately.
  EXPECT_THROW(mess.AddPartBinaryFromFile("/nonexistent/file.pdf", nullptr), EFOpenError);
  EXPECT_THROW(mess.AddPartTextFromFile("/nonexistent/file.txt", nullptr), EFOpenError);
}

}  // namespace
}  // namespace quil
