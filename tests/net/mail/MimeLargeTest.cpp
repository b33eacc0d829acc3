// Messages of hostile sizes: many parts side by side, multiparts nested deep
// and a header as long as a message read into the same tree python3's email
// package reads, from lines and from bytes; nesting past the parse limit
// neither reaches the stack's end nor loses what lies deeper; the lines a
// parsed tree shares are each part's own lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"
#include "net/mail/MimeMess.h"
#include "net/mail/MimePart.h"
#include "tests/net/mail/LargeMessages.h"
#include "tests/net/mail/MailTesting.h"

namespace quil {
namespace {

using test::ToHex;

// python3's reading of a message given on standard input: for each part in
// pre-order its depth, type, parameters (a text part that names no charset
// has the default one given), header lines (unfolded the way a header line
// is joined here) and either its preamble and epilogue or its body, in
// hexadecimal: as lines (joined by line breaks), and the epilogue and body
// also as bytes, which a tree read from bytes keeps.
const char* const PythonTreeScript = R"(
import re
import sys
from email import message_from_bytes

def unfold(value):
    lines = value.replace('\r\n', '\n').split('\n')
    return ' '.join([lines[0]] + [l.strip() for l in lines[1:]]).rstrip()

def hexed(text):
    return (text or '').encode('ascii', 'surrogateescape').hex()

def lines(text):
    pieces = re.split(r'\r\n|\r|\n', text or '')
    if pieces[-1] == '':
        pieces.pop()
    return hexed('\r\n'.join(pieces))

msg = message_from_bytes(sys.stdin.buffer.read())
limit = int(sys.argv[1])
default_charset = sys.argv[2]
stack = [(msg, 0)]
while stack:
    part, depth = stack.pop()
    print('part', depth)
    print('type', part.get_content_type().upper())
    print('boundary', part.get_boundary() or '')
    charset = part.get_content_charset()
    if not charset and part.get_content_maintype() == 'text':
        charset = default_charset
    print('charset', (charset or '').upper())
    print('filename', part.get_filename() or '')
    print('encoding', unfold(part.get('Content-Transfer-Encoding', '8BIT')))
    print('description', unfold(part.get('Content-Description', '')))
    print('disposition', (part.get_content_disposition() or '').upper())
    for name, value in part.items():
        print('header', name + ': ' + unfold(value))
    if part.is_multipart() and depth < limit:
        print('preamble', lines(part.preamble))
        print('epilogue', lines(part.epilogue))
        print('epilogue-bytes', hexed(part.epilogue))
        stack.extend((sub, depth + 1) for sub in reversed(part.get_payload()))
    elif not part.is_multipart():
        print('body', lines(part.get_payload()))
        print('body-bytes', hexed(part.get_payload()))
)";

std::string Joined(const TStringList& Lines) {
  std::string text;
  for (int n = 0; n < Lines.Count(); ++n) text += (n > 0 ? "\r\n" : "") + Lines[n];
  return text;
}

// The same description of our tree, down to Limit levels. A part read from
// lines has its body as lines; one read from bytes has it as one entry of
// bytes, which also ends a multipart's body after the lines of its epilogue.
void Describe(const TMimePart& Part, int Depth, int Limit, bool Binary, std::vector<std::string>& Out) {
  const auto asLines = [](const std::string& Bytes) {
    TStringList lines;
    lines.SetText(Bytes);
    return Joined(lines);
  };
  const auto lastEntry = [&Part] {
    return Part.PartBody().Count() > 0 ? Part.PartBody()[Part.PartBody().Count() - 1] : std::string();
  };
  Out.push_back("part " + std::to_string(Depth));
  Out.push_back("type " + UpperCase(Part.Primary() + "/" + Part.Secondary()));
  Out.push_back("boundary " + Part.Boundary());
  Out.push_back("charset " + std::string(Part.PrimaryCode() == MP_TEXT ? Part.Charset() : ""));
  Out.push_back("filename " + Part.FileName());
  Out.push_back("encoding " + Part.Encoding());
  Out.push_back("description " + Part.Description());
  Out.push_back("disposition " + Part.Disposition());
  for (int n = 0; n < Part.Headers().Count(); ++n) Out.push_back("header " + Part.Headers()[n]);
  if (Part.PrimaryCode() == MP_MULTIPART && Depth < Limit) {
    Out.push_back("preamble " + ToHex(Joined(Part.PrePart())));
    Out.push_back("epilogue " + ToHex(Joined(Binary ? Part.PostPart() : Part.PartBody())));
    if (Binary) Out.push_back("epilogue-bytes " + ToHex(lastEntry()));
    for (int n = 0; n < Part.GetSubPartCount(); ++n) Describe(*Part.GetSubPart(n), Depth + 1, Limit, Binary, Out);
  } else if (Part.PrimaryCode() != MP_MULTIPART) {
    if (!Binary) {
      Out.push_back("body " + ToHex(Joined(Part.PartBody())));
      return;
    }
    EXPECT_EQ(Part.PartBody().Count(), 1);
    Out.push_back("body " + ToHex(asLines(lastEntry())));
    Out.push_back("body-bytes " + ToHex(lastEntry()));
  }
}

// The first line where two descriptions part, or '' when they are the same:
// whole trees are too long for a failure to print.
std::string FirstDifference(const std::vector<std::string>& Ours, const std::vector<std::string>& Expected) {
  for (size_t n = 0; n < std::max(Ours.size(), Expected.size()); ++n) {
    const std::string a = n < Ours.size() ? Ours[n] : "(none)";
    const std::string b = n < Expected.size() ? Expected[n] : "(none)";
    if (a != b)
      return "line " + std::to_string(n) + ": ours '" + a.substr(0, 300) + "', python3's '" + b.substr(0, 300) + "'";
  }
  return {};
}

std::vector<std::string> PythonTree(const std::string& Message, int Limit) {
  return test::Lines(
      test::Python(PythonTreeScript, {std::to_string(Limit), TMimePart().DefaultCharset()}, test::WithInput(Message)));
}

// The description a tree read from lines gives: without the bytes.
std::vector<std::string> WithoutBytes(std::vector<std::string> Tree) {
  std::erase_if(Tree, [](const std::string& line) { return line.find("-bytes ") != std::string::npos; });
  return Tree;
}

// The message decoded from its lines, or from its header lines and its body
// bytes given apart.
void Decode(TMimeMess& Mess, const std::string& Message, bool Binary) {
  if (!Binary) {
    Mess.Lines().SetText(Message);
    Mess.DecodeMessage();
    return;
  }
  TStringList header;
  TMemoryStream body;
  test::SplitMessage(Message, header, body);
  Mess.DecodeMessageBinary(header, body);
}

std::vector<std::string> OurTree(const std::string& Message, int Limit, bool Binary) {
  TMimeMess mess;
  Decode(mess, Message, Binary);
  std::vector<std::string> out;
  Describe(mess.MessagePart(), 0, Limit, Binary, out);
  return out;
}

int Depth(const TMimePart& Root) {
  int depth = 0;
  for (const TMimePart* p = &Root; p->GetSubPartCount() > 0; p = p->GetSubPart(0)) ++depth;
  return depth;
}

// --- Trees python3 reads alike --------------------------------------------------------

TEST(MimeLargePython, ManyPartsSideBySide) {
  const std::string message = test::FlatMessage(2000);
  const std::vector<std::string> expected = PythonTree(message, MimeMaxParseLevel);
  ASSERT_GT(expected.size(), 2000u * 10);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "bytes" : "lines");
    EXPECT_EQ(FirstDifference(OurTree(message, MimeMaxParseLevel, binary), binary ? expected : WithoutBytes(expected)),
              "");
  }
}

TEST(MimeLargePython, ManyPartsOfNothingButTheirBoundaries) {
  const std::string message = test::EmptyPartsMessage(3000);
  const std::vector<std::string> expected = PythonTree(message, MimeMaxParseLevel);
  ASSERT_GT(expected.size(), 3000u * 8);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "bytes" : "lines");
    EXPECT_EQ(FirstDifference(OurTree(message, MimeMaxParseLevel, binary), binary ? expected : WithoutBytes(expected)),
              "");
  }
}

TEST(MimeLargePython, MultipartsNestedToTheParseLimit) {
  const std::string message = test::NestedMessage(MimeMaxParseLevel);
  const std::vector<std::string> expected = PythonTree(message, MimeMaxParseLevel);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "bytes" : "lines");
    EXPECT_EQ(FirstDifference(OurTree(message, MimeMaxParseLevel, binary), binary ? expected : WithoutBytes(expected)),
              "");
  }
}

TEST(MimeLargePython, AHeaderAsLongAsAMessage) {
  const std::string message = test::LargeHeaderMessage(200000);
  const std::vector<std::string> expected = PythonTree(message, 0);
  // The header fields as python3 reads them: addresses as (name, address)
  // pairs, the subject's encoded words decoded.
  const std::string fieldsScript = R"(
import sys
from email import message_from_bytes
from email.header import decode_header, make_header
from email.utils import getaddresses
msg = message_from_bytes(sys.stdin.buffer.read())
for name in ('To', 'CC'):
    for desc, addr in getaddresses([msg[name]]):
        print(name, (desc + '\t' + addr).encode().hex())
subject = ' '.join(l.strip() for l in msg['Subject'].replace('\r\n', '\n').split('\n'))
print('Subject', str(make_header(decode_header(subject))).encode().hex())
)";
  std::vector<std::string> fields;
  for (const std::string& line : test::Lines(test::Python(fieldsScript, {}, test::WithInput(message))))
    fields.push_back(line.substr(0, line.find(' ') + 1) + test::Local(test::FromHex(line.substr(line.find(' ') + 1))));
  ASSERT_GT(fields.size(), 1000u);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "bytes" : "lines");
    TMimeMess mess;
    Decode(mess, message, binary);
    std::vector<std::string> ours;
    Describe(mess.MessagePart(), 0, 0, binary, ours);
    EXPECT_EQ(FirstDifference(ours, binary ? expected : WithoutBytes(expected)), "");
    std::vector<std::string> read;
    for (const auto& [name, list] : {std::pair<std::string, TStringList*>{"To", &mess.Header().ToList()},
                                     std::pair<std::string, TStringList*>{"CC", &mess.Header().CCList()}})
      for (int n = 0; n < list->Count(); ++n)
        read.push_back(name + " " + GetEmailDesc((*list)[n]) + "\t" + GetEmailAddr((*list)[n]));
    read.push_back("Subject " + mess.Header().Subject());
    EXPECT_EQ(read, fields);
    EXPECT_EQ(mess.MessagePart().FileName(), "nota.txt");
    // All but From, To, CC, Subject, Date, MIME-Version and Content-Type.
    EXPECT_EQ(mess.Header().CustomHeaders().Count(), mess.MessagePart().Headers().Count() - 7);
  }
}

// --- Past the parse limit ---------------------------------------------------------------

TEST(MimeLargeDepth, LevelsPastTheLimitStayTheBodyOfTheLastLevel) {
  const int levels = MimeMaxParseLevel + 40;
  const std::string message = test::NestedMessage(levels);
  // Down to the limit, python3's tree; the last level holds the lines of
  // all the levels below it as its body, up to and with its closing line.
  const std::vector<std::string> expected = PythonTree(message, MimeMaxParseLevel);
  const std::string boundary = "--" + test::NestedBoundary(MimeMaxParseLevel);
  const size_t from = message.find(boundary + "\r\n") + boundary.size() + 2;
  const size_t closing = message.find(boundary + "--\r\n");
  TStringList deeper;
  deeper.SetText(message.substr(from, closing + boundary.size() + 2 - from));
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "bytes" : "lines");
    TMimeMess mess;
    Decode(mess, message, binary);
    std::vector<std::string> ours;
    Describe(mess.MessagePart(), 0, MimeMaxParseLevel, binary, ours);
    EXPECT_EQ(FirstDifference(ours, binary ? expected : WithoutBytes(expected)), "");
    TMimePart* last = &mess.MessagePart();
    while (last->GetSubPartCount() > 0) last = last->GetSubPart(0);
    EXPECT_EQ(last->SubLevel(), MimeMaxParseLevel);
    if (binary) {
      // The bytes up to the line break that belongs to the closing
      // boundary, then the nothing that follows that boundary.
      EXPECT_EQ(last->PartBody().ToVector(), (std::vector<std::string>{message.substr(from, closing - 2 - from), ""}));
    } else {
      EXPECT_EQ(last->PartBody().ToVector(), deeper.ToVector());
    }
  }
}

// Decoding is not recursive past the parse limit, so a message nested
// thousands deep reaches no further down the stack than one at the limit.
TEST(MimeLargeDepth, ThousandsOfLevelsDecodeWithoutRunningOutOfStack) {
  // Multiparts, and embedded messages, each inside the one before.
  std::string embedded = test::LargeMessageHead("Encaminhada");
  for (int level = 0; level < 5000; ++level) embedded += "Content-Type: message/rfc822\r\n\r\n";
  embedded += "Content-Type: text/plain\r\n\r\nleaf\r\n";
  for (const std::string& message : {test::NestedMessage(5000), embedded})
    for (bool binary : {false, true}) {
      SCOPED_TRACE(binary ? "bytes" : "lines");
      TMimeMess mess;
      Decode(mess, message, binary);
      EXPECT_EQ(Depth(mess.MessagePart()), MimeMaxParseLevel);
      TMimePart* last = &mess.MessagePart();
      while (last->GetSubPartCount() > 0) last = last->GetSubPart(0);
      last->DecodePart();
      EXPECT_NE(last->DecodedLines().Bytes().find("leaf"), std::string::npos);
    }
}

// --- The lines of a parsed tree ----------------------------------------------------------

// Each part's Lines are the run of the message between its boundaries (an
// embedded message's without trailing blanks), whether the tree is read,
// copied, or read again after a part's lines were changed.
TEST(MimeLargeLines, EachPartHasItsOwnRunOfTheMessage) {
  const std::vector<std::string> message = {
      "Subject: outer",
      "Content-Type: multipart/mixed; boundary=\"A\"",
      "",
      "--A",
      "Content-Type: message/rfc822",
      "",
      "",
      "Subject: inner  ",
      "Content-Type: multipart/alternative; boundary=\"B\" \t",
      "",
      "--B",
      "Content-Type: text/plain",
      "",
      "plain text   ",
      "--B--",
      "--A",
      "Content-Type: text/plain",
      "",
      "second",
      "--A--",
  };
  const std::vector<std::vector<std::string>> expected = {
      message,
      {"Content-Type: message/rfc822", "", "", "Subject: inner  ",
       "Content-Type: multipart/alternative; boundary=\"B\" \t", "", "--B", "Content-Type: text/plain", "",
       "plain text   ", "--B--"},
      {"Subject: inner", "Content-Type: multipart/alternative; boundary=\"B\"", "", "--B", "Content-Type: text/plain",
       "", "plain text", "--B--"},
      {"Content-Type: text/plain", "", "plain text"},
      {"Content-Type: text/plain", "", "second"},
  };
  const auto lines = [](TMimePart& Root) {
    std::vector<std::vector<std::string>> all;
    std::vector<TMimePart*> pending = {&Root};
    while (!pending.empty()) {
      TMimePart* part = pending.back();
      pending.pop_back();
      all.push_back(part->Lines().ToVector());
      for (int n = part->GetSubPartCount() - 1; n >= 0; --n) pending.push_back(part->GetSubPart(n));
    }
    return all;
  };
  TMimeMess mess;
  mess.Lines().AddStrings(message);
  mess.DecodeMessage();
  EXPECT_EQ(mess.Header().Subject(), "outer");
  TMimePart& root = mess.MessagePart();
  ASSERT_EQ(root.GetSubPartCount(), 2);
  TMimePart* inner = root.GetSubPart(0)->GetSubPart(0);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Headers()[0], "Subject: inner");
  EXPECT_EQ(inner->Boundary(), "B");

  // A copy made before any part's lines were asked for; then the message's
  // lines change, which changes no part's.
  TMimePart copy;
  copy.AssignSubParts(root);
  mess.Lines().Clear();
  EXPECT_EQ(lines(root), expected);
  EXPECT_EQ(lines(copy), expected);

  // A part's lines changed and read again: only that part changes.
  TMimePart* second = copy.GetSubPart(1);
  second->Lines().Put(2, "changed");
  second->DecomposeParts();
  second->DecodePart();
  EXPECT_EQ(second->DecodedLines().Bytes(), "changed\r\n");
  EXPECT_EQ(root.GetSubPart(1)->Lines()[2], "second");
  // A sub-part read again from its shared lines reads the same.
  TMimePart* again = root.GetSubPart(0);
  again->DecomposeParts();
  EXPECT_EQ(lines(root), expected);
  // Composing replaces the lines with the composed ones.
  root.ComposeParts();
  EXPECT_EQ(root.Lines()[root.Lines().Count() - 1], "--A--");
}

}  // namespace
}  // namespace quil
