// The pictures of prepared pages: each picture view handed to the store
// keeps only a number, and its encoded bytes go to a few large segments,
// in memory or in temporary files, from which a rebuilt page takes them
// back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Streams.h"

namespace quil {

class TqdzPictureView;
class TqdzXMLItem;

// Where one picture's bytes start. Its length runs to the next record of
// the same segment, or to the segment's end.
struct TqdzCacheItem {
  int32_t Segment = 0;
  int64_t Offset = 0;
};

class TqdzCacheList {
public:
  TqdzCacheItem* Add();
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TqdzCacheItem* Get(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }

private:
  std::vector<std::unique_ptr<TqdzCacheItem>> FItems;
};

// Segments report a size of FSz while it is not 0, so that a decoder
// reading from the middle of a segment sees the segment end where the
// picture ends.
class TqdzMemoryStream : public TMemoryStream {
public:
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  int64_t FSz = 0;
};

class TqdzFileStream : public TFileStream {
public:
  // A stream over a temporary file without a name in Folder, which the
  // stream owns.
  explicit TqdzFileStream(const std::string& Folder) : TFileStream(OpenTemporaryFile(Folder), Folder, true) {}
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t FSz = 0;
};

class TqdzPictureCache {
public:
  TqdzPictureCache() = default;
  // The temporary files go with the cache: they have no name.
  ~TqdzPictureCache();
  TqdzPictureCache(const TqdzPictureCache&) = delete;
  TqdzPictureCache& operator=(const TqdzPictureCache&) = delete;

  // Frees the segments, and with them their temporary files.
  void Clear();
  // A record at the end of the last segment, which is opened first when
  // there is none or the last one is full.
  void Add();
  // The view's picture goes to the cache and the view keeps its number (0
  // for no picture).
  void AddPicture(TqdzPictureView& View);
  // The view's picture by its number; an empty one for a number the cache
  // does not have, or bytes that are no picture.
  void GetPicture(TqdzPictureView& View);
  // "item" children whose "stream" holds each picture's bytes in
  // hexadecimal.
  void SaveToXML(TqdzXMLItem& Item);
  // Clears the cache and reads it from Item's children. Text that is no
  // hexadecimal raises EConvertError.
  void LoadFromXML(TqdzXMLItem& Item);

  bool UseFileCache() const { return FUseFileCache; }
  // Taken only while the cache has no segment.
  void SetUseFileCache(bool Value);
  int Count() const { return FItems.Count(); }
  int SegmentCount() const { return static_cast<int>(FCacheStreamList.size()); }
  // The folder of each file-backed segment's temporary file, which has no
  // name there.
  const std::vector<std::string>& TempFiles() const { return FTempFile; }

  // The size past which a new segment starts.
  static constexpr int64_t kSegmentLimit = 1789569705;

private:
  void AddSegment();
  // The picture's bytes of record Index, read from its segment.
  std::string RecordBytes(int Index);
  int64_t RecordLength(int Index);

  TqdzCacheList FItems;
  std::vector<std::unique_ptr<TStream>> FCacheStreamList;
  std::vector<std::string> FTempFile;
  bool FUseFileCache = false;
};

}  // namespace quil
