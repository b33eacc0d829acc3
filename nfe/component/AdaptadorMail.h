#pragma once
// The document component's mail interface served by the library's mail
// component. The adapter owns its TQuilMail: a program sets the server, the
// sender and the options on Mail() and hands the adapter to the document
// component (TQuilDFe::SetMAIL).
#include <memory>
#include <string>
#include <string_view>

#include "net/mail/QuilMail.h"
#include "nfe/component/DFeMail.h"

namespace quil {

class TAdaptadorMail : public TDFeMail {
public:
  explicit TAdaptadorMail(TComponent* AOwner = nullptr);
  ~TAdaptadorMail() override;

  TQuilMail& Mail() { return *FMail; }

  void Clear() override { FMail->Clear(); }
  void AddAddress(std::string_view aEmail, std::string_view aName = "") override { FMail->AddAddress(aEmail, aName); }
  void AddCC(std::string_view aEmail, std::string_view aName = "") override { FMail->AddCC(aEmail, aName); }
  void AddReplyTo(std::string_view aEmail, std::string_view aName = "") override { FMail->AddReplyTo(aEmail, aName); }
  void AddBCC(std::string_view aEmail) override { FMail->AddBCC(aEmail); }

  std::string Subject() const override { return FMail->Subject(); }
  void SetSubject(std::string_view AValue) override { FMail->SetSubject(AValue); }
  TStrings& Body() override { return FMail->Body(); }
  TStrings& AltBody() override { return FMail->AltBody(); }

  void ClearAttachments() override { FMail->ClearAttachments(); }
  void AddAttachment(const std::string& aFileName, std::string_view aDescription,
                     TMailAttachmentDisposition aDisposition) override {
    FMail->AddAttachment(aFileName, aDescription, aDisposition);
  }
  void AddAttachment(TStream* aStream, std::string_view aDescription,
                     TMailAttachmentDisposition aDisposition) override {
    FMail->AddAttachment(aStream, aDescription, aDisposition);
  }

  void Send() override { FMail->Send(); }

private:
  std::unique_ptr<TQuilMail> FMail;
};

}  // namespace quil
