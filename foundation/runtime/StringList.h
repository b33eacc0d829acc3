#pragma once
// String lists: TStrings, the abstract list of text lines with an optional
// object per line (name=value access, joined text, delimited text, files),
// and TStringList, the list that stores them and can keep them sorted.
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/LargeArray.h"
#include "foundation/runtime/Object.h"

namespace quil {

class TStream;

// How text files are decoded and encoded. A UTF-8 byte-order mark found on
// load always means UTF-8, whatever was asked.
enum class TTextEncoding { UTF8, ANSI };

// File bytes -> UTF-8 text: a leading UTF-8 byte-order mark is dropped and
// wins; otherwise the bytes are read in Encoding. Detected (when given)
// receives the encoding used.
std::string DecodeText(std::string_view Bytes, TTextEncoding Encoding, TTextEncoding* Detected = nullptr);
// UTF-8 text -> file bytes in Encoding, with the UTF-8 byte-order mark when
// WriteBOM is set and the encoding is UTF-8.
std::string EncodeText(std::string_view Text, TTextEncoding Encoding, bool WriteBOM = false);

class TStrings : public TObject {
public:
  // Storage: what every list implements.
  virtual int Count() const = 0;
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, std::string_view S) = 0;
  virtual TObject* GetObject(int Index) const = 0;
  virtual void PutObject(int Index, TObject* AObject) = 0;
  virtual void InsertObject(int Index, std::string_view S, TObject* AObject) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  // Lines
  const std::string operator[](int Index) const { return Get(Index); }
  std::string Strings(int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }
  virtual int Add(std::string_view S);
  virtual int AddObject(std::string_view S, TObject* AObject);
  int AddPair(std::string_view Name, std::string_view Value);
  // A list may give Insert a meaning of its own.
  virtual void Insert(int Index, std::string_view S) { InsertObject(Index, S, nullptr); }
  virtual void AddStrings(const TStrings& Strings);
  void AddStrings(const std::vector<std::string>& Lines);
  // Replaces the lines, objects and separators with those of Source.
  virtual void Assign(const TStrings& Source);
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);
  // Same lines in the same order (objects not compared).
  bool Equals(const TStrings& Other) const;
  virtual int IndexOf(std::string_view S) const;
  int IndexOfObject(const TObject* AObject) const;
  bool Contains(std::string_view S) const { return IndexOf(S) >= 0; }
  std::vector<std::string> ToVector() const;

  // name=value lines. A name is what precedes the first separator; names
  // compare as the list compares lines (ignoring case by default).
  std::string Names(int Index) const;
  std::string Values(std::string_view Name) const;
  // Sets the value of the first line with the name, appending a line when
  // there is none; an empty value deletes the line.
  void SetValues(std::string_view Name, std::string_view Value);
  // The text after the first separator of the line ('' without one).
  std::string ValueFromIndex(int Index) const;
  void SetValueFromIndex(int Index, std::string_view Value);
  virtual int IndexOfName(std::string_view Name) const;
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char C) { FNameValueSeparator = C; }

  // Joined text: every line followed by LineBreak. Setting splits at CR LF,
  // LF or CR.
  std::string Text() const;
  virtual void SetText(std::string_view Value);
  const std::string& LineBreak() const { return FLineBreak; }
  void SetLineBreak(std::string_view Value) { FLineBreak = Value; }

  // Delimited text: lines joined by Delimiter, quoted with QuoteChar when
  // they hold the quote, the delimiter or (unless StrictDelimiter) a blank or
  // control character. Setting parses the same form; without StrictDelimiter
  // blanks also separate items. Delimiter and QuoteChar are bytes, any of them
  // (0x80 and above too), matched byte for byte.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view Value);
  // DelimitedText with ',' and '"', never strict.
  std::string CommaText() const;
  void SetCommaText(std::string_view Value);
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char C) { FDelimiter = C; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char C) { FQuoteChar = C; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }

  // Files and streams. Loading replaces the lines with the decoded text;
  // saving writes Text encoded (EFOpenError / EFCreateError on files).
  void LoadFromFile(const std::string& FileName, TTextEncoding Encoding = TTextEncoding::UTF8);
  void LoadFromStream(TStream& Stream, TTextEncoding Encoding = TTextEncoding::UTF8);
  void SaveToFile(const std::string& FileName, TTextEncoding Encoding = TTextEncoding::UTF8) const;
  void SaveToStream(TStream& Stream, TTextEncoding Encoding = TTextEncoding::UTF8) const;
  // The encoding the last load found (UTF-8 when it met a byte-order mark).
  TTextEncoding Encoding() const { return FEncoding; }
  // Whether UTF-8 saves start with the byte-order mark (off by default).
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool Value) { FWriteBOM = Value; }

  // Iteration over the lines.
  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator(const TStrings* list, int index) : FList(list), FIndex(index) {}
    std::string operator*() const { return FList->Get(FIndex); }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return FIndex == o.FIndex; }

  private:
    const TStrings* FList;
    int FIndex;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, Count()}; }

protected:
  // How lines and names compare: <0, 0, >0. Ignores case here.
  virtual int CompareStrings(std::string_view S1, std::string_view S2) const;
  // Replaces a line whose value changes; a sorted list moves it.
  virtual void ReplaceLine(int Index, std::string_view S);
  [[noreturn]] static void IndexError(int Index);
  void CheckIndex(int Index, int Limit) const;

private:
  char FNameValueSeparator = '=';
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
  bool FWriteBOM = false;
  TTextEncoding FEncoding = TTextEncoding::UTF8;
  std::string FLineBreak = "\r\n";
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares lines Index1 and Index2 of List: <0, 0, >0.
using TStringListSortCompare = std::function<int(const TStringList& List, int Index1, int Index2)>;

class TStringList : public TStrings {
public:
  TStringList() = default;
  explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  TStringList(std::initializer_list<std::string_view> Lines);
  // A copy shares the objects and does not own them.
  TStringList(const TStringList& Other);
  TStringList& operator=(const TStringList& Other);
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FList.size()); }
  std::string Get(int Index) const override;
  // Sorted lists refuse Put and Insert ("Operation not allowed on sorted list").
  void Put(int Index, std::string_view S) override;
  TObject* GetObject(int Index) const override;
  // Replaces the line's object without freeing the old one (Move relies
  // on it).
  void PutObject(int Index, TObject* AObject) override;
  void InsertObject(int Index, std::string_view S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  // Sorted lists put the line in its place, minding Duplicates.
  int AddObject(std::string_view S, TObject* AObject) override;
  int IndexOf(std::string_view S) const override;
  void Exchange(int Index1, int Index2) override;
  // Sorted lists refuse it before anything moves.
  void Move(int CurIndex, int NewIndex) override;
  // Also takes the sorting, case and duplicate settings of a string list.
  // Objects are shared, not copied: an owning list refuses the objects of
  // another owning list (EStringListError), so no object has two owners.
  void Assign(const TStrings& Source) override;

  // The line itself, without a copy.
  const std::string& operator[](int Index) const;

  // Binary search of a sorted list: true when found; Index receives the
  // position of the line (the first of equals unless dupAccept) or where it
  // would go.
  bool Find(std::string_view S, int& Index) const;
  virtual void Sort();
  void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // An owning list frees the objects of lines it deletes, clears or loses
  // on destruction.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  int Capacity() const { return static_cast<int>(FList.capacity()); }
  void SetCapacity(int Value);

protected:
  int CompareStrings(std::string_view S1, std::string_view S2) const override;
  void ReplaceLine(int Index, std::string_view S) override;

private:
  struct Item {
    std::string S;
    TObject* O = nullptr;
  };
  using TItems = std::vector<Item, TLargeArrayAllocator<Item>>;
  void InsertItem(int Index, std::string_view S, TObject* AObject);
  void FreeObject(TObject* AObject) const;

  TItems FList;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

}  // namespace quil
