#pragma once
// The attachments of the mail component: a name, a description, how the
// mail reader shows it (as an attachment, or inline where the HTML body
// refers to it) and its bytes, kept in memory from the moment it is added.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "foundation/util/QuilBase.h"

namespace quil {

enum class TMailAttachmentDisposition : std::uint8_t { adAttachment, adInline };
using enum TMailAttachmentDisposition;

class TMailAttachment : public TObject {
public:
  // Empties the name, the description and the bytes.
  void Clear();
  // Clear, then the name, the description, every byte of the source's
  // stream (whatever its position) and the disposition.
  void Assign(const TMailAttachment& Source);

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string_view Value) { FFileName = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string_view Value) { FDescription = Value; }
  TMemoryStream& Stream() { return FStream; }
  const TMemoryStream& Stream() const { return FStream; }
  TMailAttachmentDisposition Disposition() const { return FDisposition; }
  void SetDisposition(TMailAttachmentDisposition Value) { FDisposition = Value; }

private:
  std::string FFileName;
  std::string FDescription;
  TMemoryStream FStream;
  TMailAttachmentDisposition FDisposition = adInline;
};

// Owns its attachments.
class TMailAttachments : public TQuilObjectList<TMailAttachment> {
public:
  TMailAttachments() : TQuilObjectList(true) {}

  // A new attachment, appended.
  TMailAttachment* New() { return Items(Add(new TMailAttachment())); }
};

}  // namespace quil
