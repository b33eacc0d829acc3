// Templates that inherit from an ancestor template file.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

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

// A name that starts at the current folder or at the root, made absolute;
// others as they are.
std::string ExpandedName(const std::string& Name) {
  if (Name.size() >= 2 && (Name.front() == '.' || Name.front() == '/')) return AbsolutePath(Name);
  return Name;
}

// An absolute template name relative to the descendant's folder, where the
// ancestor is looked for first.
std::string RelativeToFolder(const std::string& FileName, const std::string& Name) {
  if (FileName.empty() || Name.empty() || Name.front() != '/') return Name;
  const std::filesystem::path folder = std::filesystem::path(AbsolutePath(FileName)).parent_path();
  const std::string relative = std::filesystem::path(Name).lexically_relative(folder).string();
  return relative.empty() ? Name : relative;
}

// The comment that keeps the template's script in the report's, by language.
std::pair<std::string, std::string> CommentDelimiters(const std::string& Language) {
  if (Language == "C++Script" || Language == "JScript") return {"/*", "*/"};
  if (Language == "BasicScript") return {"/\\", "/\\"};
  if (Language == "PascalScript") return {"{", "}"};
  return {};
}

// Merges the objects of a copy of the report, as it was before the
// template came, into the report that now holds the template's.
class TInheritMerge {
public:
  TInheritMerge(TqdzReport& Report, TqdzReport& OldCopy, bool Deleting)
      : FReport(Report), FOldCopy(OldCopy), FDeleting(Deleting) {}

  // Source's properties onto Target, then each child of Source onto the
  // report's object of its name, or onto a new one under Target.
  void EnumObjects(TqdzComponent* Target, TqdzComponent* Source) {
    CopyProperties(Target, Source);
    // A subreport's page merged with it leaves the list, which is read anew.
    for (size_t i = 0; i < Source->Objects().size(); ++i) {
      TqdzComponent* c = Source->Objects()[i];
      if (FMergedPages.count(c)) continue;
      TqdzComponent* d = c->Name().empty() ? nullptr : FReport.FindObject(c->Name());
      std::string oldName;
      if (d && !d->IsPage()) {
        if (FDeleting) continue;
        oldName = c->Name();
        c->SetName("");
        d = nullptr;
      }
      TqdzComponent* made = nullptr;
      if (!d) {
        const TClassInfo* info = ClassInfoOf(*c);
        made = info ? TqdzComponent::CreateByClass(*info, Target) : nullptr;
        if (!made) continue;
        if (!c->Name().empty())
          made->SetName(c->Name());
        else
          TakeNewName(*made, *c, oldName);
        if (auto* dataSet = dynamic_cast<TqdzDataSet*>(c)) {
          // A renamed dataset's alias would clash with the template's.
          if (!oldName.empty()) dataSet->SetUserName(c->Name());
          FReport.DataSets()->Add(static_cast<TqdzDataSet*>(made));
        }
      }
      auto* subreport = dynamic_cast<TqdzSubreport*>(c);
      TqdzReportPage* page = nullptr;
      if (made && subreport && subreport->Page()) {
        page = new TqdzReportPage(&FReport);
        page->CreateUniqueName();
        EnumObjects(page, subreport->Page());
        FMergedPages.insert(subreport->Page());
      }
      EnumObjects(d ? d : made, c);
      // The copied reference names the old page, which the report may
      // know as another page.
      if (page) {
        std::erase_if(FPending, [made](const TqdzFixupItem& Item) {
          return Item.Obj.As<TObject>() == made && SameText(Item.PropInfo->Name, "Page");
        });
        static_cast<TqdzSubreport*>(made)->SetPage(page);
      }
    }
  }

  // Every reference read: the name looked up in the report once all is
  // merged.
  void FixupReferences() {
    TqdzXMLSerializer serializer;
    serializer.SetOwner(&FReport);
    for (const TqdzFixupItem& item : FPending) serializer.AddFixup(item.Obj.As<TObject>(), item.PropInfo, item.Value);
    FPending.clear();
    serializer.FixupReferences();
    FReport.Errors().AddStrings(serializer.Errors());
  }

private:
  void CopyProperties(TqdzComponent* Target, TqdzComponent* Source) {
    const auto owner = [](TqdzComponent* Object) {
      if (auto* component = dynamic_cast<TqdzComponent*>(Object->Owner())) return component;
      return Object->IsReport() ? Object : nullptr;
    };
    TqdzXMLSerializer serializer;
    serializer.SetSerializeDefaultValues(Target != &FReport);
    serializer.SetOwner(owner(Source));
    const std::string text = serializer.ObjToXML(Source);
    serializer.SetOwner(owner(Target));
    serializer.XMLToObj(text, Target);
    serializer.CopyFixupList(FPending);
    FReport.Errors().AddStrings(serializer.Errors());
  }

  // A renamed object's name: the first free one of the report, which an
  // object of the copy that already has it gives up for another.
  void TakeNewName(TqdzComponent& Made, TqdzComponent& Source, const std::string& OldName) {
    Made.CreateUniqueName();
    const std::string name = Made.Name();
    std::string holderName;
    TqdzComponent* holder = FOldCopy.FindObject(name);
    if (holder) holder->SetName("");
    Source.SetName(name);
    if (holder) {
      holder->CreateUniqueName();
      holderName = holder->Name();
    }
    // References read so far follow both names at once.
    for (TqdzFixupItem& item : FPending) {
      if (!OldName.empty() && SameText(item.Value, OldName))
        item.Value = name;
      else if (holder && SameText(item.Value, name))
        item.Value = holderName;
    }
  }

  TqdzReport& FReport;
  TqdzReport& FOldCopy;
  bool FDeleting;
  std::vector<TqdzFixupItem> FPending;
  std::set<const TqdzComponent*> FMergedPages;
};

}  // namespace

bool TqdzReport::InheritFromTemplate(const std::string& templName, TqdzInheriteMode InheriteMode) {
  const std::string templateName = ExpandedName(templName);
  if (templateName.empty() || ExpandedName(FFileName) == templateName) return false;

  // The report as it is: the copy the merge takes its objects from, and
  // what a cancel or a failed merge puts back.
  TMemoryStream before;
  SaveToStream(before, true, true);
  const auto restore = [this, &before] {
    SetParentReport("");
    before.SetPosition(0);
    LoadFromStream(before);
  };
  TqdzReport oldCopy;
  oldCopy.EngineOptions()->Assign(FEngineOptions.get());
  // Its own ancestor, if any, is found where the report's is.
  oldCopy.FFileName = FFileName;
  before.SetPosition(0);
  oldCopy.LoadFromStream(before);
  SetParentReport(RelativeToFolder(FFileName, templateName));

  bool clash = false;
  for (TqdzComponent* object : oldCopy.GetAllObjects())
    if (!object->IsPage() && !object->Name().empty() && FindObject(object->Name())) clash = true;
  bool deleting = InheriteMode == imDelete;
  if (clash && InheriteMode == imDefault) {
    const TqdzInheritErrorChoice choice = qdzHostServices().AskInheritError();
    if (choice == TqdzInheritErrorChoice::Cancel) {
      restore();
      return false;
    }
    deleting = choice == TqdzInheritErrorChoice::Delete;
  }

  TStringList ancestorScript;
  ancestorScript.Assign(FScriptText);
  // Its ancestor is replaced, not merged: the name would load it over the
  // template.
  oldCopy.SetParentReport("");
  TInheritMerge merge(*this, oldCopy, deleting);
  try {
    merge.EnumObjects(this, &oldCopy);
  } catch (...) {
    restore();
    throw;
  }

  const auto [open, close] = CommentDelimiters(FScriptLanguage);
  FScriptText.Add(open);
  FScriptText.Add("**********Script from parent report**********");
  FScriptText.AddStrings(ancestorScript);
  FScriptText.Add(close);

  for (int i = 0; i < FDataSets->Count(); ++i) {
    TqdzDataSetItem* item = FDataSets->Items(i);
    item->SetDataSet(FindDataSet(nullptr, item->DataSetName()));
  }
  merge.FixupReferences();
  return true;
}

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
    if (auto* page = dynamic_cast<TqdzReportPage*>(object)) page->SetPaperSize(qdzCustomPaper);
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
