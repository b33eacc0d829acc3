#pragma once
// The parties an interested-actor event authorises to fetch the document.
// The document model holds a class of the same name and shape for the
// invoice's own authorised downloaders; the event keeps its own, in a
// namespace of its own, so that the two never meet in one scope.
#include <string>

#include "nfe/model/ModelBase.h"

namespace quil::evento {

class TautXMLCollectionItem : public TModelAssign<TautXMLCollectionItem> {
public:
  std::string CNPJCPF;
};

class TautXMLCollection : public TModelCollection<TautXMLCollectionItem> {};

}  // namespace quil::evento
