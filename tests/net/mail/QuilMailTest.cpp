/*
 * Checks a mail component from its defaults to a finished SMTP session. The layout tests fill a
 * component, save the message in a temporary directory and have python3 turn it into prefixed text
 * lines, which are filtered by prefix and compared. The sending tests use either a real server,
 * whose stored envelope and message are read back, or a scripted peer whose rules force chosen
 * replies and whose recorded commands are compared. A send empties the component whether it
 * succeeds or fails, so what a test wants to compare must be built before it, and a second send
 * needs the message filled in again. With the scripted peer, the session has to be over before its
 * record is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "net/mail/QuilMail.h"
#include "tests/common/Errors.h"
#include "tests/net/mail/MailTesting.h"
#include "tests/net/mail/SmtpPeers.h"

namespace quil {
namespace {

using namespace test;
using ::testing::ElementsAre;

// A document as the document component attaches it: UTF-8 bytes that must
// arrive unchanged.
const std::string NotaXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NFe><xNome>Caf\xC3\xA9 & Cia</xNome><x>\xE2\x82\xAC</x></NFe>";
// The explicit length of 16 is needed because the literal holds zero bytes: built from the bare
// pointer, the string would stop after the first 8. The 300 bytes of 0xFF are not valid UTF-8, so
// a text conversion anywhere on the way would change them. The whole comes to 316 bytes.
const std::string Png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(300, '\xFF');
// The lines end in a bare LF, so a part whose line ends were turned into CR LF would no longer
// match these 2016 bytes.
const std::string Pdf = "%PDF-1.4\n" + std::string(2000, 'p') + "\n%%EOF\n";

// The text part's bytes: the UTF-8 byte-order mark and the lines in UTF-8,
// each ended by CR LF.
std::string TextBytes(const std::vector<std::string>& Lines) {
  std::string s = "\xEF\xBB\xBF";
  // An empty list gives the mark alone. For the one line "Olá" the result is 3 + 4 + 2 = 9 bytes,
  // since á takes two bytes in UTF-8.
  for (const std::string& line : Lines) s += line + "\r\n";
  return s;
}

// Has to follow the format of the reader's "Part: " lines exactly, since the tests compare whole
// strings. The bytes go in as hex so that line breaks and binary data stay on one line, and a
// field the part lacks is passed as the word "None".
std::string PartLine(const std::string& Type, const std::string& Disposition, const std::string& FileName,
                     const std::string& Cid, const std::string& Charset, const std::string& Bytes) {
  return "Part: " + Type + "|" + Disposition + "|" + FileName + "|" + Cid + "|" + Charset + "|" + ToHex(Bytes);
}

// Keeps the order of the lines, so a result can also prove the order of parts. The prefix is
// matched at the start of the line only, so "To: " does not pick up "Reply-To: ". With no match
// the result is empty, and callers that index it count on a match being there.
std::vector<std::string> Starting(const std::vector<std::string>& Lines, const std::string& Prefix) {
  std::vector<std::string> out;
  for (const std::string& line : Lines)
    if (line.starts_with(Prefix)) out.push_back(line);
  return out;
}

// Gives each test its own directory with three files to attach. GoogleTest creates a new fixture
// object per test, so nothing one test saves is seen by the next.
class QuilMailTest : public ::testing::Test {
protected:
  // Dir can be used here although it is declared last, because members are constructed before the
  // constructor's body runs.
  QuilMailTest() {
    WriteFile(Dir.File("35240312345678000199550010000001231123456789-nfe.xml"), NotaXml);
    WriteFile(Dir.File("logo.png"), Png);
    WriteFile(Dir.File("danfe.pdf"), Pdf);
  }
  std::string Xml() const { return Dir.File("35240312345678000199550010000001231123456789-nfe.xml"); }
  // The message the component builds, as python3 reads it.
  std::vector<std::string> Built(TQuilMail& Mail) {
    // The name is the same on each call, so a second build replaces the first. Tests that need the
    // raw text read this file afterwards.
    const std::string file = Dir.File("built.eml");
    Mail.SaveToFile(file);
    return ReadMessage(file);
  }

  TempDir Dir;
};

TEST(QuilMail, Defaults) {
  // Other tests lean on these values: those that count three tries per step never set the number
  // of attempts themselves.
  TQuilMail mail;
  EXPECT_EQ(mail.Attempts(), 3);
  EXPECT_EQ(mail.Port(), "25");
  EXPECT_EQ(mail.SSLType(), LT_all);
  EXPECT_EQ(mail.Priority(), MP_normal);
  EXPECT_EQ(mail.DefaultCharset(), UTF_8);
  EXPECT_EQ(mail.IDECharset(), CP1252);
  EXPECT_EQ(mail.TimeOut(), 0);
  EXPECT_FALSE(mail.UseThread());
  EXPECT_FALSE(mail.IsHTML());
  EXPECT_EQ(mail.ReplyTo().Delimiter(), ';');
  EXPECT_TRUE(mail.ReplyTo().StrictDelimiter());
  EXPECT_EQ(mail.BCC().Delimiter(), ';');
}

TEST(QuilMail, AttemptsAreAByteAndNeverZero) {
  TQuilMail mail;
  // The value is cut to a byte first and a zero is then raised to one: 256 becomes 0 and so 1,
  // while 257 becomes 1 directly. 255 is the largest count that can be kept. The first pair spells
  // out its type because the list's element type is deduced from it.
  for (auto [value, stored] : {std::pair{0, 1}, {256, 1}, {5, 5}, {257, 1}, {255, 255}, {3, 3}}) {
    mail.SetAttempts(value);
    EXPECT_EQ(mail.Attempts(), stored) << value;
  }
}

TEST(QuilMail, Addresses) {
  TQuilMail mail;
  // One text may carry several addresses, and each becomes an entry of its own. Calls append to
  // the list, so the expectation below covers all five.
  mail.AddAddress("a@x.com|b@y.com");
  // With a name given, the entry is stored as the quoted name followed by the address in angle
  // brackets.
  mail.AddAddress("c@z.com", "Ana");
  mail.AddAddress(" d@w.com, e@v.com ");
  mail.AddAddress("f@u.com;");  // a trailing delimiter adds no empty recipient
  mail.AddAddress("j@x.com", "João");
  EXPECT_THAT(mail.MIMEMess().Header().ToList().ToVector(),
              ElementsAre("a@x.com", "b@y.com", "\"Ana\" <c@z.com>", "d@w.com", " e@v.com", "f@u.com",
                          Local("\"João\" <j@x.com>")));
  mail.AddCC("g@t.com;h@s.com,i@r.com");  // split at the first kind of delimiter only
  EXPECT_THAT(mail.MIMEMess().Header().CCList().ToVector(), ElementsAre("g@t.com", "h@s.com,i@r.com"));
  // The text with two addresses and the named one end up in the same list, in the order of the
  // calls.
  mail.AddReplyTo("r1@x.com;r2@x.com");
  mail.AddReplyTo("r3@x.com", "Resposta");
  EXPECT_THAT(mail.ReplyTo().ToVector(), ElementsAre("r1@x.com", "r2@x.com", "\"Resposta\" <r3@x.com>"));
  mail.AddBCC("o1@x.com,o2@x.com");
  EXPECT_THAT(mail.BCC().ToVector(), ElementsAre("o1@x.com", "o2@x.com"));
}

TEST_F(QuilMailTest, Attachments) {
  TQuilMail mail;
  // An empty description is replaced by the file's name without its directory, while FileName
  // keeps the full path.
  mail.AddAttachment(Xml(), "", adAttachment);
  // Without further arguments the attachment is inline, as checked on entry 1 below.
  mail.AddAttachment(Dir.File("logo.png"));
  TStringStream stream(Pdf);
  stream.SetPosition(100);  // read from its start whatever its position
  mail.AddAttachment(&stream, "danfe.pdf", adAttachment);
  {
    // A stream added without a description is named after the time of day, so clock and time zone
    // are fixed to make the name predictable: 13:04:05.067 gives "file_130405067". The inner block
    // confines both settings to the two adds that need them.
    ScopedClock at(UTCToInstant(EncodeDateTime(2024, 3, 15, 13, 4, 5, 67)));
    ScopedTimeZone utc("UTC");
    mail.AddAttachment(&stream);
    // A description of blanks only counts as none. The clock stands still, so this entry gets the
    // same name as the one before it: equal names are accepted, not made unique.
    mail.AddAttachment(&stream, "  ", adAttachment);
  }
  // Asserted rather than expected, because the lines below index up to entry 4.
  ASSERT_EQ(mail.Attachments().Count(), 5);
  const TMailAttachment& xml = *mail.Attachments()[0];
  EXPECT_EQ(xml.FileName(), Xml());
  EXPECT_EQ(xml.Description(), "35240312345678000199550010000001231123456789-nfe.xml");
  EXPECT_EQ(xml.Disposition(), adAttachment);
  EXPECT_EQ(xml.Stream().Bytes(), NotaXml);
  EXPECT_EQ(mail.Attachments()[1]->Disposition(), adInline);
  EXPECT_EQ(mail.Attachments()[1]->Stream().Bytes(), Png);
  EXPECT_EQ(mail.Attachments()[2]->FileName(), "danfe.pdf");
  EXPECT_EQ(mail.Attachments()[2]->Description(), "danfe.pdf");
  EXPECT_EQ(mail.Attachments()[2]->Stream().Bytes(), Pdf);
  EXPECT_EQ(mail.Attachments()[3]->Description(), "file_130405067");
  EXPECT_EQ(mail.Attachments()[3]->FileName(), "file_130405067");
  EXPECT_EQ(mail.Attachments()[3]->Disposition(), adInline);
  EXPECT_EQ(mail.Attachments()[4]->Description(), "file_130405067");

  // A missing file is refused when it is added, not later when the message is built or sent.
  EXPECT_EQ(MessageOf([&] { mail.AddAttachment(Dir.File("missing.xml"), "", adAttachment); }),
            "Add Attachment: File not Exists.");
  // A null stream raises the component's own error text. The cast makes the stream overload the
  // plain choice for a null argument.
  EXPECT_EQ(MessageOf([&] { mail.AddAttachment(static_cast<TStream*>(nullptr), "x", adAttachment); }),
            "Add Attachment: Access Violation.");
  EXPECT_EQ(mail.Attachments().Count(), 5);  // attachment errors clear nothing
  mail.ClearAttachments();
  EXPECT_EQ(mail.Attachments().Count(), 0);
}

TEST_F(QuilMailTest, PlainTextLayout) {
  TQuilMail mail;
  mail.SetFrom("from@x.com");
  mail.AddAddress("to@y.com");
  mail.SetSubject("Nota fiscal nº 123");
  // The HTML body is filled on purpose: with IsHTML off it must leave no trace in the tree or the
  // parts.
  mail.Body().SetText("<p>not sent without IsHTML</p>");
  // A bare LF separates lines as well. The text becomes two lines, and both arrive ended by CR LF.
  mail.AltBody().SetText("Olá,\nsegue a nota.");
  mail.AddAttachment(Xml(), "", adAttachment);
  const std::vector<std::string> message = Built(mail);
  EXPECT_THAT(Starting(message, "Tree: "), ElementsAre("Tree: multipart/mixed[text/plain,text/xml]"));
  // The attached XML is labelled windows-1252 while its bytes are compared with the original: the
  // label describes the part and must not cause a conversion. Its file name is taken from the
  // path, as no description was given.
  EXPECT_THAT(
      Starting(message, "Part: "),
      ElementsAre(PartLine("text/plain", "inline", "None", "None", "utf-8", TextBytes({"Olá,", "segue a nota."})),
                  PartLine("text/xml", "attachment", "35240312345678000199550010000001231123456789-nfe.xml", "None",
                           "windows-1252", NotaXml)));
  EXPECT_THAT(Starting(message, "Subject: "), ElementsAre("Subject: Nota fiscal nº 123"));
  EXPECT_THAT(Starting(message, "From: "), ElementsAre("From: from@x.com"));
  EXPECT_THAT(Starting(message, "X-mailer: "), ElementsAre("X-mailer: Halvex - QuilMail"));
}

TEST_F(QuilMailTest, HtmlWithAlternativeTextLayout) {
  TQuilMail mail;
  mail.SetFrom("from@x.com");
  mail.SetFromName("Remetente Ção");
  mail.AddAddress("to@y.com");
  mail.SetIsHTML(true);
  // The reference is written "CID:" in capitals, so the search for it must not depend on the case
  // of the scheme.
  mail.Body().SetText("<html><body><img src=\"CID:Logo.png\"><p>Olá</p></body></html>");
  mail.AltBody().SetText("Olá");
  mail.AddAttachment(Dir.File("logo.png"), "Logo.png", adInline);
  // The HTML does not refer to this description, so the part gets no content ID. The name it is
  // sent under still comes from the path and not from "nota.xml".
  mail.AddAttachment(Xml(), "nota.xml", adAttachment);
  const std::vector<std::string> message = Built(mail);
  // With both texts present the outer part is an alternative, plain text first and HTML last,
  // since mail readers take the last form they can show. All attachments join the HTML in the
  // related part, including the XML that it does not mention.
  EXPECT_THAT(Starting(message, "Tree: "),
              ElementsAre("Tree: multipart/alternative[text/plain,multipart/related[text/html,image/png,text/xml]]"));
  EXPECT_THAT(Starting(message, "Part: "),
              ElementsAre(PartLine("text/plain", "inline", "None", "None", "utf-8", TextBytes({"Olá"})),
                          PartLine("text/html", "inline", "None", "None", "utf-8",
                                   TextBytes({"<html><body><img src=\"CID:Logo.png\"><p>Olá</p></body></html>"})),
                          // The description names the content ID the HTML refers to.
                          PartLine("image/png", "inline", "logo.png", "<Logo.png>", "None", Png),
                          PartLine("text/xml", "attachment", "35240312345678000199550010000001231123456789-nfe.xml",
                                   "None", "windows-1252", NotaXml)));
  // The name holds letters outside ASCII, so the header carries it encoded; the reader shows it
  // decoded.
  EXPECT_THAT(Starting(message, "From: "), ElementsAre("From: Remetente Ção <from@x.com>"));
}

TEST_F(QuilMailTest, HtmlOnlyLayoutAndNoContentIdWithoutHtml) {
  TQuilMail mail;
  mail.SetFrom("from@x.com");
  mail.AddAddress("to@y.com");
  mail.SetIsHTML(true);
  mail.Body().SetText("<p>cid:danfe.pdf</p>");
  // Being an ordinary attachment does not keep the PDF from getting a content ID: the reference in
  // the HTML decides, not the disposition.
  mail.AddAttachment(Dir.File("danfe.pdf"), "danfe.pdf", adAttachment);
  std::vector<std::string> message = Built(mail);
  // Without an alternative text there is nothing to choose between, so the HTML and the attachment
  // sit side by side in a mixed part.
  EXPECT_THAT(Starting(message, "Tree: "), ElementsAre("Tree: multipart/mixed[text/html,application/pdf]"));
  EXPECT_THAT(Starting(message, "Part: ")[1],
              PartLine("application/pdf", "attachment", "danfe.pdf", "<danfe.pdf>", "None", Pdf));

  // The same component is built again. With HTML off the body is dropped, and with it the content
  // ID, so neither may linger from the first build. No text part is left, which moves the PDF from
  // index 1 to index 0.
  mail.SetIsHTML(false);
  message = Built(mail);
  EXPECT_THAT(Starting(message, "Tree: "), ElementsAre("Tree: multipart/mixed[application/pdf]"));
  EXPECT_THAT(Starting(message, "Part: ")[0],
              PartLine("application/pdf", "attachment", "danfe.pdf", "None", "None", Pdf));
}

TEST_F(QuilMailTest, HeaderFields) {
  TQuilMail mail;
  mail.SetFrom("from@x.com");
  mail.SetFromName("Loja");
  mail.AddAddress("to@y.com", "Cliente");
  mail.AddCC("cc@y.com");
  mail.AddBCC("bcc@y.com");
  mail.AddReplyTo("r1@x.com", "Um");
  mail.AddReplyTo("r2@x.com");
  mail.SetReadingConfirmation(true);
  mail.SetDeliveryConfirmation(true);
  mail.SetPriority(MP_high);
  mail.AltBody().SetText("x");
  mail.BuildMimeMess();  // a message built twice carries each header once
  const std::vector<std::string> message = Built(mail);
  EXPECT_THAT(Starting(message, "To: "), ElementsAre("To: Cliente <to@y.com>"));
  EXPECT_THAT(Starting(message, "Cc: "), ElementsAre("Cc: cc@y.com"));
  // Blind copies must not show up in the message itself; they are passed to the server only as
  // recipients of the envelope.
  EXPECT_TRUE(Starting(message, "Bcc: ").empty());
  // Every reply-to address, as a list.
  EXPECT_THAT(Starting(message, "Reply-To: "), ElementsAre("Reply-To: r1@x.com, r2@x.com"));
  // The receipt goes back to the sender, so the value is built from From and FromName. The reader
  // leaves the quotes in this line, while it drops them in "To: ".
  EXPECT_THAT(Starting(message, "Disposition-Notification-To: "),
              ElementsAre("Disposition-Notification-To: \"Loja\" <from@x.com>"));
  EXPECT_THAT(Starting(message, "Return-Receipt-To: "), ElementsAre("Return-Receipt-To: \"Loja\" <from@x.com>"));
  // High priority is written as the number 1.
  EXPECT_THAT(Starting(message, "X-Priority: "), ElementsAre("X-Priority: 1"));
  // The delivery receipt header comes first.
  const std::string raw = ReadFile(Dir.File("built.eml"));
  // Both headers were found above, so these are real positions. A missing one would give npos, the
  // largest value, and could pass the comparison by accident.
  EXPECT_LT(raw.find("Return-Receipt-To:"), raw.find("Disposition-Notification-To:"));
  TStringStream stream;
  // Saving to a stream must give the same bytes as saving to a file. The whole message is
  // compared, so a generated value that differed between the two would show here.
  EXPECT_TRUE(mail.SaveToStream(stream));
  EXPECT_EQ(stream.DataString(), raw);
}

// The sender's name goes into the receipt headers as into From: encoded, so
// a name with a line break cannot add header lines of its own.
TEST_F(QuilMailTest, ASendersNameWithALineBreakAddsNoHeaderLine) {
  TQuilMail mail;
  mail.SetFrom("from@x.com");
  // Written out as it stands, this name would end the header line and start a second one called
  // X-Evil.
  mail.SetFromName("Loja\r\nX-Evil: 1");
  mail.AddAddress("to@y.com");
  mail.SetReadingConfirmation(true);
  mail.SetDeliveryConfirmation(true);
  mail.AltBody().SetText("x");
  // Read raw: python's reader itself refuses a decoded name with a line break.
  mail.SaveToFile(Dir.File("built.eml"));
  const std::string raw = ReadFile(Dir.File("built.eml"));
  // Cuts the message at the empty line that ends the headers. The added 2 keeps the line break of
  // the last header, which the loop below needs to find that line.
  const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
  std::vector<std::string> lines;
  // Each pass takes the text up to the next CR LF and continues two bytes after it. For
  // "A\r\nB\r\n" the starts are 0, 3 and 6, and the search from 6 finds nothing and ends the loop.
  for (size_t at = 0, end; (end = head.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(head.substr(at, end - at));
  EXPECT_TRUE(Starting(lines, "X-Evil").empty()) << head;
  for (const char* name : {"From: ", "Disposition-Notification-To: ", "Return-Receipt-To: "}) {
    const std::vector<std::string> found = Starting(lines, name);
    // Exactly one line per header; the assert also guards the reads of the first entry that
    // follow.
    ASSERT_EQ(found.size(), 1u) << name << head;
    // The line break is still in the name, but as the encoded characters =0D=0A, which cannot end
    // a header line.
    EXPECT_NE(found[0].find("=0D=0A"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("<from@x.com>"), std::string::npos) << found[0];
  }
}

// A stream that refuses every write.
class BrokenStream : public TMemoryStream {
public:
  // Reporting zero bytes taken is how this stream fails; it raises nothing. The component has to
  // compare the count with what it wanted to write.
  int64_t Write(const void*, int64_t) override { return 0; }
};

TEST(QuilMail, SaveToStreamReportsAFailedWrite) {
  TQuilMail mail;
  mail.SetFrom("a@x.com");
  mail.BuildMimeMess();
  BrokenStream broken;
  // The failed write comes back as false and not as an exception, so a caller must check the
  // result.
  EXPECT_FALSE(mail.SaveToStream(broken));
  mail.SaveToFile("");  // builds, writes nothing
}

TEST(QuilMail, AssignCopiesWhatASendNeeds) {
  // The source is given values other than those the defaults test expects, so a setting that the
  // copy leaves out shows up as a difference below.
  TQuilMail source;
  source.SetHost("smtp.x.com");
  source.SetPort("587");
  source.SetUsername("ana");
  source.SetPassword("segredo");
  source.SetSetSSL(true);
  source.SetSetTLS(true);
  source.SetSSLType(LT_TLSv1_2);
  source.SetTimeOut(1234);
  source.SetDeliveryConfirmation(true);
  source.SetReadingConfirmation(true);
  source.SetPriority(MP_low);
  source.SetIsHTML(true);
  source.SetUseThread(true);
  source.SetAttempts(7);
  source.SetFrom("from@x.com");
  source.SetFromName("Loja");
  source.SetSubject("Assunto");
  source.SetDefaultCharset(ISO_8859_1);
  source.SetIDECharset(UTF_8);
  source.SetTag(42);
  int called = 0;
  // The handler counts its calls, so calling the copied one proves that it is this handler and not
  // just some handler.
  source.SetOnBeforeMailProcess([&called](TObject*) { ++called; });
  source.AddAddress("to@y.com");
  source.AddCC("cc@y.com");
  source.AddBCC("bcc@y.com");
  source.AddReplyTo("r@y.com");
  source.Body().SetText("<p>b</p>");
  source.AltBody().SetText("b");
  TStringStream bytes("conteúdo");
  source.AddAttachment(&bytes, "a.txt", adAttachment);
  source.MIMEMess().Header().SetOrganization("Org");
  source.MIMEMess().Header().CustomHeaders().Add("X-Teste: 1");

  TQuilMail copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Host(), "smtp.x.com");
  EXPECT_EQ(copy.Port(), "587");
  EXPECT_EQ(copy.Username(), "ana");
  EXPECT_EQ(copy.Password(), "segredo");
  EXPECT_TRUE(copy.SetSSL());
  EXPECT_TRUE(copy.SetTLS());
  EXPECT_EQ(copy.SSLType(), LT_TLSv1_2);
  EXPECT_EQ(copy.TimeOut(), 1234);
  EXPECT_TRUE(copy.DeliveryConfirmation());
  EXPECT_TRUE(copy.ReadingConfirmation());
  EXPECT_EQ(copy.Priority(), MP_low);
  EXPECT_TRUE(copy.IsHTML());
  EXPECT_TRUE(copy.UseThread());
  EXPECT_EQ(copy.Attempts(), 7);
  EXPECT_EQ(copy.From(), "from@x.com");
  EXPECT_EQ(copy.FromName(), "Loja");
  EXPECT_EQ(copy.Subject(), "Assunto");
  EXPECT_EQ(copy.DefaultCharset(), ISO_8859_1);
  EXPECT_EQ(copy.IDECharset(), UTF_8);
  EXPECT_EQ(copy.Tag(), 42);
  // Asserted first, because the next line calls the handler and an empty one cannot be called.
  ASSERT_TRUE(copy.OnBeforeMailProcess());
  copy.OnBeforeMailProcess()(&copy);
  EXPECT_EQ(called, 1);
  EXPECT_THAT(copy.MIMEMess().Header().ToList().ToVector(), ElementsAre("to@y.com"));
  EXPECT_THAT(copy.MIMEMess().Header().CCList().ToVector(), ElementsAre("cc@y.com"));
  EXPECT_THAT(copy.BCC().ToVector(), ElementsAre("bcc@y.com"));
  EXPECT_THAT(copy.ReplyTo().ToVector(), ElementsAre("r@y.com"));
  // The text is kept as lines and read back with CR LF after each, so it returns two characters
  // longer than it was set.
  EXPECT_EQ(copy.Body().Text(), "<p>b</p>\r\n");
  EXPECT_EQ(copy.AltBody().Text(), "b\r\n");
  ASSERT_EQ(copy.Attachments().Count(), 1);
  // The attachment is a second object with the same bytes. The copy can therefore clear its list,
  // as a send does, without touching the source.
  EXPECT_NE(copy.Attachments()[0], source.Attachments()[0]);
  EXPECT_EQ(copy.Attachments()[0]->Stream().Bytes(), "conteúdo");
  EXPECT_EQ(copy.Attachments()[0]->Disposition(), adAttachment);
  EXPECT_EQ(copy.MIMEMess().Header().Organization(), "Org");
  EXPECT_THAT(copy.MIMEMess().Header().CustomHeaders().ToVector(), ElementsAre("X-Teste: 1"));

  // A source of another type is refused with an exception instead of being copied in part.
  TComponent other;
  EXPECT_EQ(MessageOf([&] { copy.Assign(&other); }), "Source must be TQuilMail");
}

// --- Sending ---------------------------------------------------------------------------

// Records the steps and the errors a send reports.
struct Recorder {
  // The handlers hold a pointer to this recorder, so it has to be alive during every send of the
  // mail it is attached to.
  void Attach(TQuilMail& Mail) {
    Mail.SetOnMailProcess([this](TObject*, TMailStatus Status) { Steps.push_back(Status); });
    Mail.SetOnBeforeMailProcess([this](TObject*) { ++Before; });
    Mail.SetOnAfterMailProcess([this](TObject*) { ++After; });
  }
  std::vector<TMailStatus> Steps;
  int Before = 0;
  // Stays 0 when a send fails: the closing handler runs after a finished send only.
  int After = 0;
};

// The component holds no message any more.
void ExpectCleared(TQuilMail& Mail) {
  // Looks only at what belongs to one message. Whatever outlives a send, such as the sender, has
  // to be checked by the test itself.
  EXPECT_EQ(Mail.Subject(), "");
  EXPECT_EQ(Mail.Body().Count(), 0);
  EXPECT_EQ(Mail.AltBody().Count(), 0);
  EXPECT_EQ(Mail.Attachments().Count(), 0);
  EXPECT_EQ(Mail.MIMEMess().Header().ToList().Count(), 0);
  EXPECT_EQ(Mail.MIMEMess().Header().CCList().Count(), 0);
  EXPECT_EQ(Mail.BCC().Count(), 0);
  EXPECT_EQ(Mail.ReplyTo().Count(), 0);
}

TEST_F(QuilMailTest, AMailWithItsDocumentReachesTheServerOverStartTlsWithAuth) {
  QUIL_REQUIRE_PROGRAM("/usr/lib/python3/dist-packages/aiosmtpd");
  SelfSignedCert cert;
  SmtpServer server({"--cert", cert.Cert, "--key", cert.Key, "--user", "ana@x.com", "--password", "segredo"});
  // Without a real port there is nothing to connect to, so the test stops before it sets up the
  // mail.
  ASSERT_NE(server.PortText(), "0");
  TQuilMail mail;
  Recorder recorder;
  recorder.Attach(mail);
  mail.SetHost("127.0.0.1");
  mail.SetPort(server.PortText());
  mail.SetUsername("ana@x.com");
  mail.SetPassword("segredo");
  mail.SetSetTLS(true);
  mail.SetTimeOut(PatienceMs);
  mail.SetFrom("ana@x.com");
  mail.SetFromName("Ana");
  mail.AddAddress("cliente@y.com");
  mail.AddCC("contador@y.com");
  // Two blind copies in one text. They become two recipients in the envelope, yet only one blind
  // copy step is reported below.
  mail.AddBCC("arquivo@x.com;auditoria@x.com");
  mail.AddReplyTo("vendas@x.com");
  mail.SetSubject("NF-e 123");
  mail.SetIsHTML(true);
  mail.Body().SetText("<p>Segue a nota.</p>");
  mail.AltBody().SetText("Segue a nota.");
  mail.AddAttachment(Xml(), "", adAttachment);
  // Raises on failure, so reaching the next line already means that each step was accepted.
  mail.Send();
  EXPECT_EQ(mail.GetLastSmtpError(), "");
  ExpectCleared(mail);
  EXPECT_EQ(mail.From(), "ana@x.com");  // sender and server stay
  EXPECT_EQ(mail.Host(), "127.0.0.1");
  // One status is reported per list, not per address, and the reply-to list has none because it is
  // never sent as a recipient. The headers and parts are built before the login.
  EXPECT_THAT(recorder.Steps,
              ElementsAre(pmsStartProcess, pmsConfigHeaders, pmsAddingMimeParts, pmsLoginSMTP, pmsStartSends, pmsSendTo,
                          pmsSendCC, pmsSendBCC, pmsSendData, pmsLogoutSMTP, pmsDone));
  EXPECT_EQ(recorder.Before, 1);
  EXPECT_EQ(recorder.After, 1);

  ASSERT_TRUE(server.HasMessage(1));
  // The envelope is JSON text. Searching for the whole recipient array also fixes the order (to,
  // copy, blind copies) and rules out extra entries.
  const std::string envelope = server.Envelope(1);
  // Blind copies are recipients; reply-to addresses are not.
  EXPECT_NE(envelope.find(R"("rcpt_tos": ["cliente@y.com", "contador@y.com", "arquivo@x.com", "auditoria@x.com"])"),
            std::string::npos)
      << envelope;
  EXPECT_NE(envelope.find(R"("mail_from": "ana@x.com")"), std::string::npos);
  EXPECT_NE(envelope.find(R"("auth": "ana@x.com")"), std::string::npos);
  const std::vector<std::string> message = ReadMessage(server.MessageFile(1));
  EXPECT_THAT(Starting(message, "To: "), ElementsAre("To: cliente@y.com"));
  EXPECT_THAT(Starting(message, "Cc: "), ElementsAre("Cc: contador@y.com"));
  EXPECT_TRUE(Starting(message, "Bcc: ").empty());
  EXPECT_THAT(Starting(message, "Reply-To: "), ElementsAre("Reply-To: vendas@x.com"));
  EXPECT_THAT(Starting(message, "Tree: "),
              ElementsAre("Tree: multipart/alternative[text/plain,multipart/related[text/html,text/xml]]"));
  EXPECT_EQ(Starting(message, "Part: ").back(),
            PartLine("text/xml", "attachment", "35240312345678000199550010000001231123456789-nfe.xml", "None",
                     "windows-1252", NotaXml));
}

// The three layouts reach a real server as they were built: python3 reads
// the same parts in the saved message and in the one the server got.
TEST_F(QuilMailTest, TheServerReceivesEachLayoutAsBuilt) {
  QUIL_REQUIRE_PROGRAM("/usr/lib/python3/dist-packages/aiosmtpd");
  SmtpServer server;
  ASSERT_NE(server.Port, 0);
  struct Layout {
    // Turns IsHTML on or off. The HTML body is filled in either way, so the plain layout also
    // proves that it is left out.
    bool Html;
    bool Alternative;
    const char* Tree;
  };
  const Layout layouts[] = {
      {false, true, "Tree: multipart/mixed[text/plain,text/xml,image/png]"},
      {true, true, "Tree: multipart/alternative[text/plain,multipart/related[text/html,text/xml,image/png]]"},
      {true, false, "Tree: multipart/mixed[text/html,text/xml,image/png]"},
  };
  // The server numbers the messages it receives from 1 over the whole test, so the count goes up
  // once per layout.
  int number = 0;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.Tree);
    TQuilMail mail;
    mail.SetHost("127.0.0.1");
    mail.SetPort(server.PortText());
    mail.SetTimeOut(PatienceMs);
    mail.SetFrom("a@x.com");
    mail.AddAddress("b@y.com");
    mail.AddBCC("c@y.com");
    mail.SetSubject("Três formas");
    mail.SetIsHTML(layout.Html);
    mail.Body().SetText("<p>Corpo <img src=\"cid:logo.png\"></p>");
    if (layout.Alternative) mail.AltBody().SetText("Corpo em texto");
    mail.AddAttachment(Xml(), "", adAttachment);
    mail.AddAttachment(Dir.File("logo.png"), "logo.png", adInline);
    // Must come before the send, which clears the message and would leave nothing to build.
    const std::vector<std::string> built = Built(mail);
    mail.Send();
    ASSERT_TRUE(server.HasMessage(++number));
    const std::vector<std::string> received = ReadMessage(server.MessageFile(number));
    EXPECT_THAT(Starting(received, "Tree: "), ElementsAre(layout.Tree));
    EXPECT_EQ(Starting(received, "Part: "), Starting(built, "Part: "));
    EXPECT_EQ(Starting(received, "Subject: "), Starting(built, "Subject: "));
    EXPECT_TRUE(Starting(received, "Bcc: ").empty());
    EXPECT_NE(server.Envelope(number).find(R"("rcpt_tos": ["b@y.com", "c@y.com"])"), std::string::npos);
  }
}

TEST(QuilMail, TheServerSizeLimitRefusesTheSender) {
  QUIL_REQUIRE_PROGRAM("/usr/lib/python3/dist-packages/aiosmtpd");
  SmtpServer server({"--size", "1000"});
  TQuilMail mail;
  mail.SetHost("127.0.0.1");
  mail.SetPort(server.PortText());
  mail.SetTimeOut(PatienceMs);
  mail.SetFrom("a@x.com");
  mail.AddAddress("b@y.com");
  // The text alone is twice the server's limit of 1000 bytes. The size is announced with the
  // sender, so the refusal comes at that step and no message data is stored.
  mail.AltBody().SetText(std::string(2000, 'x'));
  EXPECT_EQ(MessageOf([&] { mail.Send(); }),
            "SMTP Error: Unable to send MailFrom.\r\n552 Error: message size exceeds fixed maximum message size");
  EXPECT_FALSE(server.HasMessage(1));
}

// A scripted server: every command answered as the rules say, the others
// as a server that accepts everything.
std::string Server(const std::string& Rules, const std::string& Ehlo = R"(["250-peer", "250 DSN"])",
                   int Connections = 1) {
  // Rules are JSON objects that match a command and give its reply. By default the peer offers
  // DSN, so a mail may ask for delivery notices, and it serves one connection; a test with two
  // sends or repeated logins must ask for more.
  return AcceptingServer(Rules, Ehlo, Connections);
}

// A component with a message to the scripted server.
void Prepare(TQuilMail& Mail, const SmtpPeer& Peer) {
  // Each list gets one address of its own, so a rule on b, c or d makes exactly the To, CC or BCC
  // step fail. The adders append, so a second call on the same component is only right after a
  // send has cleared the first message.
  Mail.SetHost("127.0.0.1");
  Mail.SetPort(Peer.PortText());
  Mail.SetTimeOut(PatienceMs);
  Mail.SetFrom("a@x.com");
  Mail.AddAddress("b@y.com");
  Mail.AddCC("c@y.com");
  Mail.AddBCC("d@y.com");
  Mail.SetSubject("s");
  Mail.AltBody().SetText("t");
}

// Every failure of a step becomes one exception with the step's text and
// what the server said on each failed try; the component is cleared.
struct FailureCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* Name;
  std::string Rules;
  std::string Message;
  // The status reported right before pmsError, which shows where the send stopped.
  TMailStatus LastStep;
  // The login case asks for 2, so that its second try finds the peer ready for another connection.
  int Connections = 1;
};

class QuilMailFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(QuilMailFailures, OneExceptionPerFailedStep) {
  const FailureCase& c = GetParam();
  SmtpPeer peer(Server(c.Rules, R"(["250-peer", "250 DSN"])", c.Connections));
  TQuilMail mail;
  Recorder recorder;
  recorder.Attach(mail);
  Prepare(mail, peer);
  // Two tries are the fewest that show both a reply that changes between tries and one that
  // repeats.
  mail.SetAttempts(2);
  EXPECT_EQ(MessageOf([&] { mail.Send(); }), c.Message);
  // The text stays readable after the failure, although the message itself has been cleared.
  EXPECT_EQ(mail.GetLastSmtpError(), c.Message);
  // Guards the index below: with fewer than two steps, size minus 2 would wrap round to a huge
  // number.
  ASSERT_GE(recorder.Steps.size(), 2u);
  EXPECT_EQ(recorder.Steps.back(), pmsError);
  EXPECT_EQ(recorder.Steps[recorder.Steps.size() - 2], c.LastStep);
  EXPECT_EQ(recorder.After, 0);
  ExpectCleared(mail);
}

// In the MailFrom case the first rule is used up after one reply, so the first try gets 451 and
// the second falls through to 550; both replies are listed in that order. In the MailTo case both
// tries get the same 550, and the text holds it once.
INSTANTIATE_TEST_SUITE_P(
    Steps, QuilMailFailures,
    ::testing::Values(
        FailureCase{"Login", R"({"match": "EHLO .*|HELO .*", "reply": ["421 4.3.2 Shutting down"]})",
                    "SMTP Error: Unable to Login.\r\n421 4.3.2 Shutting down\r\n0 - ", pmsLoginSMTP, 2},
        FailureCase{"MailFrom",
                    R"({"match": "MAIL FROM:.*", "times": 1, "reply": ["451 4.3.0 Try again"]},
                       {"match": "MAIL FROM:.*", "reply": ["550 5.7.1 Sender refused"]})",
                    "SMTP Error: Unable to send MailFrom.\r\n451 4.3.0 Try again\r\n550 5.7.1 Sender refused",
                    pmsStartSends},
        FailureCase{"MailTo", R"({"match": "RCPT TO:<b@y.com>", "reply": ["550 5.1.1 No such user"]})",
                    "SMTP Error: Unable to send MailTo.\r\n550 5.1.1 No such user", pmsSendTo},
        FailureCase{"CC", R"({"match": "RCPT TO:<c@y.com>", "reply": ["550 5.1.1 No such user"]})",
                    "SMTP Error: Unable to send CC list.\r\n550 5.1.1 No such user", pmsSendCC},
        FailureCase{"BCC", R"({"match": "RCPT TO:<d@y.com>", "reply": ["452 4.5.3 Too many recipients"]})",
                    "SMTP Error: Unable to send BCC list.\r\n452 4.5.3 Too many recipients", pmsSendBCC},
        FailureCase{"Data", R"({"match": "DATA", "reply": ["554 5.5.1 No valid recipients"]})",
                    "SMTP Error: Unable to send Mail data.\r\n554 5.5.1 No valid recipients", pmsSendData},
        FailureCase{"Logout", R"({"match": "QUIT", "reply": ["500 5.5.2 What"]})",
                    "SMTP Error: Unable to Logout.\r\n500 5.5.2 What", pmsLogoutSMTP}),
    [](const ::testing::TestParamInfo<FailureCase>& Info) { return Info.param.Name; });

// --- Addresses that would break a line ------------------------------------------------

// Every way an address reaches the server: the component's adders and its
// sender (header and envelope), and the client's envelope commands. A
// component entry must raise the refusal; a client entry must answer false.
struct AddressEntry {
  const char* Name;
  // Each entry fills one of the two functions and leaves the other empty. The test chooses its
  // branch by whether this one is set.
  std::function<void(TQuilMail&, const std::string&)> Component;
  std::function<bool(TSMTPSend&, const std::string&)> Client;
};

// Adders with a display name have entries of their own, because they wrap the address in further
// text and must still check the address itself.
const AddressEntry AddressEntries[] = {
    {"AddAddress", [](TQuilMail& Mail, const std::string& A) { Mail.AddAddress(A); }, nullptr},
    {"AddAddressWithName", [](TQuilMail& Mail, const std::string& A) { Mail.AddAddress(A, "Ana"); }, nullptr},
    {"AddCC", [](TQuilMail& Mail, const std::string& A) { Mail.AddCC(A); }, nullptr},
    {"AddBCC", [](TQuilMail& Mail, const std::string& A) { Mail.AddBCC(A); }, nullptr},
    {"AddReplyTo", [](TQuilMail& Mail, const std::string& A) { Mail.AddReplyTo(A); }, nullptr},
    {"AddReplyToWithName", [](TQuilMail& Mail, const std::string& A) { Mail.AddReplyTo(A, "Vendas"); }, nullptr},
    {"SetFrom", [](TQuilMail& Mail, const std::string& A) { Mail.SetFrom(A); }, nullptr},
    {"MailFrom", nullptr, [](TSMTPSend& Smtp, const std::string& A) { return Smtp.MailFrom(A, 0); }},
    {"MailTo", nullptr, [](TSMTPSend& Smtp, const std::string& A) { return Smtp.MailTo(A); }},
};

struct LineBreak {
  const char* Name;
  // A string and not a pointer, because the NUL case needs its length: a C string would end before
  // the zero byte and the break would vanish.
  std::string Text;
  std::string Shown;  // as the refusal's message writes it
};

// The shown form is written with visible escapes, so CR LF becomes four printable characters and
// the error message stays on one line.
const LineBreak LineBreaks[] = {
    {"CR", "\r", "\\r"}, {"LF", "\n", "\\n"}, {"CRLF", "\r\n", "\\r\\n"}, {"NUL", std::string(1, '\0'), "\\0"}};

// GoogleTest finds these overloads through the namespace of the types and uses them to print a
// parameter. Without them it would dump the raw bytes of the struct.
void PrintTo(const AddressEntry& Entry, std::ostream* Out) { *Out << Entry.Name; }
void PrintTo(const LineBreak& Break, std::ostream* Out) { *Out << Break.Name; }

class AddressesWithLineBreaks : public ::testing::TestWithParam<std::tuple<AddressEntry, LineBreak>> {};

TEST_P(AddressesWithLineBreaks, AreRefusedAndNothingOfThemReachesTheServer) {
  const auto& [entry, lineBreak] = GetParam();
  // Past the break: a header line for the message, a command for the
  // envelope.
  const std::string evil = "evil@example.com" + lineBreak.Text + "X-Evil: 1";
  // No rules, so the peer accepts everything: whatever is refused in this test is refused on the
  // client's side.
  SmtpPeer peer(Server(""));
  ASSERT_NE(peer.Port, 0);
  if (entry.Component) {
    TQuilMail mail;
    // Filled before the bad address is tried, so the send further down can show that nothing of
    // the earlier content was lost or replaced, the sender included.
    Prepare(mail, peer);
    // The binding is captured under its own name with an initializer, because not all compilers
    // let a lambda capture a structured binding directly.
    EXPECT_EQ(MessageOf([&, &entry = entry] { entry.Component(mail, evil); }),
              "Endereço de e-mail inválido (contém quebra de linha ou caractere nulo): evil@example.com" +
                  lineBreak.Shown + "X-Evil: 1");
    // The refusal costs the mail nothing: what it held still goes.
    EXPECT_EQ(MessageOf([&] { mail.Send(); }), "(no error)");
  } else {
    TSMTPSend smtp;
    smtp.SetTargetHost("127.0.0.1");
    smtp.SetTargetPort(peer.PortText());
    smtp.SetTimeout(10000);
    // The session must be open first; otherwise the false expected below could just mean that
    // there was no connection.
    ASSERT_TRUE(smtp.Login());
    EXPECT_FALSE(entry.Client(smtp, evil));
    // Nothing went out, so the session is still in step.
    EXPECT_TRUE(smtp.NoOp());
    EXPECT_TRUE(smtp.Logout());
  }
  ASSERT_TRUE(peer.Finish());
  // The full trace is searched for both halves of the bad text, so a cut or split address would be
  // noticed as well.
  const std::string trace = peer.Read("trace");
  EXPECT_EQ(trace.find("evil@"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("X-Evil"), std::string::npos) << trace;
  std::vector<std::string> commands;
  // The EHLO line is left out because it carries a name for this machine, which differs between
  // hosts.
  for (const std::string& line : peer.Commands())
    if (!line.starts_with("EHLO ")) commands.push_back(line);
  if (entry.Component)
    EXPECT_THAT(commands, ElementsAre("MAIL FROM:<a@x.com>", "RCPT TO:<b@y.com>", "RCPT TO:<c@y.com>",
                                      "RCPT TO:<d@y.com>", "DATA", ".", "QUIT"));
  else
    EXPECT_THAT(commands, ElementsAre("NOOP", "QUIT"));
}

// Combines nine entries with four breaks into 36 tests.
INSTANTIATE_TEST_SUITE_P(EveryEntry, AddressesWithLineBreaks,
                         ::testing::Combine(::testing::ValuesIn(AddressEntries), ::testing::ValuesIn(LineBreaks)),
                         [](const ::testing::TestParamInfo<std::tuple<AddressEntry, LineBreak>>& Info) {
                           // Gives names such as AddCC_CRLF, so a failure tells both the entry and
                           // the break.
                           return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
                         });

TEST(QuilMail, EachStepHasItsOwnAttempts) {
  // Two refusals of the sender and two of the recipient: with three tries
  // per step the mail still goes.
  SmtpPeer peer(Server(R"({"match": "MAIL FROM:.*", "times": 2, "reply": ["451 4.3.0 Busy"]},
                          {"match": "RCPT TO:<b@y.com>", "times": 2, "reply": ["451 4.3.0 Busy"]})"));
  TQuilMail mail;
  Prepare(mail, peer);
  // The number of attempts is left at its default of three, which is just enough: two refusals and
  // one success for each of the two steps.
  mail.Send();
  ASSERT_TRUE(peer.Finish());
  std::vector<std::string> envelope;
  for (const std::string& line : peer.Commands())
    if (line.starts_with("MAIL") || line.starts_with("RCPT")) envelope.push_back(line);
  // The sender takes three lines and the first recipient three more, because the count starts
  // afresh for each step. The other two recipients pass at once: 3 + 3 + 1 + 1 = 8 lines.
  EXPECT_THAT(envelope,
              ElementsAre("MAIL FROM:<a@x.com>", "MAIL FROM:<a@x.com>", "MAIL FROM:<a@x.com>", "RCPT TO:<b@y.com>",
                          "RCPT TO:<b@y.com>", "RCPT TO:<b@y.com>", "RCPT TO:<c@y.com>", "RCPT TO:<d@y.com>"));
}

TEST(QuilMail, ARefusedRecipientIsTriedAttemptsTimes) {
  SmtpPeer peer(Server(R"({"match": "RCPT TO:.*", "reply": ["550 5.1.1 No such user"]})"));
  TQuilMail mail;
  Prepare(mail, peer);
  EXPECT_EQ(MessageOf([&] { mail.Send(); }), "SMTP Error: Unable to send MailTo.\r\n550 5.1.1 No such user");
  ExpectCleared(mail);
  // A finished send ends its session with the logout step. This one stopped at a recipient, so the
  // connection is closed from here before the peer is waited for.
  mail.SMTP().Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  std::vector<std::string> rcpt;
  for (const std::string& line : peer.Commands())
    if (line.starts_with("RCPT")) rcpt.push_back(line);
  // The rule refuses every recipient, but only b appears: once its three tries are used up the
  // send stops, and c and d are never offered.
  EXPECT_THAT(rcpt, ElementsAre("RCPT TO:<b@y.com>", "RCPT TO:<b@y.com>", "RCPT TO:<b@y.com>"));
}

TEST(QuilMail, ARefusedAuthenticationStillLogsIn) {
  SmtpPeer peer(Server(R"({"match": "AUTH PLAIN .*", "reply": ["535 5.7.8 Bad credentials"]},
                          {"match": "MAIL FROM:.*", "reply": ["530 5.7.0 Authentication required"]})",
                       R"(["250-peer", "250 AUTH PLAIN"])"));
  TQuilMail mail;
  Prepare(mail, peer);
  mail.SetUsername("ana");
  mail.SetPassword("errada");
  mail.SetAttempts(1);
  // The error names the sender's step and not the login, so the refused credentials let the login
  // pass. The problem surfaces only when the server turns down the first command that needs them.
  EXPECT_EQ(MessageOf([&] { mail.Send(); }),
            "SMTP Error: Unable to send MailFrom.\r\n530 5.7.0 Authentication required");
}

TEST(QuilMail, NoServerNoConnection) {
  TQuilMail mail;
  mail.SetHost("");
  mail.SetFrom("a@x.com");
  // The empty host is caught before any connection is tried, as the socket that was never opened
  // shows.
  EXPECT_EQ(MessageOf([&] { mail.Send(); }), "SMTP Error: Server not informed");
  EXPECT_EQ(mail.SMTP().Sock().Socket(), INVALID_SOCKET);

  RefusingPort port;
  mail.SetHost("127.0.0.1");
  mail.SetPort(std::to_string(port.Port));
  // The first failure kept the sender, so only host and port had to be set for this send. The text
  // uses the Windows socket number for a refused connection, and the three equal failures are
  // listed once.
  EXPECT_EQ(MessageOf([&] { mail.Send(); }), "SMTP Error: Unable to Login.\r\n10061 - Connection refused");
}

TEST(QuilMail, DeliveryStatusNotification) {
  {
    // This greeting leaves out DSN. Asking such a server for delivery notices ends the send with
    // an error instead of dropping the request.
    SmtpPeer peer(Server("", R"(["250-peer", "250 SIZE 100000"])"));
    TQuilMail mail;
    Prepare(mail, peer);
    mail.SetDeliveryConfirmation(true);
    EXPECT_EQ(MessageOf([&] { mail.Send(); }),
              "SMTP Error: The SMTP Server does not support Delivery Status Notification");
  }
  // Two sends follow, each with a session of its own, so the peer has to serve two connections.
  SmtpPeer peer(Server("", R"(["250-peer", "250-SIZE 100000", "250 DSN"])", 2));
  TQuilMail mail;
  Prepare(mail, peer);
  mail.SetDeliveryConfirmation(true);
  mail.Send();
  // The next mail without the option asks for nothing.
  Prepare(mail, peer);
  mail.SetDeliveryConfirmation(false);
  mail.Send();
  ASSERT_TRUE(peer.Finish());
  std::vector<std::string> envelope;
  // The size depends on the generated message, so the line is cut before it, which leaves the
  // blank seen in the expected sender lines. Where "SIZE=" is absent, find gives npos and substr
  // keeps the whole line.
  for (const std::string& line : peer.Commands())
    if (line.starts_with("MAIL") || line.starts_with("RCPT")) envelope.push_back(line.substr(0, line.find("SIZE=")));
  EXPECT_THAT(envelope,
              ElementsAre("MAIL FROM:<a@x.com> ", "RCPT TO:<b@y.com> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;b@y.com",
                          "RCPT TO:<c@y.com> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;c@y.com",
                          "RCPT TO:<d@y.com> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;d@y.com", "MAIL FROM:<a@x.com> ",
                          "RCPT TO:<b@y.com>", "RCPT TO:<c@y.com>", "RCPT TO:<d@y.com>"));
}

TEST(QuilMail, TheMessageSizeGoesWithTheSender) {
  SmtpPeer peer(Server("", R"(["250-peer", "250 SIZE 100000"])"));
  TQuilMail mail;
  Prepare(mail, peer);
  mail.Send();
  ASSERT_TRUE(peer.Finish());
  const std::vector<std::string> commands = peer.Commands();
  // The sender's command is read at index 1, right after the greeting at index 0.
  ASSERT_GE(commands.size(), 2u);
  // The bytes the server got: the lines with their line breaks (no line of
  // a message starts with a dot here, so none was stuffed).
  size_t size = 0;
  // Each line is recorded without its line break, so two bytes are added per line; an empty line
  // still counts for 2.
  for (const std::string& line : peer.Data()) size += line.size() + 2;
  EXPECT_EQ(commands[1], "MAIL FROM:<a@x.com> SIZE=" + std::to_string(size));
}

TEST(QuilMail, AnExceptionHandlerMaySilenceTheError) {
  SmtpPeer peer(Server(R"({"match": "RCPT TO:.*", "reply": ["550 5.1.1 No such user"]})"));
  TQuilMail mail;
  Prepare(mail, peer);
  mail.SetAttempts(1);
  std::vector<std::string> seen;
  mail.SetOnMailException([&seen](TObject*, const std::exception& E, bool& ThrowIt) {
    seen.push_back(E.what());
    // The flag arrives set, so a handler that does nothing leaves the error to be thrown.
    EXPECT_TRUE(ThrowIt);
    // Clearing the flag does not let the send go on. It replaces the error with EAbort, so the
    // caller still leaves Send by an exception, but a silent one.
    ThrowIt = false;
  });
  bool aborted = false;
  try {
    mail.Send();
  } catch (const EAbort&) {
    aborted = true;
  }
  EXPECT_TRUE(aborted);
  EXPECT_THAT(seen, ElementsAre("SMTP Error: Unable to send MailTo.\r\n550 5.1.1 No such user"));
  ExpectCleared(mail);
  // The attachment errors go the same way.
  EXPECT_EQ(MessageOf([&] { mail.AddAttachment("/no/such/file.xml"); }), "Operation aborted");
  EXPECT_EQ(seen.back(), "Add Attachment: File not Exists.");
  // A handler that leaves ThrowIt set lets the error go.
  mail.SetOnMailException([](TObject*, const std::exception&, bool&) {});
  EXPECT_EQ(MessageOf([&] { mail.AddAttachment("/no/such/file.xml"); }), "Add Attachment: File not Exists.");
}

}  // namespace
}  // namespace quil
