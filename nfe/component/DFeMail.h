#pragma once
// The mail component as the document component uses it to send documents by
// e-mail. The mail subsystem provides the component (served through
// TAdaptadorMail, AdaptadorMail.h); a program hands one to the document
// component, which hears of its removal through the runtime's free
// notification.
#include <string>
#include <string_view>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilBase.h"
#include "net/mail/MailAttachment.h"

namespace quil {

class TDFeMail : public TQuilComponent {
public:
  using TQuilComponent::TQuilComponent;

  // Empties the attachments, the header, the recipient lists, the subject
  // and both bodies.
  virtual void Clear() = 0;
  // A non-blank name goes in double quotes before the address in angle brackets.
  virtual void AddAddress(std::string_view aEmail, std::string_view aName = "") = 0;
  virtual void AddCC(std::string_view aEmail, std::string_view aName = "") = 0;
  virtual void AddReplyTo(std::string_view aEmail, std::string_view aName = "") = 0;
  virtual void AddBCC(std::string_view aEmail) = 0;

  virtual std::string Subject() const = 0;
  virtual void SetSubject(std::string_view AValue) = 0;
  virtual TStrings& Body() = 0;
  virtual TStrings& AltBody() = 0;

  virtual void ClearAttachments() = 0;
  // Reads the file at once; a missing file raises.
  virtual void AddAttachment(const std::string& aFileName, std::string_view aDescription,
                             TMailAttachmentDisposition aDisposition) = 0;
  // Copies the whole stream; a missing stream raises.
  virtual void AddAttachment(TStream* aStream, std::string_view aDescription,
                             TMailAttachmentDisposition aDisposition) = 0;

  // On a worker thread when the component's own setting says so.
  virtual void Send() = 0;
};

}  // namespace quil
