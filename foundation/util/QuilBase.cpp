/*
 * Holds the parts of the base classes that need no template: the list's error raisers, the
 * publishing of the component's property and the HTTP header lines. A header lookup first finds
 * the line by its beginning and then cuts the value out of it; AddHeader uses the same search to
 * choose between replacing and appending.
 */
#include "foundation/util/QuilBase.h"

#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace detail {

// Kept out of the template, so that the lists of all item types share one throw.
void ObjectListRangeError() { throw EArgumentOutOfRangeException("Argument out of range"); }

void ObjectListNotSortedError() { throw Exception("Lista de Objetos não foi ordenada por chamada ao método \"Sort\""); }

}  // namespace detail

PTypeInfo PublishedType(TQuilAboutInfo) {
  static const PTypeInfo type = EnumType("TQuilAboutInfo", {"QuilAbout"});
  return type;
}

namespace {
// AboutQuil only gives a designer something to show: it is never stored.
const bool kQuilComponentPublished =
    PublishedClass<TQuilComponent>("TQuilComponent", "TComponent")
        .Property("AboutQuil", &TQuilComponent::AboutQuil, &TQuilComponent::SetAboutQuil)
        .Stored(false);
}  // namespace

// Out of line so that a component's existence links this unit and its
// published properties with it.
TQuilComponent::TQuilComponent(TComponent* AOwner) : TComponent(AOwner) { (void)kQuilComponentPublished; }

int THttpHeader::GetHeaderIndex(std::string_view AHeader) const {
  // Without this test an empty name would match the first line, as every text starts with it.
  if (AHeader.empty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (StartsStr(AHeader, (*this)[i])) return i;
  return -1;
}

std::string THttpHeader::GetHeaderValue(std::string_view AHeader) const {
  // A missing header gives index -1, which the overload below turns into an empty text.
  return GetHeaderValue(GetHeaderIndex(AHeader));
}

std::string THttpHeader::GetHeaderValue(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  const std::string& line = (*this)[AIndex];
  const size_t colon = line.find(':');
  // The first colon splits the line, so 'Host: a:80' gives 'a:80'.
  return colon == std::string::npos ? std::string() : Trim(std::string_view(line).substr(colon + 1));
}

int THttpHeader::AddHeader(std::string_view AHeader, std::string_view AValue) {
  std::string line(AHeader);
  line += ": ";
  line += AValue;
  const int index = GetHeaderIndex(AHeader);
  if (index < 0) return Add(line);
  Put(index, line);
  return index;
}

}  // namespace quil
