/*
 * Appends encoded pictures to large segment streams and reads single ones back by number.
 * AddPicture gives the view a number counted from 1 and writes the bytes behind a fresh record;
 * GetPicture turns the number into a record, limits the segment to that record's end and decodes
 * what it reads. A record holds just a segment and an offset, so its length depends on the record
 * after it, and records must stay in the order they were written. SaveToXML and LoadFromXML carry
 * the same order through hexadecimal text, which keeps the numbers held by views valid.
 */
#include "report/engine/run/PictureCache.h"

#include <unistd.h>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilMath.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/core/CoreText.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/LinePicture.h"

namespace {

// Unlike the report utilities' conversions of whole streams, these work at
// the stream's position, so that records follow one another in a segment.
std::string qdzStreamToString(quil::TStream& Stream, int64_t Size) { return quil::AsciiToHex(Stream.ReadBytes(Size)); }

// Either case is accepted; -1 marks any other character, which the caller must test before
// combining digits.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Text from a file: a pair that is not two hexadecimal digits (a sign, a
// blank) raises before anything is written, as the integer conversion
// words it.
void qdzStringToStream(std::string_view Text, quil::TStream& Stream) {
  // The whole text is decoded into a buffer first. "4A" becomes 4 * 16 + 10 = 74, one byte.
  std::string bytes(Text.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(Text[2 * i]);
    const int low = HexDigit(Text[2 * i + 1]);
    if (high < 0 || low < 0)
      throw quil::EConvertError(quil::Format(quil::SInvalidInteger, {"$" + std::string(Text.substr(2 * i, 2))}));
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  Stream.WriteBytes(bytes);
}

}  // namespace

namespace quil {

namespace {

// A Value of 0 lifts the limit and gives the stream its real size again.
void SetSegmentSize(TStream& Segment, int64_t Value) {
  if (auto* memory = dynamic_cast<TqdzMemoryStream*>(&Segment))
    memory->FSz = Value;
  else if (auto* file = dynamic_cast<TqdzFileStream*>(&Segment))
    file->FSz = Value;
}

}  // namespace

TqdzCacheItem* TqdzCacheList::Add() {
  FItems.push_back(std::make_unique<TqdzCacheItem>());
  return FItems.back().get();
}

int64_t TqdzMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Under a limit the end is answered without moving the position, so only the returned value may
  // be relied on.
  if (FSz != 0 && Offset == 0 && Origin == soFromEnd) return FSz;
  return TMemoryStream::Seek(Offset, Origin);
}

int64_t TqdzMemoryStream::Size() { return FSz != 0 ? FSz : TMemoryStream::Size(); }

int64_t TqdzFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (FSz != 0 && Offset == 0 && Origin == soFromEnd) return FSz;
  return TFileStream::Seek(Offset, Origin);
}

TqdzPictureCache::~TqdzPictureCache() { Clear(); }

void TqdzPictureCache::Clear() {
  FCacheStreamList.clear();
  FTempFile.clear();
  FItems.Clear();
}

void TqdzPictureCache::SetUseFileCache(bool Value) {
  // Segments of both kinds never mix: a change made after the first record is ignored until Clear.
  if (FCacheStreamList.empty()) FUseFileCache = Value;
}

void TqdzPictureCache::AddSegment() {
  if (FUseFileCache) {
    const std::string folder = qdyGetTemporaryFolder();
    FCacheStreamList.push_back(std::make_unique<TqdzFileStream>(folder));
    FTempFile.push_back(folder);
  } else {
    FCacheStreamList.push_back(std::make_unique<TqdzMemoryStream>());
  }
}

void TqdzPictureCache::Add() {
  // The size is tested before a record starts, so one picture may run past the limit but is not
  // split over two segments.
  if (FCacheStreamList.empty() || FCacheStreamList.back()->Size() > kSegmentLimit) AddSegment();
  TStream& segment = *FCacheStreamList.back();
  TqdzCacheItem* item = FItems.Add();
  item->Segment = static_cast<int32_t>(FCacheStreamList.size() - 1);
  item->Offset = segment.Size();
  // GetPicture and SaveToXML leave the position inside the segment; without this move the new
  // bytes would overwrite older records.
  segment.Seek(0, soFromEnd);
}

int64_t TqdzPictureCache::RecordLength(int Index) {
  const TqdzCacheItem* item = FItems.Get(Index);
  // Records at offsets 0 and 100 of one segment make the first 100 bytes long; the last one runs
  // to the segment's size.
  if (Index + 1 < FItems.Count() && FItems.Get(Index + 1)->Segment == item->Segment)
    return FItems.Get(Index + 1)->Offset - item->Offset;
  return FCacheStreamList[static_cast<size_t>(item->Segment)]->Size() - item->Offset;
}

void TqdzPictureCache::AddPicture(TqdzPictureView& View) {
  if (!View.Picture() || View.Picture()->IsEmpty()) {
    View.SetImageIndex(0);
    return;
  }
  // Taken before Add raises the count: with two records stored, the view gets 3, and GetPicture
  // reads record 2.
  View.SetImageIndex(FItems.Count() + 1);
  Add();
  View.Picture()->SaveToStream(*FCacheStreamList.back());
}

void TqdzPictureCache::GetPicture(TqdzPictureView& View) {
  const int index = View.ImageIndex();
  if (index <= 0 || index > FItems.Count() || FCacheStreamList.empty()) {
    if (View.Picture()) View.Picture()->SetSize(0, 0);
    return;
  }
  const TqdzCacheItem* item = FItems.Get(index - 1);
  TStream& segment = *FCacheStreamList[static_cast<size_t>(item->Segment)];
  const int64_t length = RecordLength(index - 1);
  segment.SetPosition(item->Offset);
  // A record at 100 with 50 bytes limits the segment to 150. The limit is lifted on both ways out,
  // or later reads and appends would see a false end.
  SetSegmentSize(segment, item->Offset + length);
  std::string bytes;
  try {
    bytes = segment.ReadToEnd();
  } catch (...) {
    SetSegmentSize(segment, 0);
    throw;
  }
  SetSegmentSize(segment, 0);
  // Bytes that are no picture leave the view without one.
  View.LoadPicture(bytes, {});
}

void TqdzPictureCache::SaveToXML(TqdzXMLItem& Item) {
  Item.Clear();
  for (const auto& segment : FCacheStreamList) segment->SetPosition(0);
  for (int i = 0; i < FItems.Count(); ++i) {
    TStream& segment = *FCacheStreamList[static_cast<size_t>(FItems.Get(i)->Segment)];
    segment.SetPosition(FItems.Get(i)->Offset);
    Item.Add("item")->SetProp("stream", ::qdzStreamToString(segment, RecordLength(i)));
  }
}

void TqdzPictureCache::LoadFromXML(TqdzXMLItem& Item) {
  Clear();
  for (int i = 0; i < Item.Count(); ++i) {
    // The record is made first, since its offset is the segment's end before the bytes arrive.
    Add();
    ::qdzStringToStream(Item.Items(i)->Prop("stream"), *FCacheStreamList.back());
  }
}

}  // namespace quil
