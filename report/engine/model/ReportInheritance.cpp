// Templates that inherit from an ancestor template file.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"

namespace quil {

namespace {

// The paper code of a page whose size is its own width and height.
constexpr int32_t kCustomPaper = 256;

std::string AbsolutePath(const std::string& Name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(Name, error);
  return error ? Name : absolute.lexically_normal().string();
}

bool Exists(const std::string& Name) {
  struct stat info {};
  return ::stat(Name.c_str(), &info) == 0;
}

// Only a regular file is read: a device, a pipe or a folder named by a
// template would block or never end.
bool IsRegularFile(const std::string& Name) {
  struct stat info {};
  return ::stat(Name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void MarkAncestors(TqdzReport& Report, bool Value) {
  for (TqdzComponent* object : Report.GetAllObjects()) object->SetAncestor(Value);
  Report.SetAncestor(Value);
}

// Restores the report's file name and serializer however the load ends.
class TLoadScope {
public:
  TLoadScope(std::string& FileName, TqdzXMLSerializer*& Serializer)
      : FFileName(FileName), FSerializer(Serializer), FOldFileName(FileName), FOldSerializer(Serializer) {}
  ~TLoadScope() {
    FFileName = FOldFileName;
    FSerializer = FOldSerializer;
  }
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;

private:
  std::string& FFileName;
  TqdzXMLSerializer*& FSerializer;
  std::string FOldFileName;
  TqdzXMLSerializer* FOldSerializer;
};

}  // namespace

void TqdzReport::SetParentReport(std::string_view Value) {
  FParentReport = Value;
  if (FAncestorCopy) return;
  FParentReportObject.reset();
  if (Value.empty()) {
    MarkAncestors(*this, false);
    return;
  }
  const std::string value(Value);
  {
    TLoadScope scope(FFileName, FXMLSerializer);
    if (OnLoadTemplate) {
      OnLoadTemplate(this, value);
    } else {
      std::string fileName = value;
      if (value.front() != '/') {
        const std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
        fileName = (folder / value).string();
        if (!Exists(fileName)) fileName = GetApplicationFolder() + value;
      }
      const std::string resolved = AbsolutePath(fileName);
      const bool outermost = FInheritanceChain.empty();
      if (outermost && !FFileName.empty()) FInheritanceChain.push_back(AbsolutePath(FFileName));
      const auto leave = [this, outermost] {
        if (outermost) FInheritanceChain.clear();
      };
      if (std::find(FInheritanceChain.begin(), FInheritanceChain.end(), resolved) != FInheritanceChain.end()) {
        leave();
        FErrors.Add("Circular inheritance: " + fileName);
        FParentReport = value;
        return;
      }
      if (Exists(fileName) && !IsRegularFile(fileName)) {
        leave();
        FErrors.Add("Cannot load ancestor: " + fileName);
        FParentReport = value;
        return;
      }
      FInheritanceChain.push_back(resolved);
      try {
        LoadFromFile(fileName, false);
      } catch (...) {
        FInheritanceChain.pop_back();
        leave();
        throw;
      }
      FInheritanceChain.pop_back();
      leave();
      FParentReportObject = std::make_unique<TqdzReport>();
      FParentReportObject->FFileName = fileName;
    }
    if (!FParentReportObject) FParentReportObject = std::make_unique<TqdzReport>();
    FParentReportObject->FAncestorCopy = true;
    FParentReportObject->AssignAll(this);
  }
  for (TqdzComponent* object : FParentReportObject->GetAllObjects())
    if (auto* page = dynamic_cast<TqdzReportPage*>(object)) page->SetPaperSize(kCustomPaper);
  MarkAncestors(*this, true);
  FParentReport = value;
}

TqdzGetAncestorEvent TqdzReport::AncestorLookup() {
  return [this](const std::string& Name, TPersistent*& Ancestor) {
    if (!FParentReportObject) return;
    if (SameText(Name, this->Name()))
      Ancestor = FParentReportObject.get();
    else if (TqdzComponent* object = FParentReportObject->FindObject(Name))
      Ancestor = object;
  };
}

}  // namespace quil
