#pragma once
// The string list a memo keeps its text in, one string a line, through
// which report datasets also hand over memo fields. Lines are UTF-8 like
// every text here (the runtime's wide list is TStrings); UTF-16 appears
// only where the list meets bytes: its streams and files.
//
// Where it differs from the other string lists:
//  - Insert (and Put) replaces the line at Index, keeping its object; at
//    Count it appends; elsewhere it raises "Wide String Out of Bounds". So
//    the inherited Move and Exchange, which insert, do not move lines.
//  - Out of range, Get gives "" and GetObject null, quietly.
//  - Text is split at CR, LF, CR LF and U+2028, and ends at a NUL.
//  - IndexOf compares exactly, letter case included.
//  - Streams hold UTF-16LE: LoadFromStream reads it after a byte-order mark
//    (FF FE) and 8-bit ANSI text without one; LoadFromWStream reads it
//    without a mark, as SaveToStream writes it. SaveToFile puts the mark in
//    front, so LoadFromFile reads back what was saved.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "report/engine/core/PropertyStream.h"

namespace quil {

inline constexpr std::string_view SWideStringOutOfBounds = "Wide String Out of Bounds";

class TqdzWideStrings : public TStrings {
public:
  TqdzWideStrings() = default;

  int Count() const override { return static_cast<int>(FWideStringList.size()); }
  std::string Get(int Index) const override;
  void Put(int Index, std::string_view S) override { Insert(Index, S); }
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  int Add(std::string_view S) override;
  int AddObject(std::string_view S, TObject* AObject) override;
  void Insert(int Index, std::string_view S) override;
  // Insert, then the line's object becomes AObject.
  void InsertObject(int Index, std::string_view S, TObject* AObject) override;
  // EStringListError "List index out of bounds (<Index>)" outside the list.
  void Delete(int Index) override;
  void Clear() override { FWideStringList.clear(); }
  int IndexOf(std::string_view S) const override;
  // The lines and their objects of Source, nothing else.
  void Assign(const TStrings& Source) override;
  // Dest takes the lines and their objects.
  void AssignTo(TStrings& Dest) const;

  // Every line followed by CR LF.
  std::string GetTextStr() const { return Text(); }
  void SetTextStr(std::string_view Value) { SetText(Value); }
  void SetText(std::string_view Value) override;

  // From the position to the end.
  void LoadFromStream(TStream& Stream);
  void LoadFromWStream(TStream& Stream);
  // EFOpenError when the file cannot be read.
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Stream) const;
  // Replaces the file whole (EFCreateError / EWriteError leave it as it was).
  void SaveToFile(const std::string& FileName) const;

  // The property-stream form: "UTF8W" written and read, "Strings" and
  // "UTF8" of older data read; none of them written for an empty list.
  void DefineProperties(TFiler& Filer);

private:
  struct TWString {
    std::string WString;
    TObject* Obj = nullptr;
  };
  void ReadStrings(TReader& Reader);
  void ReadUTF8(TReader& Reader);
  void ReadUTF8W(TReader& Reader);
  void WriteUTF8W(TWriter& Writer) const;

  std::vector<TWString> FWideStringList;
};

}  // namespace quil
