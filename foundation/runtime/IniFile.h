#pragma once
// INI files: sections of name=value lines. TMemIniFile keeps the whole file in
// memory and writes it on UpdateFile; TIniFile reads and writes the file on
// every call. Sections and keys ignore case; when a key (or a section) is
// repeated, the first one wins; sections and keys keep their order.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"

namespace quil {

class TStream;

QUIL_DECLARE_EXCEPTION(EIniFileException, Exception)

// One line of INI text as TMemIniFile reads it: blanks and control
// characters around it are dropped; then an empty line or one starting with
// ';' is nothing, "[...]" heads a section, a line holding '=' is an entry
// (name and value split at the first '=', each trimmed), and any other line
// is kept as it is. The views point into the line.
struct TIniLine {
  enum TKind { ilNothing, ilSection, ilEntry, ilOther };
  TKind Kind = ilNothing;
  // The section's name, the entry's name, or the whole other line.
  std::string_view Name;
  // The entry's value.
  std::string_view Value;
};
TIniLine ParseIniLine(std::string_view Line);

class TCustomIniFile : public TObject {
public:
  explicit TCustomIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {}

  const std::string& FileName() const { return FFileName; }
  // The file holds a key or a password: it is written 0600, whatever the
  // umask grants, and stays 0600 when written again.
  bool Secret() const { return FSecret; }
  virtual void SetSecret(bool Value) { FSecret = Value; }

  virtual std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const = 0;
  virtual void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) = 0;
  // The names of the section's keys.
  virtual void ReadSection(std::string_view Section, TStrings& Strings) const = 0;
  virtual void ReadSections(TStrings& Strings) const = 0;
  // The section's lines as they are (name=value).
  virtual void ReadSectionValues(std::string_view Section, TStrings& Strings) const = 0;
  virtual void EraseSection(std::string_view Section) = 0;
  virtual void DeleteKey(std::string_view Section, std::string_view Ident) = 0;
  // Writes pending changes to the file.
  virtual void UpdateFile() = 0;

  // A section exists when it holds at least one key.
  virtual bool SectionExists(std::string_view Section) const;
  virtual bool ValueExists(std::string_view Section, std::string_view Ident) const;

  // Decimal or hexadecimal ("$1F", "0x1F") 32-bit integers; anything else
  // gives Default.
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
  void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
  // An integer: 0 is false, any other true; text that is no integer (or no
  // text) gives Default. Written as 1 or 0.
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  // Floats, dates and times in the text of the process-wide format settings;
  // text that does not convert gives Default.
  double ReadFloat(std::string_view Section, std::string_view Ident, double Default) const;
  void WriteFloat(std::string_view Section, std::string_view Ident, double Value);
  TDateTime ReadDate(std::string_view Section, std::string_view Ident, TDateTime Default) const;
  void WriteDate(std::string_view Section, std::string_view Ident, TDateTime Value);
  TDateTime ReadDateTime(std::string_view Section, std::string_view Ident, TDateTime Default) const;
  void WriteDateTime(std::string_view Section, std::string_view Ident, TDateTime Value);
  TDateTime ReadTime(std::string_view Section, std::string_view Ident, TDateTime Default) const;
  void WriteTime(std::string_view Section, std::string_view Ident, TDateTime Value);
  // Bytes as hexadecimal digits. Writing takes the stream from its position
  // to its end; reading writes the bytes at the stream's position, leaves the
  // position where they start and returns their count.
  void WriteBinaryStream(std::string_view Section, std::string_view Ident, TStream& Value);
  int ReadBinaryStream(std::string_view Section, std::string_view Ident, TStream& Value) const;

protected:
  void SetFileName(std::string_view Value) { FFileName = Value; }

private:
  std::string FFileName;
  bool FSecret = false;
};

// The whole file in memory. The constructor reads the file when it exists;
// nothing is written until UpdateFile.
class TMemIniFile : public TCustomIniFile {
public:
  // File bytes are read in Encoding (Windows-1252 by default); a UTF-8
  // byte-order mark means UTF-8, and UpdateFile then writes it back. The
  // file is the user's: read, and saved again by UpdateFile, where a link
  // at its name leads, the link kept. No file holds no values; a file that
  // is there but cannot be read raises the reading's error (EFReadRefused:
  // "Is a fifo").
  explicit TMemIniFile(std::string AFileName, TTextEncoding AEncoding = TTextEncoding::ANSI);
  ~TMemIniFile() override;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const override;
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) override;
  void ReadSection(std::string_view Section, TStrings& Strings) const override;
  void ReadSections(TStrings& Strings) const override;
  void ReadSectionValues(std::string_view Section, TStrings& Strings) const override;
  void EraseSection(std::string_view Section) override;
  void DeleteKey(std::string_view Section, std::string_view Ident) override;
  void UpdateFile() override;
  bool SectionExists(std::string_view Section) const override;
  bool ValueExists(std::string_view Section, std::string_view Ident) const override;

  void Clear();
  // The file as lines: "[Section]", its lines, then an empty line, for
  // every section.
  void GetStrings(TStrings& List) const;
  // Replaces everything with the INI text of List: blank lines and lines
  // starting with ';' are dropped, blanks around names, values and section
  // names are removed, lines before the first section are ignored and a
  // repeated section continues the first one.
  void SetStrings(const TStrings& List);
  // Changes the file name; with Reload, the contents are read from it.
  void Rename(std::string_view AFileName, bool Reload);

  TTextEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TTextEncoding Value) { FEncoding = Value; }

private:
  struct TSection;
  struct TSections;
  TSection* FindSection(std::string_view Name) const;
  TSection& AddSection(std::string_view Name);
  void LoadValues();

  // Sections in their order, found by name through an index that ignores
  // case, as are the keys of each section: a text of many sections or keys
  // loads and reads in linear time.
  std::unique_ptr<TSections> FSections;
  TTextEncoding FEncoding;
  bool FWriteBOM = false;
};

// Reads the file anew when it changed on disk and writes it after every
// change; a file that cannot be written raises EIniFileException.
class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(std::string AFileName, TTextEncoding AEncoding = TTextEncoding::ANSI);

  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const override;
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) override;
  void ReadSection(std::string_view Section, TStrings& Strings) const override;
  void ReadSections(TStrings& Strings) const override;
  void ReadSectionValues(std::string_view Section, TStrings& Strings) const override;
  void EraseSection(std::string_view Section) override;
  void DeleteKey(std::string_view Section, std::string_view Ident) override;
  // Nothing is pending: every change is already written.
  void UpdateFile() override {}
  bool SectionExists(std::string_view Section) const override;
  bool ValueExists(std::string_view Section, std::string_view Ident) const override;
  void SetSecret(bool Value) override;

private:
  // The file's identity on disk, to notice changes made by others.
  struct Stamp {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::string& FileName);
  const TMemIniFile& Fresh() const;
  void Flush();

  mutable TMemIniFile FCache;
  mutable Stamp FStamp;
};

}  // namespace quil
